/*
 * Runs a private Firebird server for one test from files in a temporary folder. The first start()
 * calls prepareConfiguration() once, which copies the shared security database and plugins.conf,
 * links the message file, writes firebird.conf and databases.conf, and hands the whole tree to the
 * firebird user. It then launches the server through setpriv and polls the loopback port until it
 * answers. m_configured and m_port persist across stop() and start(), so restarts reuse the same
 * files and port. Connection strings and parameters are built from host, port and alias.
 */
#include "PrivateFirebird.h"

#include "CreationScript.h"
#include "TestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace {
const QString ServerBinary = QStringLiteral("/usr/sbin/firebird");
const QString SecurityDatabase = QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");
const QString MessageFile = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.msg");
const QString PluginsConf = QStringLiteral("/etc/firebird/3.0/plugins.conf");

// Succeeds only when the file opens and the whole UTF-8 text is written.
bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Port 0 lets the system pick a free port; the probe closes on return, so the port is only known
// to be free, not held. A result of 0 means no port could be found.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A connection within 200 ms counts as listening. This is used to detect a taken port and to wait
// for the server to come up and go down.
bool listening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

// Everything under the root belongs to the firebird user, which the server runs as.
bool giveToFirebird(const QString &path)
{
    // Success needs a normal exit with code 0; a crash or a nonzero code counts as failure.
    QProcess chown;
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("firebird:firebird"), path});
    return chown.waitForFinished() && chown.exitStatus() == QProcess::NormalExit && chown.exitCode() == 0;
}
} // namespace

PrivateFirebird::PrivateFirebird(const QStringList &aliases)
    : m_aliases(aliases)
{
}

PrivateFirebird::~PrivateFirebird()
{
    stop();
}

QString PrivateFirebird::unavailableReason()
{
    // The root check comes first, so a non-root run reports that even when no server is installed.
    if (::geteuid() != 0)
        return QStringLiteral("starting a server as the firebird user needs root");
    if (!QFile::exists(ServerBinary) || !QFile::exists(SecurityDatabase))
        return QStringLiteral("no Firebird 3 server installed");
    return {};
}

bool PrivateFirebird::prepareConfiguration()
{
    // The QTemporaryDir could not be created, so there is nowhere to put the configuration.
    if (!m_root.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The server's user must reach the folders below the root.
    QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                             | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    m_config = m_root.filePath(QStringLiteral("config"));
    m_data = m_root.filePath(QStringLiteral("data"));
    // The lock and tmp folders are the ones start() hands to the server through FIREBIRD_LOCK and
    // FIREBIRD_TMP.
    for (const QString &folder : {m_config, m_data, m_config + QStringLiteral("/lock"), m_config + QStringLiteral("/tmp")}) {
        if (!QDir().mkpath(folder)) {
            m_error = QStringLiteral("cannot make %1").arg(folder);
            return false;
        }
    }
    // The port is chosen once here; 0 fails the chain below before anything is copied.
    m_port = freeLoopbackPort();
    const QString security = m_config + QStringLiteral("/security3.fdb");
    // The steps short-circuit at the first failure. giveToFirebird comes last so that every file
    // root has just written also goes to the firebird user.
    if (m_port == 0 || !QFile::copy(SecurityDatabase, security)
        || !QFile::copy(PluginsConf, m_config + QStringLiteral("/plugins.conf"))
        || !QFile::link(MessageFile, m_config + QStringLiteral("/firebird.msg"))
        || !writeText(m_config + QStringLiteral("/firebird.conf"),
                      QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nUdfAccess = None\n"
                                     "SecurityDatabase = %2\n").arg(m_port).arg(security))
        || !writeAliases() || !giveToFirebird(m_root.path())) {
        m_error = QStringLiteral("cannot write the private server's configuration in %1").arg(m_config);
        return false;
    }
    // Later start() calls skip this preparation, and addAlias() now rewrites databases.conf at
    // once.
    m_configured = true;
    return true;
}

bool PrivateFirebird::writeAliases()
{
    // The security.db entry is written first, then one line per alias. For example, alias "main"
    // with data folder /tmp/x/data gives "main = /tmp/x/data/main.fdb".
    QString text = QStringLiteral("security.db = %1/security3.fdb\n{\n\tRemoteAccess = false\n}\n").arg(m_config);
    for (const QString &alias : m_aliases)
        text += QStringLiteral("%1 = %2\n").arg(alias, databaseFile(alias));
    return writeText(m_config + QStringLiteral("/databases.conf"), text);
}

bool PrivateFirebird::addAlias(const QString &alias)
{
    // A duplicate alias is ignored. Before configuration the alias is only remembered;
    // prepareConfiguration() writes all of them later.
    if (!m_aliases.contains(alias))
        m_aliases << alias;
    return !m_configured || writeAliases();
}

bool PrivateFirebird::start()
{
    // Cleared so that errorString() describes only this attempt.
    m_error.clear();
    if (isRunning())
        return true;
    if (!m_configured && !prepareConfiguration())
        return false;
    // Checked before launch: something else may have taken the port since it was picked, and the
    // server would then fail to bind.
    if (listening(m_port)) {
        m_error = QStringLiteral("port %1 is taken").arg(m_port);
        return false;
    }
    // These variables point the server at the private configuration, lock and temporary folders
    // instead of the system ones.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD"), m_config);
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), m_config + QStringLiteral("/lock"));
    environment.insert(QStringLiteral("FIREBIRD_TMP"), m_config + QStringLiteral("/tmp"));
    m_server.setProcessEnvironment(environment);
    m_server.setStandardInputFile(QProcess::nullDevice());
    // Both streams append to one log, so output from every restart stays in it for the error
    // message below.
    m_server.setStandardOutputFile(m_config + QStringLiteral("/server.log"), QIODevice::Append);
    m_server.setStandardErrorFile(m_config + QStringLiteral("/server.log"), QIODevice::Append);
    // setpriv replaces itself by the server, so the process here is the server.
    m_server.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=firebird"), QStringLiteral("--regid=firebird"),
                                               QStringLiteral("--init-groups"), ServerBinary});
    if (!m_server.waitForStarted()) {
        m_error = QStringLiteral("the server did not start: %1").arg(m_server.errorString());
        return false;
    }
    // Polls every 50 ms for up to 10 s. It gives up early if the process has exited, because a
    // dead server will never listen.
    const QDeadlineTimer deadline(10000);
    while (!listening(m_port)) {
        if (deadline.hasExpired() || m_server.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("the server does not listen on port %1 (see %2/server.log)").arg(m_port).arg(m_config);
            // Stops a process that started but never listened, so it does not outlive the failed
            // start.
            stop();
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

// After the process ends, this waits up to 5 s for the port to close, so a following start() does
// not report the port as taken.
void PrivateFirebird::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    const QDeadlineTimer deadline(5000);
    while (listening(m_port) && !deadline.hasExpired())
        QThread::msleep(50);
}

// Same as stop() but with no SIGTERM, so the server gets no chance to shut down cleanly.
void PrivateFirebird::kill()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.kill();
    m_server.waitForFinished(5000);
    const QDeadlineTimer deadline(5000);
    while (listening(m_port) && !deadline.hasExpired())
        QThread::msleep(50);
}

QString PrivateFirebird::host() const
{
    return TestServer::host();
}

QString PrivateFirebird::serviceAddress() const
{
    return QStringLiteral("%1/%2").arg(host()).arg(m_port);
}

QString PrivateFirebird::connectionString(const QString &alias) const
{
    return QStringLiteral("%1:%2").arg(serviceAddress(), alias);
}

QString PrivateFirebird::databaseFile(const QString &alias) const
{
    return QStringLiteral("%1/%2.fdb").arg(m_data, alias);
}

QString PrivateFirebird::password() const
{
    return TestServer::sysdbaPassword();
}

FbConnectionParams PrivateFirebird::params(const QString &alias) const
{
    FbConnectionParams p;
    p.database = connectionString(alias);
    p.user = QStringLiteral("SYSDBA");
    p.password = password();
    return p;
}

// The folder is handed to the firebird user only when this call created it. An existing folder is
// returned unchanged, and the path is returned even if mkpath fails.
QString PrivateFirebird::writableFolder(const QString &name) const
{
    const QString folder = m_root.filePath(name);
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        giveToFirebird(folder);
    return folder;
}

FbConnection PrivateFirebird::createDatabase(const QString &alias) const
{
    // The creation script works on its own connection, which is closed before a fresh connection
    // is opened with SYSDBA's parameters.
    FbConnection creator;
    CreationScript::run(creator, password(), connectionString(alias));
    creator.close();
    FbConnection connection;
    connection.open(params(alias));
    return connection;
}

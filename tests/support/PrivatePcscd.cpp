/*
 * Runs pcscd under unshare in a mount namespace, from a shell script that binds the test's folders
 * over the system ones and then execs the daemon. The constructor makes the folders the script
 * binds. start() picks a port pair once, writes reader.conf and launches the daemon. It then reads
 * the merged output into m_output until the daemon reports ready and its socket exists. output(),
 * stop() and waitUntilEmpty() all add to that same buffer, which each start() clears.
 */
#include "PrivatePcscd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

#include <unistd.h>

namespace {
const QString Daemon = QStringLiteral("/usr/sbin/pcscd");
const QString DriverFolder = QStringLiteral("/usr/lib/pcsc/drivers");
const QString VpcdDriver = QStringLiteral("/usr/lib/pcsc/drivers/serial/libifdvpcd.so");

// Inside the namespace: the test's folders over the system's, then the daemon in the foreground.
// $1 the test's root folder.
const char Script[] = R"(set -e
root=$1
if [ -d /run/pcscd ]; then mount --bind "$root/run/pcscd" /run/pcscd; else mount --bind "$root/run" /run; fi
mount --bind /usr/lib/pcsc/drivers/serial "$root/driver"
mount --bind "$root/nodrivers" /usr/lib/pcsc/drivers
exec /usr/sbin/pcscd --foreground --info --config "$root/reader.conf"
)";

// As root, --mount alone is enough; any other user also needs a user namespace with itself mapped
// to root before it may mount.
QStringList unshareArguments()
{
    QStringList arguments{QStringLiteral("--mount")};
    if (::geteuid() != 0)
        arguments << QStringLiteral("--map-root-user"); // a user namespace of its own may mount
    return arguments;
}

// The probe binds on any IPv4 address and releases the port when it is destroyed on return.
bool portFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::AnyIPv4, port);
}

// Two free ports in a row: vpcd's two slots listen on the port and the next one.
quint16 freePortPair()
{
    // Up to 50 system-picked ports are tried. Port 65535 is skipped because port + 1 would
    // overflow. For example, if 40000 is picked, both 40000 and 40001 must bind.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::AnyIPv4, 0))
            return 0;
        const quint16 port = probe.serverPort();
        // Closed before portFree() tries to bind the same port again.
        probe.close();
        if (port < 65535 && portFree(port) && portFree(quint16(port + 1)))
            return port;
    }
    return 0;
}
} // namespace

PrivatePcscd::PrivatePcscd()
{
    // The script binds run/pcscd over /run/pcscd (where socketPath() lives), the system serial
    // driver folder onto driver, and the empty nodrivers over the drivers folder. If the temporary
    // folder is invalid, start() reports it.
    if (m_root.isValid()) {
        for (const char *folder : {"run/pcscd", "driver", "nodrivers"})
            QDir(m_root.path()).mkpath(QLatin1String(folder));
    }
}

PrivatePcscd::~PrivatePcscd()
{
    stop();
}

QString PrivatePcscd::unavailableReason()
{
    if (!QFileInfo(Daemon).isExecutable())
        return QStringLiteral("pcscd is not installed (scripts/setup installs it)");
    if (!QFileInfo::exists(VpcdDriver))
        return QStringLiteral("vsmartcard-vpcd is not installed (scripts/setup installs it)");
    // Runs "true" with the same unshare arguments start() uses; merged output goes into the
    // message when namespaces are refused.
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral("unshare"), unshareArguments() + QStringList{QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("a mount namespace of its own is not allowed here (unshare %1: %2)")
            .arg(unshareArguments().join(QLatin1Char(' ')), QString::fromLocal8Bit(probe.readAll()).trimmed());
    return {};
}

QString PrivatePcscd::socketPath() const
{
    return m_root.filePath(QStringLiteral("run/pcscd/pcscd.comm"));
}

QString PrivatePcscd::readerName(int slot)
{
    // The slot is padded to two digits: slot 1 gives "Virtual PCD 00 01".
    return QStringLiteral("Virtual PCD 00 %1").arg(slot, 2, 10, QLatin1Char('0'));
}

bool PrivatePcscd::writeConfiguration(bool withReader)
{
    QString text = QStringLiteral("# A test's own pcscd\n");
    if (withReader) {
        // The channel id and device name carry the first port of the pair. LIBPATH is the driver
        // as seen through the driver bind mount inside the namespace. Without a reader the file
        // holds only the header line.
        text += QStringLiteral("FRIENDLYNAME \"%1\"\nDEVICENAME /dev/null:%2\nLIBPATH %3\nCHANNELID %2\n")
                    .arg(readerPrefix())
                    .arg(m_port)
                    .arg(m_root.filePath(QStringLiteral("driver/libifdvpcd.so")));
    }
    QFile file(m_root.filePath(QStringLiteral("reader.conf")));
    const QByteArray bytes = text.toUtf8();
    // Truncate removes a reader left from an earlier start(), so a restart without one really has
    // none.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        m_error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

bool PrivatePcscd::start(bool withReader)
{
    if (isRunning())
        return true;
    if (!m_root.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The pair is chosen once and kept, so virtual cards reconnect to the same ports after a
    // restart.
    if (m_port == 0 && (m_port = freePortPair()) == 0) {
        m_error = QStringLiteral("no free port pair for the vpcd reader");
        return false;
    }
    if (!writeConfiguration(withReader))
        return false;
    // Cleared per start, so waitUntilEmpty() reads only this run's log.
    m_output.clear();
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    // With sh -c, "sh" becomes $0 and the root path becomes the script's $1.
    m_daemon.start(QStringLiteral("unshare"), unshareArguments() + QStringList{
        QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromLatin1(Script),
        QStringLiteral("sh"), m_root.path()});
    if (!m_daemon.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start unshare: ") + m_daemon.errorString();
        return false;
    }
    // Up to 15 s in 100 ms waits. Readiness needs both the log line and the socket file, since
    // clients connect through the socket.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        m_daemon.waitForReadyRead(100);
        m_output += m_daemon.readAll();
        if (m_output.contains("daemon ready") && QFileInfo::exists(socketPath()))
            return true;
        // The daemon exited, so waiting longer cannot help; the error below carries its log.
        if (m_daemon.state() == QProcess::NotRunning)
            break;
    }
    m_error = QStringLiteral("pcscd did not get ready:\n") + output();
    stop();
    return false;
}

// SIGKILL follows only if the daemon has not ended within 10 s; its last output is kept for
// output().
void PrivatePcscd::stop()
{
    if (!isRunning())
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(10000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    m_output += m_daemon.readAll();
}

bool PrivatePcscd::waitUntilEmpty(int slot, int timeoutMs)
{
    // The last positions of both lines in the log are compared. With neither present, both are -1
    // and the slot counts as empty. With an insertion at 120 and a removal at 80, it is not empty
    // yet.
    const QString inserted = QStringLiteral("Card inserted into ") + readerName(slot);
    const QString removed = QStringLiteral("Card Removed From ") + readerName(slot);
    QDeadlineTimer deadline(timeoutMs);
    do {
        const QString log = output();
        if (log.lastIndexOf(removed) >= log.lastIndexOf(inserted))
            return true;
        m_daemon.waitForReadyRead(50);
    } while (!deadline.hasExpired() && isRunning());
    // A daemon that has ended holds no card, so that counts as empty; a timeout while it still
    // runs returns false.
    return !isRunning();
}

QString PrivatePcscd::output()
{
    // Only a running daemon is read; stop() already collected what a finished one wrote.
    if (isRunning())
        m_output += m_daemon.readAll();
    return QString::fromLocal8Bit(m_output);
}

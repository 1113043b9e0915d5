#include "SingleInstanceGuard.h"

#include "SystemErrorText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a later start sends; anything else on the socket is ignored.
const QByteArray kActivationRequest = QByteArrayLiteral("zelvobrivo:activate\n");

// Bounded so that a second start never hangs on a first instance that does not answer.
constexpr int kClientWaitMs = 1000;
// A connection that has not sent its request by then is dropped.
constexpr int kServerReadTimeoutMs = 5000;

// Titles contain blanks and Korean letters; a hash gives a safe, fixed-length name that is
// the same for the same title and differs for titles that differ in a single blank.
QString hashedName(const QByteArray &key)
{
    return QStringLiteral("zelvobrivo-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
}

// The longest path a local socket may have (sun_path, with its terminating zero).
constexpr int kMaxSocketPath = 107;

QString canonicalFolder(const QString &folder)
{
    if (folder.isEmpty())
        return QString();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &applicationTitle, const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_applicationTitle(applicationTitle)
    , m_programFolder(canonicalFolder(programFolder))
    , m_lockFolder(defaultLockFolder(programFolder))
{
}

QString SingleInstanceGuard::defaultLockFolder(const QString &programFolder)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
        return runtime;
    if (!programFolder.isEmpty())
        return programFolder;
    return QDir::homePath();
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

void SingleInstanceGuard::setLockFolder(const QString &folder)
{
    m_lockFolder = folder;
}

// The user is part of the name too, for a program folder that several users share.
QString SingleInstanceGuard::lockFilePath() const
{
    const QByteArray key = m_applicationTitle.toUtf8() + '\n' + m_programFolder.toUtf8() + '\n'
                           + QByteArray::number(qulonglong(::getuid()));
    return QDir(m_lockFolder).absoluteFilePath(hashedName(key) + QStringLiteral(".lock"));
}

QString SingleInstanceGuard::serverName() const
{
    // Beside the lock, so that it does not depend on the temporary folder either; the lock folder
    // is part of the key so that guards with separate lock folders (tests) never reach each other.
    const QString name = hashedName(canonicalFolder(m_lockFolder).toUtf8() + '\n' + lockFilePath().toUtf8());
    const QString path = QDir(m_lockFolder).absoluteFilePath(name.left(32) + QStringLiteral(".sock"));
    return path.toLocal8Bit().size() <= kMaxSocketPath ? path : name;
}

bool SingleInstanceGuard::tryAcquire()
{
    if (m_primary)
        return true;

    m_errorString.clear();
    auto lock = std::make_unique<QLockFile>(lockFilePath());
    // Never stale by age: only a lock whose owner process is gone is taken over.
    lock->setStaleLockTime(0);

    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        m_primary = true;
        startServer();
        return true;
    }

    if (lock->error() == QLockFile::LockFailedError)
        requestActivation();
    else
        m_errorString = lockFailureText();
    return false;
}

// QLockFile tells only "no permission" or "unknown"; the lock folder itself says why.
QString SingleInstanceGuard::lockFailureText() const
{
    const QByteArray folder = QFile::encodeName(m_lockFolder);
    struct stat status {};
    int reason = 0;
    if (::stat(folder.constData(), &status) != 0)
        reason = errno;
    else if (!S_ISDIR(status.st_mode))
        reason = ENOTDIR;
    else if (::access(folder.constData(), W_OK | X_OK) != 0)
        reason = errno;
    QString text = QStringLiteral("중복 실행을 막는 잠금 파일을 만들 수 없습니다.\n%1")
                       .arg(QDir::toNativeSeparators(lockFilePath()));
    if (reason != 0)
        text += QLatin1Char('\n') + SystemErrorText(reason);
    return text;
}

void SingleInstanceGuard::startServer()
{
    const QString name = serverName();
    // We hold the lock, so a socket of that name is left over from an instance that died.
    QLocalServer::removeServer(name);

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::acceptConnections);
    if (!m_server->listen(name)) {
        // Still the only instance; later starts just cannot bring this one to the front.
        qWarning("SingleInstanceGuard: cannot listen on %s: %s", qPrintable(name),
                 qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
    }
}

void SingleInstanceGuard::acceptConnections()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QTimer::singleShot(kServerReadTimeoutMs, socket, &QLocalSocket::abort);
        readRequest(socket);
    }
}

void SingleInstanceGuard::readRequest(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < kActivationRequest.size())
        return;

    const bool valid = socket->read(kActivationRequest.size()) == kActivationRequest;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    // Last, because a receiver may delete this guard.
    if (valid)
        emit activationRequested();
}

void SingleInstanceGuard::requestActivation() const
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(kClientWaitMs))
        return;
    socket.write(kActivationRequest);
    socket.waitForBytesWritten(kClientWaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kClientWaitMs);
}

void SingleInstanceGuard::release()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
    m_primary = false;
}

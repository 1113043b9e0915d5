#include "SingleInstanceGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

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

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &applicationTitle, QObject *parent)
    : QObject(parent)
    , m_applicationTitle(applicationTitle)
    , m_lockFolder(QDir::tempPath())
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

void SingleInstanceGuard::setLockFolder(const QString &folder)
{
    m_lockFolder = folder;
}

QString SingleInstanceGuard::lockFilePath() const
{
    return QDir(m_lockFolder).absoluteFilePath(hashedName(m_applicationTitle.toUtf8()) + QStringLiteral(".lock"));
}

QString SingleInstanceGuard::serverName() const
{
    // The folder is part of the key so that guards with separate lock folders (tests) never
    // reach each other's server.
    QString folder = QFileInfo(m_lockFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QDir(m_lockFolder).absolutePath());
    return hashedName(folder.toUtf8() + '\n' + m_applicationTitle.toUtf8());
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

    switch (lock->error()) {
    case QLockFile::LockFailedError:
        requestActivation();
        break;
    case QLockFile::PermissionError:
        m_errorString = tr("No permission to create the lock file %1").arg(QDir::toNativeSeparators(lockFilePath()));
        break;
    default:
        m_errorString = tr("Cannot create the lock file %1").arg(QDir::toNativeSeparators(lockFilePath()));
        break;
    }
    return false;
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

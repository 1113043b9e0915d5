#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// Keeps one running instance per program, program folder and user.
//
// The first instance holds a lock file named after the title and the program folder and listens
// on a local socket beside it; a later start finds the lock held by a live process, asks the first
// instance through that socket to come to the front and reports that it is not the primary one.
// A lock left behind by a process that died is taken over. The lock lives in the user's runtime
// folder (XDG_RUNTIME_DIR), or in the program folder where there is none; never in the temporary
// folder, whose place depends on TMPDIR and would let a second station start on the same folder.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstanceGuard(const QString &applicationTitle, const QString &programFolder = QString(),
                                 QObject *parent = nullptr);

    // The user's runtime folder, or `programFolder` when the user has none.
    static QString defaultLockFolder(const QString &programFolder);
    ~SingleInstanceGuard() override;

    // Folder of the lock file; defaultLockFolder() unless set. Takes effect at the next
    // tryAcquire(), so set it before.
    void setLockFolder(const QString &folder);
    QString lockFolder() const { return m_lockFolder; }

    QString applicationTitle() const { return m_applicationTitle; }

    // True when this instance now holds the lock (or already held it). False when another
    // live process holds it (that process has then been asked to come to the front) or
    // when the lock file could not be created (errorString() says why).
    bool tryAcquire();

    bool isPrimary() const { return m_primary; }

    // Why the last tryAcquire() could not create the lock, in Korean, naming the lock file and
    // the reason (the lock folder missing, not a folder, not writable ...); empty when it
    // succeeded or failed only because another instance is running.
    QString errorString() const { return m_errorString; }

    // Full path of the lock file and name of the local server for the current settings.
    QString lockFilePath() const;
    QString serverName() const;

signals:
    // A later start of the same application asks this (primary) instance to show itself.
    void activationRequested();

private:
    void startServer();
    void acceptConnections();
    void readRequest(QLocalSocket *socket);
    void requestActivation() const;
    QString lockFailureText() const;
    void release();

    QString m_applicationTitle;
    QString m_programFolder; // canonical; part of the lock's name
    QString m_lockFolder;
    QString m_errorString;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_primary = false;
};

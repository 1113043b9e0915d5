#pragma once

#include "FbConnection.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A Firebird 3 server instance of a test's own: its own configuration folder (firebird.conf with
// a loopback port of its own, databases.conf, plugins.conf, the message file) with a copy of the
// shared server's security database, and its own lock and temporary folders, all in a temporary
// folder removed with the object. It runs as the firebird user, as the packaged service does, and
// is stopped when the object goes, also when a test fails half-way. The shared server's
// configuration is never touched. SYSDBA's password is the shared server's: the security
// database is a copy.
class PrivateFirebird
{
public:
    // Each alias names the file <data folder>/<alias>.fdb in the instance's databases.conf.
    explicit PrivateFirebird(const QStringList &aliases);
    ~PrivateFirebird();
    PrivateFirebird(const PrivateFirebird &) = delete;
    PrivateFirebird &operator=(const PrivateFirebird &) = delete;

    // Why no instance can run here (not root, no server installed); empty when one can.
    static QString unavailableReason();

    // The first start writes the configuration and picks a free loopback port; a later start
    // (after stop) runs the same configuration on the same port, so the databases are kept.
    // Returns once the server listens; false with errorString() otherwise.
    bool start();
    // Ends the server (SIGTERM, then SIGKILL after a few seconds) and waits until its port is closed.
    void stop();
    // Kills the server at once (SIGKILL, a crash), and waits until its port is closed.
    void kill();
    bool isRunning() const { return m_server.state() != QProcess::NotRunning; }
    QString errorString() const { return m_error; }

    // Registers one more alias in the instance's databases.conf (read again at every attachment).
    bool addAlias(const QString &alias);

    quint16 port() const { return m_port; }
    QString host() const;                               // 127.0.0.1
    QString serviceAddress() const;                     // host/port
    QString connectionString(const QString &alias) const; // host/port:alias
    QString databaseFile(const QString &alias) const;
    QString configFolder() const { return m_config; } // its databases.conf, once started
    QString password() const;                           // SYSDBA's
    FbConnectionParams params(const QString &alias) const;

    // A folder under the instance's root the server may write into (backups); made when missing.
    QString writableFolder(const QString &name) const;

    // Creates the alias's database with the creation script; returns a connection to it.
    FbConnection createDatabase(const QString &alias) const;

private:
    bool prepareConfiguration();
    bool writeAliases();

    QTemporaryDir m_root;
    QString m_config;
    QString m_data;
    QStringList m_aliases;
    quint16 m_port = 0;
    bool m_configured = false;
    QProcess m_server;
    QString m_error;
};

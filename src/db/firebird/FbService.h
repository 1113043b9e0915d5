#pragma once

#include <QString>

#include <functional>

namespace Firebird {
class IService;
}

// One attachment to a server's service manager, through which the server itself backs a database
// up into a file or restores one from a file. Move-only; detached when destroyed. Errors are
// thrown as FbError.
class FbService
{
public:
    FbService() = default;
    ~FbService();
    FbService(FbService &&other) noexcept;
    FbService &operator=(FbService &&other) noexcept;
    FbService(const FbService &) = delete;
    FbService &operator=(const FbService &) = delete;

    // Attaches to "server:service_mgr"; `server` is "host/port" (or "host"). The role is empty,
    // as the programs' connections have it.
    void attach(const QString &server, const QString &user, const QString &password);
    void detach();
    bool isAttached() const { return m_service != nullptr; }

    // Starts a verbose backup of `database` (an alias or a path as the server knows it) into
    // `backupFile`, a path on the server's computer. No options, blocking factor 0.
    void startBackup(const QString &database, const QString &backupFile);
    // Starts a verbose restore of `backupFile` into the new database `database`; an existing
    // database file is never replaced.
    void startRestore(const QString &backupFile, const QString &database);

    // Waits for the running action and hands each line of its output to `onLine` as the server
    // sends it, in order. Returns when the server has finished; throws FbError when the action
    // failed (after every line it wrote has been handed on).
    void readLines(const std::function<void(const QString &)> &onLine);

private:
    void start(unsigned char action, const QString &first, unsigned char firstTag, const QString &second,
               unsigned char secondTag, unsigned options);

    Firebird::IService *m_service = nullptr;
};

/*
 * Helpers for tests that use the shared server's aliases. They build SYSDBA connection parameters,
 * drop a database if it exists, re-create it with the creation script, connect to it, and fill
 * data-module options for a program under test.
 */
#include "TestDatabase.h"

#include "CreationScript.h"
#include "FbError.h"
#include "TestServer.h"

#include <ibase.h>

namespace TestDatabase {

FbConnectionParams params(const QString &alias)
{
    FbConnectionParams p;
    p.database = TestServer::connectionString(alias);
    p.user = QStringLiteral("SYSDBA");
    p.password = TestServer::sysdbaPassword();
    return p;
}

void drop(const QString &alias)
{
    FbConnection connection;
    try {
        // The open attempt tells whether the database exists. Only isc_io_error counts as absence;
        // any other error is rethrown.
        connection.open(params(alias));
    } catch (const FbError &error) {
        if (error.hasCode(isc_io_error))
            return; // no database file yet
        throw;
    }
    connection.dropDatabase();
}

FbConnection recreate(const QString &alias)
{
    drop(alias);
    FbConnection creator;
    // The creator connection is closed before connect() opens a fresh one with params().
    CreationScript::run(creator, TestServer::sysdbaPassword(), TestServer::connectionString(alias));
    creator.close();
    return connect(alias);
}

FbConnection connect(const QString &alias)
{
    FbConnection connection;
    connection.open(params(alias));
    return connection;
}

TDm::Options dataModuleOptions(const QString &alias, const QString &applicationTitle, const QString &lockFolder)
{
    TDm::Options options;
    options.applicationTitle = applicationTitle;
    options.alias = alias;
    options.databaseFile = TestServer::databaseFile(alias);
    // The data module always sees the loopback address as the local one.
    options.localAddress = [] { return QStringLiteral("127.0.0.1"); };
    options.settingsPauseMs = 0;
    options.lockFolder = lockFolder;
    return options;
}

} // namespace TestDatabase

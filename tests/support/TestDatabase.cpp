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

} // namespace TestDatabase

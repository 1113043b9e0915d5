#pragma once

#include <QString>
#include <QStringList>

// The Firebird server the test script started (or found) on loopback.
namespace TestServer {

QString host();                         // 127.0.0.1
QString port();                         // ZB_TEST_FB_PORT, default 3050
QString sysdbaPassword();               // from Firebird's SYSDBA.password file, never assumed
QString connectionString(const QString &alias); // host/port:alias

// The database file behind a test alias, as scripts/test registers it.
QString databaseFile(const QString &alias);

// Files named like `alias` in /tmp and in the working folder of every Firebird server running:
// where Firebird puts a database created through a name that is not a registered alias.
QStringList strayFiles(const QString &alias);

// `name` below `parent`, with `parent` opened for the server's own user to reach (read and search
// for others); the folder itself is not made.
QString reachableFolder(const QString &parent, const QString &name);

// Path of a file under tests/fixtures.
QString fixture(const QString &relativePath);

} // namespace TestServer

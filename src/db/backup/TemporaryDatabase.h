#pragma once

#include <QString>

class FbConnection;

// The database a server-side check restores a backup into, beside the backup. It is written into
// only once an attachment shows that it is the database the restore has just made (the server
// names the file by the random name chosen for it, created no earlier than the restore began),
// and then marked with its record's token in a one-row table; it is dropped only through an
// attachment to a database holding that token. A name, an age or a place never makes a database
// one of these.
namespace TemporaryDatabase {

// "<folder>/<alias>_<backup name>_verify_<16 hex>.fdb" beside `backupFile`.
QString nameFor(const QString &backupFile, const QString &alias);

enum class LocalState {
    Unseen,  // this computer cannot look at the path (a folder of the server's own)
    Gone,    // nothing there
    Plain,   // a regular file of one link, in a folder that is no link, that no alias names
    Foreign, // anything else: a link at it or at its folder, a second name of a file, a file an
             // alias of the server names, or an alias file that cannot be read
};
// What is at `path` as this computer sees it, with the aliases of the server's configuration
// folder `firebirdConfigFolder` (empty: the one found on this computer).
LocalState localState(const QString &path, const QString &firebirdConfigFolder);

// Whether `connection` is attached to the database a restore created at `path` no more than
// `restoreSeconds` ago by the server's clock.
bool isFreshRestore(FbConnection &connection, const QString &path, qint64 restoreSeconds);

// Writes `token` into the database; throws FbError.
void mark(FbConnection &connection, const QString &token);

// Whether the database at `path` that `connection` is attached to holds `token`.
bool holdsToken(FbConnection &connection, const QString &path, const QString &token);

} // namespace TemporaryDatabase

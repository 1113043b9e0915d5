/*
 * Names, inspects, marks and re-identifies the temporary database that a server-side check
 * restores beside a backup. nameFor builds a random file name next to the backup. localState looks
 * at that path on this computer through lstat and the server's alias list. isFreshRestore and
 * holdsToken ask the attached server, through MON$DATABASE, which file it has open. The expected
 * order is: restore, confirm with isFreshRestore, then mark writes the run's token into a one-row
 * table that holdsToken later requires to hold exactly that token.
 */
#include "TemporaryDatabase.h"

#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "FirebirdAliases.h"
#include "SiteSettings.h"
#include "VerificationRecords.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace TemporaryDatabase {
namespace {

// Separates the backup's name from the random part in every name nameFor makes.
const QString Mark = QStringLiteral("_verify_");
// Clocks and timestamps of whole seconds: what "no earlier than the restore began" allows for.
constexpr qint64 ClockSlackSeconds = 60;

// Everything up to and including the last slash, or empty for a path without one: "/a/b.fbk" gives
// "/a/", and "b.fbk" gives "".
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// The part after the last slash; with no slash lastIndexOf gives -1, so mid(0) returns the whole
// path.
QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

struct Attached
{
    QString file;         // as the server names it, links resolved
    qint64 ageSeconds = -1; // since its creation, by the server's clock
};

// Asks the server, in a snapshot transaction of its own, for the attachment's file and its age in
// seconds. With no row the file stays empty and the age stays -1; an FbError from any call
// propagates to the caller.
Attached attachedDatabase(FbConnection &connection)
{
    Attached attached;
    FbTransaction transaction = connection.startTransaction(FbTransactionOptions::snapshot());
    FbStatement select(transaction, QStringLiteral("SELECT MON$DATABASE_NAME, "
                                                   "DATEDIFF(SECOND FROM MON$CREATION_DATE TO CURRENT_TIMESTAMP) "
                                                   "FROM MON$DATABASE"));
    select.open(transaction);
    if (select.fetch()) {
        attached.file = select.asString(0);
        attached.ageSeconds = select.asInt64(1);
    }
    select.close();
    transaction.commit();
    return attached;
}

} // namespace

// Backup "/b/site_2.fbk" with alias "site" gives "/b/site_2_verify_<16 hex>.fdb", and "/b/x.FBK"
// gives "/b/site_x_verify_<16 hex>.fdb". The hex digits are the first half of a fresh random
// token, drawn anew on each call.
QString nameFor(const QString &backupFile, const QString &alias)
{
    const QString folder = folderOf(backupFile);
    QString base = backupFile.mid(folder.size());
    if (base.endsWith(QLatin1String(".fbk"), Qt::CaseInsensitive))
        base.chop(4);
    if (!base.startsWith(alias + QLatin1Char('_')))
        base = alias + QLatin1Char('_') + base; // so that a person sees whose it is
    return folder + base + Mark + VerificationRecords::newToken().left(16) + QStringLiteral(".fdb");
}

// lstat does not follow a link at the path itself, so such a link is Foreign. st_nlink must be 1,
// so the file has no second name elsewhere. A failure other than ENOENT or ENOTDIR, such as a
// permission error, gives Unseen.
LocalState localState(const QString &path, const QString &firebirdConfigFolder)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? LocalState::Gone : LocalState::Unseen;
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1)
        return LocalState::Foreign;

    // Its folder is a folder, not a link put in place of one (looked at without a trailing slash,
    // which would follow the link).
    QString folderPath = folderOf(path);
    // A file in the root keeps "/" whole; otherwise the slash is dropped, so "/a/b/" becomes
    // "/a/b". A path without a slash leaves an empty folder path, whose lstat fails, so it is
    // Foreign.
    if (folderPath.size() > 1)
        folderPath.chop(1);
    struct stat folder {};
    if (::lstat(QFile::encodeName(folderPath).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return LocalState::Foreign;

    // Not a database the server knows by an alias, under any of its names.
    const FirebirdAliases aliases(firebirdConfigFolder.isEmpty() ? SiteSettings::findFirebirdConfigDir()
                                                                 : firebirdConfigFolder);
    // An unreadable alias configuration counts as Foreign, since without it no alias can be ruled
    // out.
    if (!aliases.errorString().isEmpty())
        return LocalState::Foreign;
    // Compared both by cleaned path text and by device and inode, so an alias that reaches the
    // same file through another name still matches; stat follows links in the alias path.
    for (const QString &aliasPath : aliases.databasePaths()) {
        struct stat named {};
        if (QDir::cleanPath(aliasPath) == QDir::cleanPath(path)
            || (::stat(QFile::encodeName(aliasPath).constData(), &named) == 0 && named.st_dev == status.st_dev
                && named.st_ino == status.st_ino))
            return LocalState::Foreign;
    }
    return LocalState::Plain;
}

// Only the file-name parts are compared, since the server reports the path with links resolved.
// The window is ages from -ClockSlackSeconds to restoreSeconds + ClockSlackSeconds, so
// restoreSeconds 30 accepts -60 through 90.
bool isFreshRestore(FbConnection &connection, const QString &path, qint64 restoreSeconds)
{
    const Attached attached = attachedDatabase(connection);
    return fileNameOf(attached.file) == fileNameOf(path) && attached.ageSeconds >= -ClockSlackSeconds
        && attached.ageSeconds <= restoreSeconds + ClockSlackSeconds;
}

// The table is created and committed in its own transaction before the insert uses it. Each step
// throws FbError on failure; if the insert fails, the table stays empty, which holdsToken never
// accepts.
void mark(FbConnection &connection, const QString &token)
{
    FbTransaction definition = connection.startTransaction();
    connection.executeImmediate(definition, QStringLiteral("CREATE TABLE ZB_VERIFICATION_RUN (TOKEN CHAR(32) NOT NULL)"));
    definition.commit();
    FbTransaction transaction = connection.startTransaction();
    FbStatement insert(transaction, QStringLiteral("INSERT INTO ZB_VERIFICATION_RUN (TOKEN) VALUES (?)"));
    insert.setText(0, token);
    insert.execute(transaction);
    transaction.commit();
}

// True only when the attached file's name matches and the table holds exactly one row equal to
// token. No rows, two rows or a different token give false, as does any FbError, for example from
// a missing table.
bool holdsToken(FbConnection &connection, const QString &path, const QString &token)
{
    try {
        if (fileNameOf(attachedDatabase(connection).file) != fileNameOf(path))
            return false;
        FbTransaction transaction = connection.startTransaction(FbTransactionOptions::snapshot());
        FbStatement select(transaction, QStringLiteral("SELECT TOKEN FROM ZB_VERIFICATION_RUN"));
        select.open(transaction);
        QStringList tokens;
        while (select.fetch())
            tokens << select.asString(0);
        select.close();
        transaction.commit();
        return tokens == QStringList{token};
    } catch (const FbError &) {
        return false; // no such table: not a database of ours
    }
}

} // namespace TemporaryDatabase

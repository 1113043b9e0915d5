/*
 * Runs a server-side backup and a restore check through the service connection in m_service, then
 * reads the restored copy directly. backup() records the file it started, every output line and
 * whether gbak's closing line appeared, in m_lastFile, m_lastLines and m_lastFinished. verify()
 * uses that state to decide whether a file may go to the server at all, and check() compares the
 * backup's reported counts with the restore's only for that same file. A file not made by this
 * object goes to the server only after completenessProblem() has read it here. The temporary
 * database is dropped whenever the restore output says it was created, whether the check passed,
 * failed or threw.
 */
#include "DatabaseBackup.h"

#include "DbInfo.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// gbak's own closing lines (its messages on this server are English).
const QString BackupClosingLine = QStringLiteral("closing file, committing, and finishing");
// Matched as a substring of any output line by containsLine, so a prefix such as "gbak:" before
// the text does not matter.
const QString RestoreClosingLine = QStringLiteral("finishing, closing, and going home");
// Appears in restore output once the temporary database exists; verify() attempts a drop only when
// this line was seen, so a restore that failed before creating it leaves nothing to drop.
const QString RestoreCreatedLine = QStringLiteral("created database");

// The user the database server runs as on this computer (the packaged service's).
const char *const ServerUser = "firebird";

// Backup file format: a file starts with the rec_burp record whose attributes (tag, length,
// value) end with a zero tag; its last record ends with a zero tag followed by rec_end. The
// server writes the file in whole units of 512 bytes.
constexpr unsigned char RecBurp = 0;
// The end-of-attributes tag is also the first byte of the two-byte closing pair that
// completenessProblem looks for in the last unit.
constexpr unsigned char AttEnd = 0;
constexpr unsigned char AttBackupFormat = 2;
constexpr unsigned char RecEnd = 10;
// The first unit is read for the header, and the file size must be a whole multiple of this; e.g.
// 1,048,576 bytes is 2,048 units and passes, while 1,048,000 bytes does not.
constexpr qint64 WriteUnit = 512;

// One generator, together with the table and id column whose largest value it must not fall below
// in the restored copy.
struct Generator
{
    const char *generator;
    const char *table;
    const char *idColumn;
};
// Each entry becomes one GEN_ID query in check(); the names are pasted into the SQL text, not
// bound as parameters.
const Generator Generators[] = {
    {"GEN_TB_CUSTOMER_IDNO", "TB_CUSTOMER", "CUSTOMERIDNO"},
    {"GEN_TB_SALES_IDNO", "TB_SALES", "SALESIDNO"},
    {"GEN_TB_USERLIST_IDNO", "TB_USERLIST", "USERIDNO"},
    {"GEN_IMAGEID", "TB_IMAGES", "IMAGEID"},
};

// Substring search over every line rather than whole-line equality; an empty list gives false.
bool containsLine(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines)
        if (line.contains(text))
            return true;
    return false;
}

// Keeps everything up to and including the last '/' or '\\', whichever comes later, so server
// paths in either style work; e.g. "D:\\bk\\a.fbk" gives "D:\\bk\\", and a bare "a.fbk" gives an
// empty string.
QString folderOf(const QString &serverPath)
{
    const qsizetype slash = std::max(serverPath.lastIndexOf(QLatin1Char('/')), serverPath.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? QString() : serverPath.left(slash + 1);
}

// A folder made here for the server to write into: given to the server's user when we may, or to
// its group with group write.
void handOverToServer(const QString &folder)
{
    // Nothing is changed when the server's user is not known on this computer.
    const passwd *user = ::getpwnam(ServerUser);
    if (!user)
        return;
    const QByteArray path = QFile::encodeName(folder);
    // Only root may give the folder away; in that case both owner and group become the server's.
    if (::geteuid() == 0) {
        if (::chown(path.constData(), user->pw_uid, user->pw_gid) != 0)
            return; // the server's own error will name the folder
        return;
    }
    // Otherwise only the group is changed (a uid of -1 keeps the owner). Mode 0770 is applied only
    // after that group change succeeded.
    if (::chown(path.constData(), static_cast<uid_t>(-1), user->pw_gid) == 0)
        ::chmod(path.constData(), 0770);
}

} // namespace

// The port stays text because attach() and the connection strings join it after a '/'.
DatabaseBackup::Server DatabaseBackup::serverOf(const TDbInfo &info, const QString &alias, bool isThisComputer)
{
    Server server;
    server.address = info.Ip();
    server.port = info.Port();
    server.user = info.UserId();
    server.password = info.UserPassword();
    server.alias = alias;
    server.isThisComputer = isThisComputer;
    return server;
}

// An empty clock falls back to the wall clock; passing a fixed one makes backupFileName
// predictable.
DatabaseBackup::DatabaseBackup(Server server, Clock clock)
    : m_server(std::move(server))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

QString DatabaseBackup::backupFileName(const QString &folder, const QString &alias, const QDateTime &start)
{
    // The start time is formatted as "_yyMMdd_hhmmss", so two backups started within the same
    // second get the same name.
    return folder + QLatin1Char('/') + alias + start.toString(QStringLiteral("_yyMMdd_hhmmss")) + QStringLiteral(".fbk");
}

const QStringList &DatabaseBackup::checkedTables()
{
    // Read row by row in check(); for each of these tables, the rows read must match the count the
    // restore reported.
    static const QStringList tables{QStringLiteral("TB_CUSTOMER"), QStringLiteral("TB_SALES"),
                                    QStringLiteral("TB_USERLIST"), QStringLiteral("TB_SETUPTIME")};
    return tables;
}

void DatabaseBackup::attach()
{
    // The service address is "host/port", with no database path.
    m_service.attach(m_server.address + QLatin1Char('/') + m_server.port, m_server.user, m_server.password);
}

QString DatabaseBackup::backup(const QString &folder, const LineSink &onLine)
{
    // State is reset first, so a backup that throws leaves verify() no earlier file to rely on.
    m_lastFile.clear();
    m_lastLines.clear();
    m_lastFinished = false;

    // The clock is read once, before the folder is made, so the name carries the start time.
    const QString file = backupFileName(folder, m_server.alias, m_clock());
    // Only one level is created, and mkdir fails when the parent is missing. The check runs on
    // this process's file system even when the server is elsewhere.
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkdir(folder))
            throw std::runtime_error(QStringLiteral("폴더를 만들 수 없습니다: %1").arg(folder).toStdString());
        if (m_server.isThisComputer)
            handOverToServer(folder);
    }

    // m_lastFile is set only after startBackup returned, so a start that throws leaves it empty.
    m_service.startBackup(m_server.alias, file);
    m_lastFile = file;
    // Blocks until the server ends its output; each line is kept for reportedCounts and also
    // passed on as it arrives.
    m_service.readLines([this, &onLine](const QString &line) {
        m_lastLines << line;
        if (onLine)
            onLine(line);
    });
    // The result is stored before the throw, so verify() can still refuse this file as unfinished.
    m_lastFinished = containsLine(m_lastLines, BackupClosingLine);
    if (!m_lastFinished)
        throw std::runtime_error(QStringLiteral("백업이 끝까지 기록되지 않았습니다: %1").arg(file).toStdString());
    return file;
}

QMap<QString, qint64> DatabaseBackup::reportedCounts(const QStringList &lines)
{
    // A table line sets the current table, and each later count line overwrites that table's
    // count, so the final total wins. Count lines before any table line are ignored.
    static const QRegularExpression table(QStringLiteral("(?:writing|restoring) data for table (\\S+)"));
    // Anchored at the start of the line with gbak's prefix, so the captured digits are the record
    // count alone.
    static const QRegularExpression count(QStringLiteral("^gbak:\\s*(\\d+) records (?:written|restored)"));
    QMap<QString, qint64> counts;
    QString current;
    for (const QString &line : lines) {
        if (const auto match = table.match(line); match.hasMatch()) {
            current = match.captured(1);
        } else if (const auto match = count.match(line); match.hasMatch() && !current.isEmpty()) {
            counts[current] = match.captured(1).toLongLong(); // every 10,000 rows, then the total
        }
    }
    return counts;
}

QString DatabaseBackup::completenessProblem(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("백업 파일을 읽을 수 없습니다: %1 (%2)").arg(path, file.errorString());
    const QString notBackup = QStringLiteral("gbak 백업 파일이 아닙니다: %1").arg(path);
    const QString cutOff = QStringLiteral("백업 파일이 완전하지 않습니다 (잘렸거나 손상됨): %1").arg(path);

    // The header record: rec_burp, then attributes (tag, length, value) up to the end tag.
    const QByteArray head = file.read(WriteUnit);
    // Fewer than two bytes, or a first byte other than rec_burp, cannot be a backup.
    if (head.size() < 2 || static_cast<unsigned char>(head.at(0)) != RecBurp)
        return notBackup;
    bool hasFormat = false;
    // Walks tag, one-byte length, then that many value bytes, until the end tag; e.g. bytes 0, 2,
    // 1, x, 0 give one attribute of tag 2 and length 1, then stop at offset 4.
    qsizetype at = 1;
    for (;;) {
        // A tag and a length byte must both fit, so an attribute list running past the first unit
        // counts as not a backup.
        if (at + 1 >= head.size())
            return notBackup;
        const auto tag = static_cast<unsigned char>(head.at(at++));
        if (tag == AttEnd)
            break;
        const auto length = static_cast<unsigned char>(head.at(at++));
        // A value reaching beyond the bytes read is rejected before `at` moves past it.
        if (at + length > head.size())
            return notBackup;
        hasFormat = hasFormat || tag == AttBackupFormat;
        at += length;
    }
    if (!hasFormat)
        return notBackup;

    // The server writes whole units; the last one holds the closing attribute and rec_end (the
    // rest of that unit is filler).
    const qint64 size = file.size();
    // A file shorter than one unit, or not a whole number of units, was cut off mid-write.
    if (size < WriteUnit || size % WriteUnit != 0)
        return cutOff;
    // One byte more, for a closing pair split across the last two units.
    const qint64 tail = std::min(size, WriteUnit + 1);
    // tail is 513 bytes for a file of two or more units and 512 for a single unit; e.g. a
    // 1,024-byte file is read from offset 511.
    if (!file.seek(size - tail))
        return cutOff;
    const QByteArray last = file.read(tail);
    const char closing[] = {static_cast<char>(AttEnd), static_cast<char>(RecEnd)};
    // A short read, or no AttEnd byte directly followed by RecEnd within the tail, counts as cut
    // off.
    if (last.size() != tail || !last.contains(QByteArray(closing, 2)))
        return cutOff;
    return QString();
}

QString DatabaseBackup::temporaryDatabaseName(const QString &file) const
{
    // Backslashes become '/' first so QFileInfo finds the base name of a Windows-style path here;
    // completeBaseName drops only the last extension.
    const QString base = QFileInfo(QString(file).replace(QLatin1Char('\\'), QLatin1Char('/'))).completeBaseName();
    // A random 32-bit value printed as 8 hex digits keeps repeated checks of the same file apart;
    // e.g. "/bk/db_x.fbk" gives "/bk/db_x_verify_0000a1f3.fdb".
    return folderOf(file) + base + QStringLiteral("_verify_%1.fdb").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

DatabaseBackup::Verification DatabaseBackup::verify(const QString &file, const LineSink &onLine)
{
    // Builds a failed result without touching object state; passed stays at its default false.
    const auto failed = [](const QString &reason) {
        Verification verification;
        verification.text = QStringLiteral("검증 실패: ") + reason;
        return verification;
    };

    // Only a file known to be complete goes to the server.
    const bool fromThisBackup = !m_lastFile.isEmpty() && file == m_lastFile;
    // A file this object started but did not see finish is refused outright.
    if (fromThisBackup && !m_lastFinished)
        return failed(QStringLiteral("백업이 끝까지 기록되지 않았습니다."));
    // When the server runs here and the file is readable, its structure is checked locally, even
    // for this object's own backup.
    if (m_server.isThisComputer && QFileInfo(file).isReadable()) {
        if (const QString problem = completenessProblem(file); !problem.isEmpty())
            return failed(problem);
    } else if (!fromThisBackup) {
        // Reached only for a file that cannot be pre-checked and is not this object's finished
        // backup; on this computer, completenessProblem then reports the read error as the reason.
        return failed(m_server.isThisComputer
                          ? completenessProblem(file)
                          : QStringLiteral("다른 컴퓨터에 있는 백업 파일은 완전한지 미리 확인할 수 없어 복원하지 않습니다: %1").arg(file));
    }

    // Named before the try so the drop after it can use the name whatever happened inside.
    const QString temporary = temporaryDatabaseName(file);
    QStringList restoreLines;
    Verification verification;
    try {
        // verify() attaches on demand, unlike backup().
        if (!m_service.isAttached())
            attach();
        m_service.startRestore(file, temporary);
        m_service.readLines([&restoreLines, &onLine](const QString &line) {
            restoreLines << line;
            if (onLine)
                onLine(line);
        });
        // Any std::exception from starting, reading or checking becomes a failed verification
        // carrying the exception's text.
        verification = check(file, temporary, restoreLines);
    } catch (const std::exception &error) {
        verification = failed(QString::fromUtf8(error.what()));
    }
    // The drop depends on the restore output, not on the verdict, so the temporary is removed
    // after a pass or a failure.
    if (containsLine(restoreLines, RestoreCreatedLine))
        dropTemporary(temporary);
    return verification;
}

DatabaseBackup::Verification DatabaseBackup::check(const QString &file, const QString &temporary,
                                                   const QStringList &restoreLines)
{
    Verification verification;
    // Returns a copy of the shared verification, so any counts gathered so far stay in the failed
    // result.
    const auto failed = [&verification](const QString &reason) {
        verification.passed = false;
        verification.text = QStringLiteral("검증 실패: ") + reason;
        return verification;
    };

    // A restore that stops early can still report success with part of the rows.
    if (!containsLine(restoreLines, RestoreClosingLine))
        return failed(QStringLiteral("복원이 끝까지 진행되지 않았습니다."));
    verification.restored = reportedCounts(restoreLines);
    // Backup counts are known only for the file this object wrote. A table the backup reported but
    // the restore did not mention counts as 0 restored and fails.
    if (file == m_lastFile) {
        const QMap<QString, qint64> written = reportedCounts(m_lastLines);
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            if (verification.restored.value(it.key(), 0) != it.value())
                return failed(QStringLiteral("%1: 백업 %2건, 복원 %3건")
                                  .arg(it.key())
                                  .arg(it.value())
                                  .arg(verification.restored.value(it.key(), 0)));
    }

    FbConnectionParams params;
    // "host/port:path" opens the temporary database on the server directly.
    params.database = m_server.address + QLatin1Char('/') + m_server.port + QLatin1Char(':') + temporary;
    params.user = m_server.user;
    params.password = m_server.password;
    FbConnection connection;
    connection.open(params);
    // One snapshot transaction covers every table and generator read, so they all see the same
    // state of the copy.
    FbTransaction transaction = connection.startTransaction(FbTransactionOptions::snapshot());

    for (const QString &table : checkedTables()) {
        // Fetching every column of every row makes damaged records or blobs surface as read
        // errors.
        FbStatement select(transaction, QStringLiteral("SELECT * FROM %1").arg(table));
        select.open(transaction);
        qint64 rows = 0;
        while (select.fetch()) {
            for (int column = 0; column < select.columnCount(); ++column)
                select.value(column); // every value is decoded, blobs included
            ++rows;
        }
        select.close();
        verification.rowsRead[table] = rows;
        // gbak reports no count for a table without rows.
        const qint64 reported = verification.restored.value(table, 0);
        // e.g. the restore reported 12,000 rows but 11,990 were read: the check fails and names
        // both numbers.
        if (rows != reported)
            return failed(QStringLiteral("%1: 복원 %2건, 읽은 행 %3건").arg(table).arg(reported).arg(rows));
    }

    for (const Generator &generator : Generators) {
        // GEN_ID with an increment of 0 reads the generator without advancing it; MAX over an
        // empty table is NULL.
        FbStatement select(transaction, QStringLiteral("SELECT GEN_ID(%1, 0), (SELECT MAX(%2) FROM %3) FROM RDB$DATABASE")
                                            .arg(QLatin1String(generator.generator), QLatin1String(generator.idColumn),
                                                 QLatin1String(generator.table)));
        select.open(transaction);
        if (!select.fetch())
            return failed(QLatin1String(generator.generator));
        const qint64 value = select.asInt64(0);
        // A NULL maximum means the table is empty, and then the comparison is skipped.
        const bool hasRows = !select.isNull(1);
        const qint64 highest = select.asInt64(1);
        select.close();
        // A generator below the largest id would hand out existing ids again; e.g. value 500
        // against a largest id of 512 fails, and 512 passes.
        if (hasRows && value < highest)
            return failed(QStringLiteral("%1 값 %2 이(가) %3 의 가장 큰 번호 %4 보다 작습니다.")
                              .arg(QLatin1String(generator.generator))
                              .arg(value)
                              .arg(QLatin1String(generator.table))
                              .arg(highest));
    }
    // Reached only when every check passed; an early return leaves the transaction and connection
    // to their destructors.
    transaction.commit();
    connection.close();

    verification.passed = true;
    // The summary reports the rows read from TB_CUSTOMER and TB_SALES.
    verification.text = QStringLiteral("검증 완료: 학생 %1명, 급식 %2건")
                            .arg(verification.rowsRead.value(QStringLiteral("TB_CUSTOMER")))
                            .arg(verification.rowsRead.value(QStringLiteral("TB_SALES")));
    return verification;
}

// Connects to the temporary database by path and drops it; an FbError here is caught and
// discarded.
void DatabaseBackup::dropTemporary(const QString &path)
{
    try {
        FbConnectionParams params;
        params.database = m_server.address + QLatin1Char('/') + m_server.port + QLatin1Char(':') + path;
        params.user = m_server.user;
        params.password = m_server.password;
        FbConnection connection;
        connection.open(params);
        connection.dropDatabase();
    } catch (const FbError &) {
        // Nothing to drop (the restore removed it) or the server is gone; the file name says
        // what it was.
    }
}

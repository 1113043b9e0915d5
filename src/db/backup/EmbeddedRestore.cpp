/*
 * Runs a trial restore in child processes of this program. run() first finds gbak and isql, then
 * records a private folder before making it with mode 0700, writes the record's token into it and
 * adds lock/ and tmp/ for the engine. restoreInFolder runs gbak into restored.fdb and, only when
 * that ends cleanly, writes the check script and runs isql on the copy. runChild streams each
 * child's merged output into lines while it polls the interruption and the deadline. removeFolder
 * empties a folder only after checking it through its opened descriptor, and the record is kept
 * only when that removal fails.
 */
#include "EmbeddedRestore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Removal = VerificationRecords::Removal;

// run() appends the first twelve characters of a fresh token. If that name already exists, mkdir
// fails and the run stops; the existing folder is not reused.
const QString FolderPrefix = QStringLiteral("zelvobrivo-verify-");
// The file inside the folder that holds the record's token; holdsToken opens it relative to the
// folder's descriptor.
const char *const TokenFile = "token";
// The folder holds lock/ and tmp/ of the engine and nothing deeper of its own.
constexpr int MaxFolderDepth = 8;
// The embedded engine takes any user name and checks no password; this one owns the restored copy.
const QString EmbeddedUser = QStringLiteral("SYSDBA");

// Tries each name in order, first on PATH and then in /usr/bin and /usr/sbin, and returns the
// first path found; returns empty when none is found.
QString findTool(const QStringList &names)
{
    for (const QString &name : names) {
        QString path = QStandardPaths::findExecutable(name);
        if (path.isEmpty())
            path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")});
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

// Takes the complete lines out of `pending`; with `all`, the rest as well.
void takeLines(QByteArray &pending, bool all, QStringList *lines, const EmbeddedRestore::LineSink &onLine)
{
    // With `all` false, the loop stops at the first missing newline and keeps the partial line for
    // the next read. With `all` true, the remaining bytes become the last line. For example,
    // "a\nb" gives "a" and keeps "b", or gives both.
    for (;;) {
        qsizetype end = pending.indexOf('\n');
        if (end < 0 && !(all && !pending.isEmpty()))
            return;
        if (end < 0)
            end = pending.size();
        QString line = QString::fromUtf8(pending.left(end));
        pending.remove(0, end + 1);
        // Trailing whitespace, including a carriage return, is cut off; blank lines are neither
        // recorded nor passed to onLine.
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (line.isEmpty())
            continue;
        lines->append(line);
        if (onLine)
            onLine(line);
    }
}

// Writes the record's token into the new folder, where nothing else can be yet.
bool writeToken(const QString &folder, const QString &token)
{
    QFile file(QDir(folder).filePath(QString::fromLatin1(TokenFile)));
    const QByteArray bytes = token.toLatin1();
    // NewOnly makes the open fail when the file already exists. The result is true only when every
    // byte was written and flushed.
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size() && file.flush();
}

bool holdsToken(int folderFd, const QString &token)
{
    // O_NOFOLLOW makes a link named "token" fail to open, and O_NONBLOCK keeps a FIFO from
    // blocking the open. The fstat below rejects anything that is not a regular file.
    const int fd = ::openat(folderFd, TokenFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    char bytes[64];
    ssize_t got = -1;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        got = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    // A single read of at most 64 bytes must equal the token exactly; an error or an empty file
    // gives false.
    return got > 0 && QByteArray(bytes, got) == token.toLatin1();
}

// Removes everything inside the opened folder without following a link: entries are reached only
// through the descriptors of the folders that hold them.
bool removeEntriesAt(int folderFd, int depth)
{
    // Bounds the recursion: a tree deeper than this reports failure instead of being descended.
    if (depth > MaxFolderDepth)
        return false;
    // fdopendir takes over the descriptor it is given, so a duplicate is passed. folderFd stays
    // open for the *at calls below, and closedir closes only the duplicate.
    DIR *listing = ::fdopendir(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (!listing)
        return false;
    // All names are collected before anything is removed, so unlinking cannot disturb the readdir
    // loop.
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(listing);

    bool removed = true;
    for (const QByteArray &name : std::as_const(names)) {
        struct stat status {};
        // An entry that vanished in the meantime counts as removed. Any other error makes the
        // result false, but the remaining entries are still removed.
        if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            removed = removed && errno == ENOENT;
            continue;
        }
        // Because of AT_SYMLINK_NOFOLLOW, a link is reported as a link and unlinked as a file. If
        // a folder is swapped for a link before openat, O_NOFOLLOW makes the open fail.
        if (S_ISDIR(status.st_mode)) {
            const int inner = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const bool emptied = inner >= 0 && removeEntriesAt(inner, depth + 1);
            if (inner >= 0)
                ::close(inner);
            // A subfolder is removed only once it is emptied; the result is the AND over all
            // entries.
            removed = emptied && ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) == 0 && removed;
        } else {
            removed = ::unlinkat(folderFd, name.constData(), 0) == 0 && removed;
        }
    }
    return removed;
}

} // namespace

EmbeddedRestore::EmbeddedRestore(VerificationRecords &records, std::function<bool()> interrupted, int timeLimitMs)
    : m_records(records)
    , m_interrupted(std::move(interrupted))
    , m_timeLimitMs(timeLimitMs)
{
}

EmbeddedRestore::Result EmbeddedRestore::run(const QString &backupFile, const QString &checkScript,
                                             const LineSink &onLine) const
{
    Result result;
    // Both tools are checked before anything is recorded or made, so a missing tool leaves nothing
    // behind.
    if (findTool({QStringLiteral("gbak")}).isEmpty() || findTool({QStringLiteral("isql-fb"), QStringLiteral("isql")}).isEmpty()) {
        result.error = QStringLiteral("Firebird의 gbak과 isql이 없어 백업 파일을 검증할 수 없습니다 (firebird3.0-utils).");
        return result;
    }

    // Recorded before it is made, under a name of its own; made private to this user.
    const QString folder = QDir(QDir::tempPath()).filePath(FolderPrefix + VerificationRecords::newToken().left(12));
    // The record is created before mkdir. If the run is killed between the two, the record names a
    // missing folder, and removeFolder later reports it as Gone.
    VerificationRecords::Held record =
        m_records.create(VerificationRecords::Kind::EmbeddedFolder, QString(), folder, &result.error);
    // create has already set result.error, and outcome is still the default Failed.
    if (!record.isValid())
        return result;
    // mkdir fails on an existing name. The umask can only clear bits from 0700, so the folder
    // stays private, which removeFolder requires.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        // Nothing was made, so the record is dropped.
        record.forget();
        result.error = QStringLiteral("검증용 임시 폴더를 만들 수 없습니다: %1").arg(QDir::tempPath());
        return result;
    }
    const QDir root(folder);
    // On this failure the outcome stays Failed, but the folder is still removed below.
    if (!writeToken(folder, record.record().token) || !root.mkdir(QStringLiteral("lock")) || !root.mkdir(QStringLiteral("tmp")))
        result.error = QStringLiteral("검증용 임시 폴더에 쓸 수 없습니다: %1").arg(folder);
    else
        restoreInFolder(folder, backupFile, checkScript, onLine, &result);

    // A folder that cannot be removed now keeps its record, so that a later run removes it.
    if (removeFolder(folder, record.record().token) != Removal::Failed)
        record.forget();
    return result;
}

void EmbeddedRestore::restoreInFolder(const QString &folder, const QString &backupFile, const QString &checkScript,
                                      const LineSink &onLine, Result *result) const
{
    const QDir root(folder);
    const QString database = root.filePath(QStringLiteral("restored.fdb"));
    // "-c -v" creates the database from the backup with verbose output. That output goes to
    // restoreLines and onLine, and the check runs only after Done.
    result->outcome = runChild(findTool({QStringLiteral("gbak")}),
                               {QStringLiteral("-c"), QStringLiteral("-v"), QStringLiteral("-user"), EmbeddedUser,
                                backupFile, database},
                               folder, &result->restoreLines, onLine, &result->error);
    if (result->outcome != Outcome::Done)
        return;

    const QString script = root.filePath(QStringLiteral("check.sql"));
    QFile scriptFile(script);
    const QByteArray scriptText = checkScript.toUtf8();
    // The script is written inside the private folder; a short write or a failed flush makes the
    // run Failed.
    if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(scriptText) != scriptText.size() || !scriptFile.flush()) {
        result->outcome = Outcome::Failed;
        result->error = QStringLiteral("검증용 임시 폴더에 쓸 수 없습니다: %1").arg(folder);
        return;
    }
    scriptFile.close();
    // isql's answers are collected but not passed to onLine; they are left for the caller to
    // judge.
    result->outcome = runChild(findTool({QStringLiteral("isql-fb"), QStringLiteral("isql")}),
                               {QStringLiteral("-user"), EmbeddedUser, QStringLiteral("-q"), QStringLiteral("-i"), script,
                                database},
                               folder, &result->answers, {}, &result->error);
}

EmbeddedRestore::Outcome EmbeddedRestore::runChild(const QString &program, const QStringList &arguments,
                                                   const QString &folder, QStringList *lines, const LineSink &onLine,
                                                   QString *error) const
{
    // With these variables removed, only the user named on the command line reaches the child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("ISC_USER"));
    environment.remove(QStringLiteral("ISC_PASSWORD"));
    // The engine's lock and sort files stay in the private folder, away from the server's.
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), QDir(folder).filePath(QStringLiteral("lock")));
    environment.insert(QStringLiteral("FIREBIRD_TMP"), QDir(folder).filePath(QStringLiteral("tmp")));

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(folder);
    child.setStandardInputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Killed with this program, so a restore never outlives the run that started it.
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    child.start(program, arguments);
    if (!child.waitForStarted()) {
        *error = QStringLiteral("%1을(를) 실행할 수 없습니다: %2").arg(program, child.errorString());
        return Outcome::Failed;
    }

    // The deadline starts once the child is running. With the default 3,600,000 ms, the timeout
    // message says 60 minutes.
    const QDeadlineTimer deadline(m_timeLimitMs);
    QByteArray pending;
    // Each pass waits at most 100 ms for output, passes on complete lines, and then checks the
    // interruption and the deadline. A kill therefore follows a request within roughly one pass.
    while (child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(100);
        pending += child.readAll();
        takeLines(pending, false, lines, onLine);
        const bool interrupted = m_interrupted && m_interrupted();
        if (interrupted || deadline.hasExpired()) {
            child.kill();
            // Waits without limit so the child is reaped before returning; an interruption returns
            // with no error text.
            child.waitForFinished(-1);
            if (interrupted)
                return Outcome::Interrupted;
            *error = QStringLiteral("%1이(가) 제한 시간 %2분 안에 끝나지 않았습니다.")
                         .arg(QFileInfo(program).fileName())
                         .arg(m_timeLimitMs / 60000);
            return Outcome::Failed;
        }
    }
    // Reads what came after the exit and takes the last line even when it has no newline.
    pending += child.readAll();
    takeLines(pending, true, lines, onLine);
    // A crash or a nonzero exit code is a failure. The message gets every line containing "ERROR"
    // or starting with "Statement failed".
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        *error = QStringLiteral("%1이(가) 오류로 끝났습니다.").arg(QFileInfo(program).fileName());
        for (const QString &line : std::as_const(*lines))
            if (line.contains(QLatin1String("ERROR"), Qt::CaseInsensitive) || line.startsWith(QLatin1String("Statement failed")))
                *error += QLatin1Char(' ') + line;
        return Outcome::Failed;
    }
    return Outcome::Done;
}

VerificationRecords::Removal EmbeddedRestore::removeFolder(const QString &folder, const QString &token)
{
    const QByteArray path = QFile::encodeName(folder);
    // A missing path is Gone, and a link or a non-folder is NotOurs. Any other open error is
    // Failed, so the record is kept.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Removal::Gone;
        return errno == ELOOP || errno == ENOTDIR ? Removal::NotOurs : Removal::Failed;
    }
    struct stat status {};
    // Checks the opened folder, not its name: it must be owned by the effective user, have no
    // group or other permission bits, and hold the token.
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0
        || !holdsToken(fd, token)) {
        ::close(fd);
        return Removal::NotOurs;
    }
    const bool emptied = removeEntriesAt(fd, 0);
    ::close(fd);
    // By name at last: rmdir removes nothing but an empty folder.
    if (!emptied || (::rmdir(path.constData()) != 0 && errno != ENOENT))
        return Removal::Failed;
    return Removal::Removed;
}

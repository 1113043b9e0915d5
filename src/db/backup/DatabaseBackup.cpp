#include "DatabaseBackup.h"

#include "BackupFolderLock.h"
#include "DbInfo.h"
#include "EmbeddedRestore.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "RestoreCheck.h"
#include "TemporaryDatabase.h"
#include "TerminationSignals.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <ibase.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// gbak's own closing lines (its messages on this server are English).
const QString BackupClosingLine = QStringLiteral("closing file, committing, and finishing");
const QString RestoreClosingLine = QStringLiteral("finishing, closing, and going home");
const QString RestoreCreatedLine = QStringLiteral("created database");

// The user the database server runs as on this computer (the packaged service's).
const char *const ServerUser = "firebird";

using Removal = VerificationRecords::Removal;

// Backup file format: a file starts with the rec_burp record whose attributes (tag, length,
// value) end with a zero tag; its last record ends with a zero tag followed by rec_end. The
// server writes the file in whole units of 512 bytes.
constexpr unsigned char RecBurp = 0;
constexpr unsigned char AttEnd = 0;
constexpr unsigned char AttBackupFormat = 2;
constexpr unsigned char RecEnd = 10;
constexpr qint64 WriteUnit = 512;

bool containsLine(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines)
        if (line.contains(text))
            return true;
    return false;
}

// A character that moves the cursor or the line rather than showing: C0 and C1 controls, DEL, and
// the line and paragraph separators.
bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
        || c.category() == QChar::Separator_Paragraph;
}

bool hasControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), isControl);
}

// The server ran out of room for the file: gbak says so, or an I/O error carries the system's words.
bool isOutOfSpace(const FbError &error)
{
    return error.hasCode(isc_gbak_disk_space_ex)
        || error.message().contains(QLatin1String("No space left on device"), Qt::CaseInsensitive);
}

bool entryExists(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 || errno != ENOENT;
}

// A word the shell takes as it stands.
QString shellWord(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    return QLatin1Char('\'') + QString(text).replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
}

// A folder made here for the server to write into: given to the server's user when we may, or to
// its group with group write.
void handOverToServer(const QString &folder)
{
    const passwd *user = ::getpwnam(ServerUser);
    if (!user)
        return;
    const QByteArray path = QFile::encodeName(folder);
    if (::geteuid() == 0) {
        if (::chown(path.constData(), user->pw_uid, user->pw_gid) != 0)
            return; // the server's own error will name the folder
        return;
    }
    if (::chown(path.constData(), static_cast<uid_t>(-1), user->pw_gid) == 0)
        ::chmod(path.constData(), 0770);
}

DatabaseBackup::Verification failedVerification(const QString &reason)
{
    DatabaseBackup::Verification verification;
    verification.text = RestoreCheck::failed(reason);
    return verification;
}

DatabaseBackup::Verification interruptedVerification()
{
    DatabaseBackup::Verification verification = failedVerification(QStringLiteral("중단되었습니다."));
    verification.interrupted = true;
    return verification;
}

} // namespace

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

DatabaseBackup::DatabaseBackup(Server server, Clock clock)
    : m_server(std::move(server))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
    , m_interrupted(&TerminationSignals::received)
{
}

void DatabaseBackup::setInterruption(std::function<bool()> interrupted)
{
    m_interrupted = std::move(interrupted);
}

bool DatabaseBackup::interrupted() const
{
    return m_interrupted && m_interrupted();
}

QString DatabaseBackup::folderProblem(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return QStringLiteral("서버 컴퓨터의 저장할 위치를 입력하세요.");
    if (hasControl(folder))
        return QStringLiteral("폴더 이름에 제어 문자(줄 바꿈 등)가 있어 쓸 수 없습니다: %1").arg(visibleName(folder));
    // The server resolves a relative folder against its own working folder, not ours.
    if (!folder.startsWith(QLatin1Char('/')))
        return QStringLiteral("서버 컴퓨터의 절대 경로를 입력하세요.");
    return QString();
}

QString DatabaseBackup::backupFileName(const QString &folder, const QString &alias, const QDateTime &start,
                                       int sequence, bool withMilliseconds)
{
    QString name = alias + start.toString(QStringLiteral("_yyMMdd_hhmmss"));
    if (withMilliseconds)
        name += start.toString(QStringLiteral("_zzz"));
    if (sequence > 1)
        name += QLatin1Char('_') + QString::number(sequence);
    return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + name + QStringLiteral(".fbk");
}

const QStringList &DatabaseBackup::checkedTables()
{
    return RestoreCheck::tables();
}

void DatabaseBackup::attach()
{
    m_service.attach(m_server.address + QLatin1Char('/') + m_server.port, m_server.user, m_server.password);
    TerminationSignals::reinstall(); // over the client library's own, set when it is first used
}

FbConnection DatabaseBackup::openOnServer(const QString &path) const
{
    FbConnectionParams params;
    params.database = m_server.address + QLatin1Char('/') + m_server.port + QLatin1Char(':') + path;
    params.user = m_server.user;
    params.password = m_server.password;
    FbConnection connection;
    connection.open(params);
    TerminationSignals::reinstall();
    return connection;
}

QString DatabaseBackup::chooseFileName(const QString &folder, bool canLookInside) const
{
    const QDateTime start = m_clock();
    if (!canLookInside)
        return backupFileName(folder, m_server.alias, start, 1, true);
    for (int sequence = 1;; ++sequence) {
        const QString file = backupFileName(folder, m_server.alias, start, sequence);
        if (!entryExists(file))
            return file;
    }
}

QString DatabaseBackup::backup(const QString &folder, const LineSink &onLine)
{
    m_lastFile.clear();
    m_lastLines.clear();
    m_lastFinished = false;

    if (const QString problem = folderProblem(folder); !problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkdir(folder))
            throw std::runtime_error(QStringLiteral("폴더를 만들 수 없습니다: %1").arg(folder).toStdString());
        if (m_server.isThisComputer)
            handOverToServer(folder);
    }

    // The name is chosen, and the server creates the file, while no other run in this folder can
    // choose the same name.
    BackupFolderLock lock(m_server.isThisComputer ? folder : QString());
    const bool canLookInside = lock.isHeld()
        && ::access(QFile::encodeName(folder).constData(), X_OK) == 0;
    const QString file = chooseFileName(folder, canLookInside);

    try {
        m_service.startBackup(m_server.alias, file);
        m_lastFile = file;
        m_service.readLines([this, &onLine, &lock, &file](const QString &line) {
            m_lastLines << line;
            if (lock.isHeld() && entryExists(file))
                lock.release();
            if (onLine)
                onLine(line);
        });
    } catch (const FbError &error) {
        if (isOutOfSpace(error))
            throw std::runtime_error(noSpaceText(folder, m_server.isThisComputer).toStdString());
        if (error.hasCode(isc_gbak_open_bkup_error)) // the server's own line kept after ours
            throw std::runtime_error((serverCannotWriteText(folder, file) + u'\n' + error.message()).toStdString());
        throw;
    }
    m_lastFinished = containsLine(m_lastLines, BackupClosingLine);
    if (!m_lastFinished)
        throw std::runtime_error(QStringLiteral("백업이 끝까지 기록되지 않았습니다: %1").arg(file).toStdString());
    return file;
}

QString DatabaseBackup::serverCannotWriteText(const QString &folder, const QString &file)
{
    const QString user = QString::fromLatin1(ServerUser);
    return QStringLiteral("데이터베이스 서버가 백업 파일을 만들 수 없습니다: %1\n"
                          "서버 컴퓨터에서 데이터베이스 서버의 계정(%2)이 폴더 %3에 쓸 수 있어야 합니다. "
                          "서버 컴퓨터에서 다음 명령으로 폴더를 준비하십시오:\n"
                          "sudo install -d -o %2 -g %2 -m 750 %4")
        .arg(file, user, folder, shellWord(folder));
}

QString DatabaseBackup::noSpaceText(const QString &folder, bool onThisComputer)
{
    const QString text = QStringLiteral("저장 공간이 부족합니다: 폴더 %1").arg(folder);
    struct statvfs space {};
    if (!onThisComputer || ::statvfs(QFile::encodeName(folder).constData(), &space) != 0)
        return text;
    const qint64 left = qint64(space.f_bavail) * qint64(space.f_frsize);
    return text + QStringLiteral(" (남은 공간 %1 바이트)").arg(QLocale(QLocale::Korean).toString(left));
}

QString DatabaseBackup::visibleName(const QString &name)
{
    QString visible;
    for (const QChar c : name) {
        if (!isControl(c))
            visible += c;
        else if (c == u'\n')
            visible += QStringLiteral("\\n");
        else if (c == u'\r')
            visible += QStringLiteral("\\r");
        else if (c == u'\t')
            visible += QStringLiteral("\\t");
        else if (c.unicode() < 0x100)
            visible += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            visible += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return visible;
}

QString DatabaseBackup::fileLine(const QString &file) const
{
    struct stat status {};
    if (m_server.isThisComputer && ::stat(QFile::encodeName(file).constData(), &status) == 0)
        return QStringLiteral("백업 파일: %1 (%2 바이트)").arg(file, QLocale(QLocale::Korean).toString(qint64(status.st_size)));
    return QStringLiteral("백업 파일: %1").arg(file);
}

QMap<QString, qint64> DatabaseBackup::reportedCounts(const QStringList &lines)
{
    static const QRegularExpression table(QStringLiteral("(?:writing|restoring) data for table (\\S+)"));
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
    // Opened without waiting, so a FIFO or device is refused instead of read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("백업 파일을 읽을 수 없습니다: %1 (%2)").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return QStringLiteral("백업 파일이 일반 파일이 아닙니다: %1").arg(path);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QStringLiteral("백업 파일을 읽을 수 없습니다: %1 (%2)").arg(path, file.errorString());
    }
    const QString notBackup = QStringLiteral("gbak 백업 파일이 아닙니다: %1").arg(path);
    const QString cutOff = QStringLiteral("백업 파일이 완전하지 않습니다 (잘렸거나 손상됨): %1").arg(path);

    // The header record: rec_burp, then attributes (tag, length, value) up to the end tag.
    const QByteArray head = file.read(WriteUnit);
    if (head.size() < 2 || static_cast<unsigned char>(head.at(0)) != RecBurp)
        return notBackup;
    bool hasFormat = false;
    qsizetype at = 1;
    for (;;) {
        if (at + 1 >= head.size())
            return notBackup;
        const auto tag = static_cast<unsigned char>(head.at(at++));
        if (tag == AttEnd)
            break;
        const auto length = static_cast<unsigned char>(head.at(at++));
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
    if (size < WriteUnit || size % WriteUnit != 0)
        return cutOff;
    // One byte more, for a closing pair split across the last two units.
    const qint64 tail = std::min(size, WriteUnit + 1);
    if (!file.seek(size - tail))
        return cutOff;
    const QByteArray last = file.read(tail);
    const char closing[] = {static_cast<char>(AttEnd), static_cast<char>(RecEnd)};
    if (last.size() != tail || !last.contains(QByteArray(closing, 2)))
        return cutOff;
    return QString();
}

DatabaseBackup::Verification DatabaseBackup::verify(const QString &file, const LineSink &onLine)
{
    if (hasControl(file))
        return failedVerification(
            QStringLiteral("파일 이름에 제어 문자(줄 바꿈 등)가 있어 검증하지 않습니다: %1").arg(visibleName(file)));
    const bool ownBackup = m_lastFinished && file == m_lastFile;
    if (!m_server.isThisComputer) {
        if (ownBackup)
            return verifyOnServer(file, onLine);
        return failedVerification(
            QStringLiteral("다른 컴퓨터에 있는 백업 파일은 완전한지 이 컴퓨터에서 확인할 수 없어 복원하지 않습니다: %1").arg(file));
    }

    // What is at the path is looked at without opening it for reading first: a FIFO would wait.
    struct stat status {};
    const bool seen = ::stat(QFile::encodeName(file).constData(), &status) == 0;
    if (seen && !S_ISREG(status.st_mode))
        return failedVerification(QStringLiteral("백업 파일이 일반 파일이 아닙니다: %1").arg(file));
    const bool readable = seen && ::access(QFile::encodeName(file).constData(), R_OK) == 0;

    Verification verification;
    if (readable)
        verification = verifyEmbedded(file, onLine);
    else if (ownBackup)
        verification = verifyOnServer(file, onLine); // a folder of the server's own: whole, just written
    else
        verification = failedVerification(completenessProblem(file));
    return verification;
}

DatabaseBackup::Verification DatabaseBackup::verifyEmbedded(const QString &file, const LineSink &onLine)
{
    const QStringList notices = removeLeftovers();

    Verification verification;
    if (const QString problem = completenessProblem(file); !problem.isEmpty()) {
        verification = failedVerification(problem);
    } else {
        const EmbeddedRestore restore(m_records, [this] { return interrupted(); });
        const EmbeddedRestore::Result result = restore.run(file, RestoreCheck::isqlScript(), onLine);
        if (result.outcome == EmbeddedRestore::Outcome::Interrupted)
            verification = interruptedVerification();
        else if (result.outcome == EmbeddedRestore::Outcome::Failed)
            verification = failedVerification(result.error);
        else
            verification = verdict(file, result.restoreLines, result.answers);
    }
    verification.notices = notices + verification.notices;
    return verification;
}

DatabaseBackup::Verification DatabaseBackup::verifyOnServer(const QString &file, const LineSink &onLine)
{
    QStringList notices = removeLeftovers();
    const QString temporary = TemporaryDatabase::nameFor(file, m_server.alias);
    QString error;
    VerificationRecords::Held record =
        m_records.create(VerificationRecords::Kind::ServerDatabase, serverName(), temporary, &error);
    Verification verification;
    if (!record.isValid()) {
        verification = failedVerification(error);
    } else {
        QStringList restoreLines;
        bool made = false;
        bool dropped = false;
        verification = checkOnServer(file, temporary, record.record().token, &restoreLines, &made, &dropped, onLine);
        if (!made || dropped)
            record.forget();
        else // its record stays: a later check drops it once it can show that it is ours
            notices << QStringLiteral("검증용 임시 데이터베이스를 지우지 못했습니다: %1").arg(temporary);
    }
    if (interrupted() && !verification.interrupted)
        verification = interruptedVerification();
    verification.notices = notices + verification.notices;
    return verification;
}

// The server restores `file` into `temporary`; the database it made is marked with `token`, read
// and dropped through one attachment, once the attachment shows it is that database.
DatabaseBackup::Verification DatabaseBackup::checkOnServer(const QString &file, const QString &temporary,
                                                           const QString &token, QStringList *restoreLines, bool *made,
                                                           bool *dropped, const LineSink &onLine)
{
    QElapsedTimer restoring;
    restoring.start();
    try {
        if (!m_service.isAttached())
            attach();
        // The server's restore cannot be called off: an interruption waits for it and drops it.
        m_service.startRestore(file, temporary);
        m_service.readLines([restoreLines, &onLine](const QString &line) {
            restoreLines->append(line);
            if (onLine)
                onLine(line);
        });
        *made = containsLine(*restoreLines, RestoreCreatedLine);
        if (!*made)
            return verdict(file, *restoreLines, {});

        const TemporaryDatabase::LocalState seen = m_server.isThisComputer
            ? TemporaryDatabase::localState(temporary, m_server.firebirdConfigFolder)
            : TemporaryDatabase::LocalState::Unseen;
        FbConnection connection;
        if (seen == TemporaryDatabase::LocalState::Plain || seen == TemporaryDatabase::LocalState::Unseen)
            connection = openOnServer(temporary);
        if (!connection.isConnected()
            || !TemporaryDatabase::isFreshRestore(connection, temporary, restoring.elapsed() / 1000 + 1))
            throw std::runtime_error(
                QStringLiteral("복원된 임시 데이터베이스가 이 검증이 만든 것인지 확인할 수 없습니다: %1").arg(temporary).toStdString());
        TemporaryDatabase::mark(connection, token);

        Verification verification;
        if (interrupted() || !containsLine(*restoreLines, RestoreClosingLine)) {
            verification = interrupted() ? interruptedVerification() : verdict(file, *restoreLines, {});
        } else {
            FbTransaction transaction = connection.startTransaction(FbTransactionOptions::snapshot());
            QStringList answers;
            for (const QString &sql : RestoreCheck::statements()) {
                FbStatement select(transaction, sql);
                select.open(transaction);
                while (select.fetch())
                    answers << select.asString(0);
                select.close();
            }
            transaction.commit();
            verification = verdict(file, *restoreLines, answers);
        }
        connection.dropDatabase();
        *dropped = true;
        return verification;
    } catch (const std::exception &error) {
        // A restore that broke off says so, whatever then became of what it left.
        if (*made && !containsLine(*restoreLines, RestoreClosingLine))
            return verdict(file, *restoreLines, {});
        return failedVerification(QString::fromUtf8(error.what()));
    }
}

DatabaseBackup::Verification DatabaseBackup::verdict(const QString &file, const QStringList &restoreLines,
                                                     const QStringList &answers) const
{
    // A restore that stops early can still report success with part of the rows.
    if (!containsLine(restoreLines, RestoreClosingLine))
        return failedVerification(QStringLiteral("복원이 끝까지 진행되지 않았습니다."));
    Verification verification;
    verification.restored = reportedCounts(restoreLines);
    const QMap<QString, qint64> written = m_lastFinished && file == m_lastFile ? reportedCounts(m_lastLines)
                                                                              : QMap<QString, qint64>();
    const RestoreCheck::Verdict checked = RestoreCheck::evaluate(answers, verification.restored, written);
    verification.passed = checked.passed;
    verification.text = checked.text;
    verification.rowsRead = checked.rowsRead;
    return verification;
}

// What earlier checks of this user left because they were killed, found through their records
// alone: each is removed only when it still shows it is what its record names. A record of
// another server's database waits for a check against that server.
QStringList DatabaseBackup::removeLeftovers()
{
    QStringList notices;
    for (VerificationRecords::Held &held : m_records.leftovers()) {
        const VerificationRecords::Record &record = held.record();
        const bool folder = record.kind == VerificationRecords::Kind::EmbeddedFolder;
        if (!folder && record.server != serverName())
            continue;
        switch (folder ? EmbeddedRestore::removeFolder(record.path, record.token) : dropIfOurs(record.path, record.token)) {
        case Removal::Removed:
            notices << (folder ? QStringLiteral("이전 검증에서 남은 임시 폴더를 지웠습니다: %1")
                               : QStringLiteral("이전 검증에서 남은 임시 데이터베이스를 지웠습니다: %1"))
                           .arg(record.path);
            held.forget();
            break;
        case Removal::NotOurs:
            notices << QStringLiteral("이전 검증이 만든 것으로 확인되지 않아 지우지 않았습니다: %1").arg(record.path);
            held.forget();
            break;
        case Removal::Gone:
            held.forget();
            break;
        case Removal::Failed:
            break; // in use, or the server cannot be reached: a later check tries again
        }
    }
    return notices;
}

VerificationRecords::Removal DatabaseBackup::dropIfOurs(const QString &path, const QString &token)
{
    if (m_server.isThisComputer) {
        switch (TemporaryDatabase::localState(path, m_server.firebirdConfigFolder)) {
        case TemporaryDatabase::LocalState::Gone: return Removal::Gone;
        case TemporaryDatabase::LocalState::Foreign: return Removal::NotOurs;
        case TemporaryDatabase::LocalState::Plain:
        case TemporaryDatabase::LocalState::Unseen: break;
        }
    }
    try {
        FbConnection connection = openOnServer(path);
        if (!TemporaryDatabase::holdsToken(connection, path, token))
            return Removal::NotOurs;
        connection.dropDatabase();
        return Removal::Removed;
    } catch (const FbError &error) {
        // The server finds no file there; otherwise in use, or the server is gone.
        return error.hasCode(isc_io_open_err) ? Removal::Gone : Removal::Failed;
    }
}

QString DatabaseBackup::serverName() const
{
    return m_server.address + QLatin1Char('/') + m_server.port;
}

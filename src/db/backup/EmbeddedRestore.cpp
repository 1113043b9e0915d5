#include "EmbeddedRestore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString FolderPrefix = QStringLiteral("zelvobrivo-verify-");
// The embedded engine takes any user name and checks no password; this one owns the restored copy.
const QString EmbeddedUser = QStringLiteral("SYSDBA");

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
    for (;;) {
        qsizetype end = pending.indexOf('\n');
        if (end < 0 && !(all && !pending.isEmpty()))
            return;
        if (end < 0)
            end = pending.size();
        QString line = QString::fromUtf8(pending.left(end));
        pending.remove(0, end + 1);
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (line.isEmpty())
            continue;
        lines->append(line);
        if (onLine)
            onLine(line);
    }
}

} // namespace

EmbeddedRestore::EmbeddedRestore(std::function<bool()> interrupted, int timeLimitMs)
    : m_interrupted(std::move(interrupted))
    , m_timeLimitMs(timeLimitMs)
{
}

EmbeddedRestore::Result EmbeddedRestore::run(const QString &backupFile, const QString &checkScript,
                                             const LineSink &onLine) const
{
    Result result;
    const QString gbak = findTool({QStringLiteral("gbak")});
    const QString isql = findTool({QStringLiteral("isql-fb"), QStringLiteral("isql")});
    if (gbak.isEmpty() || isql.isEmpty()) {
        result.error = QStringLiteral("Firebird의 gbak과 isql이 없어 백업 파일을 검증할 수 없습니다 (firebird3.0-utils).");
        return result;
    }

    // The process number in the name tells a later run whether the folder's owner is still alive.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(FolderPrefix + QString::number(::getpid())
                                                          + QStringLiteral("-XXXXXX")));
    const QDir root(folder.path());
    if (!folder.isValid() || !root.mkdir(QStringLiteral("lock")) || !root.mkdir(QStringLiteral("tmp"))) {
        result.error = QStringLiteral("검증용 임시 폴더를 만들 수 없습니다: %1").arg(QDir::tempPath());
        return result;
    }
    const QString database = root.filePath(QStringLiteral("restored.fdb"));

    result.outcome = runChild(gbak, {QStringLiteral("-c"), QStringLiteral("-v"), QStringLiteral("-user"), EmbeddedUser,
                                     backupFile, database},
                              folder.path(), &result.restoreLines, onLine, &result.error);
    if (result.outcome != Outcome::Done)
        return result;

    const QString script = root.filePath(QStringLiteral("check.sql"));
    QFile scriptFile(script);
    const QByteArray scriptText = checkScript.toUtf8();
    if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(scriptText) != scriptText.size() || !scriptFile.flush()) {
        result.outcome = Outcome::Failed;
        result.error = QStringLiteral("검증용 임시 폴더에 쓸 수 없습니다: %1").arg(folder.path());
        return result;
    }
    scriptFile.close();
    result.outcome = runChild(isql, {QStringLiteral("-user"), EmbeddedUser, QStringLiteral("-q"), QStringLiteral("-i"),
                                     script, database},
                              folder.path(), &result.answers, {}, &result.error);
    return result;
}

EmbeddedRestore::Outcome EmbeddedRestore::runChild(const QString &program, const QStringList &arguments,
                                                   const QString &folder, QStringList *lines, const LineSink &onLine,
                                                   QString *error) const
{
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

    const QDeadlineTimer deadline(m_timeLimitMs);
    QByteArray pending;
    while (child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(100);
        pending += child.readAll();
        takeLines(pending, false, lines, onLine);
        const bool interrupted = m_interrupted && m_interrupted();
        if (interrupted || deadline.hasExpired()) {
            child.kill();
            child.waitForFinished(-1);
            if (interrupted)
                return Outcome::Interrupted;
            *error = QStringLiteral("%1이(가) 제한 시간 %2분 안에 끝나지 않았습니다.")
                         .arg(QFileInfo(program).fileName())
                         .arg(m_timeLimitMs / 60000);
            return Outcome::Failed;
        }
    }
    pending += child.readAll();
    takeLines(pending, true, lines, onLine);
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        *error = QStringLiteral("%1이(가) 오류로 끝났습니다.").arg(QFileInfo(program).fileName());
        for (const QString &line : std::as_const(*lines))
            if (line.contains(QLatin1String("ERROR"), Qt::CaseInsensitive) || line.startsWith(QLatin1String("Statement failed")))
                *error += QLatin1Char(' ') + line;
        return Outcome::Failed;
    }
    return Outcome::Done;
}

QStringList EmbeddedRestore::removeStaleFolders()
{
    static const QRegularExpression name(QStringLiteral("^%1(\\d+)-").arg(QRegularExpression::escape(FolderPrefix)));
    QStringList removed;
    const QDir temporary(QDir::tempPath());
    const QFileInfoList entries =
        temporary.entryInfoList({FolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch match = name.match(entry.fileName());
        if (!match.hasMatch())
            continue;
        struct stat status {};
        if (::lstat(QFile::encodeName(entry.absoluteFilePath()).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
            || status.st_uid != ::geteuid())
            continue;
        const pid_t owner = pid_t(match.captured(1).toLongLong());
        if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue; // its run may still be going
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            removed << entry.absoluteFilePath();
    }
    return removed;
}

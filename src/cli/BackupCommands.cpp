// brivoctl's backup commands: backup and verify-backup, each checked by a trial restore.
#include "Commands.h"

#include "DatabaseBackup.h"
#include "DbInfo.h"
#include "SiteSettings.h"
#include "TerminationSignals.h"
#include "ThisComputer.h"

#include <QFileInfo>
#include <QTextStream>

#include <exception>
#include <functional>

namespace {

// The server as the settings name it, with the folder of its aliases, which no check's leftover
// may be.
DatabaseBackup::Server backupServer(const TDbInfo &info, const QString &alias, bool here, const QString &confFileName)
{
    DatabaseBackup::Server server = DatabaseBackup::serverOf(info, alias, here);
    server.firebirdConfigFolder = SiteSettings::read(confFileName).firebirdConfigDir;
    return server;
}

} // namespace

int Commands::backup(const QString &folder, bool verbose)
{
    if (const QString problem = DatabaseBackup::folderProblem(folder); !problem.isEmpty())
        return fail(problem);
    TDbInfo info;
    if (!loadServer(info))
        return Failed;
    DatabaseBackup backup(backupServer(info, m_alias, isThisComputer(info.Ip()), m_confFileName));
    QString file;
    try {
        backup.attach();
        file = backup.backup(folder, serverLines(verbose));
    } catch (const std::exception &error) {
        return fail(QString::fromUtf8(error.what()));
    }
    m_out << file << '\n' << Qt::flush;
    return verification(backup, file, verbose, false);
}

int Commands::verifyBackup(const QString &fileName, bool verbose)
{
    TDbInfo info;
    if (!loadServer(info))
        return Failed;
    const bool here = isThisComputer(info.Ip());
    // A file of this computer may be named as the shell sees it; the server's must be absolute.
    const QString file = here ? QFileInfo(fileName).absoluteFilePath() : fileName;
    if (!here && !file.startsWith(QLatin1Char('/')))
        return fail(QStringLiteral("서버 컴퓨터의 절대 경로를 입력하세요."));
    DatabaseBackup backup(backupServer(info, m_alias, here, m_confFileName));
    return verification(backup, file, verbose, true);
}

// The server's (or the restore's) lines on stderr when asked for, else nowhere.
std::function<void(const QString &)> Commands::serverLines(bool verbose)
{
    if (!verbose)
        return {};
    return [this](const QString &line) { m_err << line << '\n' << Qt::flush; };
}

// Runs the trial restore of `file` to its end, also when SIGTERM or SIGINT comes (the restore is
// ended and its traces removed first), and reports it: the verdict on stdout, or the reason on
// stderr with Failed. `counts`: each table's restored rows first.
int Commands::verification(DatabaseBackup &backup, const QString &file, bool verbose, bool counts)
{
    TerminationSignals::setExitDeferred(true);
    const DatabaseBackup::Verification verification = backup.verify(file, serverLines(verbose));
    TerminationSignals::setExitDeferred(false);
    for (const QString &notice : verification.notices)
        m_err << "brivoctl: " << notice << '\n';
    if (verification.interrupted || TerminationSignals::received())
        return fail(QStringLiteral("중단되었습니다."));
    if (counts) {
        for (auto it = verification.restored.cbegin(); it != verification.restored.cend(); ++it)
            m_out << field(it.key()) << '\t' << it.value() << '\n';
        m_out.flush();
    }
    if (!verification.passed)
        return fail(verification.text);
    m_out << verification.text << '\n' << Qt::flush;
    return Done;
}

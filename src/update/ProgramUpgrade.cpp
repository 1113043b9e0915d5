/*
 * Decides whether a server offers a newer program, then downloads it. CheckForUpgrade fetches and
 * verifies the signed information file, parses it, and checks its file name, size and upgrade
 * number against this program. InstallUpgrade then streams the program over the installed one,
 * after checking the folder and backing up the running file. DownloadOfferedProgram does both
 * steps, writing to a path the caller chooses. Failures carry a SignedDownloadResult outcome and a
 * message, and networkFailure separates network outcomes from the rest.
 */
#include "ProgramUpgrade.h"

#include "FileBackup.h"
#include "UpdateNames.h"
#include "UpgradeMarker.h"
#include "Version.h"
#include "WholeFileWrite.h"

#include <QDir>
#include <QFileInfo>

const QString NoUpdateServerText = QStringLiteral("업데이트 서버가 설정되지 않았습니다.");
const QString PackageManagerUpdatesText = QStringLiteral("이 컴퓨터에서는 시스템의 패키지 관리자가 프로그램을 업데이트합니다.");

namespace {

// An information file is a few lines.
constexpr qint64 MaxInformationFile = 64 * 1024;

UpgradeInstall installFailure(SignedDownloadResult::Outcome failure, const QString &message)
{
    UpgradeInstall result;
    result.failure = failure;
    result.message = message;
    return result;
}

UpgradeOffer offerFailure(SignedDownloadResult::Outcome failure, const QString &message)
{
    UpgradeOffer offer;
    offer.failure = failure;
    offer.message = message;
    return offer;
}

// Builds a result with only the outcome set, so SignedDownloadResult's own rule decides which
// outcomes count as network ones.
bool isNetworkFailure(SignedDownloadResult::Outcome outcome)
{
    SignedDownloadResult result;
    result.outcome = outcome;
    return result.networkFailure();
}

// An Ok download becomes success with an empty message; otherwise the download's outcome and
// message pass through unchanged.
UpgradeInstall fromDownload(const SignedDownloadResult &download)
{
    if (download.ok())
        return UpgradeInstall{true, download.outcome, QString()};
    return installFailure(download.outcome, download.message);
}

} // namespace

// Each of the three known program names maps to its own compiled-in upgrade number; any other name
// gives 0.
int OwnUpgradeNumber(const QString &programName)
{
    if (programName == UpdateNames::Admin)
        return ZB_ADMIN_UPGRADE_NUMBER;
    if (programName == UpdateNames::Checker)
        return ZB_CHECKER_UPGRADE_NUMBER;
    if (programName == UpdateNames::Utility)
        return ZB_UTIL_UPGRADE_NUMBER;
    return 0;
}

// The number recorded by the installed program's upgrade marker, or fallback when no marker value
// is read.
int InstalledUpgradeNumber(const QString &programPath, int fallback)
{
    return ReadUpgradeMarker(programPath).value_or(fallback);
}

// Both addresses come from one server base: the information file under "update" and the program
// under "upfile". A blank base or an empty file name gives no source.
std::optional<UpgradeSource> ProgramSourceOn(const QString &serverBase, const QString &programFileName)
{
    if (serverBase.trimmed().isEmpty() || programFileName.isEmpty())
        return std::nullopt;
    UpgradeSource source;
    source.informationFile =
        QUrl(ServerFileAddress(serverBase, QStringLiteral("update"), ProgramInformationFileName(programFileName)));
    source.programFile = QUrl(ServerFileAddress(serverBase, QStringLiteral("upfile"), programFileName));
    source.programName = programFileName;
    return source;
}

std::optional<UpgradeSource> UpgradeSourceFor(const QString &programFileName, const SiteSettings &site)
{
    // The utility upgrades itself from the update server, under names of its own.
    return ProgramSourceOn(programFileName == UpdateNames::Utility ? site.updateServer : site.upgradeServer,
                           programFileName);
}

bool IsPackagedInstallation(const QString &programFolder)
{
    // A folder this user may not write: the files belong to the system's package manager.
    const QFileInfo folder(programFolder);
    return folder.isDir() && !folder.isWritable();
}

QString OlderVersionText(const QString &programName, int offered, int installed)
{
    return QStringLiteral("서버의 %1은(는) 업그레이드 번호 %2로, 이 컴퓨터의 것(%3)보다 새 버전이 아닙니다.\r\n"
                          "예전 버전은 받지 않습니다.")
        .arg(programName)
        .arg(offered)
        .arg(installed);
}

// Only a Failed offer can be a network failure; an UpToDate offer never is.
bool UpgradeOffer::networkFailure() const
{
    return outcome == Outcome::Failed && isNetworkFailure(failure);
}

bool UpgradeInstall::networkFailure() const
{
    return !ok && isNetworkFailure(failure);
}

// The information file is capped at MaxInformationFile and must verify before it is parsed. An
// upgrade is offered only when the number is strictly greater: offered 12 against installed 12 is
// UpToDate, with Older as its failure and a message saying so.
UpgradeOffer CheckForUpgrade(const UpgradeSource &source, int installedNumber, const DownloadPolicy &policy)
{
    const SignedDownloadResult download = DownloadVerified(source.informationFile, policy, MaxInformationFile);
    if (!download.ok())
        return offerFailure(download.outcome, download.message);

    using Outcome = SignedDownloadResult::Outcome;
    UpgradeInfo info;
    QString error;
    if (!UpgradeInfo::parse(download.body, &info, &error))
        return offerFailure(Outcome::WrongFile, error);
    // A file meant for another program must never replace this one.
    if (info.fileName != source.programName)
        return offerFailure(Outcome::WrongFile,
                            QStringLiteral("업그레이드 정보 파일이 다른 프로그램(%1)의 것입니다. %2 프로그램을 업데이트하지 "
                                           "않습니다.")
                                .arg(info.fileName, source.programName));
    // The size the information file announces is checked against the cap before any program
    // download starts.
    if (info.size > policy.maxBytes)
        return offerFailure(Outcome::TooLarge, TooLargeText(policy.maxBytes));

    UpgradeOffer offer;
    offer.info = info;
    offer.offeredNumber = info.number;
    if (info.number > installedNumber) {
        offer.outcome = UpgradeOffer::Outcome::Offered;
    } else {
        offer.outcome = UpgradeOffer::Outcome::UpToDate;
        offer.failure = Outcome::Older;
        offer.message = OlderVersionText(source.programName, info.number, installedNumber);
    }
    return offer;
}

UpgradeInstall InstallUpgrade(const UpgradeSource &source, const UpgradeInfo &offered, const QString &programPath,
                              const DownloadPolicy &policy, const FetchProgress &progress)
{
    using Outcome = SignedDownloadResult::Outcome;
    const QFileInfo program(programPath);
    const QString folder = program.absolutePath();
    // The refusals run in order: a packaged folder, then WholeFileRefusal for the path with a
    // folder that must not be a link, then a missing file. An upgrade therefore only replaces a
    // program that is already there.
    if (IsPackagedInstallation(folder))
        return installFailure(Outcome::WriteFailed, PackageManagerUpdatesText);
    WholeFileOptions where;
    where.folderMustNotBeLink = true;
    const QString refusal = WholeFileRefusal(programPath, where);
    if (!refusal.isEmpty())
        return installFailure(Outcome::WriteFailed, refusal);
    if (!program.exists())
        return installFailure(Outcome::WriteFailed,
                              QStringLiteral("'%1' 프로그램 파일이 없습니다.").arg(QDir::toNativeSeparators(programPath)));

    FileDownload download;
    download.url = source.programFile;
    download.path = programPath;
    download.kind = DownloadedFileKind::Program;
    download.expectedSize = offered.size;
    download.expectedSha256 = offered.sha256;
    download.folderMustNotBeLink = true;
    download.progress = progress;
    // The running program is kept in backup/ before anything replaces it.
    download.beforeReplace = [folder, name = program.fileName(), programPath](QString *why) {
        QString error;
        try {
            if (BackupFile(folder, name, &error))
                return true;
        } catch (const BackupFolderError &folderError) {
            error = QString::fromStdString(folderError.what());
        }
        *why = QStringLiteral("'%1' 파일을 백업하지 못해 업데이트하지 않았습니다.\r\n%2")
                   .arg(QDir::toNativeSeparators(programPath), error);
        return false;
    };
    return fromDownload(DownloadVerifiedFile(download, policy));
}

// Unlike InstallUpgrade, this skips the folder checks and the backup and writes to path, which
// need not be the running program. Any outcome other than Offered, UpToDate included, comes back
// as a failure carrying the offer's outcome and message.
UpgradeInstall DownloadOfferedProgram(const UpgradeSource &source, int installedNumber, const QString &path,
                                      const DownloadPolicy &policy, const FetchProgress &progress)
{
    const UpgradeOffer offer = CheckForUpgrade(source, installedNumber, policy);
    if (offer.outcome != UpgradeOffer::Outcome::Offered)
        return installFailure(offer.failure, offer.message);
    FileDownload download;
    download.url = source.programFile;
    download.path = path;
    download.kind = DownloadedFileKind::Program;
    download.expectedSize = offer.info.size;
    download.expectedSha256 = offer.info.sha256;
    download.progress = progress;
    return fromDownload(DownloadVerifiedFile(download, policy));
}

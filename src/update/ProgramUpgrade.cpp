#include "ProgramUpgrade.h"

#include "FileBackup.h"
#include "ReplacingFileWrite.h"
#include "SignedDownload.h"
#include "UpdateNames.h"
#include "UpgradeInfo.h"
#include "Version.h"

#include <QDir>
#include <QFileInfo>

const QString NoUpdateServerText = QStringLiteral("업데이트 서버가 설정되지 않았습니다.");
const QString PackageManagerUpdatesText = QStringLiteral("이 컴퓨터에서는 시스템의 패키지 관리자가 프로그램을 업데이트합니다.");

namespace {

UpgradeInstall installFailure(const QString &message, bool transferFailed = false)
{
    UpgradeInstall result;
    result.transferFailed = transferFailed;
    result.message = message;
    return result;
}

} // namespace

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

std::optional<UpgradeSource> UpgradeSourceFor(const QString &programFileName, const SiteSettings &site)
{
    if (programFileName.isEmpty())
        return std::nullopt;
    UpgradeSource source;
    if (programFileName == UpdateNames::Utility) {
        // The utility upgrades itself from the update server, under names of its own.
        if (site.updateServer.trimmed().isEmpty())
            return std::nullopt;
        source.informationFile =
            QUrl(ServerFileAddress(site.updateServer, QStringLiteral("update"), UpdateNames::UtilityInformationFile));
        source.programFile = QUrl(ServerFileAddress(site.updateServer, QStringLiteral("upfile"), UpdateNames::Utility));
        source.programName = UpdateNames::Utility;
        return source;
    }
    if (site.upgradeServer.trimmed().isEmpty())
        return std::nullopt;
    source.informationFile =
        QUrl(ServerFileAddress(site.upgradeServer, QStringLiteral("update"), InformationFileName(programFileName)));
    source.programFile = QUrl(ServerFileAddress(site.upgradeServer, QStringLiteral("upfile"), programFileName));
    source.programName = programFileName;
    return source;
}

bool IsPackagedInstallation(const QString &programFolder)
{
    // A folder this user may not write: the files belong to the system's package manager.
    const QFileInfo folder(programFolder);
    return folder.isDir() && !folder.isWritable();
}

UpgradeOffer CheckForUpgrade(const UpgradeSource &source, int ownNumber, const QString &publicKeyBase64)
{
    UpgradeOffer offer;
    const SignedDownloadResult download = DownloadVerified(source.informationFile, publicKeyBase64);
    switch (download.outcome) {
    case SignedDownloadResult::Outcome::Verified:
        break;
    case SignedDownloadResult::Outcome::NotVerified:
        offer.outcome = UpgradeOffer::Outcome::NotVerified;
        offer.message = download.message;
        return offer;
    case SignedDownloadResult::Outcome::TransferFailed:
    case SignedDownloadResult::Outcome::WriteFailed:
        offer.outcome = UpgradeOffer::Outcome::TransferFailed;
        offer.message = download.message;
        return offer;
    }

    UpgradeInfo info;
    QString error;
    if (!UpgradeInfo::parse(download.body, &info, &error)) {
        offer.outcome = UpgradeOffer::Outcome::Malformed;
        offer.message = error;
        return offer;
    }
    // A file meant for another program must never replace this one.
    if (info.fileName != source.programName) {
        offer.outcome = UpgradeOffer::Outcome::Malformed;
        offer.message = QStringLiteral("업그레이드 정보 파일이 다른 프로그램(%1)의 것입니다. %2 프로그램을 업데이트하지 "
                                       "않습니다.")
                            .arg(info.fileName, source.programName);
        return offer;
    }
    offer.offeredNumber = info.number;
    offer.outcome = info.number > ownNumber ? UpgradeOffer::Outcome::Offered : UpgradeOffer::Outcome::UpToDate;
    return offer;
}

UpgradeInstall InstallUpgrade(const UpgradeSource &source, const QString &programPath, const QString &publicKeyBase64,
                              const FetchProgress &progress)
{
    const QFileInfo program(programPath);
    const QString folder = program.absolutePath();
    if (IsPackagedInstallation(folder))
        return installFailure(PackageManagerUpdatesText);
    if (!program.isFile())
        return installFailure(QStringLiteral("'%1' 프로그램 파일이 없습니다.").arg(QDir::toNativeSeparators(programPath)));

    const SignedDownloadResult download = DownloadVerified(source.programFile, publicKeyBase64, progress);
    if (!download.ok())
        return installFailure(download.message, download.outcome == SignedDownloadResult::Outcome::TransferFailed);

    // The running program is kept in backup/ before anything replaces it.
    try {
        if (!BackupFile(folder, program.fileName()))
            return installFailure(QStringLiteral("'%1' 파일을 백업하지 못해 업데이트하지 않았습니다.")
                                      .arg(QDir::toNativeSeparators(programPath)));
    } catch (const BackupFolderError &error) {
        return installFailure(QStringLiteral("%1\r\n업데이트하지 않았습니다.").arg(QString::fromStdString(error.what())));
    }

    QString error;
    if (!WriteReplacingFile(programPath, download.body, program.permissions(), &error))
        return installFailure(error);
    UpgradeInstall result;
    result.ok = true;
    return result;
}

// brivoctl's update command: the automatic program upgrade, from a folder only its owner may write.
#include "Commands.h"

#include "DownloadPolicy.h"
#include "ProgramUpgrade.h"
#include "SiteSettings.h"
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

int Commands::update(const QString &program, bool checkOnly)
{
    if (!checkFolder() || !checkUpdateFolder())
        return Failed;
    const QString programPath = QDir(m_programFolder).absoluteFilePath(program);
    if (!QFileInfo(programPath).isFile())
        return fail(QStringLiteral("'%1' 프로그램 파일이 없습니다.").arg(QDir::toNativeSeparators(programPath)));
    SiteSettings site;
    if (!readSite(site))
        return Failed;
    const std::optional<UpgradeSource> source = UpgradeSourceFor(program, site);
    if (!source)
        return fail(NoUpdateServerText);
    // Nothing to fetch where the package manager owns the files.
    if (!checkOnly && IsPackagedInstallation(m_programFolder))
        return fail(PackageManagerUpdatesText);

    // A signal stops the download at once; what it had written is removed before brivoctl ends.
    DownloadPolicy policy = DownloadPolicy::forSite(site);
    TerminationSignals::install(QCoreApplication::instance(), [cancel = policy.cancel](int) { cancel.cancel(); });
    const auto interrupted = [this] {
        m_err << QString::fromUtf8(InterruptedText) << Qt::flush;
        return int(Failed);
    };

    // The program file tells its own number; one built before the marker existed has this build's.
    const int installed = InstalledUpgradeNumber(programPath, OwnUpgradeNumber(program));
    const UpgradeOffer offer = CheckForUpgrade(*source, installed, policy);
    if (offer.failure == SignedDownloadResult::Outcome::Cancelled)
        return interrupted();
    if (offer.outcome == UpgradeOffer::Outcome::Failed)
        return fail(offer.message);
    if (checkOnly) {
        m_out << "installed\t" << installed << "\noffered\t" << offer.offeredNumber << '\n' << Qt::flush;
        return Done;
    }
    if (offer.outcome == UpgradeOffer::Outcome::UpToDate) {
        m_out << "up-to-date\t" << installed << '\n' << Qt::flush;
        return Done;
    }
    const UpgradeInstall install = InstallUpgrade(*source, offer.info, programPath, policy);
    if (!install.ok)
        return install.failure == SignedDownloadResult::Outcome::Cancelled ? interrupted() : fail(install.message);
    m_out << "updated\t" << installed << '\t' << offer.offeredNumber << '\n' << Qt::flush;
    return Done;
}

// The folder's zelvobrivo.conf names the server and the key: only a folder that the user running
// brivoctl owns and no one else may write is updated (root included).
bool Commands::checkUpdateFolder()
{
    const QString shown = QDir::toNativeSeparators(m_programFolder);
    const auto refuse = [this](const QString &message) {
        fail(message);
        return false;
    };
    struct stat folder;
    if (::lstat(QFile::encodeName(m_programFolder).constData(), &folder) != 0)
        return refuse(QStringLiteral("'%1' 폴더를 확인할 수 없습니다.").arg(shown));
    if (S_ISLNK(folder.st_mode))
        return refuse(QStringLiteral("'%1' 폴더가 심볼릭 링크입니다. 링크를 따라 업데이트하지 않습니다.").arg(shown));
    if (folder.st_uid != ::geteuid())
        return refuse(QStringLiteral("'%1' 폴더는 다른 사용자의 것이어서 업데이트하지 않습니다. 이 폴더의 "
                                     "zelvobrivo.conf가 업데이트 서버와 서명 키를 정하므로, 폴더의 주인으로 "
                                     "실행하십시오.")
                          .arg(shown));
    if (folder.st_mode & (S_IWGRP | S_IWOTH))
        return refuse(QStringLiteral("'%1' 폴더는 다른 사용자도 쓸 수 있어 업데이트하지 않습니다. 이 폴더의 "
                                     "zelvobrivo.conf가 업데이트 서버와 서명 키를 정하므로, 폴더는 주인만 쓸 수 "
                                     "있어야 합니다(chmod go-w).")
                          .arg(shown));
    return true;
}

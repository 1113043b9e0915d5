#pragma once

#include "DownloadPolicy.h"
#include "SignedDownload.h"
#include "SiteSettings.h"
#include "UpgradeInfo.h"

#include <QString>
#include <QUrl>

#include <optional>

// The upgrade of the three programs (what the console's login window, the station and the utility
// start, what `brivoctl update` runs without questions, and the utility's program downloads).
//
//   BrivoAdmin, BrivoChecker: upgrade server + "/update/" + InformationFileName(name),
//                             upgrade server + "/upfile/" + name
//   ZelvoUtil:                update server + "/update/zelvoutil.inf", update server + "/upfile/ZelvoUtil"
//
// The information file is used only when its signature verifies for its own name; it names the
// program (FILE), its number, size and SHA-256. A program is installed only when FILE is its own
// name, the number is higher than the one installed, and the bytes match the size and SHA-256 and
// their signature verifies for that name.

// The upgrade number compiled into each program (CMake cache variables ZB_ADMIN_UPGRADE_NUMBER,
// ZB_CHECKER_UPGRADE_NUMBER, ZB_UTIL_UPGRADE_NUMBER; 1, 3 and 2 by default). A release raises it.
int OwnUpgradeNumber(const QString &programName); // UpdateNames::Admin, ::Checker or ::Utility; 0 otherwise

// The number an installed program file carries in its bytes (UpgradeMarker); `fallback` when the
// file cannot be read or carries none.
int InstalledUpgradeNumber(const QString &programPath, int fallback);

struct UpgradeSource
{
    QUrl informationFile;
    QUrl programFile;
    QString programName; // the file name the information file's FILE must give
};

// The addresses of a program on a server (base address): its information file under "/update/"
// ("zelvoutil.inf" for the utility, InformationFileName otherwise) and the program under "/upfile/".
// Nothing when the base address is empty.
std::optional<UpgradeSource> ProgramSourceOn(const QString &serverBase, const QString &programFileName);

// The addresses for a program file name (the platform's own name of the running executable, or one
// of UpdateNames): the utility on the update server, the others on the upgrade server. Nothing when
// the server address it needs is empty: no check is made then.
std::optional<UpgradeSource> UpgradeSourceFor(const QString &programFileName, const SiteSettings &site);

// "업데이트 서버가 설정되지 않았습니다." and the like, for the menus when UpgradeSourceFor gives nothing.
extern const QString NoUpdateServerText;

// The program folder cannot be written (a packaged installation under /usr/lib): the upgrade
// replaces nothing and says so with PackageManagerUpdatesText.
bool IsPackagedInstallation(const QString &programFolder);
extern const QString PackageManagerUpdatesText;

// "서버의 <name>은(는) 예전 버전…": what refuses an information file whose number is not higher.
QString OlderVersionText(const QString &programName, int offered, int installed);

struct UpgradeOffer
{
    enum class Outcome {
        UpToDate, // the offered number is not higher than the installed one (message: OlderVersionText)
        Offered,  // a higher number is offered
        Failed,   // no usable information file: `failure` says why
    };
    Outcome outcome = Outcome::Failed;
    SignedDownloadResult::Outcome failure = SignedDownloadResult::Outcome::TransferFailed;
    UpgradeInfo info;      // the verified information file (UpToDate, Offered)
    int offeredNumber = 0; // info.number
    QString message;       // Korean, for the user; empty for Offered

    // A failure of the network alone: the console and the station pass it over silently.
    bool networkFailure() const;
};

// Fetches and verifies the information file: FILE must name source.programName (WrongFile), the
// size it names must be within the policy's cap (TooLarge), and its number is compared with
// `installedNumber`.
UpgradeOffer CheckForUpgrade(const UpgradeSource &source, int installedNumber, const DownloadPolicy &policy);

struct UpgradeInstall
{
    bool ok = false;
    SignedDownloadResult::Outcome failure = SignedDownloadResult::Outcome::TransferFailed;
    QString message; // Korean; empty when ok

    bool networkFailure() const;
};

// Downloads the program `offered` names, checks its size, SHA-256 and signature, copies the running
// program `programPath` into "backup/" of its folder (BackupFile), then replaces it through a
// temporary file in the same folder renamed over it, keeping its permissions. A program that is a
// link, a program folder that is a link and a packaged installation are refused before anything is
// fetched. On any failure the running program is left exactly as it was.
UpgradeInstall InstallUpgrade(const UpgradeSource &source, const UpgradeInfo &offered, const QString &programPath,
                              const DownloadPolicy &policy, const FetchProgress &progress = {});

// The utility's program downloads: the program through its information file, written to `path`
// (created or replaced, no backup), only when the offered number is higher than `installedNumber`
// (Older otherwise) and the bytes match.
UpgradeInstall DownloadOfferedProgram(const UpgradeSource &source, int installedNumber, const QString &path,
                                      const DownloadPolicy &policy, const FetchProgress &progress = {});

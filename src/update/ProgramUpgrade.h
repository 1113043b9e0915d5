#pragma once

#include "HttpFetch.h"
#include "SiteSettings.h"

#include <QString>
#include <QUrl>

#include <optional>

// The automatic upgrade of the three programs (what the console's login window, the station and
// the utility start, and what `brivoctl update` runs without questions).
//
//   BrivoAdmin, BrivoChecker: upgrade server + "/update/" + InformationFileName(name),
//                             upgrade server + "/upfile/" + name
//   ZelvoUtil:                update server + "/update/zelvoutil.inf", update server + "/upfile/ZelvoUtil"
//
// Each file is used only when its ".sig" beside it verifies (SignedDownload).

// The upgrade number compiled into each program (CMake cache variables ZB_ADMIN_UPGRADE_NUMBER,
// ZB_CHECKER_UPGRADE_NUMBER, ZB_UTIL_UPGRADE_NUMBER; 1, 3 and 2 by default). A release raises it.
int OwnUpgradeNumber(const QString &programName); // UpdateNames::Admin, ::Checker or ::Utility; 0 otherwise

struct UpgradeSource
{
    QUrl informationFile;
    QUrl programFile;
    QString programName; // the file name the information file's FILE must give
};

// The addresses for a program file name (the platform's own name of the running executable, or one
// of UpdateNames). Nothing when the server address it needs is empty: no check is made then.
std::optional<UpgradeSource> UpgradeSourceFor(const QString &programFileName, const SiteSettings &site);

// "업데이트 서버가 설정되지 않았습니다." and the like, for the menus when UpgradeSourceFor gives nothing.
extern const QString NoUpdateServerText;

// The program folder cannot be written (a packaged installation under /usr/lib): the upgrade
// replaces nothing and says so with PackageManagerUpdatesText.
bool IsPackagedInstallation(const QString &programFolder);
extern const QString PackageManagerUpdatesText;

struct UpgradeOffer
{
    enum class Outcome {
        UpToDate,       // offered number not higher than ownNumber
        Offered,        // a higher number is offered
        TransferFailed, // information file (or its signature) could not be fetched
        NotVerified,    // the information file's signature is missing or does not verify
        Malformed,      // verified but not a valid information file, or FILE names another program
    };
    Outcome outcome = Outcome::TransferFailed;
    int offeredNumber = 0;
    QString message; // Korean, for the user; empty for UpToDate and Offered
};

// Fetches and verifies the information file and compares its number with ownNumber.
UpgradeOffer CheckForUpgrade(const UpgradeSource &source, int ownNumber, const QString &publicKeyBase64);

struct UpgradeInstall
{
    bool ok = false;
    bool transferFailed = false; // the program file could not be fetched (console and station stay silent)
    QString message;             // Korean; empty when ok
};

// Downloads and verifies the program file, copies the running program `programPath` into
// "backup/" of its folder (BackupFile), then replaces it through a temporary file in the same
// folder renamed over it, keeping its permissions. On any failure the running program is left
// exactly as it was. In a packaged installation nothing is fetched or replaced
// (PackageManagerUpdatesText).
UpgradeInstall InstallUpgrade(const UpgradeSource &source, const QString &programPath,
                              const QString &publicKeyBase64, const FetchProgress &progress = {});

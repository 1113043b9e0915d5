#include "ProgramUpdate.h"

#include "ProgramUpgrade.h"
#include "SiteSettings.h"
#include "TFrmUrlDownLoad.h"
#include "UpdateNames.h"
#include "WidgetUserInterface.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QWidget>

#include <algorithm>

namespace {

ProgramUpdate::Hooks &hooks()
{
    static ProgramUpdate::Hooks hooks;
    return hooks;
}

QString caption()
{
    return QApplication::applicationDisplayName();
}

bool ask(QWidget *owner, const QString &text)
{
    if (hooks().question)
        return hooks().question(caption(), text);
    return QMessageBox::question(owner, caption(), displayText(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
           == QMessageBox::Yes;
}

void tell(QWidget *owner, const QString &text)
{
    if (hooks().message) {
        hooks().message(caption(), text);
        return;
    }
    QMessageBox box(QMessageBox::Information, caption(), displayText(text), QMessageBox::Ok, owner);
    box.exec();
}

bool startProgram(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    if (hooks().start)
        return hooks().start(program, arguments, workingFolder);
    return QProcess::startDetached(program, arguments, workingFolder);
}

void quitProgram(QWidget *owner)
{
    if (hooks().quit) {
        hooks().quit();
        return;
    }
    // Closing the main window saves what it saves on every end; the quit ends the loop in any case.
    if (owner)
        owner->window()->close();
    QCoreApplication::quit();
}

QString folderWithSlash(const QString &folder)
{
    QString path = QDir(folder).absolutePath();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

void ProgramUpdate::setHooks(Hooks hooks)
{
    ::hooks() = std::move(hooks);
}

void OfferUtilityDownload(QWidget *owner, const QString &programFolder, const SiteSettings &site)
{
    // The utility's own upgrade fetches the same file; both need the update server.
    const std::optional<UpgradeSource> source = UpgradeSourceFor(UpdateNames::Utility, site);
    if (!source) {
        tell(owner, NoUpdateServerText);
        return;
    }
    TFrmUrlDownLoad dialog(owner);
    dialog.wwwURL = source->programFile.toString();
    dialog.TargetFileName = folderWithSlash(programFolder) + UpdateNames::Utility;
    // Through the utility's information file: this release's utility or a later one, never older
    // than one already there.
    dialog.informationURL = source->informationFile.toString();
    dialog.minimumNumber =
        std::max(OwnUpgradeNumber(UpdateNames::Utility), InstalledUpgradeNumber(dialog.TargetFileName, 0));
    dialog.dspExplain->setText(ProgramUpdate::UtilityDownloadExplain);
    dialog.setPolicy(DownloadPolicy::forSite(site));
    if (hooks().showDialog)
        hooks().showDialog(dialog);
    else
        dialog.exec();
}

void UpdateProgram(QWidget *owner, const QString &programPath, const SiteSettings &site)
{
    // An installed package's programs are replaced by the system's package manager, never in place.
    if (IsPackagedInstallation(QCoreApplication::applicationDirPath())) {
        tell(owner, PackageManagerUpdatesText);
        return;
    }
    // The utility fetches the new program from the update server: without one, ending this program
    // would only leave the user with a utility that says so.
    if (site.updateServer.trimmed().isEmpty()) {
        tell(owner, NoUpdateServerText);
        return;
    }
    const QFileInfo program(programPath);
    const QString programFolder = folderWithSlash(program.absolutePath());
    const QString utility = programFolder + UpdateNames::Utility;
    if (QFileInfo(utility).isFile()) {
        startProgram(utility, {program.fileName()}, programFolder);
        // The program ends also when the utility did not start: its file must be free to replace.
        quitProgram(owner);
        return;
    }
    if (ask(owner, ProgramUpdate::NoUtilityQuestion))
        OfferUtilityDownload(owner, programFolder, site);
}

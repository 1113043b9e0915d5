#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TFrmUrlDownLoad;
struct SiteSettings;

// The menus "유틸리티 다운로드" and "프로그램 업데이트" of the console and the station. The program
// update hands the replacement of the running program over to the utility beside it: the utility
// starts with the program's file name and this program ends, so that its file can be replaced.

namespace ProgramUpdate {

// The question of a missing utility and the explanation of its download dialog.
inline const QString NoUtilityQuestion = QStringLiteral("Zelvo 유틸리티가 없습니다.\r\n다운받으겠습니까?");
inline const QString UtilityDownloadExplain = QStringLiteral("Zelvo 유틸리티를 다운로드 합니다.");

// What the user sees and what is started; tests replace them. Empty members: QMessageBox,
// QProcess::startDetached, the dialog's exec() and closing the owner's window.
struct Hooks
{
    std::function<bool(const QString &program, const QStringList &arguments, const QString &workingFolder)> start;
    std::function<bool(const QString &caption, const QString &text)> question;
    std::function<void(const QString &caption, const QString &text)> message;
    std::function<void(TFrmUrlDownLoad &dialog)> showDialog; // the dialog filled, instead of exec()
    std::function<void()> quit;
};
void setHooks(Hooks hooks);

} // namespace ProgramUpdate

// "유틸리티 다운로드": the download dialog for the utility into `programFolder`; with no update
// server set, a message that says so instead.
void OfferUtilityDownload(QWidget *owner, const QString &programFolder, const SiteSettings &site);

// "프로그램 업데이트" for the program file `programPath`: with the utility beside it, starts the
// utility with the program's file name (working folder: the program folder) and ends the program,
// also when the start failed; otherwise offers to download the utility. With no update server set
// it only says so (NoUpdateServerText) and the program keeps running. In an installed package
// (the running executable's folder cannot be written) it only says that the package manager
// updates the programs.
void UpdateProgram(QWidget *owner, const QString &programPath, const SiteSettings &site);

/*
 * Entry point of the utility. It answers a help request before any Qt application exists.
 * Otherwise it sets up the application, resolves the program folder from the command line and
 * makes sure that folder exists. It then shows the single TMainForm and runs the event loop,
 * reporting a settings-file problem only once the window is visible.
 */
#include "ProgramFolder.h"
#include "ProgramHelp.h"
#include "ProgramStartup.h"
#include "TMainForm.h"
#include "TerminationSignals.h"
#include "WidgetUserInterface.h"

#include <QApplication>
#include <QMessageBox>

namespace {

const char *const HelpText =
    "사용법: ZelvoUtil [--dir 폴더] [:별칭 | 프로그램]\n"
    "\n"
    "학교 급식 유틸리티: 데이터베이스 별칭 등록, 프로그램 내려받기, 원격 지원.\n"
    "\n"
    "  :별칭        그 데이터베이스 별칭을 서버의 databases.conf에 등록합니다 (예: :zelvobrivo)\n"
    "  프로그램     그 프로그램의 새 버전을 내려받습니다 (BrivoAdmin, BrivoChecker)\n"
    "  --dir 폴더   프로그램 폴더. 없으면 환경 변수 ZELVOBRIVO_HOME, 설치된 /usr/bin/ZelvoUtil로 시작하면\n"
    "               ~/.local/share/zelvobrivo, 그 밖에는 프로그램 파일의 폴더\n"
    "  --help, -h   이 설명을 보이고 끝냅니다\n";

} // namespace

int main(int argc, char **argv)
{
    // The help check works on the raw argv, so help is printed and the program returns before
    // QApplication is constructed.
    if (HelpAsked(argc, argv))
        return PrintHelp(HelpText);
    QApplication application(argc, argv);
    prepareApplication(TMainForm::ApplicationTitle);
    TerminationSignals::installQuitOnSignal();

    TMainForm::Options options;
    // Besides returning the folder, ProgramFolder fills options.arguments with what is left after
    // the program name and --dir.
    options.programFolder = ProgramFolder(QApplication::arguments(), QApplication::applicationDirPath(),
                                          &options.arguments);
    // Downloads and the account-control values are kept there: a new folder is made first.
    QString folderError;
    if (!MakeProgramFolder(options.programFolder, &folderError)) {
        // There is no parent window yet, so the box is shown on its own, and the program ends with
        // exit code 1 without creating TMainForm.
        QMessageBox::critical(nullptr, TMainForm::ApplicationTitle, folderError);
        return 1;
    }
    TMainForm window(options);
    window.show();
    // Defaults stand in for a settings file that could not be read; the user learns why.
    if (!window.siteError().isEmpty())
        QMessageBox::warning(&window, TMainForm::ApplicationTitle, displayText(window.siteError()));
    return QApplication::exec();
}

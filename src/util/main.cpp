#include "ProgramFolder.h"
#include "ProgramStartup.h"
#include "TMainForm.h"
#include "TerminationSignals.h"
#include "WidgetUserInterface.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    prepareApplication(TMainForm::ApplicationTitle);
    TerminationSignals::installQuitOnSignal();

    TMainForm::Options options;
    options.programFolder = ProgramFolder(QApplication::arguments(), QApplication::applicationDirPath(),
                                          &options.arguments);
    // Downloads and the account-control values are kept there: a new folder is made first.
    QString folderError;
    if (!MakeProgramFolder(options.programFolder, &folderError)) {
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

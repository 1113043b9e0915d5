#include "ProgramStartup.h"

#include "KoreanQtTranslations.h"
#include "ProgramFolder.h"
#include "SingleInstanceGuard.h"
#include "TDm.h"
#include "TFrmSplash.h"
#include "TerminationSignals.h"
#include "WidgetUserInterface.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

void installKoreanFontSubstitutes()
{
    // The Windows fonts the screens were designed with, mapped to the Korean fonts installed here.
    const QStringList gothic{QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")};
    QFont::insertSubstitutions(QStringLiteral("굴림"), gothic);
    QFont::insertSubstitutions(QStringLiteral("맑은고딕"), gothic);
    QFont::insertSubstitutions(QStringLiteral("굴림체"), {QStringLiteral("NanumGothicCoding"), QStringLiteral("NanumGothic")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans"), QStringLiteral("NanumGothic")});
}

void prepareApplication(const QString &applicationTitle)
{
    QCoreApplication::setApplicationName(applicationTitle);
    installKoreanQtTranslations();
    installKoreanFontSubstitutes();
}

int RunDatabaseProgram(int &argc, char **argv, const QString &applicationTitle,
                       const std::function<std::unique_ptr<QWidget>(TDm &)> &createMainWindow,
                       const std::function<void(TDm::Options &)> &adjustOptions)
{
    QApplication application(argc, argv);
    prepareApplication(applicationTitle);
    // SIGTERM or SIGINT ends every event loop with status 0, so the program closes as after a quit.
    TerminationSignals::installQuitOnSignal();

    auto splash = std::make_unique<TFrmSplash>();
    splash->show();
    QApplication::processEvents();

    WidgetUserInterface ui(applicationTitle);
    TDm::Options options;
    options.applicationTitle = applicationTitle;
    if (adjustOptions)
        adjustOptions(options);
    TDm dm(ProgramFolder(QApplication::arguments()), ui, options);
    Dm = &dm;
    dm.load();
    TerminationSignals::reinstall(); // over the client library's own, set when it connected

    std::unique_ptr<QWidget> mainWindow = createMainWindow(dm);
    splash.reset();

    int result = 1;
    if (!ui.quitRequested()) {
        if (SingleInstanceGuard *guard = dm.instanceGuard()) {
            QObject::connect(guard, &SingleInstanceGuard::activationRequested, mainWindow.get(), [window = mainWindow.get()] {
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                window->raise();
                window->activateWindow();
            });
        }
        mainWindow->show();
        // A signal that ended a dialog of the start (the login) also ends the program.
        result = TerminationSignals::received() ? 0 : QApplication::exec();
    }
    if (TerminationSignals::received())
        result = 0;
    // The main window closes before the data module.
    mainWindow.reset();
    Dm = nullptr;
    return result;
}

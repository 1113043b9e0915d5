/*
 * Shared startup for the database programs. It creates the application and maps the design fonts
 * to installed Korean fonts. It then shows a splash while the TDm data module loads, builds the
 * main window through the caller's factory and runs the event loop. The global Dm points at the
 * stack-held TDm only between its construction and the end of the run.
 */
#include "ProgramStartup.h"

#include "SingleInstanceGuard.h"
#include "TDm.h"
#include "TFrmSplash.h"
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

int RunDatabaseProgram(int &argc, char **argv, const QString &applicationTitle,
                       const std::function<std::unique_ptr<QWidget>(TDm &)> &createMainWindow)
{
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(applicationTitle);
    installKoreanFontSubstitutes();

    auto splash = std::make_unique<TFrmSplash>();
    splash->show();
    // Processing events here lets the splash paint before the load blocks the thread.
    QApplication::processEvents();

    WidgetUserInterface ui(applicationTitle);
    TDm::Options options;
    options.applicationTitle = applicationTitle;
    TDm dm(QApplication::applicationDirPath(), ui, options);
    // Dm is set before load() and before the factory runs, so code executed during either can
    // reach the data module.
    Dm = &dm;
    dm.load();

    std::unique_ptr<QWidget> mainWindow = createMainWindow(dm);
    // The splash is destroyed only after the main window is built, so it covers both the load and
    // the window's construction.
    splash.reset();

    int result = 1;
    // If the user interface asked to quit during loading, the window is never shown and the result
    // stays 1.
    if (!ui.quitRequested()) {
        if (SingleInstanceGuard *guard = dm.instanceGuard()) {
            // A request from another instance restores this window from its minimized state and
            // brings it forward. The window is the connection's context, so the connection ends
            // when the window is destroyed.
            QObject::connect(guard, &SingleInstanceGuard::activationRequested, mainWindow.get(), [window = mainWindow.get()] {
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                window->raise();
                window->activateWindow();
            });
        }
        mainWindow->show();
        result = QApplication::exec();
    }
    // The main window closes before the data module.
    mainWindow.reset();
    // Dm is cleared before dm goes out of scope at the return, so the global never outlives the
    // module.
    Dm = nullptr;
    return result;
}

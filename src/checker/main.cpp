#include "OfflineStart.h"
#include "ProgramStartup.h"
#include "TDm.h"
#include "TFrmChecker.h"

#include <cstring>

int main(int argc, char **argv)
{
    // --windowed: an ordinary window instead of the full-screen kiosk (trying it beside the console).
    bool windowed = false;
    for (int i = 1; i < argc; ++i)
        windowed = windowed || std::strcmp(argv[i], "--windowed") == 0;
    return RunDatabaseProgram(argc, argv, QStringLiteral("학교 급식  체크 프로그램"), [windowed](TDm &dm) {
        TFrmChecker::Options options;
        options.fullScreen = !windowed;
        return std::make_unique<TFrmChecker>(dm, options);
    }, [](TDm::Options &options) {
        // A station whose server is down at start serves from a recent enough local copy.
        options.mayStartUnconnected = [](const TDm &dm) {
            return canStartOffline(dm.ConfFileName(), dm.ProgramFolder(), QDateTime::currentDateTime());
        };
        // Without one, a station that may decide by itself says so in one box; the connection
        // string and the settings dialog would only tell a school's staff less.
        options.noConnectionText = [](const TDm &dm) { return cannotStartText(dm.ConfFileName(), dm.ProgramFolder()); };
    });
}

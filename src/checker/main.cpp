#include "OfflineStart.h"
#include "ProgramHelp.h"
#include "ProgramStartup.h"
#include "TDm.h"
#include "TFrmChecker.h"

#include <cstring>

namespace {

const char *const HelpText =
    "사용법: BrivoChecker [--dir 폴더] [--windowed]\n"
    "\n"
    "학교 급식 체크 프로그램: 배식대에서 학생 카드를 읽고 급식을 확인해 기록합니다.\n"
    "읽은 카드는 모두 그 즉시 일일 기록(Log/Cardcheck_yymmdd.log)에 남습니다.\n"
    "\n"
    "  --dir 폴더   프로그램 폴더 (zelvobrivo.conf, Log/, image/, 자체 판정 사본).\n"
    "               없으면 환경 변수 ZELVOBRIVO_HOME, 설치된 /usr/bin/BrivoChecker로 시작하면\n"
    "               ~/.local/share/zelvobrivo, 그 밖에는 프로그램 파일의 폴더\n"
    "  --windowed   전체 화면 대신 보통 창으로 엽니다\n"
    "  --help, -h   이 설명을 보이고 끝냅니다\n";

} // namespace

int main(int argc, char **argv)
{
    if (HelpAsked(argc, argv))
        return PrintHelp(HelpText);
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

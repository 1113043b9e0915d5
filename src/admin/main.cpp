/*
 * Entry point of the administrator program: when help is asked for it prints the usage text and
 * returns its result, otherwise it hands start-up to RunDatabaseProgram with the window title and
 * a factory that builds the main window over the data module.
 */
#include "ProgramHelp.h"
#include "ProgramStartup.h"
#include "TDm.h"
#include "TFrmBrivoAdmin.h"

namespace {

const char *const HelpText =
    "사용법: BrivoAdmin [--dir 폴더]\n"
    "\n"
    "학교 급식 관리자 프로그램: 오늘의 급식 현황, 학생 명단, 급식 시간, 관리자, 보고서,\n"
    "로그 데이터 적용과 백업을 다룹니다.\n"
    "\n"
    "  --dir 폴더   프로그램 폴더 (zelvobrivo.conf, zelvobrivo.ini, 보고서 배치).\n"
    "               없으면 환경 변수 ZELVOBRIVO_HOME, 설치된 /usr/bin/BrivoAdmin으로 시작하면\n"
    "               ~/.local/share/zelvobrivo, 그 밖에는 프로그램 파일의 폴더\n"
    "  --help, -h   이 설명을 보이고 끝냅니다\n";

} // namespace

int main(int argc, char **argv)
{
    if (HelpAsked(argc, argv))
        return PrintHelp(HelpText);
    return RunDatabaseProgram(argc, argv, QStringLiteral("학교 급식 관리자 프로그램"),
                              [](TDm &dm) { return std::make_unique<TFrmBrivoAdmin>(dm); });
}

#include "ProgramStartup.h"
#include "TDm.h"
#include "TFrmBrivoAdmin.h"

int main(int argc, char **argv)
{
    return RunDatabaseProgram(argc, argv, QStringLiteral("학교 급식 관리자 프로그램"),
                              [](TDm &dm) { return std::make_unique<TFrmBrivoAdmin>(dm); });
}

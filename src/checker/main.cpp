#include "ProgramStartup.h"
#include "TDm.h"
#include "TFrmChecker.h"

int main(int argc, char **argv)
{
    return RunDatabaseProgram(argc, argv, QStringLiteral("학교 급식  체크 프로그램"),
                              [](TDm &dm) { return std::make_unique<TFrmChecker>(dm); });
}

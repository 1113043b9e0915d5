/*
 * Reports whether a help switch appears after the program name and prints usage text, returning
 * exit status 0.
 */
#include "ProgramHelp.h"

#include <cstdio>
#include <cstring>

bool HelpAsked(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

int PrintHelp(const char *text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
    return 0;
}

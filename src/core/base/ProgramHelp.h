#pragma once

// Whether a program was started with "--help" or "-h" among its arguments: the window programs then
// print their usage on standard output and end with status 0, before any window, lock, folder or
// database is touched.
bool HelpAsked(int argc, char **argv);

// Prints `text` on standard output; returns 0, the status to end with.
int PrintHelp(const char *text);

#pragma once

#include <QString>
#include <QStringList>

// Process snapshot and system commands, standing in for the Windows services the utility uses.

// Terminates (SIGKILL) every running process whose executable file name equals `name` ignoring
// case (the name of /proc/<pid>/exe, or the process's command name when the link cannot be read),
// as far as this user may; true when at least one was found, whether or not it could be ended
// (another user's process, say). Never this process itself.
bool KillProcessByName(const QString &name);

// Starts a configured command line ([SITE] REBOOTCMD, TASKMGRCMD) detached, split into program
// and arguments like a shell would for plain words and quotes, never through a shell. False
// (with *error in Korean) when the command is empty or cannot be started.
bool RunConfiguredCommand(const QString &commandLine, const QString &workingFolder, QString *error);

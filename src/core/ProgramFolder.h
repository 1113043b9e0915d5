#pragma once

#include <QString>
#include <QStringList>

// The folder a program keeps its settings, layouts, logs and pictures in: "--dir FOLDER" (or
// "--dir=FOLDER") when given, else the environment variable ZELVOBRIVO_HOME, else the folder of the
// executable. An installed package keeps its programs in a folder users cannot write, so its
// launchers name a per-user folder. The result is absolute and ends with '/'; the folder itself is
// neither checked nor created here.
//
// `arguments` starts with the program name, as QCoreApplication::arguments() does. `remaining`
// receives the arguments after the program name without --dir and its folder, in their order; a
// "--dir" without a folder is dropped.
QString ProgramFolder(const QStringList &arguments, const QString &executableFolder,
                      QStringList *remaining = nullptr);

// The same with the running executable's folder.
QString ProgramFolder(const QStringList &arguments);

#pragma once

#include <QString>
#include <QStringList>

// The folder a program keeps its settings, layouts, logs and pictures in: "--dir FOLDER" (or
// "--dir=FOLDER") when given, else the environment variable ZELVOBRIVO_HOME, else the folder of the
// executable. An installed package keeps its programs in a folder users cannot write, so its
// launchers name a per-user folder. The result is absolute and ends with '/'; the folder itself is
// neither checked nor created here (MakeProgramFolder below makes it).
//
// `arguments` starts with the program name, as QCoreApplication::arguments() does. `remaining`
// receives the arguments after the program name without --dir and its folder, in their order; a
// "--dir" without a folder is dropped.
QString ProgramFolder(const QStringList &arguments, const QString &executableFolder,
                      QStringList *remaining = nullptr);

// The same with the running executable's folder.
QString ProgramFolder(const QStringList &arguments);

// Makes the program folder when it is missing, with the folders above it as "mkdir -p" does; the
// program folder itself is its owner's only (mode 0700): it holds the enciphered database password
// and the card logs. An existing folder is left as it is. Run by root, the folders made are given
// to the owner of the nearest folder above them when that is another user, so that a folder root
// makes for the kiosk's account stays usable by it. False with *error set ("프로그램 폴더를 만들
// 수 없습니다." with the folder and the reason) when it cannot be made or a file stands in its way.
bool MakeProgramFolder(const QString &folder, QString *error);

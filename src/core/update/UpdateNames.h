#pragma once

#include <QString>

// File names on the update servers and the rules that derive one name from another.
namespace UpdateNames {
// The programs' own file names on this platform (no ".exe").
inline const QString Admin = QStringLiteral("BrivoAdmin");
inline const QString Checker = QStringLiteral("BrivoChecker");
inline const QString Utility = QStringLiteral("ZelvoUtil");
// The utility's upgrade information file is named the same on every platform.
inline const QString UtilityInformationFile = QStringLiteral("zelvoutil.inf");
} // namespace UpdateNames

// The address of `name` under `folder` ("upfile", "update") of a server base address; a trailing
// '/' of the base is not doubled. Empty when the base is empty: nothing is fetched then.
QString ServerFileAddress(const QString &base, const QString &folder, const QString &name);

// The automatic upgrade's information-file name for a program file name: lower case of the name
// without one trailing "exe" (exact case) followed by "inf". "BrivoAdmin.exe" gives
// "brivoadmin.inf", "BRIVOADMIN.EXE" gives "brivoadmin.exeinf", "BrivoAdmin" gives "brivoadmininf".
QString InformationFileName(const QString &programFileName);

// The information file of a program on the update and upgrade servers: "zelvoutil.inf" for the
// utility, InformationFileName for the others.
QString ProgramInformationFileName(const QString &programFileName);

// The release notes' name for a downloaded program file: lower case of the name with every "exe"
// (exact case) replaced by "txt", so "BrivoAdmin.exe" gives "brivoadmin.txt". When that would
// name the program file itself (ignoring case: "Setup.EXE", or a name without "exe" such as
// "BrivoAdmin"), ".txt" is appended to the lower-cased name instead ("setup.exe.txt",
// "brivoadmin.txt"), so the notes never replace the program.
QString ReleaseNotesName(const QString &programFileName);

// The remote-support client for a Windows version as reported: "rc8.exe" when major >= 6 and
// minor >= 2, otherwise "rc.exe" (so 10.0 gets "rc.exe").
QString RemoteSupportClientFile(quint32 major, quint32 minor);

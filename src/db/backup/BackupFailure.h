#pragma once

#include <QString>

#include <exception>

// What went wrong with a backup, in Korean words for the office, followed by the server's (or the
// program's) own text so nothing of it is lost: "오류 : <why, in Korean>" and, on the next line, the
// original message when it is not already that Korean text.
QString BackupFailureText(const std::exception &error);
// The same for a message alone (a lost connection named by `lostConnection`).
QString BackupFailureText(const QString &message, bool lostConnection = false);

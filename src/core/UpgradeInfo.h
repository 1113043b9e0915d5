#pragma once

#include <QByteArray>
#include <QString>

// The automatic upgrade's information file: INI text
//   [UPGRADE]
//   NUMBER=<version number, a positive whole number>
//   FILE=<program file name, no folder>
// Section and key names ignore case; UTF-8.
struct UpgradeInfo
{
    int number = 0;
    QString fileName;

    // Reads the file's text. False with *error (Korean) when the text is not such a file: no
    // [UPGRADE] section, NUMBER missing or not a whole number from 1 to 2^31-1, FILE missing,
    // empty or holding a folder part ("/" or "\"), "." or "..", or the text larger than 64 KiB.
    static bool parse(const QByteArray &text, UpgradeInfo *info, QString *error);
};

#pragma once

#include <QByteArray>
#include <QString>

// The automatic upgrade's information file: INI text
//   [UPGRADE]
//   NUMBER=<upgrade number, a positive whole number>
//   FILE=<program file name, no folder>
//   SIZE=<the program file's size in bytes>
//   SHA256=<the program file's SHA-256, 64 hex digits>
// Section and key names ignore case; UTF-8. A program is installed only when its bytes match
// SIZE and SHA256 of a verified information file.
struct UpgradeInfo
{
    int number = 0;
    QString fileName;
    qint64 size = 0;
    QByteArray sha256; // 32 raw bytes

    // Reads the file's text. False with *error (Korean) when the text is not such a file: no
    // [UPGRADE] section, NUMBER missing or not a whole number from 1 to 2^31-1, FILE missing,
    // empty or holding a folder part ("/" or "\"), "." or "..", SIZE missing or not a whole number
    // from 1 to 2^50, SHA256 missing or not 64 hex digits, or the text larger than 64 KiB.
    static bool parse(const QByteArray &text, UpgradeInfo *info, QString *error);

    // The text parse() reads back (what `brivoctl release` publishes).
    QByteArray toText() const;
};

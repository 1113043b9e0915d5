#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// How a contactless card's UID (as a PC/SC reader returns it to FF CA 00 00 00, first byte first)
// becomes the station's card number: setting [READER] UIDFORMAT.
enum class UidFormat {
    Hex,          // "HEX": upper-case hex, two digits a byte, in the reader's order (the default)
    Decimal,      // "DEC": the bytes read as one little-endian unsigned number, in decimal
    DecimalBigEndian, // "DECBE": the bytes read as one big-endian unsigned number, in decimal
};

struct UidFormatInfo
{
    UidFormat format;
    QString code;        // as stored in [READER] UIDFORMAT
    QString description; // Korean, for the settings dialog
};

// HEX, DEC, DECBE, in the dialog's order.
const QList<UidFormatInfo> &UidFormatList();

inline const QString UidFormatDefault = QStringLiteral("HEX");

// The format a stored text names (letter case ignored); false for any other text.
bool parseUidFormat(const QString &text, UidFormat *format);
QString uidFormatCode(UidFormat format);

// The card number of a UID in a format. Decimal forms have no leading zeros ("0" for a UID of zero
// bytes only) and any length of UID (a 10-byte UID is beyond 64 bits).
QString CardNumberFromUid(const QByteArray &uid, UidFormat format);

/*
 * Converts card UIDs to card numbers in the formats of UidFormatList, whose codes parseUidFormat
 * reads and uidFormatCode writes; decimal output uses byte-wise long division, so any UID length
 * works.
 */
#include "CardUid.h"

#include <algorithm>

namespace {

// The bytes as one big-endian number, in decimal: long division by 10 over the bytes.
QString bigEndianDecimal(QByteArray number)
{
    QString digits;
    auto nonZero = [&number] { return std::any_of(number.cbegin(), number.cend(), [](char b) { return b != 0; }); };
    while (nonZero()) {
        int remainder = 0;
        for (char &byte : number) {
            // Each pass divides the whole byte string by 10 in place, most significant byte first,
            // and the last remainder is the next lowest digit. Example: bytes 01 00 (256) give
            // remainders 6, 5, 2, read as "256".
            const int value = remainder * 256 + static_cast<unsigned char>(byte);
            byte = static_cast<char>(value / 10);
            remainder = value % 10;
        }
        digits.prepend(QChar(u'0' + remainder));
    }
    // A UID with no bytes or only zero bytes skips the loop and gives "0".
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

} // namespace

const QList<UidFormatInfo> &UidFormatList()
{
    static const QList<UidFormatInfo> formats{
        {UidFormat::Hex, QStringLiteral("HEX"), QStringLiteral("16진수 (기본)")},
        {UidFormat::Decimal, QStringLiteral("DEC"), QStringLiteral("10진수, 바이트 역순 (키보드형 리더)")},
        {UidFormat::DecimalBigEndian, QStringLiteral("DECBE"), QStringLiteral("10진수, 바이트 순서대로")},
    };
    return formats;
}

bool parseUidFormat(const QString &text, UidFormat *format)
{
    for (const UidFormatInfo &info : UidFormatList()) {
        if (info.code.compare(text, Qt::CaseInsensitive) == 0) {
            *format = info.format;
            return true;
        }
    }
    return false;
}

QString uidFormatCode(UidFormat format)
{
    for (const UidFormatInfo &info : UidFormatList())
        if (info.format == format)
            return info.code;
    return UidFormatDefault;
}

QString CardNumberFromUid(const QByteArray &uid, UidFormat format)
{
    switch (format) {
    case UidFormat::Decimal: {
        QByteArray reversed(uid.size(), '\0');
        // DEC reads the bytes little-endian, so reversing them lets the big-endian division be
        // reused; example: 01 02 becomes 02 01, which is 513.
        std::reverse_copy(uid.cbegin(), uid.cend(), reversed.begin());
        return bigEndianDecimal(reversed);
    }
    case UidFormat::DecimalBigEndian:
        return bigEndianDecimal(uid);
    case UidFormat::Hex:
        break;
    }
    return QString::fromLatin1(uid.toHex()).toUpper();
}

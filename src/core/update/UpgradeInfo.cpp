/*
 * Reads and writes the upgrade information file. parse() bounds the size and drops a leading byte
 * order mark. It then gathers the four keys from [UPGRADE] sections only and checks each value in
 * turn. It fills *info only when every check passes. toText() writes the same four keys back with
 * CR LF line ends.
 */
#include "UpgradeInfo.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr qsizetype MaxInformationFileSize = 64 * 1024;
// No program comes near this; it only keeps the number an exact byte count.
constexpr qint64 MaxProgramSize = qint64(1) << 50;

// Sets *error only when one is given, so callers may pass null. It always returns false, so a
// check can return it directly.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = QStringLiteral("업그레이드 정보 파일이 올바르지 않습니다. %1").arg(why);
    return false;
}

// A value as the profile functions give it: trimmed, one pair of matching quotes removed.
QString profileValue(const QString &text)
{
    QString value = text.trimmed();
    // Only matching outer quotes are removed: "abc" in double quotes gives abc, while a value
    // opening with ' and closing with " stays as it is.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
        && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace

bool UpgradeInfo::parse(const QByteArray &text, UpgradeInfo *info, QString *error)
{
    if (text.size() > MaxInformationFileSize)
        return fail(error, QStringLiteral("파일이 너무 큽니다(%1바이트).").arg(text.size()));

    QString content = QString::fromUtf8(text);
    // A leading U+FEFF is dropped so that the first line can still begin with '['.
    if (content.startsWith(QChar(0xFEFF)))
        content.remove(0, 1);

    // Only [UPGRADE] counts; its first value of each key wins, as in the settings files.
    bool inSection = false;
    bool sectionSeen = false;
    const QStringList keys{QStringLiteral("NUMBER"), QStringLiteral("FILE"), QStringLiteral("SIZE"), QStringLiteral("SHA256")};
    QHash<QString, QString> values;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString &rawLine : content.split(lineBreak)) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            if (close > 0) {
                // The header text between '[' and the first ']' is trimmed and compared ignoring
                // case, so "[ upgrade ]" opens the section. Any other header closes it, and a
                // later [UPGRADE] opens it again.
                inSection = line.mid(1, close - 1).trimmed().compare(QLatin1String("UPGRADE"), Qt::CaseInsensitive) == 0;
                sectionSeen = sectionSeen || inSection;
            }
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A line is skipped outside the section, when it has no key before '=', or when it is a
        // ';' comment. The value itself may hold further '=' signs.
        if (!inSection || equals <= 0 || line.startsWith(QLatin1Char(';')))
            continue;
        const QString key = line.left(equals).trimmed().toUpper();
        if (keys.contains(key) && !values.contains(key))
            values.insert(key, profileValue(line.mid(equals + 1)));
    }

    if (!sectionSeen)
        return fail(error, QStringLiteral("[UPGRADE] 구역이 없습니다."));
    for (const QString &key : keys) {
        if (!values.contains(key))
            return fail(error, QStringLiteral("%1 값이 없습니다.").arg(key));
    }
    const QString number = values.value(QStringLiteral("NUMBER"));
    // At most 16 digits keeps toLongLong from overflowing. Anything else, such as "-5" or "1e3",
    // becomes 0 and fails the range check, while "007" reads as 7.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,16}$"));
    const qint64 numberValue = digits.match(number).hasMatch() ? number.toLongLong() : 0;
    if (numberValue < 1 || numberValue > 2147483647)
        return fail(error, QStringLiteral("NUMBER 값 '%1'은(는) 1부터 2147483647까지의 정수가 아닙니다.").arg(number));
    const QString fileName = values.value(QStringLiteral("FILE"));
    if (fileName.isEmpty())
        return fail(error, QStringLiteral("FILE 값이 없습니다."));
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) || fileName == QLatin1String(".")
        || fileName == QLatin1String(".."))
        return fail(error, QStringLiteral("FILE 값 '%1'은(는) 폴더 없는 파일 이름이 아닙니다.").arg(fileName));
    const QString size = values.value(QStringLiteral("SIZE"));
    const qint64 sizeValue = digits.match(size).hasMatch() ? size.toLongLong() : 0;
    if (sizeValue < 1 || sizeValue > MaxProgramSize)
        return fail(error, QStringLiteral("SIZE 값 '%1'은(는) 1 이상의 바이트 수가 아닙니다.").arg(size));
    const QString sha256 = values.value(QStringLiteral("SHA256"));
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!hex.match(sha256).hasMatch())
        return fail(error, QStringLiteral("SHA256 값 '%1'은(는) 16진수 64자리가 아닙니다.").arg(sha256));

    // Reached only when every value has passed, so *info is written whole or not at all; info must
    // not be null.
    info->number = int(numberValue);
    info->fileName = fileName;
    info->size = sizeValue;
    // Sixty-four hex digits of either case become 32 raw bytes.
    info->sha256 = QByteArray::fromHex(sha256.toLatin1());
    return true;
}

QByteArray UpgradeInfo::toText() const
{
    // toHex writes lower case, which parse() accepts, and the number and size are plain digits, so
    // parse() reads this text back.
    return "[UPGRADE]\r\nNUMBER=" + QByteArray::number(number) + "\r\nFILE=" + fileName.toUtf8()
        + "\r\nSIZE=" + QByteArray::number(size) + "\r\nSHA256=" + sha256.toHex() + "\r\n";
}

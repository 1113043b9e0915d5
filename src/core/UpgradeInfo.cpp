#include "UpgradeInfo.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr qsizetype MaxInformationFileSize = 64 * 1024;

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
    if (content.startsWith(QChar(0xFEFF)))
        content.remove(0, 1);

    // Only [UPGRADE] counts; its first NUMBER and FILE win, as in the settings files.
    bool inSection = false;
    bool sectionSeen = false;
    QString number;
    QString fileName;
    bool numberSeen = false;
    bool fileSeen = false;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString &rawLine : content.split(lineBreak)) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            if (close > 0) {
                inSection = line.mid(1, close - 1).trimmed().compare(QLatin1String("UPGRADE"), Qt::CaseInsensitive) == 0;
                sectionSeen = sectionSeen || inSection;
            }
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inSection || equals <= 0 || line.startsWith(QLatin1Char(';')))
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = profileValue(line.mid(equals + 1));
        if (!numberSeen && key.compare(QLatin1String("NUMBER"), Qt::CaseInsensitive) == 0) {
            number = value;
            numberSeen = true;
        } else if (!fileSeen && key.compare(QLatin1String("FILE"), Qt::CaseInsensitive) == 0) {
            fileName = value;
            fileSeen = true;
        }
    }

    if (!sectionSeen)
        return fail(error, QStringLiteral("[UPGRADE] 구역이 없습니다."));
    if (!numberSeen)
        return fail(error, QStringLiteral("NUMBER 값이 없습니다."));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    bool numeric = false;
    const qint64 value = number.toLongLong(&numeric);
    if (!digits.match(number).hasMatch() || !numeric || value < 1 || value > 2147483647)
        return fail(error, QStringLiteral("NUMBER 값 '%1'은(는) 1부터 2147483647까지의 정수가 아닙니다.").arg(number));
    if (!fileSeen || fileName.isEmpty())
        return fail(error, QStringLiteral("FILE 값이 없습니다."));
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) || fileName == QLatin1String(".")
        || fileName == QLatin1String(".."))
        return fail(error, QStringLiteral("FILE 값 '%1'은(는) 폴더 없는 파일 이름이 아닙니다.").arg(fileName));

    info->number = int(value);
    info->fileName = fileName;
    return true;
}

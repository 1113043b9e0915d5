#include "RosterStaging.h"

#include <QLocale>
#include <QRegularExpression>

#include <cfenv>
#include <cmath>
#include <limits>

namespace {

const QString EveryDay = QStringLiteral("월화수목금토일");

// A decimal number as people type it: digits with at most one point and an optional exponent.
const QRegularExpression DecimalPattern(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
const QRegularExpression WholePattern(QStringLiteral("^[+-]?\\d+$"));

QString cell(const QStringList &cells, int position)
{
    return position < cells.size() ? cells.at(position) : QString();
}

// Cut to the column's width in characters, never through a surrogate pair.
QString cut(const QString &text, int width)
{
    if (text.size() <= width)
        return text;
    int end = 0;
    for (int characters = 0; characters < width && end < text.size(); ++characters)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
    return text.left(end);
}

QString outOfRangeText(const QString &value, qint64 min, qint64 max)
{
    return QStringLiteral("%1은(는) 허용 범위(%2 ~ %3)를 벗어난 값입니다.").arg(value).arg(min).arg(max);
}

} // namespace

namespace RosterStaging {

QStringList headings()
{
    return {QStringLiteral("일련번호"), QStringLiteral("카드번호"), QStringLiteral("학번"), QStringLiteral("성명"),
            QStringLiteral("학년"),     QStringLiteral("학급"),     QStringLiteral("반번호"), QStringLiteral("아침급식"),
            QStringLiteral("아침요일"), QStringLiteral("점심급식"), QStringLiteral("점심요일"), QStringLiteral("저녁급식"),
            QStringLiteral("저녁요일"), QStringLiteral("전공")};
}

QString notIntegerText()
{
    return QStringLiteral("Cell does not contain integer value");
}

QString trimmed(const QString &cell)
{
    qsizetype first = 0;
    qsizetype last = cell.size();
    while (first < last && cell.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && cell.at(last - 1).unicode() <= 0x20)
        --last;
    return cell.mid(first, last - first);
}

std::optional<qint64> readWholeNumber(const QString &cellText, qint64 min, qint64 max, QString *error)
{
    const QString text = trimmed(cellText);
    if (text.isEmpty() || text == QLatin1String("-"))
        return 0;
    qint64 value = 0;
    if (text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(','))) {
        QString decimal = text;
        decimal.remove(QLatin1Char(','));
        bool ok = DecimalPattern.match(decimal).hasMatch();
        const double number = ok ? QLocale::c().toDouble(decimal, &ok) : 0;
        // Beyond 2^63 no whole number fits; rounding there is meaningless.
        if (!ok || !std::isfinite(number)) {
            *error = notIntegerText();
            return std::nullopt;
        }
        if (std::fabs(number) >= 9.2e18) { // no 64-bit whole number is that large
            *error = outOfRangeText(text, min, max);
            return std::nullopt;
        }
        // nearbyint rounds in the current mode, which is to-nearest-even unless someone changed it.
        const int mode = std::fegetround();
        std::fesetround(FE_TONEAREST);
        value = static_cast<qint64>(std::nearbyint(number));
        std::fesetround(mode);
    } else {
        bool ok = WholePattern.match(text).hasMatch();
        if (ok)
            value = text.toLongLong(&ok);
        if (!ok) {
            *error = notIntegerText();
            return std::nullopt;
        }
    }
    if (value < min || value > max) {
        *error = outOfRangeText(QString::number(value), min, max);
        return std::nullopt;
    }
    return value;
}

Result stage(const SheetRows &dataRows, const std::function<void(int row)> &progress)
{
    constexpr qint64 Int16Min = std::numeric_limits<qint16>::min();
    constexpr qint64 Int16Max = std::numeric_limits<qint16>::max();
    constexpr qint64 Int32Min = std::numeric_limits<qint32>::min();
    constexpr qint64 Int32Max = std::numeric_limits<qint32>::max();

    Result result;
    result.rows.reserve(dataRows.size());
    for (int i = 0; i < dataRows.size(); ++i) {
        const QStringList &cells = dataRows.at(i);
        QString error;
        const std::optional<qint64> serial = readWholeNumber(cell(cells, 0), std::numeric_limits<qint64>::min(),
                                                             std::numeric_limits<qint64>::max(), &error);
        if (!serial) {
            result.failure = Failure{true, error};
            return result;
        }
        StagedStudent row;
        row.Num = i + 1;
        row.serial = *serial;
        row.CARDNO = cut(trimmed(cell(cells, 1)), 20);
        row.STDNO = cut(trimmed(cell(cells, 2)), 14);
        row.CUSTNAME = cut(cell(cells, 3), 50);
        row.GRADE = cut(cell(cells, 4), 10);
        row.CLASSROOM = cut(cell(cells, 5), 10);
        row.MONYOIL = cut(trimmed(cell(cells, 8)), 10);
        row.LUNYOIL = cut(trimmed(cell(cells, 10)), 10);
        row.DINYOIL = cut(trimmed(cell(cells, 12)), 10);
        row.MAJOR = cut(cell(cells, 13), 50);
        const std::optional<qint64> classNo = readWholeNumber(cell(cells, 6), Int32Min, Int32Max, &error);
        const std::optional<qint64> mon = classNo ? readWholeNumber(cell(cells, 7), Int16Min, Int16Max, &error) : std::nullopt;
        const std::optional<qint64> lun = mon ? readWholeNumber(cell(cells, 9), Int16Min, Int16Max, &error) : std::nullopt;
        const std::optional<qint64> din = lun ? readWholeNumber(cell(cells, 11), Int16Min, Int16Max, &error) : std::nullopt;
        if (!din) {
            result.failure = Failure{false, QStringLiteral("일련번호 : %1라인 %2").arg(*serial).arg(error)};
            return result;
        }
        row.CLASSNO = static_cast<qint32>(*classNo);
        row.MONYN = static_cast<qint16>(*mon);
        row.LUNYN = static_cast<qint16>(*lun);
        row.DINYN = static_cast<qint16>(*din);
        result.rows << row;
        if (progress)
            progress(i + 1);
    }
    return result;
}

QString weekdaysOrEveryDay(const QString &staged)
{
    return staged.isEmpty() ? EveryDay : staged;
}

} // namespace RosterStaging

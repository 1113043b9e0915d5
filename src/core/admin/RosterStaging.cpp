/*
 * Turns the rows of an imported roster sheet into staged student records. stage() walks the rows
 * in order and skips rows that hold only a serial number. It stops at the first row that fails a
 * check and returns the rows staged so far, with a failure message that names that row by its
 * serial. An accepted row has its cells trimmed and cut to column widths, its weekday cells read
 * through ReadWeekdayList, and its numeric cells read by readWholeNumber within the range of the
 * field they fill. Student and card numbers must be unique across the sheet, without regard to
 * letter case.
 */
#include "RosterStaging.h"

#include "WeekdayList.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cfenv>
#include <cmath>
#include <limits>

namespace {

const QString EveryDay = QStringLiteral("월화수목금토일");

// A decimal number as people type it: digits with at most one point and an optional exponent.
const QRegularExpression DecimalPattern(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
const QRegularExpression WholePattern(QStringLiteral("^[+-]?\\d+$"));

// A number in scientific notation as a spreadsheet writes it ("3.000000015E+09"), kept as text when
// it was pasted or imported that way. The exponent's sign tells it from a hexadecimal card number
// such as "0012E456".
const QRegularExpression ScientificPattern(QStringLiteral("^[+-]?\\d+(\\.\\d+)?[eE][+-]\\d+$"));

constexpr int SerialColumn = 0;
constexpr int CardColumn = 1;
constexpr int StudentColumn = 2;
constexpr int NameColumn = 3;
// The meals' yes/no numbers sit in the columns just before these, 7, 9 and 11, and are read in
// stage().
constexpr int WeekdayColumns[] = {8, 10, 12}; // breakfast, lunch, dinner

QString cell(const QStringList &cells, int position)
{
    // A position past the row's end reads as empty, so short rows are accepted.
    return position < cells.size() ? cells.at(position) : QString();
}

// Cut to the column's width in characters, never through a surrogate pair.
QString cut(const QString &text, int width)
{
    // The quick check compares code units; longer text goes through the loop, which counts a
    // surrogate pair as one character. With width 2, the text a, then a pair, then b keeps its
    // first three code units.
    if (text.size() <= width)
        return text;
    int end = 0;
    for (int characters = 0; characters < width && end < text.size(); ++characters)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
    return text.left(end);
}

// A row with nothing after its serial number: an empty row, or a template's pre-numbered one.
// Only the imported columns count.
bool holdsNothingButASerial(const QStringList &cells)
{
    // Columns past ColumnCount are ignored, and columns missing from a short row count as empty.
    for (int column = SerialColumn + 1; column < RosterStaging::ColumnCount && column < cells.size(); ++column) {
        if (!RosterStaging::trimmed(cells.at(column)).isEmpty())
            return false;
    }
    return true;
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
    // Every code unit up to U+0020 is stripped at both ends, so control characters go as well as
    // spaces.
    while (first < last && cell.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && cell.at(last - 1).unicode() <= 0x20)
        --last;
    return cell.mid(first, last - first);
}

std::optional<qint64> readWholeNumber(const QString &cellText, qint64 min, qint64 max, QString *error)
{
    const QString text = trimmed(cellText);
    // An empty cell or a lone "-" reads as 0.
    if (text.isEmpty() || text == QLatin1String("-"))
        return 0;
    qint64 value = 0;
    // A point or comma sends the text down the decimal path, and commas are dropped as separators.
    // "1,234" reads 1234, "2.5" reads 2 and "3.5" reads 4 after rounding to even. Any other text
    // must be a plain signed integer, so "12e3" fails WholePattern.
    if (text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(','))) {
        QString decimal = text;
        decimal.remove(QLatin1Char(','));
        bool ok = DecimalPattern.match(decimal).hasMatch();
        // The C locale keeps the point as the decimal separator whatever the system locale is.
        const double number = ok ? QLocale::c().toDouble(decimal, &ok) : 0;
        // Beyond 2^63 no whole number fits; rounding there is meaningless.
        if (!ok || !std::isfinite(number)) {
            *error = notIntegerText();
            return std::nullopt;
        }
        // Checked before the cast; 9.2e18 is just below 2^63, so the conversion stays in range.
        if (std::fabs(number) >= 9.2e18) { // no 64-bit whole number is that large
            *error = outOfRangeText(text, min, max);
            return std::nullopt;
        }
        // nearbyint rounds in the current mode, which is to-nearest-even unless someone changed it.
        const int mode = std::fegetround();
        // The caller's rounding mode is restored after rounding.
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
    // Both paths end at this range check; the message shows the rounded value, for example 40000
    // for a 16-bit field.
    if (value < min || value > max) {
        *error = outOfRangeText(QString::number(value), min, max);
        return std::nullopt;
    }
    return value;
}

Result stage(const Sheet &dataRows, const std::function<void(int row)> &progress)
{
    // Bounds of the target fields: CLASSNO is 32-bit and the meal numbers are 16-bit.
    constexpr qint64 Int16Min = std::numeric_limits<qint16>::min();
    constexpr qint64 Int16Max = std::numeric_limits<qint16>::max();
    constexpr qint64 Int32Min = std::numeric_limits<qint32>::min();
    constexpr qint64 Int32Max = std::numeric_limits<qint32>::max();

    Result result;
    result.rows.reserve(dataRows.rows.size());
    // The serial number of the row that has each student number and card number, without letter case.
    QHash<QString, qint64> serialOfStudent;
    QHash<QString, qint64> serialOfCard;
    for (int i = 0; i < dataRows.rows.size(); ++i) {
        const QStringList &cells = dataRows.rows.at(i);
        // The guard fires at every exit from the iteration, so progress runs once per sheet row,
        // skipped rows included, and not after a failure.
        const auto finishRow = qScopeGuard([&] {
            if (progress && !result.failure)
                progress(i + 1);
        });
        if (holdsNothingButASerial(cells))
            continue;

        QString error;
        // The serial accepts any 64-bit whole number. A failure to read it is recorded with true
        // as the first Failure field and without a serial prefix, since there is no serial to name
        // the row.
        const std::optional<qint64> serial = readWholeNumber(cell(cells, SerialColumn), std::numeric_limits<qint64>::min(),
                                                             std::numeric_limits<qint64>::max(), &error);
        if (!serial) {
            result.failure = Failure{true, error};
            return result;
        }
        // Every later refusal is prefixed with the row's serial and returns the result as built so
        // far.
        const auto refuse = [&](const QString &why) {
            result.failure = Failure{false, QStringLiteral("일련번호 : %1라인 %2").arg(*serial).arg(why)};
            return result;
        };
        if (trimmed(cell(cells, CardColumn)).isEmpty())
            return refuse(QStringLiteral("카드번호가 비어 있습니다."));
        if (trimmed(cell(cells, StudentColumn)).isEmpty())
            return refuse(QStringLiteral("학번이 비어 있습니다."));
        if (trimmed(cell(cells, NameColumn)).isEmpty())
            return refuse(QStringLiteral("성명이 비어 있습니다."));
        for (int column : {CardColumn, StudentColumn}) {
            const QString text = trimmed(cell(cells, column));
            // A card or student number is refused when the reader flagged its cell in lostDigits,
            // or when the text looks like scientific notation such as "3.000000015E+09".
            if (dataRows.lostDigits.contains({i, column}) || ScientificPattern.match(text).hasMatch())
                return refuse(QStringLiteral("%1 '%2'은(는) 숫자로 저장되어 자릿수가 바뀌었을 수 있습니다. "
                                             "%1 열은 텍스트 형식으로 저장해 주십시오.")
                                  .arg(headings().at(column), text));
        }

        StagedStudent row;
        // Num counts staged rows from 1, so skipped rows leave no gaps; serial keeps the sheet's
        // own number.
        row.Num = int(result.rows.size()) + 1;
        row.serial = *serial;
        row.CARDNO = cut(trimmed(cell(cells, CardColumn)), 20);
        row.STDNO = cut(trimmed(cell(cells, StudentColumn)), 14);
        // Name, grade, classroom and major are cut but not trimmed, unlike the card and student
        // numbers.
        row.CUSTNAME = cut(cell(cells, NameColumn), 50);
        row.GRADE = cut(cell(cells, 4), 10);
        row.CLASSROOM = cut(cell(cells, 5), 10);
        // Weekdays as the student editor takes them; an empty cell stays empty (every day).
        QString *const weekdays[] = {&row.MONYOIL, &row.LUNYOIL, &row.DINYOIL};
        for (int meal = 0; meal < 3; ++meal) {
            const int column = WeekdayColumns[meal];
            const QString text = trimmed(cell(cells, column));
            // The heading text names the column in the reader's messages.
            const WeekdayListEntry entry = ReadWeekdayList(text, headings().at(column));
            if (!entry.strangers.isEmpty())
                return refuse(QStringLiteral("%1 '%2'을(를) 요일로 읽을 수 없습니다 (요일이 아닌 글자: %3). "
                                             "월화수목금토일 중에서 쓰고 (예: 월수금), 매일이면 비워 두세요.")
                                  .arg(headings().at(column), text, entry.strangers));
            if (!entry.repeated.isEmpty())
                return refuse(QStringLiteral("%1 '%2'에 같은 요일이 두 번 있습니다: %3")
                                  .arg(headings().at(column), text, entry.repeated));
            *weekdays[meal] = entry.list;
        }
        row.MAJOR = cut(cell(cells, 13), 50);
        // Each read runs only if the previous one succeeded, so error holds the first failing
        // message. A class number of "3.7" reads as 4, while a meal number of 40000 is refused as
        // out of range.
        const std::optional<qint64> classNo = readWholeNumber(cell(cells, 6), Int32Min, Int32Max, &error);
        const std::optional<qint64> mon = classNo ? readWholeNumber(cell(cells, 7), Int16Min, Int16Max, &error) : std::nullopt;
        const std::optional<qint64> lun = mon ? readWholeNumber(cell(cells, 9), Int16Min, Int16Max, &error) : std::nullopt;
        const std::optional<qint64> din = lun ? readWholeNumber(cell(cells, 11), Int16Min, Int16Max, &error) : std::nullopt;
        if (!din)
            return refuse(error);
        row.CLASSNO = static_cast<qint32>(*classNo);
        row.MONYN = static_cast<qint16>(*mon);
        row.LUNYN = static_cast<qint16>(*lun);
        row.DINYN = static_cast<qint16>(*din);

        // Keys are the cut, case-folded values, so "ab12" after "AB12" is refused with the earlier
        // row's serial.
        const auto earlierStudent = serialOfStudent.constFind(row.STDNO.toCaseFolded());
        if (earlierStudent != serialOfStudent.constEnd())
            return refuse(QStringLiteral("학번 '%1'이(가) 일련번호 %2라인의 학번과 같습니다. 학번은 학생마다 달라야 합니다.")
                              .arg(row.STDNO)
                              .arg(*earlierStudent));
        const auto earlierCard = serialOfCard.constFind(row.CARDNO.toCaseFolded());
        if (earlierCard != serialOfCard.constEnd())
            return refuse(QStringLiteral("카드번호 '%1'이(가) 일련번호 %2라인의 카드번호와 같습니다. "
                                         "카드번호는 학생마다 달라야 합니다.")
                              .arg(row.CARDNO)
                              .arg(*earlierCard));
        serialOfStudent.insert(row.STDNO.toCaseFolded(), *serial);
        serialOfCard.insert(row.CARDNO.toCaseFolded(), *serial);
        result.rows << row;
    }
    return result;
}

QString weekdaysOrEveryDay(const QString &staged)
{
    // An empty staged list stands for every day, so the full Monday-to-Sunday list is returned.
    return staged.isEmpty() ? EveryDay : staged;
}

} // namespace RosterStaging

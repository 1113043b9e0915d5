#pragma once

#include "SpreadsheetReader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One data row of a roster sheet, read by the import's cell rules: texts trimmed where the column
// says so and cut to the database column's width, whole numbers checked against the field's range.
struct StagedStudent
{
    int Num = 0;         // running number, from 1, in sheet order
    qint64 serial = 0;   // the sheet's serial number, only for messages
    QString STDNO;       // 14
    QString CARDNO;      // 20
    QString CUSTNAME;    // 50
    QString GRADE;       // 10
    QString CLASSROOM;   // 10
    qint32 CLASSNO = 0;
    QString MAJOR;       // 50
    qint16 MONYN = 0;
    QString MONYOIL;     // the syllables in the order 월화수목금토일, empty for every day
    qint16 LUNYN = 0;
    QString LUNYOIL;     // 10
    qint16 DINYN = 0;
    QString DINYOIL;     // 10
};

namespace RosterStaging {

// Columns by position; columns after the last are ignored.
constexpr int ColumnCount = 14;
// The headings of the empty grid, by position.
QStringList headings();

// The text a cell error reports when a cell holds no whole number.
QString notIntegerText();

// Spaces and control characters (every character up to U+0020) removed from both ends.
QString trimmed(const QString &cell);

// A cell read as a whole number: trimmed; empty or "-" is 0; a value with "." (decimal separator)
// or "," (thousands separator) is a decimal number taken to the nearest whole number, a half to
// the even neighbour; anything else must be whole digits. Out of [min, max] is an error as well.
// Null with *error set when the cell holds no such number.
std::optional<qint64> readWholeNumber(const QString &cell, qint64 min, qint64 max, QString *error);

// Why staging stopped, and how the window shows it: a bad serial-number cell goes to the general
// error box with the cell's error alone; any other bad cell to the "데이터 검증 오류" box, naming
// the row by its serial number.
struct Failure
{
    bool serialCell = false;
    QString text;
};

struct Result
{
    QList<StagedStudent> rows;       // every row up to the first bad one
    std::optional<Failure> failure;  // set when a row could not be staged
};

// Stages the sheet's data rows (the heading row already left out), in order, checking every row
// before anything is written and stopping at the first bad one:
// - a row with nothing in its columns after the serial number is skipped wherever it stands (an
//   empty row, or a template's pre-numbered row);
// - a card number, student number or name that is empty is refused;
// - a card or student number kept as a number of more than 15 digits (Sheet::lostDigits) or as a
//   text in scientific notation ("3.000000015E+09") is refused: the column must be stored as text;
// - a cell that is no whole number, or out of its field's range, is refused;
// - a weekday cell is read as the student editor reads its weekday box (ReadWeekdayList): blanks
//   and commas dropped, each syllable once, stored in the order 월화수목금토일; any other text is
//   refused naming the column and the text; an empty cell stays empty (every day);
// - a student number or card number that an earlier row has (letter case ignored) is refused,
//   naming both rows.
// `progress` gets the row number reached (1-based) after each row.
Result stage(const Sheet &dataRows, const std::function<void(int row)> &progress = {});

// The weekdays a staged weekday text stands for: every day when the cell was empty.
QString weekdaysOrEveryDay(const QString &staged);

// Whether a staged subscription value subscribes: exactly 1.
inline bool subscribes(qint16 value) { return value == 1; }

} // namespace RosterStaging

#pragma once

#include <QString>
#include <QStringView>

// How a spreadsheet shows a number cell, as far as reading a sheet needs it: as a number, a date,
// or a date with its time of day. Formats are known by Excel's index (the same in .xls and .xlsx)
// or by their code.
namespace SheetNumberFormat {

enum class Kind : quint8 { Number, Date, DateTime };

// Excel's built-in formats: 14 to 17 dates, 18 to 22 and 45 to 47 with a time; the rest numbers.
Kind ofBuiltIn(int index);

// A format code holding y, m, d, h or s (either case) outside quotes, brackets and escaped
// characters shows a date; with h or s also a time.
Kind ofCode(QStringView code);

// A number's text under its format: SpreadsheetNumberText for a number; the serial's date
// "yyyy-MM-dd", with " hh:mm:ss" for DateTime, counting from the workbook's 1900 or 1904 date
// system. A serial outside the calendar Excel shows keeps its number text.
QString text(double value, Kind kind, bool date1904);

} // namespace SheetNumberFormat

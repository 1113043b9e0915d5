/*
 * Holds one sheet's cells, distinct texts and styles in memory for the file-format writers built
 * on it, and checks each cell against the format's row and column limits as it is set. cells()
 * later returns the cells sorted, with each position kept once.
 */
#include "ExcelSheetWriter.h"

#include "ExcelValues.h"

#include <QLocale>

#include <algorithm>
#include <tuple>

ExcelSheetWriter::ExcelSheetWriter(const QString &sheetName, int maxRows, int maxColumns,
                                   const QString &formatName, const QString &rowHint)
    : m_sheetName(ExcelSheetName(sheetName)), m_maxRows(maxRows), m_maxColumns(maxColumns),
      m_formatName(formatName), m_rowHint(rowHint)
{
}

bool ExcelSheetWriter::place(int row, int column)
{
    QLocale c = QLocale::c();
    // The C locale omits group separators by default; the default options bring them back for the
    // limits quoted in messages.
    c.setNumberOptions(QLocale::DefaultNumberOptions); // 65,536
    if (row < 0 || row >= m_maxRows) {
        // Only the row message gets rowHint, appended after a space when one was given.
        m_errorString = QStringLiteral("%1에는 %2행까지만 넣을 수 있습니다.").arg(m_formatName, c.toString(m_maxRows));
        if (!m_rowHint.isEmpty())
            m_errorString += u' ' + m_rowHint;
        return false;
    }
    if (column < 0 || column >= m_maxColumns) {
        m_errorString = QStringLiteral("%1에는 %2열까지만 넣을 수 있습니다.").arg(m_formatName, c.toString(m_maxColumns));
        return false;
    }
    return true;
}

int ExcelSheetWriter::styleIndex(const ExcelCellStyle &style)
{
    // A linear search, so equal styles share one index and a new style goes to the end. The
    // default style already sits at index 0 because of the member's initializer.
    qsizetype at = m_styles.indexOf(style);
    if (at < 0) {
        at = m_styles.size();
        m_styles.append(style);
    }
    return int(at);
}

bool ExcelSheetWriter::setText(int row, int column, const QString &text, const ExcelCellStyle &style)
{
    if (!place(row, column))
        return false;
    QString stored = text;
    // When the character at MaxTextLength - 1 is the first half of a surrogate pair, keeping
    // MaxTextLength characters would leave that half alone, so the cut is made one character
    // earlier.
    if (stored.size() > MaxTextLength) // never between the halves of a surrogate pair
        stored.truncate(stored.at(MaxTextLength - 1).isHighSurrogate() ? MaxTextLength - 1 : MaxTextLength);
    // Equal texts share one index into m_strings; a text stays there even when its cell is
    // overwritten later.
    auto found = m_stringIndex.constFind(stored);
    if (found == m_stringIndex.constEnd()) {
        found = m_stringIndex.insert(stored, quint32(m_strings.size()));
        m_strings.append(stored);
    }
    m_cells.append({row, column, Kind::Text, styleIndex(style), found.value(), 0});
    return true;
}

bool ExcelSheetWriter::setNumber(int row, int column, double value, const ExcelCellStyle &style)
{
    if (!place(row, column))
        return false;
    m_cells.append({row, column, Kind::Number, styleIndex(style), 0, value});
    return true;
}

bool ExcelSheetWriter::setBlank(int row, int column, const ExcelCellStyle &style)
{
    if (!place(row, column))
        return false;
    m_cells.append({row, column, Kind::Blank, styleIndex(style), 0, 0});
    return true;
}

void ExcelSheetWriter::setColumnWidth(int column, double characters)
{
    // Columns outside the format are ignored; widths are clamped to 0..255, so 300 becomes 255.
    if (column >= 0 && column < m_maxColumns)
        m_columnWidths.insert(column, std::clamp(characters, 0.0, 255.0));
}

QString ExcelSheetWriter::errorString() const
{
    return m_errorString;
}

QList<ExcelSheetWriter::Cell> ExcelSheetWriter::cells() const
{
    QList<Cell> sorted = m_cells;
    // stable_sort keeps the setting order among cells at the same position. If (2, 3) is set as
    // text and then as a number, the number comes last and replaces the text in the loop below.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Cell &a, const Cell &b) {
        return std::tie(a.row, a.column) < std::tie(b.row, b.column);
    });
    QList<Cell> unique;
    unique.reserve(sorted.size());
    for (const Cell &cell : sorted) {
        if (!unique.isEmpty() && unique.last().row == cell.row && unique.last().column == cell.column)
            unique.last() = cell;
        else
            unique.append(cell);
    }
    return unique;
}

int ExcelNumberFormatIndex(ExcelNumberFormat format)
{
    // Own formats take their index from ExcelOwnNumberFormats by position, so that table's order
    // must stay date, time, date-time, one decimal.
    switch (format) {
    case ExcelNumberFormat::Count:
        return 3;
    case ExcelNumberFormat::Date:
        return ExcelOwnNumberFormats[0].index;
    case ExcelNumberFormat::Time:
        return ExcelOwnNumberFormats[1].index;
    case ExcelNumberFormat::DateTime:
        return ExcelOwnNumberFormats[2].index;
    case ExcelNumberFormat::OneDecimal:
        return ExcelOwnNumberFormats[3].index;
    case ExcelNumberFormat::General:
        break;
    }
    return 0;
}

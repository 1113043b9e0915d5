/*
 * Fills the reader's Sheet cell by cell and enforces the reading limits. Cells in columns past the
 * limit are dropped, while too many rows, too long a text or too much estimated memory end reading
 * with an error. Numbers are turned into their shown text first, and marked in lostDigits when
 * they carry more digits than Excel keeps. addMerge only records merged ranges; finish() fills
 * them in and must come after every cell is set, so that each top-left value is known.
 */
#include "SheetBuilder.h"

#include <algorithm>

namespace {

// Excel keeps 15 significant digits of a number; more are not the ones typed.
constexpr int KeptDigits = 15;

// What a kept cell costs in memory, about: its place in the row, the text's header and characters.
qint64 cellBytes(const QString &text, bool shared)
{
    // A shared text costs only the cell's QString; a text of its own adds 24 bytes plus two per
    // character, so "abc" adds 24 + 6.
    return qint64(sizeof(QString)) + (shared ? 0 : 24 + text.size() * qint64(sizeof(QChar)));
}

int significantDigits(const QString &numberText)
{
    // Counts digits from the first nonzero digit on, skipping leading zeros and all non-digits:
    // "0.00123" gives 3 and "1200" gives 4.
    int digits = 0;
    bool leading = true;
    for (QChar c : numberText) {
        if (!c.isDigit())
            continue;
        if (leading && c == QLatin1Char('0'))
            continue;
        leading = false;
        ++digits;
    }
    return digits;
}

} // namespace

SheetBuilder::SheetBuilder(Sheet &sheet, const QString &path)
    : m_sheet(sheet)
    , m_path(path)
{
    // Clears the target sheet at the start, so it only ever holds what this builder put there.
    m_sheet = Sheet();
}

bool SheetBuilder::fail(const QString &error)
{
    m_error = error;
    return false;
}

bool SheetBuilder::put(int row, int column, const QString &text, bool shared)
{
    // The bound is checked before the cell is stored, so the cell that crosses it is not kept.
    // Overwriting a cell still adds its cost.
    m_keptBytes += cellBytes(text, shared);
    if (m_keptBytes > SpreadsheetReader::MaxSheetBytes)
        return fail(SpreadsheetReader::tooManyCellsError(m_path));
    SheetRows &rows = m_sheet.rows;
    // Rows and cells grow to the needed size with empty entries, so gaps read as empty text.
    if (rows.size() <= row)
        rows.resize(row + 1);
    QStringList &cells = rows[row];
    if (cells.size() <= column)
        cells.resize(column + 1);
    cells[column] = text;
    return true;
}

bool SheetBuilder::setText(int row, int column, const QString &text, bool shared)
{
    // Empty texts and columns past MaxColumns are dropped without an error.
    if (text.isEmpty() || column >= SpreadsheetReader::MaxColumns)
        return true;
    if (row >= SpreadsheetReader::MaxRows)
        return fail(SpreadsheetReader::tooManyRowsError(m_path));
    if (text.size() > SpreadsheetReader::MaxTextLength)
        return fail(SpreadsheetReader::textTooLongError(m_path));
    if (!put(row, column, text, shared))
        return false;
    // A text that replaces a number clears that cell's lost-digit mark.
    m_sheet.lostDigits.remove({row, column});
    return true;
}

bool SheetBuilder::setNumber(int row, int column, double value, SheetNumberFormat::Kind kind)
{
    if (column >= SpreadsheetReader::MaxColumns)
        return true;
    const QString text = SheetNumberFormat::text(value, kind, m_date1904);
    if (!setText(row, column, text))
        return false;
    // With 15 digits kept, "1234567890123456" (16 digits) is marked.
    if (kind == SheetNumberFormat::Kind::Number && column < SpreadsheetReader::MaxColumns && !text.isEmpty()
        && significantDigits(text) > KeptDigits)
        m_sheet.lostDigits.insert({row, column});
    return true;
}

bool SheetBuilder::addMerge(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    if (firstRow < 0 || firstColumn < 0 || lastRow < firstRow || lastColumn < firstColumn)
        return fail(SpreadsheetReader::damagedError(m_path));
    if (firstRow >= SpreadsheetReader::MaxRows || firstColumn >= SpreadsheetReader::MaxColumns)
        return true; // its value was not kept either
    // Clipped to the kept part: rows 5 to 200000 keep rows 5 to MaxRows - 1.
    const Range range{firstRow, std::min(lastRow, SpreadsheetReader::MaxRows - 1), firstColumn,
                      std::min(lastColumn, SpreadsheetReader::MaxColumns - 1)};
    // Rows 0 to 2 by columns 0 to 1 add 3 * 2 = 6 cells.
    m_mergedCells += qint64(range.lastRow - range.firstRow + 1) * (range.lastColumn - range.firstColumn + 1);
    if (m_mergedCells > qint64(SpreadsheetReader::MaxRows) * SpreadsheetReader::MaxColumns)
        return fail(SpreadsheetReader::damagedError(m_path));
    m_merges.append(range);
    return true;
}

bool SheetBuilder::finish()
{
    for (const Range &range : std::as_const(m_merges)) {
        // value() gives an empty text for a row or column never set, and such ranges are skipped.
        const QString text = m_sheet.rows.value(range.firstRow).value(range.firstColumn);
        if (text.isEmpty())
            continue;
        const bool lostDigits = m_sheet.lostDigits.contains({range.firstRow, range.firstColumn});
        for (int row = range.firstRow; row <= range.lastRow; ++row) {
            for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
                // The text is counted as shared, so each copy costs only its cell's place.
                if (!put(row, column, text, true))
                    return false;
                // Each copy takes the top-left cell's lost-digit mark, and any mark left over from
                // an earlier value is removed.
                if (lostDigits)
                    m_sheet.lostDigits.insert({row, column});
                else
                    m_sheet.lostDigits.remove({row, column});
            }
        }
    }
    // Clearing the list means a second finish() changes nothing.
    m_merges.clear();
    return true;
}

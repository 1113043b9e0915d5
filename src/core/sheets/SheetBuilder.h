#pragma once

#include "SheetNumberFormat.h"
#include "SpreadsheetReader.h"

#include <QList>
#include <QString>

// Puts a reader's cells into a Sheet within the bounds every reader keeps (SpreadsheetReader's
// limits): cells past the kept columns are left out unseen, a value of a kept column past the last
// row kept or a text too long stops the reading, and merged ranges give their top-left value to their other cells once
// every cell is in.
class SheetBuilder
{
public:
    SheetBuilder(Sheet &sheet, const QString &path);

    void setDate1904(bool date1904) { m_date1904 = date1904; }

    // Rows and columns count from 0. An empty text puts nothing. False with error() when the cell
    // lies past the last row kept, the text is too long or the kept cells take too much memory.
    // `shared`: the text is held once for many cells (a shared string).
    bool setText(int row, int column, const QString &text, bool shared = false);
    // A number cell, written as its format shows it (SheetNumberFormat::text).
    bool setNumber(int row, int column, double value, SheetNumberFormat::Kind kind);
    // A merged range, both ends included. False with error() when the ranges together cover more
    // cells than the kept part of a sheet has: merged ranges never overlap, so the file is damaged.
    bool addMerge(int firstRow, int lastRow, int firstColumn, int lastColumn);
    // Gives every merged range's top-left value to the range's other cells; false with error()
    // when the kept cells grow past their memory bound.
    bool finish();

    QString error() const { return m_error; }

private:
    struct Range
    {
        int firstRow, lastRow, firstColumn, lastColumn;
    };

    bool fail(const QString &error);
    // `shared`: the text is another cell's, held once.
    bool put(int row, int column, const QString &text, bool shared);

    Sheet &m_sheet;
    const QString m_path;
    bool m_date1904 = false;
    QList<Range> m_merges;
    qint64 m_mergedCells = 0;
    qint64 m_keptBytes = 0;
    QString m_error;
};

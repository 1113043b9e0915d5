/*
 * Writes the cells an ExcelSheetWriter has collected as an .xlsx package by passing them one by
 * one to an XlsxSheetStream. Column widths and the used range go first, then each cell with its
 * style, then finish() onto the device. The first error the stream reports becomes this writer's
 * error and stops the write.
 */
#include "XlsxWriter.h"

#include "XlsxSheetStream.h"

#include <algorithm>

XlsxWriter::XlsxWriter(const QString &sheetName)
    : ExcelSheetWriter(sheetName, MaxRows, MaxColumns, QStringLiteral("엑셀 통합 문서(.xlsx)"))
{
}

void XlsxWriter::setTitle(const QString &title)
{
    m_title = title;
}

bool XlsxWriter::write(QIODevice &device)
{
    setErrorString({});
    const QList<Cell> all = cells();
    XlsxSheetStream stream(sheetName(), m_title);
    stream.setColumnWidths(columnWidths());
    if (!all.isEmpty()) {
        // Rows are taken from the first and last cells, which relies on cells() being in reading
        // order, as the stream requires. Columns need a scan: cells (0,3), (1,0), (2,5) give rows
        // 0 to 2 and columns 0 to 5.
        const auto [first, last] = std::minmax_element(all.cbegin(), all.cend(), [](const Cell &a, const Cell &b) {
            return a.column < b.column;
        });
        stream.setUsedRange(all.first().row, first->column, all.last().row, last->column);
    }
    for (const Cell &cell : all) {
        const ExcelCellStyle &style = styles().at(cell.style);
        bool added = true;
        switch (cell.kind) {
        case Kind::Text:
            added = stream.addText(cell.row, cell.column, strings().at(cell.text), style);
            break;
        case Kind::Number:
            added = stream.addNumber(cell.row, cell.column, cell.number, style);
            break;
        case Kind::Blank:
            added = stream.addBlank(cell.row, cell.column, style);
            break;
        }
        if (!added) {
            setErrorString(stream.errorString());
            return false;
        }
    }
    if (!stream.finish(device)) {
        setErrorString(stream.errorString());
        return false;
    }
    return true;
}

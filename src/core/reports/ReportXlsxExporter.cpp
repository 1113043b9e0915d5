/*
 * Writes a report as one xlsx sheet in two passes over the source. measureSheet gives the column
 * widths and the row count, which are checked against the sheet's limits before any cell is
 * written. writeSheetCells then streams each cell to XlsxSheetStream, and finish writes the result
 * to the device.
 */
#include "ReportXlsxExporter.h"

#include "XlsxSheetStream.h"

bool ReportXlsxExporter::write(QIODevice &device, ReportSource &source)
{
    const ReportHeading &heading = source.heading();
    // The measuring pass gives the column widths the sheet declares before its rows.
    QList<int> widths;
    qint64 sheetRows = 0;
    if (!measureSheet(source, &widths, &sheetRows))
        return false;
    // The report is refused with a message giving both limits before anything reaches the device.
    if (sheetRows > XlsxSheetStream::MaxRows || widths.size() > XlsxSheetStream::MaxColumns) {
        setErrorString(QStringLiteral("엑셀 통합 문서(.xlsx)에는 1,048,576행, 16,384열까지만 넣을 수 있습니다."));
        return false;
    }
    XlsxSheetStream stream(heading.title, heading.title);
    QMap<int, double> columnWidths;
    for (int column = 0; column < widths.size(); ++column)
        columnWidths.insert(column, sheetColumnWidth(widths.at(column)));
    stream.setColumnWidths(columnWidths);
    // With no columns there is no used range to declare. Otherwise sheetRows - 1 is the last row
    // index: 10 rows span rows 0 to 9.
    if (!widths.isEmpty())
        stream.setUsedRange(0, 0, int(sheetRows - 1), int(widths.size() - 1));
    const bool written = writeSheetCells(source, [&stream](int row, int column, const SheetCell &cell,
                                                           const ExcelCellStyle &style) {
        switch (cell.kind) {
        case SheetCell::Kind::Empty:
            return stream.addBlank(row, column, style);
        case SheetCell::Kind::Text:
            return stream.addText(row, column, cell.text, style);
        case SheetCell::Kind::Number:
            return stream.addNumber(row, column, cell.number, style);
        }
        return false;
    });
    if (!written) {
        // A message already set by the source or the cell writing is kept. Only when there is none
        // is the stream's message taken.
        if (errorString().isEmpty())
            setErrorString(stream.errorString());
        return false;
    }
    if (!stream.finish(device)) {
        setErrorString(stream.errorString());
        return false;
    }
    return true;
}

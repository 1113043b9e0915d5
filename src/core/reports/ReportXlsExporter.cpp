#include "ReportXlsExporter.h"

#include "Biff8Writer.h"

bool ReportXlsExporter::write(QIODevice &device, ReportSource &source)
{
    Biff8Writer writer(source.heading().title);
    // The measuring pass counts the rows: a report the sheet cannot hold is refused before a cell
    // is collected or a byte written.
    QList<int> widths;
    qint64 sheetRows = 0;
    if (!measureSheet(source, &widths, &sheetRows))
        return false;
    // A cell just beyond the sheet is refused with the writer's own message.
    if (sheetRows > writer.maxRows() || widths.size() > writer.maxColumns()) {
        if (sheetRows > writer.maxRows())
            writer.setBlank(writer.maxRows(), 0, {});
        else
            writer.setBlank(0, writer.maxColumns(), {});
        setErrorString(writer.errorString());
        return false;
    }
    for (int column = 0; column < widths.size(); ++column)
        writer.setColumnWidth(column, sheetColumnWidth(widths.at(column)));
    const bool written = writeSheetCells(source, [&writer](int row, int column, const SheetCell &cell,
                                                           const ExcelCellStyle &style) {
        switch (cell.kind) {
        case SheetCell::Kind::Empty:
            return writer.setBlank(row, column, style);
        case SheetCell::Kind::Text:
            return writer.setText(row, column, cell.text, style);
        case SheetCell::Kind::Number:
            return writer.setNumber(row, column, cell.number, style);
        }
        return false;
    });
    if (!written) {
        if (errorString().isEmpty())
            setErrorString(writer.errorString());
        return false;
    }
    if (!writer.write(device)) {
        setErrorString(writer.errorString());
        return false;
    }
    return true;
}

#pragma once

#include "ExcelSheetWriter.h"

// Writes a workbook of one sheet in the Excel 97-2003 format (.xls): BIFF8 records in the
// "Workbook" stream of an OLE2 compound file. A sheet holds 65,536 rows and 256 columns.
class Biff8Writer : public ExcelSheetWriter
{
public:
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;

    // The sheet name is made acceptable to Excel (see ExcelSheetName).
    explicit Biff8Writer(const QString &sheetName);

    bool write(QIODevice &device) override;

private:
    QByteArray workbookStream() const;
    QByteArray globals(const QList<Cell> &cells, qsizetype *sheetOffsetAt) const;
    QByteArray sheet(const QList<Cell> &cells) const;
};

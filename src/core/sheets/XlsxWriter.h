#pragma once

#include "ExcelSheetWriter.h"

// Writes a workbook of one sheet as Office Open XML (.xlsx) from cells set in any order: the
// sheet, its shared strings, the styles and the document title in a zip package (see
// XlsxSheetStream, which it writes through). A sheet holds 1,048,576 rows and 16,384 columns.
class XlsxWriter : public ExcelSheetWriter
{
public:
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;

    // The sheet name is made acceptable to Excel (see ExcelSheetName).
    explicit XlsxWriter(const QString &sheetName);

    // The title in the document's properties.
    void setTitle(const QString &title);

    bool write(QIODevice &device) override;

private:
    QString m_title;
};

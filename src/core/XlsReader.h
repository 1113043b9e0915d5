#pragma once

#include "SpreadsheetReader.h"

// Excel 97-2003 workbooks (.xls, BIFF8 in an OLE2 compound file), read through freexl. Date and time
// cells come as freexl writes them ("2024-03-04", "2024-03-04 12:30:00", "12:30:00").
class XlsReader : public SpreadsheetReader
{
public:
    bool readFirstSheet(const QString &path, SheetRows &rows, const Progress &progress = {}) override;
};

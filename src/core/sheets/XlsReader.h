#pragma once

#include "SpreadsheetReader.h"

// Excel 97-2003 workbooks (.xls): BIFF8 records in the "Workbook" stream of an OLE2 compound file.
// Reads the first worksheet named by the workbook's BOUNDSHEET records, with the shared strings,
// the number formats and the date system of the workbook. An encrypted workbook (FILEPASS) is
// refused with the password message, an older BIFF version with a message naming it.
class XlsReader : public SpreadsheetReader
{
public:
    bool readFirstSheet(const QString &path, Sheet &sheet, const Progress &progress = {}) override;
};

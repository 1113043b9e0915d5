#pragma once

#include "SpreadsheetReader.h"

// Office Open XML workbooks (.xlsx): the zip is opened with QuaZip and each part is streamed through
// a bounded XML reader, so a big sheet is never held as a whole. The workbook gives the first sheet
// and the date system, the styles the number formats that make a number a date.
class XlsxReader : public SpreadsheetReader
{
public:
    bool readFirstSheet(const QString &path, Sheet &sheet, const Progress &progress = {}) override;
};

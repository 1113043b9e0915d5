#pragma once

#include "SpreadsheetReader.h"

// Office Open XML workbooks (.xlsx): the zip is opened with QuaZip and each part is streamed through
// QXmlStreamReader, so a big sheet is never held as a whole. Date cells come as Excel stores them,
// as serial day numbers.
class XlsxReader : public SpreadsheetReader
{
public:
    bool readFirstSheet(const QString &path, SheetRows &rows, const Progress &progress = {}) override;
};

#pragma once

#include "ReportExporter.h"

// An Excel 97-2003 workbook (.xls) of one sheet named after the report: bold captions, numbers
// as numbers with thousands separators, dates and times as dates and times, the footer row
// shaded light green. Holds at most 65,536 rows, captions and footer included.
class ReportXlsExporter : public ReportExporter
{
protected:
    bool write(QIODevice &device, ReportSource &source) override;
};

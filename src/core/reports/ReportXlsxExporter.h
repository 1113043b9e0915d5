#pragma once

#include "ReportExporter.h"

// An Excel workbook (.xlsx) of one sheet named after the report: bold captions, numbers as
// numbers with thousands separators, dates and times as dates and times, columns as wide as their
// texts, the footer row shaded light green.
class ReportXlsxExporter : public ReportExporter
{
protected:
    bool write(QIODevice &device, ReportSource &source) override;
};

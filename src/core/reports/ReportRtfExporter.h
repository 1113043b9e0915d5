#pragma once

#include "ReportExporter.h"

// A table in Rich Text (.rtf) for word processors, under the report's title and period: bold
// captions repeated on every page, the footer row shaded light green, numbers aligned right.
// Columns are as wide as their texts measured in the font the file names (NanumGothic, with a
// Korean fallback) and 15 % more, fitted to the page as ReportPageFit says, so no number, date
// or time wraps. Every character beyond ASCII is written as a Unicode escape, so the file itself
// is plain ASCII.
class ReportRtfExporter : public ReportExporter
{
protected:
    bool write(QIODevice &device, ReportSource &source) override;
};

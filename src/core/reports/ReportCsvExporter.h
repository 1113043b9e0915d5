#pragma once

#include "ReportExporter.h"

// Comma-separated values (.csv) after RFC 4180, in UTF-8 with a byte order mark, every value as
// the grid shows it. Fields holding a comma, quote or line break are quoted, quotes doubled.
class ReportCsvExporter : public ReportExporter
{
protected:
    bool write(QIODevice &device, ReportSource &source) override;
};

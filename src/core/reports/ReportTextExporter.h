#pragma once

#include "ReportExporter.h"

// Tab-separated text (.txt) in UTF-8 with a byte order mark and CRLF line ends, every value as
// the grid shows it; a tab or line break inside a value becomes a space.
class ReportTextExporter : public ReportExporter
{
protected:
    bool write(QIODevice &device, ReportSource &source) override;
};

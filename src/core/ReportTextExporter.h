#pragma once

#include "ReportExporter.h"

// Tab-separated text (.txt) in UTF-8 with a byte order mark and CRLF line ends, every value as
// the grid shows it; a tab or line break inside a value becomes a space.
class ReportTextExporter : public ReportExporter
{
public:
    bool exportTo(QIODevice &device, const ReportTable &table) override;
};

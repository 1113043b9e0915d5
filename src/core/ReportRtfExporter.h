#pragma once

#include "ReportExporter.h"

// A table in Rich Text (.rtf) for word processors: bold captions repeated on every page, the
// footer row shaded light green, numbers aligned right, columns as wide as their texts. Every
// character beyond ASCII is written as a Unicode escape, so the file itself is plain ASCII.
class ReportRtfExporter : public ReportExporter
{
public:
    bool exportTo(QIODevice &device, const ReportTable &table) override;
};

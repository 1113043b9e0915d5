#pragma once

#include "ReportExporter.h"

// One HTML table (.htm) in UTF-8: captions in the head, the footer row shaded light green in the
// foot, numbers aligned right.
class ReportHtmlExporter : public ReportExporter
{
public:
    bool exportTo(QIODevice &device, const ReportTable &table) override;
};

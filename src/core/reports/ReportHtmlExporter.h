#pragma once

#include "ReportExporter.h"

// One HTML table (.htm) in UTF-8: captions in the head, the footer row shaded light green as the
// last row of the body (spreadsheets drop a table foot), numbers aligned right.
class ReportHtmlExporter : public ReportExporter
{
protected:
    bool write(QIODevice &device, ReportSource &source) override;
};

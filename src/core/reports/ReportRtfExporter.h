#pragma once

#include "ReportExporter.h"

// A table in Rich Text (.rtf) for word processors, under the report's title and period: bold
// captions on every page, the footer row shaded light green, numbers aligned right. Columns are
// as wide as their texts measured in the font the file names (NanumGothic, with a Korean
// fallback) and 15 % more, fitted to the page as ReportPageFit says, so no number, date or time
// wraps. Every character beyond ASCII is written as a Unicode escape, so the file itself is plain
// ASCII.
//
// LibreOffice Writer lays a single table out in a time that grows far faster than its rows (a
// week's meal list of 1,553 rows took half a minute, a month's did not open in 15 minutes); the
// cells' formatting costs next to nothing. So the body is written as tables of 50 rows stacked
// under each other, parted by paragraphs one twip high, and the caption row (with the title and
// period on the first page) stands in the page header instead of a repeated heading row: the
// pages look as one table and the time grows with the rows alone.
class ReportRtfExporter : public ReportExporter
{
protected:
    bool write(QIODevice &device, ReportSource &source) override;
};

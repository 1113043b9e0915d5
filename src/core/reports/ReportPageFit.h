#pragma once

#include <QList>
#include <QSizeF>

// How a report's table goes onto paper without splitting a number, date, time, card, student or
// phone number across lines: the portrait page at the preferred type size if the columns fit,
// otherwise the landscape page, then smaller type down to the smallest size; if the columns are
// still too wide, only the columns that may wrap (names, majors) give up width, down to a few
// characters; a table too wide even then is set smaller than the smallest size.
struct ReportPageFit
{
    bool landscape = false;
    qreal points = 0;    // type size
    QList<qreal> widths; // per column, in points, padding included
    QList<bool> wrapped; // the columns narrower than their widest text
};

struct ReportPageFitRequest
{
    QList<qreal> textEms;  // per column: its widest text (caption, rows, footer) in ems
    QList<bool> mayWrap;   // per column
    QSizeF printable;      // the portrait page's printable area in points (landscape turns it)
    qreal padding = 0;     // points on either side of a cell's text
    qreal spare = 1.0;     // room kept for another font: 1.15 keeps 15 %
    qreal preferredPoints = 9;
    qreal smallestPoints = 6;
    qreal step = 0.5;
};

ReportPageFit FitReportPage(const ReportPageFitRequest &request);

#pragma once

#include "ReportChart.h"
#include "ReportPageFit.h"
#include "ReportSource.h"
#include "ReportTable.h"

#include <QDate>
#include <QSizeF>
#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPainter;
class QWidget;

// Prints a report as a table: on every page the report's title and the period it covers ("기간 :
// yyyy-MM-dd ~ yyyy-MM-dd", for the period reports), on the first the line "출력일 : yyyy-MM-dd"
// and the chart when one is set (split over as many parts, and pages, as its bars need for their
// whole labels); then the header row, the rows and the footer row (light green, totals summed as
// the rows go by); the header row again at the top of every following page and "쪽 N / M" at the
// foot of every page (a pass that lays the pages out without drawing counts them first). No number, date, time, card, student or phone number is split across
// lines: the page turns to landscape and the type gets smaller as ReportPageFit says, and only
// names and majors wrap. Rows are taken from the source as they come (a measuring pass, then the
// printing pass), so a long report is never held whole.
class ReportPrinter
{
public:
    ReportPrinter(ReportSource &source, QDate printDate);

    // Drawn above the table on the first page; an empty chart draws nothing.
    void setChart(const ReportChart &chart);

    // The page a report is printed on: A4 portrait, margins of 10 mm or the device's own minimum
    // where that is larger. print() turns it to landscape when the table needs it.
    static void preparePage(QPagedPaintDevice &device);

    // Paints every page on the device (preparePage() sets it up as a report asks), turning the
    // page first when the table needs it. Returns the number of pages, 0 when the device cannot be
    // painted on or the source fails.
    int print(QPagedPaintDevice &device);

    // Paints on an active painter whose printable area, from its origin, is `pageSize` in the
    // painter's coordinates (no turning); `newPage` starts the next page (false: printing stops
    // there). Returns the number of pages begun, 0 when `newPage` failed or the source failed.
    int paint(QPainter &painter, const QSizeF &pageSize, const std::function<bool()> &newPage);

    // How the table was fitted to the page by the last print() or paint().
    const ReportPageFit &fit() const { return m_fit; }

private:
    bool measure();
    ReportPageFit fitTo(const QSizeF &portraitPoints, const QSizeF &landscapePoints) const;
    int paintPages(QPainter &painter, const QSizeF &pageSize, const std::function<bool()> &newPage);
    // Lays the pages out; draws them only with `newPage` (then `pageCount` is the number of pages).
    // Returns the pages begun, 0 when a new page failed or the source failed.
    int layOutPages(QPainter &painter, const QSizeF &pageSize, const std::function<bool()> *newPage, int pageCount);

    ReportSource &m_source;
    QDate m_printDate;
    ReportChart m_chart;
    QList<qreal> m_textEms; // each column's widest text in ems, from the measuring pass
    bool m_measured = false;
    ReportPageFit m_fit;
};

// Writes the printed pages as a PDF file (A4), replacing the file only once it is complete.
// False with a Korean *error when the file cannot be written.
bool ExportReportPdf(const QString &fileName, ReportSource &source, QDate printDate, QString *error = nullptr,
                     const ReportChart &chart = {});
bool ExportReportPdf(const QString &fileName, const ReportTable &table, QDate printDate, QString *error = nullptr);

// The print preview of a report: the print job named after the report's title, today as the print
// date, the chart above the table when one is given.
void ShowReportPrintPreview(QWidget *parent, ReportSource &source, const ReportChart &chart = {});

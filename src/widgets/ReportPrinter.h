#pragma once

#include "ReportTable.h"

#include <QDate>
#include <QSizeF>
#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPainter;
class QWidget;

// Prints a report's result as a table: on the first page the report's title and the line
// "출력일 : yyyy-MM-dd", then the header row, the rows and the footer row (light green), the header
// row again at the top of every following page and "Page. N" at the foot of every page. Columns take
// the width their texts need, scaled down together when the table is wider than the page; a text
// wider than its column wraps and makes its row taller. The table is printed as it comes: the
// caller has reduced it to the shown columns, in their order, and the shown rows.
class ReportPrinter
{
public:
    ReportPrinter(const ReportTable &table, QDate printDate);

    // The page a report is printed on: portrait, 0.5 mm margins on every side.
    static void preparePage(QPagedPaintDevice &device);

    // Paints every page on the device as it is set up (preparePage() sets it up as a report asks).
    // Returns the number of pages, 0 when the device cannot be painted on.
    int print(QPagedPaintDevice &device) const;

    // Paints on an active painter whose printable area, from its origin, is `pageSize` in the
    // painter's coordinates; `newPage` starts the next page (false: printing stops there).
    // Returns the number of pages begun, 0 when `newPage` failed.
    int paint(QPainter &painter, const QSizeF &pageSize, const std::function<bool()> &newPage) const;

private:
    ReportTable m_table;
    QDate m_printDate;
};

// Writes the printed pages as a PDF file (A4), replacing the file only once it is complete.
// False with a Korean *error when the file cannot be written.
bool ExportReportPdf(const QString &fileName, const ReportTable &table, QDate printDate, QString *error = nullptr);

// The print preview of a report: portrait, the print job named after the report's title, today as
// the print date.
void ShowReportPrintPreview(QWidget *parent, const ReportTable &table);

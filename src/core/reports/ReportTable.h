#pragma once

#include "ReportRows.h"

#include <QList>
#include <QString>
#include <QVariant>

// A report's result as it is shown, printed or exported: titled columns with the type of their
// field, rows of typed values (a null QVariant is NULL) and, for the totals reports, one footer row.
struct ReportColumn
{
    // The field's type decides how its values read: ",0" for numbers (or the column's decimals),
    // yyyy-MM-dd for dates, yyyy-MM-dd hh:mm:ss for timestamps, hh:mm:ss for times, text as it is.
    enum class Type { Text, Integer, Number, Date, DateTime, Time };
    // What the footer row holds under the column: the fixed text "합계", the column's sum, the
    // number of rows, or the sum of the column `ratioOf` names as a per cent of the sum of
    // `ratioTo` (one decimal, empty when that sum is 0).
    enum class Footer { None, TotalText, Sum, Count, Ratio };

    QString field;   // the statement's field name, also the column's key in saved layouts
    QString caption; // the title the header shows
    Type type = Type::Text;
    Footer footer = Footer::None;
    bool hidden = false; // hidden when a result loads (the operator can show it again)
    int decimals = 0;    // digits after the point of a Number column
    bool wraps = false;  // a long free text (a name, a major) that may wrap on paper; nothing else does
    QString ratioOf = {}; // Ratio footer: the fields whose sums it divides
    QString ratioTo = {};
};

// The chart a report's figures are drawn as (see ReportChart).
enum class ReportChartKind {
    None,
    DailyMeals,   // stacked bars by meal, one per day (SDATE, BREAKFAST, LUNCH, DINNER)
    MonthlyMeals, // bars side by side by meal, one group per month (MON, BREAKFAST, LUNCH, DINNER)
    ClassRates,   // one bar per grade, class and meal (GRADE, CLASSROOM, MEAL, RATE)
};

// What every page or file of a report starts with.
struct ReportHeading
{
    QString title;  // the report's menu text
    QString period; // "기간 : yyyy-MM-dd ~ yyyy-MM-dd" for the period reports, empty otherwise
    QList<ReportColumn> columns;
    bool hasFooter = false; // a footer row: "합계" and the totals of the rows
    ReportChartKind chart = ReportChartKind::None;

    // The column of a field (exact name); -1 when there is none.
    int columnOf(const QString &field) const;
};

struct ReportTable : ReportHeading
{
    ReportRows rows; // one value per column, in column order

    // The footer row's values over all rows (see ReportFooterTotals). Empty when there is no footer.
    QVariantList footerValues() const;
};

// The footer's fixed text.
QString ReportTotalText();

// The column as its footer cell reads: a count is a whole number (with thousands separators, a
// number in a workbook) whatever the column above it holds, "합계" is text; sums and ratios read as
// their column does.
ReportColumn ReportFooterColumn(const ReportColumn &column);

// The line under a period report's title.
QString ReportPeriodText(const QDate &first, const QDate &last);

// A value as a grid cell shows it: numbers with thousands separators and the column's decimals,
// dates and times in the formats above, NULL as nothing, a text value as it is whatever the
// column's type.
QString ReportCellText(const QVariant &value, ReportColumn::Type type, int decimals = 0);
QString ReportCellText(const QVariant &value, const ReportColumn &column);

#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// A report's result as it is shown, printed or exported: titled columns with the type of their
// field, rows of typed values (a null QVariant is NULL) and, for the totals reports, one footer row.
struct ReportColumn
{
    // The field's type decides how its values read: ",0" for numbers, yyyy-MM-dd for dates,
    // yyyy-MM-dd hh:mm:ss for timestamps, hh:mm:ss for times, text as it is.
    enum class Type { Text, Integer, Number, Date, DateTime, Time };
    // What the footer row holds under the column.
    enum class Footer { None, TotalText, Sum };

    QString field;   // the statement's field name, also the column's key in saved layouts
    QString caption; // the title the header shows
    Type type = Type::Text;
    Footer footer = Footer::None;
    bool hidden = false; // hidden when a result loads (the operator can show it again)
};

struct ReportTable
{
    QString title; // the report's menu text
    QList<ReportColumn> columns;
    QList<QVariantList> rows; // one value per column, in column order
    bool hasFooter = false;   // a footer row: "합계" and the column sums of `rows`

    // The footer row's values: "합계" under TotalText columns, the sum of the column's values under
    // Sum columns (NULL counts as nothing), NULL elsewhere. Empty when there is no footer.
    QVariantList footerValues() const;
};

// The footer's fixed text.
QString ReportTotalText();

// A value as a grid cell shows it: numbers with thousands separators and no decimals, dates and
// times in the formats above, NULL as nothing, a text value as it is whatever the column's type.
QString ReportCellText(const QVariant &value, ReportColumn::Type type);

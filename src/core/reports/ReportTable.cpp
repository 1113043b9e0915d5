/*
 * Formats report columns and values for display: the footer's fixed text, the type a footer cell
 * reads as, the period line, a field's column lookup, the footer row's totals and each cell's
 * text. footerValues hands every row to a ReportFooterTotals built from the columns.
 * ReportCellText formats a value by its column's type, unless the value is already a string.
 */
#include "ReportTable.h"

#include "ReportFooterTotals.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>

QString ReportTotalText()
{
    return QStringLiteral("합계");
}

ReportColumn ReportFooterColumn(const ReportColumn &column)
{
    ReportColumn footer = column;
    // A count is a whole number under any column, so its type and decimals are replaced. Sum and
    // Ratio keep the column's own.
    if (column.footer == ReportColumn::Footer::Count) {
        footer.type = ReportColumn::Type::Integer;
        footer.decimals = 0;
    } else if (column.footer == ReportColumn::Footer::TotalText) {
        footer.type = ReportColumn::Type::Text;
    }
    return footer;
}

QString ReportPeriodText(const QDate &first, const QDate &last)
{
    return QStringLiteral("기간 : %1 ~ %2")
        .arg(first.toString(QStringLiteral("yyyy-MM-dd")), last.toString(QStringLiteral("yyyy-MM-dd")));
}

int ReportHeading::columnOf(const QString &field) const
{
    // The first match wins if a field name repeats.
    for (int column = 0; column < columns.size(); ++column) {
        if (columns.at(column).field == field)
            return column;
    }
    return -1;
}

QVariantList ReportTable::footerValues() const
{
    if (!hasFooter)
        return {};
    ReportFooterTotals totals(columns);
    // Each row is offered as a lookup by column. rows.value gives NULL beyond a short row.
    for (qsizetype row = 0; row < rows.size(); ++row)
        totals.add([this, row](int column) { return rows.value(row, column); });
    return totals.values();
}

QString ReportCellText(const QVariant &value, const ReportColumn &column)
{
    return ReportCellText(value, column.type, column.decimals);
}

QString ReportCellText(const QVariant &value, ReportColumn::Type type, int decimals)
{
    if (value.isNull() || !value.isValid())
        return {};
    // A text stays as it is in any column, such as the footer's "합계" under a date.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // Thousands separators as the program shows them everywhere, whatever the machine's locale.
    static const QLocale c = [] {
        QLocale locale = QLocale::c();
        locale.setNumberOptions(QLocale::DefaultNumberOptions); // group separators on
        return locale;
    }();
    switch (type) {
    case ReportColumn::Type::Integer:
        return c.toString(value.toLongLong());
    case ReportColumn::Type::Number: {
        // The value is rounded to the decimals first, with halves going away from zero. With 0
        // decimals, 1234.56 reads "1,235" and 2.5 reads "3".
        const double scale = std::pow(10.0, decimals);
        const double rounded = std::round(value.toDouble() * scale) / scale;
        return c.toString(rounded, 'f', decimals);
    }
    case ReportColumn::Type::Date:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case ReportColumn::Type::DateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case ReportColumn::Type::Time:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case ReportColumn::Type::Text:
        break;
    }
    // Text columns fall through to QVariant's own string conversion.
    return value.toString();
}

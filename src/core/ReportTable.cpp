#include "ReportTable.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>

QString ReportTotalText()
{
    return QStringLiteral("합계");
}

QVariantList ReportTable::footerValues() const
{
    if (!hasFooter)
        return {};
    QVariantList footer;
    footer.reserve(columns.size());
    for (int column = 0; column < columns.size(); ++column) {
        const ReportColumn &c = columns.at(column);
        if (c.footer == ReportColumn::Footer::TotalText) {
            footer << ReportTotalText();
        } else if (c.footer == ReportColumn::Footer::Sum) {
            qint64 whole = 0;
            double fraction = 0;
            bool integers = true;
            for (const QVariantList &row : rows) {
                const QVariant &value = row.value(column);
                if (value.isNull())
                    continue;
                if (c.type == ReportColumn::Type::Integer)
                    whole += value.toLongLong();
                else {
                    integers = false;
                    fraction += value.toDouble();
                }
            }
            footer << (integers ? QVariant(whole) : QVariant(fraction + double(whole)));
        } else {
            footer << QVariant();
        }
    }
    return footer;
}

QString ReportCellText(const QVariant &value, ReportColumn::Type type)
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
        const double rounded = std::round(value.toDouble());
        return c.toString(rounded, 'f', 0);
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
    return value.toString();
}

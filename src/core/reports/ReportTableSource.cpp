/*
 * Hands a ReportTable's rows to writers, either every row and column or the given row indexes and
 * column indexes in their given order. Each pass builds a value list per row from the table's
 * compact rows.
 */
#include "ReportTableSource.h"

ReportTableSource::ReportTableSource(const ReportTable &table)
    : m_table(table)
    , m_heading(table)
{
    for (int column = 0; column < table.columns.size(); ++column)
        m_columns.append(column);
}

ReportTableSource::ReportTableSource(const ReportTable &table, std::vector<int> rows, const QList<int> &columns)
    : m_table(table)
    , m_rows(std::move(rows))
    , m_allRows(false)
    , m_columns(columns)
{
    // The heading holds only the chosen columns, each unhidden, so it matches the values each row
    // gives.
    m_heading.title = table.title;
    m_heading.period = table.period;
    m_heading.hasFooter = table.hasFooter;
    m_heading.chart = table.chart;
    for (int column : columns) {
        ReportColumn c = table.columns.value(column);
        c.hidden = false;
        m_heading.columns.append(c);
    }
}

bool ReportTableSource::forEachRow(const std::function<bool(const QVariantList &row)> &visit)
{
    const qsizetype count = m_allRows ? m_table.rows.size() : qsizetype(m_rows.size());
    QVariantList values;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype row = m_allRows ? i : m_rows[size_t(i)];
        // One list is reused for every row, so a visitor must copy anything it keeps past its
        // call.
        values.clear();
        for (int column : std::as_const(m_columns))
            values.append(m_table.rows.value(row, column));
        if (!visit(values))
            return false;
    }
    return true;
}

#pragma once

#include "ReportSource.h"

#include <QList>

#include <vector>

// A loaded table as a source: all its rows and columns, or chosen rows (indexes into the table's
// rows, in the order given) of chosen columns (in the order given), as a grid shows them after
// sorting, filtering and hiding. The table is read, never copied; it must outlive the source.
class ReportTableSource : public ReportSource
{
public:
    explicit ReportTableSource(const ReportTable &table);
    ReportTableSource(const ReportTable &table, std::vector<int> rows, const QList<int> &columns);

    const ReportHeading &heading() const override { return m_heading; }
    bool forEachRow(const std::function<bool(const QVariantList &row)> &visit) override;

private:
    const ReportTable &m_table;
    ReportHeading m_heading;
    std::vector<int> m_rows;
    bool m_allRows = true;
    QList<int> m_columns;
};

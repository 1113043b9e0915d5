#pragma once

#include "ReportTable.h"

#include <QList>
#include <QVariant>

#include <functional>
#include <vector>

// The footer row of a report, summed as the rows go by, so a result never has to be held to be
// totalled: "합계" under TotalText columns, the column's sum under Sum columns (NULL counts as
// nothing; whole numbers for Integer columns), the number of rows under Count columns, and under
// Ratio columns the sum of one column as a per cent of another's (one decimal, NULL when that sum
// is 0). NULL under every other column.
class ReportFooterTotals
{
public:
    explicit ReportFooterTotals(const QList<ReportColumn> &columns);

    // One row; `value(column)` gives its values by column.
    void add(const std::function<QVariant(int column)> &value);
    void add(const QVariantList &row);
    QVariantList values() const;

private:
    QList<ReportColumn> m_columns;
    std::vector<qint64> m_whole;
    std::vector<double> m_fraction;
    std::vector<bool> m_integers;
    std::vector<int> m_summed; // columns whose sums are kept
    qint64 m_rows = 0;
};

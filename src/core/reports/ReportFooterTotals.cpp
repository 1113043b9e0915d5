/*
 * Accumulates a report's footer row one data row at a time, so the rows never have to be held. The
 * constructor picks the columns that need running sums (Sum footers and any field a Ratio footer
 * names) and decides whether each sums as a 64-bit integer or as a double. Each add() folds one
 * row into those sums and counts it. values() builds the footer from the sums without resetting
 * them, so it can be called at any point after any number of add() calls.
 */
#include "ReportFooterTotals.h"

#include <cmath>

namespace {

bool needsSum(const ReportColumn &column)
{
    return column.footer == ReportColumn::Footer::Sum;
}

// Sums of the fields a Ratio footer divides are kept whatever footer those columns show.
bool isRatioTerm(const QList<ReportColumn> &columns, const QString &field)
{
    for (const ReportColumn &column : columns) {
        if (column.footer == ReportColumn::Footer::Ratio && (column.ratioOf == field || column.ratioTo == field))
            return true;
    }
    return false;
}

} // namespace

ReportFooterTotals::ReportFooterTotals(const QList<ReportColumn> &columns)
    : m_columns(columns)
    , m_whole(size_t(columns.size()), 0)
    , m_fraction(size_t(columns.size()), 0)
    , m_integers(size_t(columns.size()), true)
{
    for (int column = 0; column < columns.size(); ++column) {
        m_integers[size_t(column)] = columns.at(column).type == ReportColumn::Type::Integer;
        // Ratio terms are matched by field name, so every column carrying a named field gets
        // summed even when its own footer is None or Count.
        if (needsSum(columns.at(column)) || isRatioTerm(columns, columns.at(column).field))
            m_summed.push_back(column);
    }
}

void ReportFooterTotals::add(const std::function<QVariant(int column)> &value)
{
    // Every row is counted, including one whose summed values are all null; Count footers show
    // this number.
    ++m_rows;
    for (int column : m_summed) {
        const QVariant v = value(column);
        // A null or invalid value adds nothing, but its row still counts.
        if (!v.isValid() || v.isNull())
            continue;
        if (m_integers[size_t(column)])
            m_whole[size_t(column)] += v.toLongLong();
        else
            m_fraction[size_t(column)] += v.toDouble();
    }
}

void ReportFooterTotals::add(const QVariantList &row)
{
    // row.value() gives an invalid QVariant past the row's end, so a short row counts as null in
    // its missing columns.
    add([&row](int column) { return row.value(column); });
}

QVariantList ReportFooterTotals::values() const
{
    const auto sumOf = [this](int column) {
        // For a non-integer column m_whole is never written and stays 0, so the sum is m_fraction
        // alone; either way the result is a double, ready for the Ratio division.
        return m_integers[size_t(column)] ? double(m_whole[size_t(column)])
                                          : m_fraction[size_t(column)] + double(m_whole[size_t(column)]);
    };
    // Returns the first column with that field, or -1 when there is none, which makes the Ratio
    // footer null.
    const auto columnOf = [this](const QString &field) {
        for (int column = 0; column < m_columns.size(); ++column) {
            if (m_columns.at(column).field == field)
                return column;
        }
        return -1;
    };
    QVariantList footer;
    footer.reserve(m_columns.size());
    for (int column = 0; column < m_columns.size(); ++column) {
        const ReportColumn &c = m_columns.at(column);
        switch (c.footer) {
        case ReportColumn::Footer::TotalText:
            footer << ReportTotalText();
            break;
        case ReportColumn::Footer::Sum:
            // An Integer Sum stays a qint64 QVariant, so it reads as a whole number rather than a
            // double.
            footer << (m_integers[size_t(column)] ? QVariant(m_whole[size_t(column)]) : QVariant(sumOf(column)));
            break;
        case ReportColumn::Footer::Count:
            footer << QVariant(m_rows);
            break;
        case ReportColumn::Footer::Ratio: {
            const int of = columnOf(c.ratioOf);
            const int to = columnOf(c.ratioTo);
            const double denominator = to >= 0 ? sumOf(to) : 0;
            // Example: a numerator sum of 37 over a denominator sum of 120 gives 37*1000/120 =
            // 308.33, which rounds to 308, then /10 gives 30.8 per cent. A missing denominator
            // column counts as 0 and also yields null.
            if (of < 0 || denominator == 0)
                footer << QVariant();
            else
                footer << QVariant(std::round(sumOf(of) * 1000.0 / denominator) / 10.0);
            break;
        }
        case ReportColumn::Footer::None:
            footer << QVariant();
            break;
        }
    }
    return footer;
}

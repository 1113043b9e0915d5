/*
 * Table model over a loaded ReportTable that shows its rows through two index lists. m_sorted
 * orders every loaded row by the sort keys, and m_shown keeps, in that order, the rows that pass
 * every column's filter text. Sorting compares integer ranks per column, and filtering searches
 * case-folded cell texts; both are built for a column on first use and cached until setTable
 * clears them. Every change of keys or filters goes through changeShownRows, which wraps resort()
 * or refilter() in layout signals and moves persistent indexes to their rows' new places.
 */
#include "ReportTableModel.h"

#include "ReportFooterTotals.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace {


// Each loaded row's place among the column's distinct values (equal values share a rank,
// NULL is -1), so that sorting by several keys compares plain integers.
template <typename Key, typename Extract, typename Less>
std::vector<int> rankRows(const ReportRows &rows, int column, Extract extract, Less less)
{
    // Rows with NULL keep -1, and ranks of values start at 0, so NULLs come first in ascending
    // order. Values 5, NULL, 3, 5 rank as 1, -1, 0, 1.
    std::vector<int> ranks(size_t(rows.size()), -1);
    std::vector<std::pair<Key, int>> keyed;
    keyed.reserve(size_t(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        if (!rows.isNull(row, column))
            keyed.emplace_back(extract(rows.value(row, column)), row);
    }
    // Only the key is compared; equal keys are then given one rank, because the rank rises only on
    // a strict less.
    std::sort(keyed.begin(), keyed.end(),
              [&](const auto &a, const auto &b) { return less(a.first, b.first); });
    int rank = 0;
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0 && less(keyed[i - 1].first, keyed[i].first))
            ++rank;
        ranks[size_t(keyed[i].second)] = rank;
    }
    return ranks;
}

std::vector<int> rankColumn(const ReportRows &rows, int column, ReportColumn::Type type)
{
    const auto less = [](const auto &a, const auto &b) { return a < b; };
    switch (type) {
    case ReportColumn::Type::Integer:
        // Integers compare as qint64, dates by Julian day, date-times by milliseconds since the
        // epoch, and times by milliseconds since midnight.
        return rankRows<qint64>(rows, column, [](const QVariant &v) { return v.toLongLong(); }, less);
    case ReportColumn::Type::Number:
        return rankRows<double>(rows, column, [](const QVariant &v) {
            const double number = v.toDouble();
            // NaN would break the ordering; it reads as the smallest number.
            return std::isnan(number) ? -std::numeric_limits<double>::infinity() : number;
        }, less);
    case ReportColumn::Type::Date:
        return rankRows<qint64>(rows, column, [](const QVariant &v) { return v.toDate().toJulianDay(); }, less);
    case ReportColumn::Type::DateTime:
        return rankRows<qint64>(rows, column,
                                [](const QVariant &v) { return v.toDateTime().toMSecsSinceEpoch(); }, less);
    case ReportColumn::Type::Time:
        return rankRows<int>(rows, column, [](const QVariant &v) { return v.toTime().msecsSinceStartOfDay(); },
                             less);
    // Text falls through to the string ranking after the switch, which uses QString::compare,
    // case-sensitive by default.
    case ReportColumn::Type::Text:
        break;
    }
    return rankRows<QString>(rows, column, [](const QVariant &v) { return v.toString(); },
                             [](const QString &a, const QString &b) { return a.compare(b) < 0; });
}

} // namespace

void ReportTableModel::setTable(ReportTable table)
{
    beginResetModel();
    m_table = std::move(table);
    // Sort keys, filters and both caches are reset because they index the old table's columns and
    // rows. m_sorted becomes 0..n-1 in loaded order, and every row is shown.
    m_hasTable = true;
    m_sortKeys.clear();
    // One empty filter text per column.
    m_filterTexts = QStringList(m_table.columns.size());
    m_ranks.clear();
    m_foldedTexts.clear();
    m_sorted.resize(size_t(m_table.rows.size()));
    std::iota(m_sorted.begin(), m_sorted.end(), 0);
    m_shown = m_sorted;
    endResetModel();
    emit shownRowsChanged();
}

void ReportTableModel::clear()
{
    // The order matters: setTable sets m_hasTable, and it is cleared only afterwards.
    setTable({});
    m_hasTable = false;
}

// A linear search that returns the first column with the field, or -1.
int ReportTableModel::columnOf(const QString &field) const
{
    for (int i = 0; i < m_table.columns.size(); ++i) {
        if (m_table.columns.at(i).field == field)
            return i;
    }
    return -1;
}

QVariant ReportTableModel::value(int shownRow, int column) const
{
    // The shown row is mapped through loadedRow to the loaded row before the value is read.
    return m_table.rows.value(loadedRow(shownRow), column);
}

QString ReportTableModel::text(int shownRow, int column) const
{
    return ReportCellText(value(shownRow, column), m_table.columns.at(column));
}

void ReportTableModel::setSortKeys(const QList<ReportSortKey> &keys)
{
    // Keys for columns out of range are dropped, and only the first key for a column is kept. With
    // 4 columns, (2 asc), (5), (2 desc) leaves (2 asc).
    QList<ReportSortKey> valid;
    for (const ReportSortKey &key : keys) {
        if (key.column < 0 || key.column >= m_table.columns.size())
            continue;
        const bool repeated = std::any_of(valid.cbegin(), valid.cend(),
                                          [&](const ReportSortKey &k) { return k.column == key.column; });
        if (!repeated)
            valid.append(key);
    }
    // Unchanged keys emit nothing. After a change the headers are refreshed, because their sort
    // markers change.
    if (valid == m_sortKeys)
        return;
    m_sortKeys = valid;
    changeShownRows([this] {
        resort();
        refilter();
    });
    if (!m_table.columns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_table.columns.size()) - 1);
}

void ReportTableModel::sortByTitle(int column, bool addKey)
{
    if (column < 0 || column >= m_table.columns.size())
        return;
    const auto turned = [](Qt::SortOrder order) {
        return order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    };
    QList<ReportSortKey> keys = m_sortKeys;
    const auto found = std::find_if(keys.begin(), keys.end(),
                                    [&](const ReportSortKey &k) { return k.column == column; });
    // With addKey, an existing key flips in place and keeps its priority, and a new column is
    // appended ascending. Otherwise all keys are replaced by this column alone. With keys (1 asc),
    // (3 desc), a plain click on column 3 gives (3 asc).
    if (addKey) {
        if (found != keys.end())
            found->order = turned(found->order);
        else
            keys.append({column, Qt::AscendingOrder});
    } else {
        const Qt::SortOrder order = found != keys.end() ? turned(found->order) : Qt::AscendingOrder;
        keys = {{column, order}};
    }
    setSortKeys(keys);
}

void ReportTableModel::setFilterText(int column, const QString &text)
{
    if (column < 0 || column >= m_filterTexts.size() || m_filterTexts.at(column) == text)
        return;
    m_filterTexts[column] = text;
    // The cache of a column is dropped when its filter is cleared; it is rebuilt on that column's
    // next filter text.
    if (text.isEmpty())
        m_foldedTexts.remove(column);
    changeShownRows([this] { refilter(); });
}

void ReportTableModel::clearFilter()
{
    const bool any = std::any_of(m_filterTexts.cbegin(), m_filterTexts.cend(),
                                 [](const QString &text) { return !text.isEmpty(); });
    if (!any)
        return;
    m_filterTexts = QStringList(m_table.columns.size());
    // Every filter text is emptied and every cached text list dropped, and this happens only when
    // a filter was set.
    m_foldedTexts.clear();
    changeShownRows([this] { refilter(); });
}

QVariantList ReportTableModel::footerValues() const
{
    if (!m_table.hasFooter)
        return {};
    ReportFooterTotals totals(m_table.columns);
    // Only shown rows are summed, so the totals follow the filter.
    for (int row : m_shown)
        totals.add([this, row](int column) { return m_table.rows.value(row, column); });
    return totals.values();
}

int ReportTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shownRowCount();
}

int ReportTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table.columns.size());
}

QVariant ReportTableModel::data(const QModelIndex &index, int role) const
{
    // Rows and columns past the table give no data.
    if (!index.isValid() || index.row() >= shownRowCount() || index.column() >= m_table.columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const ReportColumn::Type type = m_table.columns.at(index.column()).type;
        const bool number = type == ReportColumn::Type::Integer || type == ReportColumn::Type::Number;
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_table.columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole: {
        const QString marker = sortMarker(section);
        const QString caption = m_table.columns.at(section).caption;
        // The caption, a space and the marker, e.g. "Name ▲2".
        return marker.isEmpty() ? caption : caption + u' ' + marker;
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

Qt::ItemFlags ReportTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QString ReportTableModel::sortMarker(int column) const
{
    for (int i = 0; i < m_sortKeys.size(); ++i) {
        if (m_sortKeys.at(i).column != column)
            continue;
        QString marker = m_sortKeys.at(i).order == Qt::AscendingOrder ? QStringLiteral("▲") : QStringLiteral("▼");
        // The 1-based priority is shown only when there are several keys.
        if (m_sortKeys.size() > 1)
            marker += QString::number(i + 1);
        return marker;
    }
    return {};
}

void ReportTableModel::resort()
{
    m_sorted.resize(size_t(m_table.rows.size()));
    // m_sorted is rebuilt in loaded order before sorting. The stable sort keeps that order among
    // rows equal on every key, and with no keys it is the final order.
    std::iota(m_sorted.begin(), m_sorted.end(), 0);
    if (m_sortKeys.isEmpty())
        return;
    std::vector<std::pair<const std::vector<int> *, bool>> keys; // ranks, descending
    for (const ReportSortKey &key : std::as_const(m_sortKeys))
        keys.emplace_back(&ranksOf(key.column), key.order == Qt::DescendingOrder);
    // The first key that differs decides; a descending key reverses the comparison of ranks.
    std::stable_sort(m_sorted.begin(), m_sorted.end(), [&keys](int a, int b) {
        for (const auto &[ranks, descending] : keys) {
            const int ra = (*ranks)[size_t(a)];
            const int rb = (*ranks)[size_t(b)];
            if (ra != rb)
                return descending ? ra > rb : ra < rb;
        }
        return false;
    });
}

void ReportTableModel::refilter()
{
    // A row is shown only when, for every column with a filter text, its folded text contains the
    // folded filter text.
    std::vector<std::pair<const QStringList *, QString>> tests; // shown texts, folded filter text
    for (int column = 0; column < m_filterTexts.size(); ++column) {
        if (!m_filterTexts.at(column).isEmpty())
            tests.emplace_back(&foldedTextsOf(column), m_filterTexts.at(column).toCaseFolded());
    }
    if (tests.empty()) {
        m_shown = m_sorted;
        return;
    }
    m_shown.clear();
    for (int row : m_sorted) {
        const bool passes = std::all_of(tests.cbegin(), tests.cend(), [row](const auto &test) {
            // The folded texts are indexed by loaded row, like the entries of m_sorted.
            return test.first->at(row).contains(test.second);
        });
        if (passes)
            m_shown.push_back(row);
    }
}

template <typename Change>
void ReportTableModel::changeShownRows(Change change)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes hold shown rows from before the change. Each one is mapped through before
    // to its loaded row, then through shownRowOf to its new shown row. A row shown third that
    // moves to first follows it; a row filtered out maps to -1 and gets an invalid index.
    const std::vector<int> before = m_shown;
    change();
    const QModelIndexList from = persistentIndexList();
    if (!from.isEmpty()) {
        std::vector<int> shownRowOf(size_t(m_table.rows.size()), -1);
        for (size_t shown = 0; shown < m_shown.size(); ++shown)
            shownRowOf[size_t(m_shown[shown])] = int(shown);
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from) {
            const int row = shownRowOf[size_t(before.at(size_t(index.row())))];
            to.append(row < 0 ? QModelIndex() : createIndex(row, index.column()));
        }
        changePersistentIndexList(from, to);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit shownRowsChanged();
}

const std::vector<int> &ReportTableModel::ranksOf(int column)
{
    // Ranks are computed for a column on first use and kept until setTable clears them.
    auto found = m_ranks.find(column);
    if (found == m_ranks.end())
        found = m_ranks.insert(column, rankColumn(m_table.rows, column, m_table.columns.at(column).type));
    return *found;
}

const QStringList &ReportTableModel::foldedTextsOf(int column)
{
    auto found = m_foldedTexts.find(column);
    if (found == m_foldedTexts.end()) {
        const ReportColumn &c = m_table.columns.at(column);
        QStringList texts;
        texts.reserve(m_table.rows.size());
        for (qsizetype row = 0; row < m_table.rows.size(); ++row)
            texts.append(ReportCellText(m_table.rows.value(row, column), c).toCaseFolded());
        found = m_foldedTexts.insert(column, texts);
    }
    return *found;
}

/*
 * Holds loaded records as they were given and shows them through an index list (m_order) that maps
 * each shown row to a loaded row. setRows() and sort() rebuild that list with sortedOrder(), which
 * uses the current sort column and order. data() and row() read through the list. sort() also
 * moves persistent indexes so that views keep their selection on the same records. setColumns()
 * resets everything, including the sort.
 */
#include "RecordTableModel.h"

#include "GroupedHeaderView.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <numeric>

namespace {

bool isNullValue(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// NULL before everything; text in the locale's order; other values by their own order.
int compareValues(const QVariant &a, const QVariant &b)
{
    const bool aNull = isNullValue(a);
    const bool bNull = isNullValue(b);
    // A NULL sorts equal to another NULL and below any value, so ascending puts NULLs first and
    // descending puts them last.
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return QString::localeAwareCompare(a.toString(), b.toString());
    // Values that cannot be ordered against each other (unordered) fall through to a locale-aware
    // comparison of their texts.
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    if (order == QPartialOrdering::Equivalent)
        return 0;
    return QString::localeAwareCompare(a.toString(), b.toString());
}

} // namespace

void RecordTableModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    // The old rows were laid out for the old columns, and the sort column may no longer exist, so
    // rows and sort are both cleared.
    m_loadedRows.clear();
    m_order.clear();
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
    endResetModel();
}

int RecordTableModel::columnOf(const QString &field) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).field == field)
            return i;
    }
    return -1;
}

void RecordTableModel::setRows(const QList<QVariantList> &rows)
{
    beginResetModel();
    m_loadedRows = rows;
    for (QVariantList &row : m_loadedRows) {
        // Padding lets data() and compareValues() call at(column) on any row without a bounds
        // check.
        while (row.size() < m_columns.size())
            row.append(QVariant());
    }
    // The order is rebuilt inside the reset, so views never see a count that does not match
    // m_order.
    m_order = sortedOrder();
    endResetModel();
}

void RecordTableModel::clear()
{
    setRows({});
}

QVariant RecordTableModel::value(int row, const QString &field) const
{
    const int column = columnOf(field);
    // `row` is a shown row, which is checked against m_order and not against m_loadedRows.
    if (row < 0 || row >= m_order.size() || column < 0)
        return {};
    return this->row(row).at(column);
}

int RecordTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_order.size());
}

int RecordTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_order.size() || index.column() >= m_columns.size())
        return {};
    const GridColumn::Kind kind = m_columns.at(index.column()).kind;
    const QVariant &value = row(index.row()).at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // A tick column draws only its check box, so its display text is empty.
        if (kind == GridColumn::Tick)
            return {};
        return displayText(value, kind);
    case Qt::CheckStateRole:
        if (kind != GridColumn::Tick)
            return {};
        return isTicked(value) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (kind == GridColumn::Text)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections get the base class's default, which is the row
    // number.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return m_columns.at(section).title;
    case GroupedHeaderView::GroupRole:
        return m_columns.at(section).group;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void RecordTableModel::sort(int column, Qt::SortOrder order)
{
    // An out-of-range column, such as -1, turns sorting off, and sortedOrder() then returns the
    // loaded order.
    m_sortColumn = column >= 0 && column < m_columns.size() ? column : -1;
    m_sortOrder = order;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QList<int> oldOrder = m_order;
    m_order = sortedOrder();
    // Inverts the new order. For example, new order [2,0,1] gives shownRowOf [1,2,0], because
    // loaded row 2 is now shown at row 0.
    QList<int> shownRowOf(m_order.size());
    for (int shown = 0; shown < m_order.size(); ++shown)
        shownRowOf[m_order.at(shown)] = shown;
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from)
        to.append(createIndex(shownRowOf.at(oldOrder.at(index.row())), index.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString RecordTableModel::displayText(const QVariant &value, GridColumn::Kind kind)
{
    if (isNullValue(value) || kind == GridColumn::Tick)
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        // A date-time in a Time or Date column shows only that part. In other columns it shows
        // both.
        if (kind == GridColumn::Time)
            return moment.time().toString(QStringLiteral("HH:mm:ss"));
        if (kind == GridColumn::Date)
            return moment.date().toString(QStringLiteral("yyyy-MM-dd"));
        return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default:
        return value.toString();
    }
}

bool RecordTableModel::isTicked(const QVariant &value)
{
    // Any value that converts to a non-zero number is ticked, and NULL is never ticked.
    return !isNullValue(value) && value.toDouble() != 0.0;
}

QList<int> RecordTableModel::sortedOrder() const
{
    QList<int> order(m_loadedRows.size());
    std::iota(order.begin(), order.end(), 0);
    if (m_sortColumn < 0)
        return order;
    const int column = m_sortColumn;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    // The stable sort keeps equal values in loaded order in both directions. Descending flips only
    // the strict comparison and does not reverse the ties.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int result = compareValues(m_loadedRows.at(a).at(column), m_loadedRows.at(b).at(column));
        return descending ? result > 0 : result < 0;
    });
    return order;
}

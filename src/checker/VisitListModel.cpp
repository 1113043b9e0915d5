/*
 * Keeps the visits in a list ordered by INTIME, latest first, and numbers each one from a running
 * counter. addVisit brackets the insert with the row-insert notifications, then emits rowPosted.
 * data and headerData serve the three centred columns.
 */
#include "VisitListModel.h"

void VisitListModel::addVisit(Visit visit)
{
    // The counter is not reset by clear(), so numbers keep rising; the first visit gets 1.
    visit.Num = ++m_lastNum;
    qsizetype row = 0;
    // The scan stops at the first visit that is not later. Example: with 10:05 and 10:01 listed,
    // 10:03 lands at row 1.
    while (row < m_visits.size() && m_visits[row].INTIME > visit.INTIME)
        ++row;
    // The begin call must come before the insert, so attached views learn the row while the list
    // still has its old shape.
    beginInsertRows(QModelIndex(), int(row), int(row));
    m_visits.insert(row, visit);
    endInsertRows();
    emit rowPosted();
}

void VisitListModel::clear()
{
    // The reset empties the list but leaves m_lastNum as it is.
    beginResetModel();
    m_visits.clear();
    endResetModel();
}

int VisitListModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_visits.size());
}

int VisitListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant VisitListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    const Visit &visit = m_visits.at(index.row());
    switch (index.column()) {
    case NameColumn: return visit.CUSTNAME;
    // Seconds are shown; any milliseconds are dropped.
    case TimeColumn: return visit.INTIME.toString(QStringLiteral("HH:mm:ss"));
    case CardColumn: return visit.CARDNO;
    default: return {};
    }
}

QVariant VisitListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers return nothing.
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn: return QStringLiteral("이름");
    case TimeColumn: return QStringLiteral("배식 시간");
    case CardColumn: return QStringLiteral("카드번호");
    default: return {};
    }
}

#include "SheetTableModel.h"

SheetTableModel::SheetTableModel(const QStringList &defaultTitles, QObject *parent)
    : QAbstractTableModel(parent)
    , m_defaultTitles(defaultTitles)
    , m_titles(defaultTitles)
    , m_columns(static_cast<int>(defaultTitles.size()))
{
}

void SheetTableModel::setSheet(const SheetRows &sheet)
{
    beginResetModel();
    m_titles = m_defaultTitles;
    m_rows.clear();
    m_columns = static_cast<int>(m_defaultTitles.size());
    for (int i = 0; i < sheet.size(); ++i)
        m_columns = qMax(m_columns, static_cast<int>(sheet.at(i).size()));
    if (!sheet.isEmpty()) {
        const QStringList &first = sheet.first();
        for (int column = 0; column < first.size(); ++column) {
            if (column < m_titles.size())
                m_titles[column] = first.at(column);
            else
                m_titles << first.at(column);
        }
        m_rows = sheet.mid(1);
    }
    while (m_titles.size() < m_columns)
        m_titles << QString();
    endResetModel();
}

int SheetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int SheetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant SheetTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QStringList &row = m_rows.at(index.row());
    return index.column() < row.size() ? row.at(index.column()) : QString();
}

bool SheetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    QStringList &row = m_rows[index.row()];
    while (row.size() <= index.column())
        row << QString();
    row[index.column()] = value.toString();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant SheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_titles.size() ? m_titles.at(section) : QString();
    return section + 1;
}

Qt::ItemFlags SheetTableModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

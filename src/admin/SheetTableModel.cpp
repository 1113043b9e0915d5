/*
 * Holds a spreadsheet's text as an editable Qt table model. setSheet rebuilds everything at once:
 * the default titles, overwritten cell by cell by the sheet's first row, become the column
 * headings, and the rows below become the data. The column count is the widest of the default
 * titles and every row. Views read cells through data and headerData, where rows shorter than the
 * column count read as empty text. setData writes an edit back into the stored row, padding it as
 * needed, and takes that cell out of lostDigits, so dataRows reflects the operator's corrections.
 */
#include "SheetTableModel.h"

SheetTableModel::SheetTableModel(const QStringList &defaultTitles, QObject *parent)
    : QAbstractTableModel(parent)
    , m_defaultTitles(defaultTitles)
    , m_titles(defaultTitles)
    , m_columns(static_cast<int>(defaultTitles.size()))
{
}

void SheetTableModel::setSheet(const Sheet &sheet)
{
    beginResetModel();
    m_titles = m_defaultTitles;
    m_data = Sheet();
    m_columns = static_cast<int>(m_defaultTitles.size());
    // The heading row counts too. With three default titles and a first row of five cells, the
    // grid has five columns.
    for (const QStringList &row : sheet.rows)
        m_columns = qMax(m_columns, static_cast<int>(row.size()));
    if (!sheet.rows.isEmpty()) {
        const QStringList &first = sheet.rows.first();
        for (int column = 0; column < first.size(); ++column) {
            // Sheet titles replace defaults by position. A first row longer than the defaults
            // appends its extra titles.
            if (column < m_titles.size())
                m_titles[column] = first.at(column);
            else
                m_titles << first.at(column);
        }
        m_data = sheet.belowHeadings();
    }
    // Pads titles for columns that only later rows reach. With defaults ["A","B"], a first row
    // ["X"] and a data row of four cells, the titles become X, B, "", "".
    while (m_titles.size() < m_columns)
        m_titles << QString();
    endResetModel();
}

int SheetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_data.rows.size());
}

int SheetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant SheetTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QStringList &row = m_data.rows.at(index.row());
    // A cell past the end of its row reads as empty text.
    return index.column() < row.size() ? row.at(index.column()) : QString();
}

bool SheetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    QStringList &row = m_data.rows[index.row()];
    // Grows a short row up to the edited column so the assignment below has a slot to write into.
    while (row.size() <= index.column())
        row << QString();
    row[index.column()] = value.toString();
    m_data.lostDigits.remove({index.row(), index.column()});
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant SheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_titles.size() ? m_titles.at(section) : QString();
    // Rows are numbered from 1 in the vertical header.
    return section + 1;
}

Qt::ItemFlags SheetTableModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

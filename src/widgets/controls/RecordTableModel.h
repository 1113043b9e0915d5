#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

// One column of a data grid: the record field it shows, its titles, how its values look
// and its design width.
struct GridColumn
{
    enum Kind { Text, Integer, Date, Time, Tick };

    QString field; // record field name, also the column's key in saved layouts
    QString title; // the lower title line, or both lines when group is empty
    QString group; // upper title line shared by adjacent columns; empty: no group
    Kind kind = Text;
    int width = 80; // pixels
};

// Read-only rows of records for a data grid, one value per column in column order.
// Shows dates as yyyy-MM-dd, times as 24-hour HH:mm:ss, integers plainly and text as it is;
// NULL (an invalid or null QVariant) shows as nothing. A tick column has no text, only a
// check state: checked when the value is non-zero. Sorting by a column keeps rows with equal
// values in their loaded order (NULL first when ascending); column -1 restores the loaded
// order.
class RecordTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the columns and drops the rows.
    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const { return m_columns; }
    // Column of a field (exact name), -1 when there is none.
    int columnOf(const QString &field) const;

    // Rows shorter than the column list get NULL in the missing columns; extra values are
    // kept but not shown. The current sort applies to the new rows.
    void setRows(const QList<QVariantList> &rows);
    void clear();
    // A row as shown (after sorting).
    const QVariantList &row(int i) const { return m_loadedRows.at(m_order.at(i)); }
    QVariant value(int row, const QString &field) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Horizontal: the title (Qt::DisplayRole) and the group (GroupedHeaderView::GroupRole).
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The text a value shows in a column of the given kind (empty for ticks and NULL).
    static QString displayText(const QVariant &value, GridColumn::Kind kind);
    static bool isTicked(const QVariant &value);

private:
    QList<int> sortedOrder() const;

    QList<GridColumn> m_columns;
    QList<QVariantList> m_loadedRows; // as given to setRows()
    QList<int> m_order; // shown row -> index into m_loadedRows
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

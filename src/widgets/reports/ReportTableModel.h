#pragma once

#include "ReportTable.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// One column a report is sorted by.
struct ReportSortKey
{
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;

    friend bool operator==(const ReportSortKey &, const ReportSortKey &) = default;
};

// A report result as grid rows. The loaded rows are never copied or changed: what the grid
// shows is a list of indexes into them, sorted by any number of keys and filtered by one text
// per column.
//
// Sorting compares typed values: numbers as numbers, dates and times by their moment, text by
// Unicode code points (QString::compare), which puts Hangul syllables in dictionary order and
// does not depend on the machine's locale. NULL comes first ascending, last descending; rows
// with equal keys keep their loaded order.
//
// Filtering: a row is shown when, for every column with a filter text, the cell's shown text
// (ReportCellText) contains the filter text, case-insensitively. Shown texts are kept only
// for the columns that have a filter text.
class ReportTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    // Loads a result: the loaded order, no sort keys, no filter texts.
    // Takes the table over (pass it with std::move to load a large result without a copy).
    void setTable(ReportTable table);
    // No columns, no rows.
    void clear();
    bool hasTable() const { return m_hasTable; }
    const ReportTable &table() const { return m_table; }
    const QList<ReportColumn> &columns() const { return m_table.columns; }
    // Column of a field (exact name), -1 when there is none.
    int columnOf(const QString &field) const;

    int loadedRowCount() const { return int(m_table.rows.size()); }
    int shownRowCount() const { return int(m_shown.size()); }
    // The index into table().rows of a shown row.
    int loadedRow(int shownRow) const { return m_shown.at(size_t(shownRow)); }
    // NULL for values a short row lacks.
    QVariant value(int shownRow, int column) const;
    // The loaded rows shown, in their shown order (indexes into table().rows).
    const std::vector<int> &shownRows() const { return m_shown; }
    QString text(int shownRow, int column) const;

    const QList<ReportSortKey> &sortKeys() const { return m_sortKeys; }
    // Keys naming no column, or a column twice (the first wins), are dropped.
    void setSortKeys(const QList<ReportSortKey> &keys);
    // A click on a column's title. Alone: the column becomes the only key, ascending, or
    // turned round when it already was a key. Added (Ctrl+click): the column becomes a
    // further key, ascending, or a key it already is turns round in its place.
    void sortByTitle(int column, bool addKey);

    QString filterText(int column) const { return m_filterTexts.value(column); }
    void setFilterText(int column, const QString &text);
    void clearFilter();

    // The footer row over the shown rows (empty when the table has no footer).
    QVariantList footerValues() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The caption with the sort marker: "▲"/"▼", followed by the key's position when there
    // are several keys ("학년 ▲1").
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The marker a column's title carries; empty when the column is no sort key.
    QString sortMarker(int column) const;

signals:
    // After a load, a sort or a filter change.
    void shownRowsChanged();

private:
    void resort();
    void refilter();
    // Runs a change of the shown rows as a layout change, keeping persistent indexes (the
    // current cell, the selection) on their rows.
    template <typename Change>
    void changeShownRows(Change change);
    const std::vector<int> &ranksOf(int column);
    const QStringList &foldedTextsOf(int column);

    ReportTable m_table;
    bool m_hasTable = false;
    QList<ReportSortKey> m_sortKeys;
    QStringList m_filterTexts; // one per column, as typed
    std::vector<int> m_sorted; // loaded rows in sort order
    std::vector<int> m_shown; // m_sorted without the rows the filter drops
    QHash<int, std::vector<int>> m_ranks; // column -> rank of each loaded row (-1 NULL)
    QHash<int, QStringList> m_foldedTexts; // column with a filter text -> case-folded shown texts
};

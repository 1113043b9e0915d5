#pragma once

#include "SpreadsheetReader.h"

#include <QAbstractTableModel>
#include <QStringList>

// An editable grid of text cells: a sheet's first row as the column titles, its other rows as the
// data rows. At least `minimumColumns` columns, titled by `defaultTitles` where the sheet has none.
class SheetTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    SheetTableModel(const QStringList &defaultTitles, QObject *parent = nullptr);

    // Replaces the contents; an empty sheet leaves the default titles and no rows.
    void setSheet(const Sheet &sheet);
    void clear() { setSheet({}); }
    // The data rows as they stand, edits included; a cell the operator changed no longer counts as
    // a number that lost digits.
    const Sheet &dataRows() const { return m_data; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QStringList m_defaultTitles;
    QStringList m_titles;
    Sheet m_data;
    int m_columns = 0;
};

#pragma once

#include "GridLayout.h"
#include "GroupedHeaderView.h"
#include "RecordTableModel.h"

#include <QHash>
#include <QTableView>

// A read-only grid of records: whole-row single selection, no row header, a two-line
// header with group titles, columns the user may resize, move and sort (clicking a title
// cycles ascending, descending, none), tick boxes centred in their cells. The grid owns its
// RecordTableModel; the column list given to setColumns() is the design layout.
class DataGrid : public QTableView
{
    Q_OBJECT

public:
    explicit DataGrid(QWidget *parent = nullptr);

    // Sets the columns in design order with their design widths, drops the rows and
    // forgets any rearrangement.
    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const { return m_model->columns(); }
    RecordTableModel *recordModel() const { return m_model; }
    GroupedHeaderView *groupedHeader() const { return m_header; }
    // Convenience for recordModel()->setRows().
    void setRows(const QList<QVariantList> &rows);

    // Columns in visual order with width, visibility and sort marker. A hidden column
    // reports the width it will have when shown again.
    GridLayout currentLayout() const;
    // Applies order, widths (10..2000, others keep the current width), visibility and the
    // sort marker; the first marked column in the layout's order wins, since the grid sorts
    // by one column. Unknown fields are skipped; columns the layout lacks keep their place
    // after the ones it names. A layout that would hide every column hides none.
    void applyLayout(const GridLayout &layout);

    // Writes the current layout into the section of the INI file (other sections and keys
    // are kept). False with *error set when the file cannot be written.
    bool saveLayout(const QString &iniFileName, const QString &section, QString *error = nullptr);
    // Applies the layout saved in the section; a missing file or section changes nothing,
    // damaged entries are skipped.
    void restoreLayout(const QString &iniFileName, const QString &section);

private:
    void rememberWidth(int logicalIndex, int oldSize, int newSize);

    RecordTableModel *m_model;
    GroupedHeaderView *m_header;
    QHash<int, int> m_shownWidths; // logical index -> width while last shown
};

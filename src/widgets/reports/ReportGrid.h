#pragma once

#include "GridLayout.h"
#include "ReportTable.h"
#include "ReportTableSource.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QTableView;
class ReportFilterHeader;
class ReportFindDialog;
class ReportFooter;
class ReportTableModel;

// A read-only grid showing one report result: whole-row selection with a current cell,
// columns the operator resizes and moves by their titles, sorting by one or several columns
// (click, Ctrl+click), a filter row under the titles, the light green footer row of totals,
// a find box (Ctrl+F) and a pop-up menu to hide the current column and show hidden ones.
// Column layouts go to and come from the layout file in the format of GridLayout.h.
class ReportGrid : public QWidget
{
    Q_OBJECT

public:
    explicit ReportGrid(QWidget *parent = nullptr);
    ~ReportGrid() override;

    // Loads a result: loaded order, empty filter, every column shown unless marked hidden.
    void setTable(ReportTable table);
    // No columns, no rows.
    void clear();
    bool hasTable() const;

    QTableView *view() const { return m_view; }
    ReportTableModel *reportModel() const { return m_model; }
    ReportFilterHeader *filterHeader() const { return m_header; }
    ReportFooter *footer() const { return m_footer; }
    QAction *fieldHideAction() const { return m_fieldHide; }
    QAction *hiddenFieldViewAction() const { return m_hiddenFieldView; }
    QMenu *contextMenu() const { return m_menu; }

    int shownRowCount() const;
    int loadedRowCount() const;

    // Empties the filter row: every loaded row is shown again (in the current sort).
    void clearFilter();

    // The column (logical index) of the current cell; -1 when there is none.
    int currentColumn() const;
    // "필드 감추기": the current cell moves to the nearest visible column on its left, or to
    // the first visible column when there is none, and the column that was current hides.
    // The last visible column stays.
    void hideCurrentColumn();
    // "숨긴 필드 보기": shows every hidden column.
    void showHiddenColumns();

    // Looks for the text (case-insensitive, inside the shown texts of the shown cells) from
    // the cell after the current one, row by row through the visible columns in their order,
    // wrapping round to the top; the cell found becomes current. Otherwise the message
    // "찾는 내용이 없습니다.", and false.
    bool findNext(const QString &text);
    // Opens the find box (also Ctrl+F inside the grid).
    void showFindDialog();
    ReportFindDialog *findDialog() const { return m_findDialog; }
    // Shows the grid's messages (a message box unless replaced, e.g. by tests).
    void setMessageHandler(std::function<void(const QString &)> handler);

    // Columns in visual order with width, visibility and sort marker. A hidden column
    // reports the width it will have when shown again.
    GridLayout currentLayout() const;
    // Applies order, widths (10..2000, others keep the current width), visibility and sort
    // markers; the marked columns become sort keys in the layout's order (a restored layout
    // keeps the saved order of priority). Unknown fields are
    // skipped; columns the layout lacks keep their place after the ones it names. A layout
    // that would hide every column hides none.
    void applyLayout(const GridLayout &layout);
    // Writes the current layout into the section of the INI file (other sections and keys
    // are kept), with the sort keys' order of priority in the key SortKeys. False with
    // *error set when the file cannot be written.
    bool saveLayout(const QString &iniFileName, const QString &section, QString *error = nullptr);
    // Applies the layout saved in the section; a missing file or section changes nothing,
    // damaged entries are skipped.
    void restoreLayout(const QString &iniFileName, const QString &section);

    // What export and print get: the visible columns in visual order, the shown rows in
    // their order, the title, and the footer when the result has one (whose footerValues()
    // then sum the shown rows).
    ReportTable shownTable() const;
    // The same without a copy: the shown rows of the visible columns, read from the loaded result
    // (valid until the next load).
    ReportTableSource shownSource() const;
    // The shown rows with every column, visible or not: what a chart of the shown rows reads.
    ReportTableSource shownRowsSource() const;

signals:
    // After a load, a sort or a filter change.
    void shownRowsChanged();

private:
    void applyLayout(const GridLayout &layout, const QStringList &sortPriority);
    void showContextMenu(const QPoint &pos);
    void setCurrentColumn(int column);
    void rememberWidth(int logicalIndex, int oldSize, int newSize);
    int defaultWidth(int column) const;
    QList<int> visibleColumns() const; // logical indexes in visual order
    void inform(const QString &text);

    ReportTableModel *m_model;
    QTableView *m_view;
    ReportFilterHeader *m_header;
    ReportFooter *m_footer;
    QMenu *m_menu;
    QAction *m_fieldHide;
    QAction *m_hiddenFieldView;
    ReportFindDialog *m_findDialog = nullptr;
    std::function<void(const QString &)> m_message;
    QHash<int, int> m_shownWidths; // logical index -> width while last shown
    int m_currentColumn = -1; // the current cell's column, kept while no row is current
};

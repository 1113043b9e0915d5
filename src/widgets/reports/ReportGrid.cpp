/*
 * Assembles a read-only report grid: a QTableView over a ReportTableModel, with a
 * ReportFilterHeader as its horizontal header and a ReportFooter below it. Title clicks and filter
 * texts go straight to the model's sort and filter, and the model's shownRowsChanged is passed on.
 * setTable gives the columns measured default widths and the table's hidden flags. m_shownWidths
 * keeps each column's last width while shown, so a layout can report a width for hidden columns.
 * Layouts map the header to GridLayout and back, with the sort keys' priority order kept
 * separately under SortKeys.
 */
#include "ReportGrid.h"

#include "HeaderArrangement.h"

#include "IniFile.h"
#include "ReportFilterHeader.h"
#include "ReportFindDialog.h"
#include "ReportFooter.h"
#include "ReportTableModel.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Rows measured for a column's first width: enough to see the usual width of the values.
constexpr int SampledRows = 100;
// Bounds for defaultWidth's result: one long value cannot make a column huge, and an empty column
// cannot end up too narrow.
constexpr int MinDefaultWidth = 40;
constexpr int MaxDefaultWidth = 300;

// Beside the columns' own keys, the section names the sort keys in their order of priority
// ("SortKeys=GRADE,TOTAL"); the Sort markers alone would not tell which comes first.
const QString sortKeysKey = QStringLiteral("SortKeys");

} // namespace

ReportGrid::ReportGrid(QWidget *parent)
    : QWidget(parent)
    , m_model(new ReportTableModel(this))
    , m_view(new QTableView(this))
    , m_header(new ReportFilterHeader(m_view))
    , m_footer(new ReportFooter(m_view, m_model, this))
    , m_menu(new QMenu(this))
    , m_fieldHide(new QAction(QStringLiteral("필드 감추기"), this))
    , m_hiddenFieldView(new QAction(QStringLiteral("숨긴 필드 보기"), this))
{
    m_view->setObjectName(QStringLiteral("GridView"));
    // Set before the model, so the view's setModel hands the model on to the filter header, which
    // then builds its filter boxes.
    m_view->setHorizontalHeader(m_header);
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setWordWrap(false);
    m_view->setCornerButtonEnabled(false);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalHeader()->hide();
    // Every row as high as the others: the view never measures hundreds of thousands of rows.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);

    m_header->setSectionsMovable(true);
    m_header->setSectionsClickable(true);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    m_header->setHighlightSections(false);
    m_header->setDefaultAlignment(Qt::AlignCenter);
    m_header->setSortIndicatorShown(false); // the titles carry the markers of every key

    m_footer->setObjectName(QStringLiteral("GridFooter"));
    m_footer->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);

    m_fieldHide->setObjectName(QStringLiteral("MenuFieldHide"));
    m_hiddenFieldView->setObjectName(QStringLiteral("MenuHidenFieldView"));
    m_menu->addAction(m_fieldHide);
    m_menu->addAction(m_hiddenFieldView);
    connect(m_fieldHide, &QAction::triggered, this, &ReportGrid::hideCurrentColumn);
    connect(m_hiddenFieldView, &QAction::triggered, this, &ReportGrid::showHiddenColumns);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &ReportGrid::showContextMenu);

    auto *find = new QAction(QStringLiteral("찾기"), this);
    find->setObjectName(QStringLiteral("actFind"));
    find->setShortcut(QKeySequence::Find);
    // Ctrl+F fires only while focus is inside this grid or its children, so each grid in a window
    // opens its own find box.
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QAction::triggered, this, &ReportGrid::showFindDialog);
    addAction(find);

    connect(m_header, &ReportFilterHeader::titleClicked, m_model, &ReportTableModel::sortByTitle);
    connect(m_header, &ReportFilterHeader::filterTextChanged, m_model, &ReportTableModel::setFilterText);
    connect(m_header, &QHeaderView::sectionResized, this, &ReportGrid::rememberWidth);
    // Horizontal scrolling shifts the sections, so the filter boxes are placed again on every
    // scroll-bar change.
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_header,
            &ReportFilterHeader::updateEditorGeometries);
    // Remembers the column of the last valid current cell, so hideCurrentColumn and the context
    // menu still have a column when the view has no current index.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    m_currentColumn = current.column();
            });
    connect(m_model, &ReportTableModel::shownRowsChanged, this, &ReportGrid::shownRowsChanged);
}

ReportGrid::~ReportGrid() = default;

void ReportGrid::setTable(ReportTable table)
{
    // Read before the move, since the table itself is moved into the model.
    const bool hasFooter = table.hasFooter;
    m_model->setTable(std::move(table));
    m_currentColumn = -1;
    m_shownWidths.clear();
    QList<bool> hidden;
    for (const ReportColumn &column : m_model->columns())
        hidden.append(column.hidden);
    // When every column is marked hidden, all of them are shown instead: flags true, true become
    // false, false.
    if (!hidden.contains(false))
        hidden.fill(false);
    for (int logical = 0; logical < m_header->count(); ++logical) {
        // A model reset keeps no moved or hidden sections; make sure of it all the same.
        m_header->moveSection(m_header->visualIndex(logical), logical);
        // Shown before it is resized; the width is also stored explicitly, because a column hidden
        // next must still have a width to report.
        m_header->setSectionHidden(logical, false);
        const int width = defaultWidth(logical);
        m_header->resizeSection(logical, width);
        m_shownWidths.insert(logical, width);
        m_header->setSectionHidden(logical, hidden.at(logical));
    }
    m_footer->setVisible(hasFooter);
    m_footer->refresh();
    // Places the filter boxes once more after all the hiding and resizing above.
    m_header->updateEditorGeometries();
}

void ReportGrid::clear()
{
    m_model->clear();
    m_currentColumn = -1;
    m_shownWidths.clear();
    m_footer->hide();
}

bool ReportGrid::hasTable() const
{
    return m_model->hasTable();
}

int ReportGrid::shownRowCount() const
{
    return m_model->shownRowCount();
}

int ReportGrid::loadedRowCount() const
{
    return m_model->loadedRowCount();
}

void ReportGrid::clearFilter()
{
    m_header->clearFilterTexts();
    m_model->clearFilter();
}

int ReportGrid::currentColumn() const
{
    const QModelIndex current = m_view->currentIndex();
    // With no valid current index, falls back to the column remembered from the last valid current
    // cell.
    return current.isValid() ? current.column() : m_currentColumn;
}

void ReportGrid::hideCurrentColumn()
{
    const int column = currentColumn();
    if (column < 0 || column >= m_header->count() || m_header->isSectionHidden(column))
        return;
    // Walks left through visual order from the current column to the nearest visible one: with
    // visual order A B C D, C current and B hidden, the target is A.
    int target = -1;
    for (int visual = m_header->visualIndex(column) - 1; visual >= 0 && target < 0; --visual) {
        const int logical = m_header->logicalIndex(visual);
        if (!m_header->isSectionHidden(logical))
            target = logical;
    }
    // With no visible column on the left, the target is the first visible column in visual order
    // other than the current one.
    if (target < 0) {
        const QList<int> visible = visibleColumns();
        const auto other = std::find_if(visible.cbegin(), visible.cend(), [column](int l) { return l != column; });
        if (other == visible.cend())
            return; // the grid never ends up with no column at all
        target = *other;
    }
    // Moved before hiding, so the current index is already on the target when the column
    // disappears.
    setCurrentColumn(target);
    m_header->setSectionHidden(column, true);
}

void ReportGrid::showHiddenColumns()
{
    for (int logical = 0; logical < m_header->count(); ++logical) {
        if (m_header->isSectionHidden(logical))
            m_header->setSectionHidden(logical, false);
    }
}

bool ReportGrid::findNext(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QList<int> columns = visibleColumns();
    const int rows = m_model->shownRowCount();
    // A 64-bit product, because rows times columns can exceed the int range for large results.
    const qint64 cells = qint64(rows) * columns.size();
    if (cells > 0) {
        // Cells are numbered row by row through the visible columns; the search starts after
        // the current cell and ends with it.
        qint64 start = 0;
        const QModelIndex current = m_view->currentIndex();
        if (current.isValid()) {
            const qsizetype place = columns.indexOf(current.column());
            // With 3 visible columns and the current cell in row 2 at place 1, start is 2*3+1+1 =
            // 8, the third visible column of row 2; a current column that is no longer visible
            // counts as place 0.
            start = qint64(current.row()) * columns.size() + std::max<qsizetype>(place, 0) + 1;
        }
        for (qint64 step = 0; step < cells; ++step) {
            // Wraps modulo cells, so the last step reaches the current cell itself; starting just
            // after the very last cell wraps to number 0.
            const qint64 number = (start + step) % cells;
            const int row = int(number / columns.size());
            const int column = columns.at(int(number % columns.size()));
            if (m_model->text(row, column).contains(text, Qt::CaseInsensitive)) {
                const QModelIndex found = m_model->index(row, column);
                m_view->setCurrentIndex(found);
                m_view->scrollTo(found);
                return true;
            }
        }
    }
    // Also reached when there are no shown rows or no visible columns.
    inform(QStringLiteral("찾는 내용이 없습니다."));
    return false;
}

void ReportGrid::showFindDialog()
{
    // Created on first use and kept; later calls only present it again.
    if (!m_findDialog) {
        m_findDialog = new ReportFindDialog(this);
        connect(m_findDialog, &ReportFindDialog::findNextRequested, this, &ReportGrid::findNext);
    }
    m_findDialog->present();
}

void ReportGrid::setMessageHandler(std::function<void(const QString &)> handler)
{
    m_message = std::move(handler);
}

GridLayout ReportGrid::currentLayout() const
{
    const QList<ReportColumn> &columns = m_model->columns();
    GridLayout layout = HeaderArrangement(
        *m_header, [&columns](int logical) { return columns.at(logical).field; }, m_shownWidths,
        [](int) { return 0; });
    for (GridColumnState &state : layout.columns) {
        const int logical = m_model->columnOf(state.field);
        for (const ReportSortKey &key : m_model->sortKeys()) {
            if (key.column == logical)
                state.sortOrder = key.order == Qt::AscendingOrder ? 1 : 2;
        }
    }
    return layout;
}

void ReportGrid::applyLayout(const GridLayout &layout)
{
    // No priority list, so the sort keys keep the layout's order.
    applyLayout(layout, {});
}

void ReportGrid::applyLayout(const GridLayout &layout, const QStringList &sortPriority)
{
    QList<ReportSortKey> keys;
    // Applies the arrangement to the header and returns its sort markers, with field names mapped
    // to logical columns through the model.
    for (const HeaderSortMarker &marker : ApplyHeaderArrangement(
             *m_header, layout, [this](const QString &field) { return m_model->columnOf(field); }, m_shownWidths))
        keys.append({marker.logical, marker.order});
    // Keys the priority list names go first, in its order; the others follow in layout order.
    const auto priority = [&](const ReportSortKey &key) {
        const QString &field = m_model->columns().at(key.column).field;
        for (int i = 0; i < sortPriority.size(); ++i) {
            if (sortPriority.at(i).trimmed().compare(field, Qt::CaseInsensitive) == 0)
                return i;
        }
        // Fields the list does not name rank after every named one, and stable_sort keeps their
        // layout order; priority "TOTAL" with markers GRADE, TOTAL gives keys TOTAL, GRADE.
        return int(sortPriority.size());
    };
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const ReportSortKey &a, const ReportSortKey &b) { return priority(a) < priority(b); });
    m_model->setSortKeys(keys);
    m_view->viewport()->update();
}

bool ReportGrid::saveLayout(const QString &iniFileName, const QString &section, QString *error)
{
    IniFile ini(iniFileName);
    saveGridLayout(ini, section, currentLayout());
    QStringList priority;
    for (const ReportSortKey &key : m_model->sortKeys())
        priority.append(m_model->columns().at(key.column).field);
    // restoreLayout splits this list on commas, dropping empty parts, and matches each name
    // trimmed and case-insensitively.
    ini.writeString(section, sortKeysKey, priority.join(u','));
    // The layout reaches the file only through save; on failure the error text goes to *error only
    // when a pointer was given.
    if (!ini.save()) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    return true;
}

void ReportGrid::restoreLayout(const QString &iniFileName, const QString &section)
{
    const IniFile ini(iniFileName);
    // Without a file the grid keeps its current layout.
    if (!ini.exists())
        return;
    QStringList fields;
    for (const ReportColumn &column : m_model->columns())
        fields.append(column.field);
    // When readGridLayout returns no layout, nothing is applied.
    if (const std::optional<GridLayout> layout = readGridLayout(ini, section, fields))
        applyLayout(*layout, ini.readString(section, sortKeysKey).split(u',', Qt::SkipEmptyParts));
}

ReportTable ReportGrid::shownTable() const
{
    const ReportTable &loaded = m_model->table();
    ReportTable shown;
    shown.title = loaded.title;
    shown.period = loaded.period;
    shown.hasFooter = loaded.hasFooter;
    shown.chart = loaded.chart;
    const QList<int> columns = visibleColumns();
    for (int column : columns) {
        // Copied with hidden cleared, since only visible columns are copied.
        ReportColumn c = loaded.columns.at(column);
        c.hidden = false;
        shown.columns.append(c);
    }
    const int rows = m_model->shownRowCount();
    shown.rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        QVariantList values;
        values.reserve(columns.size());
        // Values are read by shown row index, so the copy follows the current sort and filter.
        for (int column : columns)
            values.append(m_model->value(row, column));
        shown.rows.append(values);
    }
    return shown;
}

ReportTableSource ReportGrid::shownSource() const
{
    // Copies no values: the source takes the loaded table together with the shown row list and the
    // visible columns.
    return ReportTableSource(m_model->table(), m_model->shownRows(), visibleColumns());
}

ReportTableSource ReportGrid::shownRowsSource() const
{
    QList<int> all;
    for (int column = 0; column < m_model->columns().size(); ++column)
        all << column;
    return ReportTableSource(m_model->table(), m_model->shownRows(), all);
}

void ReportGrid::showContextMenu(const QPoint &pos)
{
    // A right click on a cell has made it current; the header's area belongs to the view too.
    const QPoint global = m_view->viewport()->mapToGlobal(pos);
    // Hiding is offered only with a known column and at least two visible ones, matching
    // hideCurrentColumn's refusal to hide the last column.
    m_fieldHide->setEnabled(currentColumn() >= 0 && visibleColumns().size() > 1);
    m_menu->popup(global);
}

void ReportGrid::setCurrentColumn(int column)
{
    m_currentColumn = column;
    const QModelIndex current = m_view->currentIndex();
    // Only a current row gets its current cell moved; otherwise only m_currentColumn changes.
    if (current.isValid())
        m_view->setCurrentIndex(m_model->index(current.row(), column));
}

void ReportGrid::rememberWidth(int logicalIndex, int oldSize, int newSize)
{
    Q_UNUSED(oldSize);
    // Hiding reports size 0; skipping it keeps the last shown width for currentLayout.
    if (newSize > 0)
        m_shownWidths.insert(logicalIndex, newSize);
}

int ReportGrid::defaultWidth(int column) const
{
    const QFontMetrics titleMetrics = m_header->fontMetrics();
    const QFontMetrics cellMetrics = m_view->fontMetrics();
    // Room for the caption with a two-digit sort marker.
    int width = titleMetrics.horizontalAdvance(m_model->columns().at(column).caption + QStringLiteral(" ▲99")) + 12;
    // Samples the shown rows in their current order, at most SampledRows of them; with no rows
    // only the caption counts.
    const int rows = std::min(m_model->shownRowCount(), SampledRows);
    for (int row = 0; row < rows; ++row)
        width = std::max(width, cellMetrics.horizontalAdvance(m_model->text(row, column)) + 12);
    // A widest text of 500 pixels gives 300, and an empty column's 30 rises to 40.
    return std::clamp(width, MinDefaultWidth, MaxDefaultWidth);
}

QList<int> ReportGrid::visibleColumns() const
{
    QList<int> columns;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (!m_header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

void ReportGrid::inform(const QString &text)
{
    // A handler set through setMessageHandler takes the place of the message box.
    if (m_message)
        m_message(text);
    else
        QMessageBox::information(this, QApplication::applicationDisplayName(), text);
}

/*
 * Shows records in a read-only QTableView that owns its RecordTableModel and a GroupedHeaderView.
 * Layouts pass through the HeaderArrangement helpers: currentLayout() reads the header and adds
 * the sort marker, and applyLayout() writes order, widths and visibility back and then sets the
 * sort indicator. saveGridLayout and readGridLayout carry a layout to and from an INI section.
 * m_shownWidths is shared state: setColumns() and applyLayout() fill it, and rememberWidth()
 * updates it on every resize, so a hidden column can still report the width it last had while
 * shown.
 */
#include "DataGrid.h"

#include "HeaderArrangement.h"

#include "IniFile.h"

#include <QApplication>
#include <QPainter>
#include <QSet>
#include <QStyledItemDelegate>

namespace {

// Draws a cell's check state as a tick box in the middle of the cell (the stock delegate
// puts it at the left edge, beside text).
class CentredTickDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Cells without CheckStateRole data are painted by the stock delegate. Cells with it are
    // painted in two passes: first the cell (background, selection, focus) with no tick box and no
    // text, then the tick box alone, centred in the full cell rectangle.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QVariant state = index.data(Qt::CheckStateRole);
        if (!state.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QWidget *widget = cell.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();

        // The copy is taken before the indicator feature and text are stripped, so the tick box is
        // measured and drawn from the complete cell option.
        QStyleOptionViewItem box = cell;
        cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        cell.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

        const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &box, widget),
                         style->pixelMetric(QStyle::PM_IndicatorHeight, &box, widget));
        box.rect = QStyle::alignedRect(box.direction, Qt::AlignCenter, size, option.rect);
        // Any check state set by initStyleOption is cleared and replaced by On or Off. Only
        // Qt::Checked draws ticked, so a PartiallyChecked cell shows an empty box.
        box.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
        box.state |= state.value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
    }
};

} // namespace

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new RecordTableModel(this))
    , m_header(new GroupedHeaderView(this))
{
    setHorizontalHeader(m_header);
    setModel(m_model);
    setItemDelegate(new CentredTickDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    verticalHeader()->hide();

    m_header->setSectionsMovable(true);
    m_header->setSectionsClickable(true);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    m_header->setHighlightSections(false);
    m_header->setDefaultAlignment(Qt::AlignCenter);
    m_header->setSortIndicatorClearable(true);
    // The indicator starts on no section, so rows stay in model order until a title is clicked.
    // Because the indicator is clearable, clicks on one title cycle ascending, descending, none.
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);

    // rememberWidth() keeps m_shownWidths current whether the user or code resizes a section.
    connect(m_header, &QHeaderView::sectionResized, this, &DataGrid::rememberWidth);
}

void DataGrid::setColumns(const QList<GridColumn> &columns)
{
    // The sort indicator is cleared first so that no section index from the old columns keeps
    // sorting the new ones.
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    m_model->setColumns(columns);
    m_shownWidths.clear();
    for (int logical = 0; logical < columns.size(); ++logical) {
        // A model reset keeps no moved or hidden sections; make sure of it all the same.
        m_header->moveSection(m_header->visualIndex(logical), logical);
        m_header->setSectionHidden(logical, false);
        m_header->resizeSection(logical, columns.at(logical).width);
        // The design widths seed m_shownWidths, replacing the widths remembered for the old
        // columns.
        m_shownWidths.insert(logical, columns.at(logical).width);
    }
}

void DataGrid::setRows(const QList<QVariantList> &rows)
{
    m_model->setRows(rows);
}

GridLayout DataGrid::currentLayout() const
{
    const QList<GridColumn> &columns = m_model->columns();
    GridLayout layout = HeaderArrangement(
        *m_header, [&columns](int logical) { return columns.at(logical).field; }, m_shownWidths,
        [&columns](int logical) { return columns.at(logical).width; });
    // With the indicator hidden, no section matches. Otherwise the matching column is marked 1 for
    // ascending or 2 for descending.
    const int sortSection = m_header->isSortIndicatorShown() ? m_header->sortIndicatorSection() : -1;
    for (GridColumnState &state : layout.columns) {
        if (m_model->columnOf(state.field) == sortSection)
            state.sortOrder = m_header->sortIndicatorOrder() == Qt::AscendingOrder ? 1 : 2;
    }
    return layout;
}

void DataGrid::applyLayout(const GridLayout &layout)
{
    // The markers come back in the layout's order, with unknown fields already dropped.
    const QList<HeaderSortMarker> markers = ApplyHeaderArrangement(
        *m_header, layout, [this](const QString &field) { return m_model->columnOf(field); }, m_shownWidths);
    // The grid sorts by one column: the first marked one.
    if (markers.isEmpty())
        m_header->setSortIndicator(-1, Qt::AscendingOrder);
    else
        m_header->setSortIndicator(markers.first().logical, markers.first().order);
    // Group bands span neighbouring sections, so the whole header is repainted after sections are
    // moved and hidden.
    m_header->viewport()->update();
}

bool DataGrid::saveLayout(const QString &iniFileName, const QString &section, QString *error)
{
    // The existing file is loaded first so that only this section is rewritten; nothing reaches
    // the disk until save().
    IniFile ini(iniFileName);
    saveGridLayout(ini, section, currentLayout());
    if (!ini.save()) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    return true;
}

void DataGrid::restoreLayout(const QString &iniFileName, const QString &section)
{
    const IniFile ini(iniFileName);
    if (!ini.exists())
        return;
    QStringList fields;
    for (const GridColumn &column : m_model->columns())
        fields.append(column.field);
    // The model's fields are passed in field-name form for readGridLayout to check the saved
    // entries against; an empty result leaves the grid as it is.
    if (const std::optional<GridLayout> layout = readGridLayout(ini, section, fields))
        applyLayout(*layout);
}

void DataGrid::rememberWidth(int logicalIndex, int oldSize, int newSize)
{
    Q_UNUSED(oldSize);
    // Hiding a section reports a resize to 0. Skipping it keeps the width from while it was shown:
    // a column at 120 hidden goes 120→0, the map keeps 120, and currentLayout() reports 120.
    if (newSize > 0)
        m_shownWidths.insert(logicalIndex, newSize);
}

/*
 * Paints a footer strip under a QTableView, with cells that line up with the view's columns. The
 * constructor repaints on every header resize, move or geometry change and on horizontal
 * scrolling. Model resets and shown-row changes call refresh, which rebuilds the per-column texts
 * from the model's footer values. paintEvent asks cellRect for each column's place, which is
 * derived from the viewport's offset and the header's section positions.
 */
#include "ReportFooter.h"

#include "ReportTableModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

ReportFooter::ReportFooter(QTableView *view, ReportTableModel *model, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_model(model)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const QHeaderView *header = view->horizontalHeader();
    const auto repaint = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(model, &ReportTableModel::shownRowsChanged, this, &ReportFooter::refresh);
    connect(model, &QAbstractItemModel::modelReset, this, &ReportFooter::refresh);
}

QColor ReportFooter::background()
{
    return QColor(171, 216, 109);
}

QRect ReportFooter::cellRect(int column) const
{
    const QHeaderView *header = m_view->horizontalHeader();
    if (column < 0 || column >= header->count() || header->isSectionHidden(column))
        return {};
    const QWidget *cells = m_view->viewport();
    // Horizontal offset of the view's viewport from this widget, found by mapping both to the
    // window: a viewport at x 2 and a footer at x 0 give origin 2.
    const int origin = cells->mapTo(window(), QPoint()).x() - mapTo(window(), QPoint()).x();
    // sectionViewportPosition already accounts for scrolling, so a column scrolled left starts at
    // a negative x; intersecting with the viewport's span clips it, and a column wholly outside
    // comes back empty.
    const QRect cell(origin + header->sectionViewportPosition(column), 0, header->sectionSize(column), height());
    // Only the part under the grid's cells.
    return cell & QRect(origin, 0, cells->width(), height());
}

QSize ReportFooter::sizeHint() const
{
    return {100, fontMetrics().height() + 8};
}

QSize ReportFooter::minimumSizeHint() const
{
    return sizeHint();
}

void ReportFooter::refresh()
{
    m_texts.clear();
    const QVariantList values = m_model->footerValues();
    const QList<ReportColumn> &columns = m_model->columns();
    for (int column = 0; column < columns.size(); ++column) {
        const ReportColumn &c = columns.at(column);
        // Columns without a footer keep an empty entry, so m_texts stays indexed by logical
        // column.
        m_texts.append(c.footer == ReportColumn::Footer::None ? QString()
                                                              : ReportCellText(values.value(column), ReportFooterColumn(c)));
    }
    update();
}

void ReportFooter::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), background());
    const QColor line = palette().color(QPalette::Mid);
    const QList<ReportColumn> &columns = m_model->columns();
    // Bounded by both lists, so a paint that comes before refresh has caught up with the columns
    // reads no missing text.
    for (int column = 0; column < columns.size() && column < m_texts.size(); ++column) {
        const QRect cell = cellRect(column);
        if (cell.isEmpty())
            continue;
        painter.setPen(line);
        painter.drawLine(cell.topRight(), cell.bottomRight());
        const QString &text = m_texts.at(column);
        if (text.isEmpty())
            continue;
        const ReportColumn::Type type = ReportFooterColumn(columns.at(column)).type;
        // Numbers align right and other values left; the 4-pixel insets keep the text off the
        // separator lines.
        const bool number = type == ReportColumn::Type::Integer || type == ReportColumn::Type::Number;
        const QRect inside = cell.adjusted(4, 0, -4, 0);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(inside, (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                         fontMetrics().elidedText(text, Qt::ElideRight, inside.width()));
    }
    painter.setPen(line);
    painter.drawLine(rect().topLeft(), rect().topRight());
}

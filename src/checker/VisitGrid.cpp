/*
 * Sets up a table view over the visit model. The model is set before the column widths, because
 * header sections exist only once the model supplies its columns.
 */
#include "VisitGrid.h"

#include "KioskControls.h"
#include "VisitListModel.h"

#include <QHeaderView>

VisitGrid::VisitGrid(VisitListModel *visits, QWidget *parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("DBGrid"));
    setModel(visits);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    setAlternatingRowColors(true);
    setFont(KioskControls::pixelFont(QStringLiteral("굴림"), 19, true));
    QPalette colors = palette();
    // Every second row is painted in this light colour.
    colors.setColor(QPalette::AlternateBase, QColor(240, 251, 255));
    setPalette(colors);
    setColumnWidth(VisitListModel::NameColumn, 125);
    setColumnWidth(VisitListModel::TimeColumn, 137);
    setColumnWidth(VisitListModel::CardColumn, 117);
    // The card column is the last, so it stretches to fill the rest of the width instead of
    // keeping 117 pixels.
    horizontalHeader()->setStretchLastSection(true);
}

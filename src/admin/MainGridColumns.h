#pragma once

// The columns of the admin main window's three grids, sized for the grid's font: today's meals,
// the roster and the selected student's meal history, in the order the console's rows give.

#include "RecordTableModel.h"

#include <QList>

class QFontMetrics;

QList<GridColumn> StatusGridColumns(const QFontMetrics &metrics);
QList<GridColumn> RosterGridColumns(const QFontMetrics &metrics);
QList<GridColumn> HistoryGridColumns(const QFontMetrics &metrics);

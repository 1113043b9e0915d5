#pragma once

#include "GridLayout.h"

#include <QHash>
#include <QList>

#include <functional>

class QHeaderView;

// What a saved layout asks of a grid's header, shared by the grids: column order, widths and
// visibility. A layout that would hide every column hides none; a hidden column keeps the width it
// is given for when it is shown again (in `shownWidths`, by logical index). Fields the header does
// not have (`columnOf` gives -1) and repeated ones are skipped; columns the layout lacks keep their
// place after the ones it names.
struct HeaderSortMarker
{
    int logical = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
};
// Returns the layout's sort markers in the layout's order.
QList<HeaderSortMarker> ApplyHeaderArrangement(QHeaderView &header, const GridLayout &layout,
                                               const std::function<int(const QString &field)> &columnOf,
                                               QHash<int, int> &shownWidths);

// The header's columns in visual order with their fields, widths (a hidden column: the width it had
// when last shown, else `hiddenWidth`) and visibility; sort orders are left to the caller.
GridLayout HeaderArrangement(const QHeaderView &header, const std::function<QString(int logical)> &fieldOf,
                             const QHash<int, int> &shownWidths, const std::function<int(int logical)> &hiddenWidth);

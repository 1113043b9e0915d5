/*
 * Converts between a header's state and a GridLayout. ApplyHeaderArrangement maps the layout's
 * fields to logical sections, then sets their widths, their visual order and the visibility of all
 * sections, and returns the sort markers it found. HeaderArrangement reads every section back in
 * visual order, using shownWidths or a fallback for hidden widths.
 */
#include "HeaderArrangement.h"

#include <QHeaderView>

QList<HeaderSortMarker> ApplyHeaderArrangement(QHeaderView &header, const GridLayout &layout,
                                               const std::function<int(const QString &field)> &columnOf,
                                               QHash<int, int> &shownWidths)
{
    QList<int> named; // logical indexes in the layout's order
    QList<const GridColumnState *> states;
    for (const GridColumnState &state : layout.columns) {
        const int logical = columnOf(state.field);
        // Unknown fields (a negative index) are dropped, and for a repeated field only its first
        // entry counts.
        if (logical < 0 || named.contains(logical))
            continue;
        named.append(logical);
        states.append(&state);
    }

    // Starting from the current hidden flags lets columns that the layout does not name keep their
    // visibility.
    QList<bool> hidden(header.count());
    for (int logical = 0; logical < header.count(); ++logical)
        hidden[logical] = header.isSectionHidden(logical);
    for (int i = 0; i < named.size(); ++i)
        hidden[named.at(i)] = !states.at(i)->visible;
    if (!hidden.contains(false))
        hidden.fill(false);

    QList<HeaderSortMarker> markers;
    for (int i = 0; i < named.size(); ++i) {
        const GridColumnState &state = *states.at(i);
        const int logical = named.at(i);
        if (state.width >= GridMinColumnWidth && state.width <= GridMaxColumnWidth) {
            header.resizeSection(logical, state.width);
            shownWidths.insert(logical, state.width);
        }
        // Each named column is put at position i after earlier ones took 0..i-1, so unnamed
        // columns end up after them. Layout C, A over columns A, B, C gives C, A, B.
        header.moveSection(header.visualIndex(logical), i);
        if (state.sortOrder == 1 || state.sortOrder == 2)
            markers.append({logical, state.sortOrder == 1 ? Qt::AscendingOrder : Qt::DescendingOrder});
    }
    // Visibility is applied last, once for every section, from the adjusted flags.
    for (int logical = 0; logical < hidden.size(); ++logical)
        header.setSectionHidden(logical, hidden.at(logical));
    return markers;
}

GridLayout HeaderArrangement(const QHeaderView &header, const std::function<QString(int logical)> &fieldOf,
                             const QHash<int, int> &shownWidths, const std::function<int(int logical)> &hiddenWidth)
{
    GridLayout layout;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int logical = header.logicalIndex(visual);
        GridColumnState state;
        state.field = fieldOf(logical);
        state.visible = !header.isSectionHidden(logical);
        // A hidden column reports its last shown width, or hiddenWidth() when none was recorded.
        state.width = state.visible ? header.sectionSize(logical) : shownWidths.value(logical, hiddenWidth(logical));
        layout.columns.append(state);
    }
    return layout;
}

/*
 * Stores a grid's column layout as per-field keys in an IniFile section and reads it back as a
 * list covering exactly the fields the caller knows. saveGridLayout writes the visual order as one
 * comma-separated Columns value, plus Width, Visible and Sort keys for each column. readGridLayout
 * rebuilds the order from that value and appends the known fields it lacks. It then reads each
 * column with range checks, so stale or hand-edited files still give a usable layout.
 */
#include "GridLayout.h"

#include "IniFile.h"

#include <QSet>

namespace {

const QString columnsKey = QStringLiteral("Columns");

QString widthKey(const QString &field)
{
    return field + QStringLiteral(".Width");
}

QString visibleKey(const QString &field)
{
    return field + QStringLiteral(".Visible");
}

QString sortKey(const QString &field)
{
    return field + QStringLiteral(".Sort");
}

// The known spelling of a saved name (names compare case-insensitively, like INI keys).
QString knownField(const QStringList &knownFields, const QString &name)
{
    // Returns the caller's spelling, so a saved 'sdate' maps to 'SDATE'; an empty result marks a
    // name the grid no longer has.
    for (const QString &field : knownFields) {
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return field;
    }
    return {};
}

GridColumnState readColumn(const IniFile &ini, const QString &section, const QString &field)
{
    GridColumnState column;
    column.field = field;
    // A width outside 10..2000, including an absent key read as 0, stays 0 and keeps the grid's
    // own width.
    const int width = ini.readInteger(section, widthKey(field), 0);
    if (width >= GridMinColumnWidth && width <= GridMaxColumnWidth)
        column.width = width;
    // Any integer other than 0 means visible; a value that is not an integer falls back to 1.
    column.visible = ini.readInteger(section, visibleKey(field), 1) != 0;
    const int sort = ini.readInteger(section, sortKey(field), 0);
    // Sort values outside 0..2 are ignored and leave the column unsorted.
    if (sort >= 0 && sort <= 2)
        column.sortOrder = sort;
    return column;
}

} // namespace

void saveGridLayout(IniFile &ini, const QString &section, const GridLayout &layout)
{
    QStringList fields;
    fields.reserve(layout.columns.size());
    for (const GridColumnState &column : layout.columns)
        fields.append(column.field);
    // The section is not cleared, so keys of fields no longer in the layout stay in the file;
    // Columns alone decides the order.
    ini.writeString(section, columnsKey, fields.join(u','));
    for (const GridColumnState &column : layout.columns) {
        ini.writeInteger(section, widthKey(column.field), column.width);
        ini.writeInteger(section, visibleKey(column.field), column.visible ? 1 : 0);
        ini.writeInteger(section, sortKey(column.field), column.sortOrder);
    }
}

std::optional<GridLayout> readGridLayout(const IniFile &ini, const QString &section,
                                         const QStringList &knownFields)
{
    if (!ini.sectionExists(section))
        return std::nullopt;

    QStringList order;
    QSet<QString> placed;
    // An empty Columns value splits into one empty name, which is skipped, so the order then comes
    // from knownFields alone.
    const QStringList saved = ini.readString(section, columnsKey).split(u',');
    for (const QString &name : saved) {
        const QString field = knownField(knownFields, name.trimmed());
        // Duplicates are caught by their known spelling, so 'SDATE,sdate' places SDATE once.
        if (field.isEmpty() || placed.contains(field))
            continue;
        order.append(field);
        placed.insert(field);
    }
    for (const QString &field : knownFields) {
        if (!placed.contains(field)) {
            order.append(field);
            placed.insert(field);
        }
    }

    GridLayout layout;
    layout.columns.reserve(order.size());
    for (const QString &field : order)
        layout.columns.append(readColumn(ini, section, field));
    return layout;
}

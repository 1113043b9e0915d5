#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class IniFile;

// The user's arrangement of a data grid's columns, kept in a section of the layout file
// (zelvobrivo.ini). Keys inside the section:
//   Columns=SDATE,SYOIL,BREAKFASTTIME,...   fields in visual order, comma-separated
//   <FIELD>.Width=80                         pixels, 10..2000
//   <FIELD>.Visible=1                        1 shown, 0 hidden
//   <FIELD>.Sort=0                           0 none, 1 ascending, 2 descending
// Other keys of the section are left alone.

struct GridColumnState
{
    QString field;
    int width = 0; // pixels; 0 keeps the grid's own width
    bool visible = true;
    int sortOrder = 0; // 0 none, 1 ascending, 2 descending

    friend bool operator==(const GridColumnState &, const GridColumnState &) = default;
};

struct GridLayout
{
    QList<GridColumnState> columns; // in visual order

    friend bool operator==(const GridLayout &, const GridLayout &) = default;
};

inline constexpr int GridMinColumnWidth = 10;
inline constexpr int GridMaxColumnWidth = 2000;

// Writes the layout's keys into the section (which is not cleared first). Changes only the
// copy in memory: the caller saves the file.
void saveGridLayout(IniFile &ini, const QString &section, const GridLayout &layout);

// Reads a layout for a grid with the given fields; nullopt when the section is missing.
// The result names every known field exactly once: first the saved order (unknown and
// repeated names skipped), then the fields the saved order lacks, in the order given.
// A damaged value falls back to its default (width 0, visible, no sort) so the grid keeps
// working whatever the file holds.
std::optional<GridLayout> readGridLayout(const IniFile &ini, const QString &section,
                                         const QStringList &knownFields);

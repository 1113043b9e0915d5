#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// Where a resizable main window opens: inside the screen's free area (without task bars), at
// least its minimum size where the screen allows it, at the place and size it had when it was
// last closed. The geometry is kept in a section of the layout file.
namespace WindowGeometry {

// The client rectangle for a window wanting `wanted` on a screen whose free area is `available`,
// with `frame` the room the window's own frame takes around the client area. The size is kept
// within [minimum, free area]; `keepPosition` moves the rectangle just enough to lie inside the
// free area, otherwise it is centred.
QRect fit(const QRect &wanted, bool keepPosition, const QRect &available, const QSize &minimum,
          const QMargins &frame);

struct Saved
{
    QRect geometry; // the client rectangle of the normal (not maximised) window
    bool maximized = false;
};

// Keys LEFT, TOP, WIDTH, HEIGHT and MAXIMIZED; nothing when the section is missing or damaged.
bool read(const QString &iniFileName, const QString &section, Saved *saved);
bool write(const QString &iniFileName, const QString &section, const Saved &saved);

// Places the window before it is first shown: the saved geometry when there is one, otherwise
// `preferred` centred; a saved maximised state is set on the window.
void restore(QWidget *window, const QString &iniFileName, const QString &section, const QSize &preferred,
             const QSize &minimum);
// Once the window is shown and its frame is known: moves and, where needed, shrinks it (and its
// minimum size) so that the window with its frame lies inside the free area.
void keepInside(QWidget *window);
// Writes the window's normal geometry and maximised state; a file that cannot be written is
// left as it is (the layout is a convenience).
void save(const QWidget *window, const QString &iniFileName, const QString &section);

} // namespace WindowGeometry

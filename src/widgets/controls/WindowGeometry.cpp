/*
 * Saves and restores main-window placement in an INI section. restore() reads the saved rectangle,
 * picks a screen and passes the rectangle through fit() with an estimated frame before the window
 * is shown. keepInside() fits it again with the real frame once the window is shown. save() writes
 * the normal geometry even while the window is maximised, so the next restore() can reopen at that
 * size.
 */
#include "WindowGeometry.h"

#include "IniFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

const QString Left = QStringLiteral("LEFT");
const QString Top = QStringLiteral("TOP");
const QString Width = QStringLiteral("WIDTH");
const QString Height = QStringLiteral("HEIGHT");
const QString Maximized = QStringLiteral("MAXIMIZED");

// Before a window is shown its frame is unknown. Window managers today draw a title bar and
// hardly any border; room for a title bar is kept above the window.
QMargins estimatedFrame(const QWidget *window)
{
    // At least 30 pixels, even when the style reports a smaller title bar height.
    const int title = std::max(30, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
    return QMargins(0, title, 0, 0);
}

const QScreen *screenFor(const QWidget *window, const QRect &saved)
{
    // A saved rectangle whose centre lies on no current screen falls back to the window's own
    // screen, then to the primary screen.
    if (saved.isValid())
        if (const QScreen *screen = QGuiApplication::screenAt(saved.center()))
            return screen;
    if (const QScreen *screen = window->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

namespace WindowGeometry {

QRect fit(const QRect &wanted, bool keepPosition, const QRect &available, const QSize &minimum,
          const QMargins &frame)
{
    const QRect area = available.marginsRemoved(frame);
    const QSize smallest = minimum.boundedTo(area.size());
    // For example, free area 1920x1040 with a frame top of 30 leaves 1920x1010. Minimum 800x600
    // and wanted 2000x500 then give 1920x600.
    const QSize size = wanted.size().expandedTo(smallest).boundedTo(area.size());
    QRect result(QPoint(), size);
    if (keepPosition) {
        result.moveTopLeft(wanted.topLeft());
        // The size never exceeds the area, so the upper bound is never below the lower one. With
        // the example above, top is clamped to [30, 440].
        result.moveLeft(std::clamp(result.left(), area.left(), area.left() + area.width() - size.width()));
        result.moveTop(std::clamp(result.top(), area.top(), area.top() + area.height() - size.height()));
    } else {
        result.moveCenter(area.center());
    }
    return result;
}

bool read(const QString &iniFileName, const QString &section, Saved *saved)
{
    const IniFile ini(iniFileName);
    if (!ini.sectionExists(section))
        return false;
    const int width = ini.readInteger(section, Width, 0);
    const int height = ini.readInteger(section, Height, 0);
    // Zero, negative or huge sizes count as a damaged section, and restore() then uses the
    // preferred size.
    if (width <= 0 || height <= 0 || width > 100000 || height > 100000)
        return false;
    saved->geometry = QRect(ini.readInteger(section, Left, 0), ini.readInteger(section, Top, 0), width, height);
    saved->maximized = ini.readBool(section, Maximized, false);
    return true;
}

bool write(const QString &iniFileName, const QString &section, const Saved &saved)
{
    IniFile ini(iniFileName);
    ini.writeInteger(section, Left, saved.geometry.left());
    ini.writeInteger(section, Top, saved.geometry.top());
    ini.writeInteger(section, Width, saved.geometry.width());
    ini.writeInteger(section, Height, saved.geometry.height());
    ini.writeBool(section, Maximized, saved.maximized);
    return ini.save();
}

void restore(QWidget *window, const QString &iniFileName, const QString &section, const QSize &preferred,
             const QSize &minimum)
{
    Saved saved;
    const bool found = read(iniFileName, section, &saved);
    const QScreen *screen = screenFor(window, found ? saved.geometry : QRect());
    // With no screen at all, the preferred size itself serves as the free area.
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(), preferred);
    const QMargins frame = estimatedFrame(window);
    // A minimum larger than the screen would stop the window from fitting, so it is cut to the
    // free area.
    window->setMinimumSize(minimum.boundedTo(available.marginsRemoved(frame).size()));
    window->setGeometry(fit(found ? saved.geometry : QRect(QPoint(), preferred), found, available, minimum, frame));
    // The geometry is set first, so it becomes the normal geometry the window returns to when
    // unmaximised.
    if (found && saved.maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void keepInside(QWidget *window)
{
    // A maximised or full-screen window is placed by the window manager and is left alone.
    if (window->isMaximized() || window->isFullScreen())
        return;
    const QScreen *screen = screenFor(window, window->geometry());
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    // The real frame is measured as the difference between the frame and client rectangles, in
    // place of the estimate used by restore().
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const QSize room = available.marginsRemoved(margins).size();
    // A frame larger than the free area leaves no valid room, and the window is left where it is.
    if (!room.isValid())
        return;
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    const QRect fitted = fit(client, true, available, window->minimumSize(), margins);
    // Comparing first avoids a geometry change, and its events, when the window already fits.
    if (fitted != client)
        window->setGeometry(fitted);
}

void save(const QWidget *window, const QString &iniFileName, const QString &section)
{
    Saved saved;
    saved.maximized = window->isMaximized();
    // normalGeometry() keeps the size to return to, rather than the maximised rectangle.
    saved.geometry = saved.maximized ? window->normalGeometry() : window->geometry();
    if (saved.geometry.isValid())
        write(iniFileName, section, saved);
}

} // namespace WindowGeometry

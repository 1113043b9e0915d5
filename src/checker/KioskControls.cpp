/*
 * Small factories for the kiosk's widgets. Each one sets an object name so the widget can be found
 * by name, and each parents the widget to the given one, which then owns it.
 */
#include "KioskControls.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSvgWidget>

namespace KioskControls {

QFont pixelFont(const QString &family, int pixels, bool bold)
{
    QFont f(family);
    // Pixel size rather than point size, so the text height in screen pixels stays fixed.
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, const QFont &labelFont, const QString &color)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(labelFont);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return l;
}

QLineEdit *readOnlyBox(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    // NoFocus keeps the verdict boxes out of the tab order and away from typed keys.
    box->setFocusPolicy(Qt::NoFocus);
    box->setFont(pixelFont(QStringLiteral("굴림체"), 24, true));
    return box;
}

QSvgWidget *picture(QWidget *parent, const char *name, const QString &resource, int width, int height)
{
    auto *image = new QSvgWidget(resource, parent);
    image->setObjectName(QLatin1String(name));
    image->setFixedSize(width, height);
    image->setAttribute(Qt::WA_TranslucentBackground);
    return image;
}

void makePanel(QFrame *frame, const char *name)
{
    frame->setObjectName(QLatin1String(name));
    // Without auto-fill a QFrame paints no background, so the palette's window colour would not
    // show.
    frame->setAutoFillBackground(true);
}

QFrame *panel(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    makePanel(frame, name);
    return frame;
}

QColor panelColor(quint32 windowsColor)
{
    if (windowsColor == 0)
        return QColor(0x67, 0x67, 0x67);
    // Red comes from the lowest byte, then green, then blue, and the top byte is ignored; e.g.
    // 0x00FF8040 gives red 0x40, green 0x80, blue 0xFF.
    return QColor(int(windowsColor & 0xFF), int((windowsColor >> 8) & 0xFF), int((windowsColor >> 16) & 0xFF));
}

} // namespace KioskControls

#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QSvgWidget;
class QWidget;

// The kiosk window's controls as its panels make them: fonts by pixel size, coloured labels, the
// read-only boxes of the verdict panel, the pictures, the filled panels and their colour.
namespace KioskControls {

QFont pixelFont(const QString &family, int pixels, bool bold = false);
QLabel *label(QWidget *parent, const char *name, const QString &text, const QFont &labelFont,
              const QString &color = QStringLiteral("white"));
QLineEdit *readOnlyBox(QWidget *parent, const char *name);
QSvgWidget *picture(QWidget *parent, const char *name, const QString &resource, int width, int height);
// A frame that fills its background with its palette's window colour.
void makePanel(QFrame *frame, const char *name);
QFrame *panel(QWidget *parent, const char *name);
// The panels' colour from a [DISPLAY] colour value: a Windows colour with red in its lowest byte,
// 0 for the theme's grey.
QColor panelColor(quint32 windowsColor);

} // namespace KioskControls

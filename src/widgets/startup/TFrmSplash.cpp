/*
 * Shows a frameless 342 x 242 splash window centred on the primary screen. It paints the splash
 * SVG from the shared resources, which are registered once per process before first use.
 */
#include "TFrmSplash.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

// Resources compiled into a static library must be registered by hand.
static void registerSharedResources()
{
    // The function-local static runs its initializer only once, however many splashes are built.
    static const bool registered = [] {
        Q_INIT_RESOURCE(shared);
        return true;
    }();
    Q_UNUSED(registered);
}

TFrmSplash::TFrmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    registerSharedResources();
    setObjectName(QStringLiteral("FrmSplash"));
    setFixedSize(342, 242);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TFrmSplash::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QSvgRenderer picture(QStringLiteral(":/images/splash.svg"));
    picture.render(&painter, rect());
}

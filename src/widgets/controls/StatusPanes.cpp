#include "StatusPanes.h"

#include <QLabel>

QLabel *StatusPane(QWidget *parent, const char *objectName, int width)
{
    auto *pane = new QLabel(parent);
    pane->setObjectName(QLatin1String(objectName));
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    // The design width is the least: a longer text (an address, a name) widens the pane
    // instead of being cut off.
    if (width > 0)
        pane->setMinimumWidth(width);
    return pane;
}

QLabel *LogViewPane(QWidget *parent, QObject *clickWatcher)
{
    QLabel *pane = StatusPane(parent, "logView", 21);
    pane->setText(QStringLiteral("?"));
    pane->setAlignment(Qt::AlignCenter);
    QFont bold = pane->font();
    bold.setBold(true);
    pane->setFont(bold);
    pane->installEventFilter(clickWatcher);
    return pane;
}

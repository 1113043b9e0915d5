#pragma once

#include <QTableView>

class VisitListModel;

// The running meal's visit list as the kiosk shows it: large bold rows in alternating colours,
// no scroll bars, no editing and no focus, so a card reader's keys never land in it.
class VisitGrid : public QTableView
{
    Q_OBJECT

public:
    VisitGrid(VisitListModel *visits, QWidget *parent = nullptr);
};

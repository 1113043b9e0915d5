#pragma once

#include <QMenu>

class TDm;

// The kiosk's pop-up menu: 종료, 설정 (the reader and display settings), 프로그램 업데이트 and the
// maker's home page. Every item is always available; the window only pops it up.
class CheckerMenu : public QMenu
{
    Q_OBJECT

public:
    // `window` is the kiosk window: 종료 closes it and the dialogs open over it.
    CheckerMenu(TDm &dm, QWidget *window);

private:
    void openSettings();
    void updateProgram();
    void openHomepage();

    TDm &m_dm;
    QWidget *m_window;
};

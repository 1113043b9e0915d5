#pragma once

#include "AdminRules.h"
#include "ConsoleRoster.h"
#include "Roster.h"
#include "StudentHistory.h"

#include <QDateTime>
#include <QMainWindow>
#include <QMessageBox>

#include <functional>

class DataGrid;
class MealNoticeListener;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTimer;
class QToolButton;
class RecordTableModel;
class RequestMerger;
class TDm;

// The admin console's main window: today's meals as they are served with the head counts, the
// roster with its searches and the selected student's meal history, and the menus of the console.
class TFrmBrivoAdmin : public QMainWindow
{
    Q_OBJECT

public:
    struct Options
    {
        std::function<QDateTime()> now;  // the clock; empty: the system clock
        // Message boxes (icon, caption, text); empty: QMessageBox. Tests capture them.
        std::function<void(QMessageBox::Icon, const QString &, const QString &)> message;
        // Yes/No questions (caption, text) -> Yes; empty: QMessageBox.
        std::function<bool(const QString &, const QString &)> question;
        // The operator login; empty: the login dialog.
        std::function<void()> login;
        quint16 noticePort = 3051;
        int noticeMergeMs = 500; // re-reads of today's meals start at most this often
    };

    explicit TFrmBrivoAdmin(TDm &dm, QWidget *parent = nullptr);
    TFrmBrivoAdmin(TDm &dm, Options options, QWidget *parent = nullptr);
    ~TFrmBrivoAdmin() override;

    void ApplyGradeRights(bool usable);
    void openStatus();      // (re)reads today's meal records and the head counts
    void openRoster();      // (re)reads the roster, filter off
    void search(RosterSearch kind, const QString &text);
    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void MenuDeleteVisitClick();
    void MenuLogOffClick();
    void MenuAddLogDataClick();   // "로그 데이터 적용하기", in 자료 관리 and the history's pop-up
    void MenuUtilDownloadClick(); // "유틸리티 다운로드"
    void MenuUpdateClick();       // "프로그램 업데이트"
    void SaveGridLayouts();
    void RestoreGridLayouts();
    void TimerTimer();
    void selectStudent(int row);

    const QList<Student> &shownStudents() const { return m_roster.shown(); }
    MealNoticeListener *noticeListener() const { return m_listener; }
    RequestMerger *statusRefresh() const { return m_statusRefresh; }
    QAction *action(const QString &objectName) const;

    QLabel *dspDate = nullptr, *dspMon = nullptr, *dspLun = nullptr, *dspDin = nullptr, *dspSum = nullptr;
    QToolButton *btnStatusRefresh = nullptr;
    QPushButton *btnAdd = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnOpen = nullptr;
    QLineEdit *edtSTDNo = nullptr, *edtCardNo = nullptr, *edtName = nullptr;
    DataGrid *DBGridStatus = nullptr, *DBGridCust = nullptr, *DBGridVisit = nullptr;
    RecordTableModel *statusModel = nullptr, *rosterModel = nullptr, *visitModel = nullptr;
    QPlainTextEdit *DBMemo1 = nullptr, *mLog = nullptr;
    QLabel *StatusIP = nullptr, *StatusDbConected = nullptr, *dspLogin = nullptr, *dspSaler = nullptr,
           *Verinfo = nullptr, *logView = nullptr;
    QLabel *StatusNotice = nullptr; // the notice port's failure, hidden while notices can come
    QMenu *PopupMenu = nullptr, *PopupMenuStatus = nullptr, *PopupMenuCust = nullptr;
    QSplitter *splitter = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    QWidget *buildStatusSide();
    QWidget *buildRosterSide();
    void buildStatusBar();
    QAction *addItem(QMenu *menu, const char *name, const QString &text, const std::function<void()> &onTrigger);
    void FormCreate();
    void ShowLogin();
    void showRoster();
    void loadHistory();
    const Student *studentAt(int row) const;
    void showSavedStudent(const Student &student);
    void reportError(const std::exception &error);
    void showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);
    bool ask(const QString &caption, const QString &text);
    void MenuHorvikHomepageClick();

    TDm &m_dm;
    Options m_options;
    MealNoticeListener *m_listener = nullptr;
    RequestMerger *m_statusRefresh = nullptr;
    QTimer *m_timer = nullptr;
    ConsoleRoster m_roster;   // the roster as read and the rows the grid shows
    StudentHistory m_history; // the selected student's meals, as the history grid shows them
    bool m_layoutsRestored = false;
};

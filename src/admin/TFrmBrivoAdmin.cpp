// Over 600 lines because the window builds its menus, three grids, head counts and status bar by
// hand; its rules are in the console library (ConsoleRoster, StudentHistory, TodayBoard, ...).
#include "TFrmBrivoAdmin.h"

#include "ConsoleRights.h"
#include "DataGrid.h"
#include "DiagnosticLog.h"
#include "FbError.h"
#include "LogPane.h"
#include "MainGridColumns.h"
#include "MealNoticeListener.h"
#include "ProgramUpdate.h"
#include "RequestMerger.h"
#include "SalerInfo.h"
#include "SiteSettings.h"
#include "StatusPanes.h"
#include "StudentEditStart.h"
#include "TDm.h"
#include "TFrmCustInfo.h"
#include "TFrmLogIn.h"
#include "TFrmAbout.h"
#include "TFrmBackup.h"
#include "TFrmLoadCustList.h"
#include "TFrmLoadVisitData.h"
#include "TFrmReport.h"
#include "TFrmTimeSetup.h"
#include "TFrmUserList.h"
#include "TodayBoard.h"
#include "VersionText.h"
#include "WindowGeometry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Holds the window's geometry, restored in the constructor and saved in closeEvent.
const QString WindowSection = QStringLiteral("MAIN_WINDOW");
const QSize PreferredSize(1280, 800);
const QSize MinimumSize(1024, 700);

// A bold 15-pixel label, used for the clock and the four head counts.
QLabel *countLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(15);
    label->setFont(font);
    return label;
}

// A grid with its columns, sized for its font, and its pop-up menu.
DataGrid *gridWithMenu(QWidget *side, const char *name, QList<GridColumn> (*columns)(const QFontMetrics &), QMenu *menu)
{
    auto *grid = new DataGrid(side);
    grid->setObjectName(QLatin1String(name));
    grid->setColumns(columns(grid->fontMetrics()));
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The click point is in viewport coordinates, so it is mapped from the viewport, not the grid,
    // before the menu pops up.
    QObject::connect(grid, &QWidget::customContextMenuRequested, grid,
                     [grid, menu](const QPoint &at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
    return grid;
}

} // namespace

// Delegates with default Options, so every hook is empty and the real dialogs, clock and port
// settings from Options() are used.
TFrmBrivoAdmin::TFrmBrivoAdmin(TDm &dm, QWidget *parent)
    : TFrmBrivoAdmin(dm, Options(), parent)
{
}

TFrmBrivoAdmin::TFrmBrivoAdmin(TDm &dm, Options options, QWidget *parent)
    : QMainWindow(parent)
    , m_dm(dm)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("FrmBrivoAdmin"));
    setWindowTitle(QStringLiteral("학교급식 관리자 프로그램"));
    // Within the screen's free area, where and as large as it was last closed.
    WindowGeometry::restore(this, m_dm.IniFileName(), WindowSection, PreferredSize, MinimumSize);

    // The menus must exist before the two sides, because gridWithMenu connects each grid to
    // PopupMenuStatus, PopupMenuCust or PopupMenu, which are created in buildMenus.
    buildMenus();
    splitter = new QSplitter(this);
    splitter->addWidget(buildStatusSide());
    splitter->addWidget(buildRosterSide());
    // The roster side gets 630 pixels and the status side gets the rest of the restored width,
    // e.g. 1280 gives 650 and 630.
    splitter->setSizes({width() - 630, 630});
    setCentralWidget(splitter);
    // Built before the listener starts, because its bindFailed handler writes to StatusNotice and
    // mLog.
    buildStatusBar();

    // What a window told in its own words, the database's text of it for whoever looks further.
    connect(&DiagnosticLog::instance(), &DiagnosticLog::written, this,
            [this](const QString &line) { LogPane::append(mLog, line); });

    // The listener and the clock run from the start, before the login.
    m_listener = new MealNoticeListener(this);
    connect(m_listener, &MealNoticeListener::datagramReceived, this, [this](const QString &text) {
        // Received datagrams are logged only while the log pane is visible.
        if (mLog->isVisible())
            LogPane::append(mLog, QStringLiteral("수신 : ") + text);
    });
    // A burst of notices costs a few re-reads, not one each: the clock and the operator's input
    // keep their turn.
    m_statusRefresh = new RequestMerger([this] { openStatus(); }, m_options.noticeMergeMs, this);
    // Each meal notice becomes a request to the merger, which alone calls openStatus for notices.
    connect(m_listener, &MealNoticeListener::mealNoticeReceived, m_statusRefresh, &RequestMerger::request);
    connect(m_listener, &MealNoticeListener::bindFailed, this, [this](const QString &text) {
        // A pane of its own: the console works on and the refresh button still brings today's meals.
        StatusNotice->setText(QStringLiteral("알림 수신 불가"));
        StatusNotice->setToolTip(text);
        StatusNotice->show();
        LogPane::append(mLog, text);
    });
    m_listener->listen(m_options.noticePort);
    m_timer = new QTimer(this);
    // A one-second tick drives TimerTimer, which rewrites the clock label.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TFrmBrivoAdmin::TimerTimer);
    m_timer->start();

    // Runs last, after every widget, the listener and the timer exist, because it may show the
    // login dialog and read the grids.
    FormCreate();
}

TFrmBrivoAdmin::~TFrmBrivoAdmin() = default;

// ---- layout ----

QAction *TFrmBrivoAdmin::addItem(QMenu *menu, const char *name, const QString &text,
                                 const std::function<void()> &onTrigger)
{
    // The object name is what ApplyGradeRights looks up, so a renamed item no longer gets its
    // rights.
    QAction *item = menu->addAction(text);
    item->setObjectName(QLatin1String(name));
    connect(item, &QAction::triggered, this, onTrigger);
    return item;
}

void TFrmBrivoAdmin::buildMenus()
{
    const auto topMenu = [this](const char *name, const QString &title) {
        QMenu *menu = menuBar()->addMenu(title);
        menu->setObjectName(QLatin1String(name));
        // The menu's own action gets the same name, because ApplyGradeRights looks up a QAction
        // first, and that is what enables or disables the top-level entry.
        menu->menuAction()->setObjectName(QLatin1String(name));
        return menu;
    };
    QMenu *program = topMenu("MenuProgram", QStringLiteral("프로그램"));
    // Each dialog is built on the stack and run modally, so the handler resumes only after it
    // closes.
    addItem(program, "MenuReport", QStringLiteral("보고서"), [this] { TFrmReport(m_dm, this).exec(); });
    addItem(program, "MenuLogOff", QStringLiteral("로그오프"), [this] { MenuLogOffClick(); });
    addItem(program, "MenuQuit", QStringLiteral("종료"), [this] { close(); });
    QMenu *data = topMenu("MenuData", QStringLiteral("자료 관리"));
    addItem(data, "MenuLoadStudentList", QStringLiteral("급식 명단 불러오기"), [this] {
        TFrmLoadCustList(m_dm, this).exec();
        // The roster is read again after the dialog closes, whatever its result.
        openRoster();
    });
    addItem(data, "MenuDataBackup", QStringLiteral("자료 백업"), [this] {
        TFrmBackup(m_dm, this).exec();
        // Meal notices that came while the backup held the connection closed found nothing to read.
        openStatus();
    });
    // The log apply also here, where an operator looks for it, under the pop-up item's rights.
    addItem(data, "MenuDataAddLogData", QStringLiteral("로그 데이터 적용하기"), [this] { MenuAddLogDataClick(); });
    QMenu *settings = topMenu("N13", QStringLiteral("환경 설정"));
    addItem(settings, "N14", QStringLiteral("급식 시간 설정"), [this] { TFrmTimeSetup(m_dm, this).exec(); });
    addItem(settings, "N15", QStringLiteral("관리자 설정"), [this] { TFrmUserList(m_dm, this).exec(); });
    QMenu *help = topMenu("MenuHelp", QStringLiteral("도움말"));
    addItem(help, "MenuAbout", QStringLiteral("프로그램 정보"), [this] {
        // The settings file is read again each time the box opens, so a changed blog link shows
        // without a restart.
        TFrmAbout(SalerInfo, m_dm.ProgramFolder(), SiteSettings::read(m_dm.ConfFileName()).blog, this).exec();
    });
    addItem(help, "MenuUtilDownload", QStringLiteral("유틸리티 다운로드"), [this] { MenuUtilDownloadClick(); });
    addItem(help, "MenuUpdate", QStringLiteral("프로그램 업데이트"), [this] { MenuUpdateClick(); });
    addItem(help, "MenuHorvikHomepage", QStringLiteral("Horvik 홈페이지"), [this] { MenuHorvikHomepageClick(); });

    const auto popupMenu = [this](const char *name) {
        auto *menu = new QMenu(this);
        menu->setObjectName(QLatin1String(name));
        return menu;
    };
    // Each fix-position item saves the layouts of all three grids, not only the grid whose menu
    // was used.
    const auto saveLayouts = [this] { SaveGridLayouts(); };
    PopupMenu = popupMenu("PopupMenu");
    addItem(PopupMenu, "MenuDeleteVisit", QStringLiteral("삭제"), [this] { MenuDeleteVisitClick(); });
    addItem(PopupMenu, "MenuVisitFix", QStringLiteral("필드 위치 고정"), saveLayouts);
    addItem(PopupMenu, "MenuAddLogData", QStringLiteral("로그 데이터 적용하기"), [this] { MenuAddLogDataClick(); });
    PopupMenuStatus = popupMenu("PopupMenuStatus");
    addItem(PopupMenuStatus, "MenuStatusFix", QStringLiteral("필드 위치 고정"), saveLayouts);
    PopupMenuCust = popupMenu("PopupMenuCust");
    addItem(PopupMenuCust, "MenuCustFix", QStringLiteral("필드 위치 고정"), saveLayouts);
}

QWidget *TFrmBrivoAdmin::buildStatusSide()
{
    auto *side = new QWidget(this);
    dspDate = countLabel(side, "dspDate", QStringLiteral("----년 --월 --일 --:--:--"));
    dspDate->setStyleSheet(QStringLiteral("color: green;"));
    auto *sums = new QFrame(side);
    sums->setObjectName(QStringLiteral("pndspSum"));
    sums->setFrameShape(QFrame::Panel);
    sums->setFrameShadow(QFrame::Sunken);
    // The empty board gives the placeholder texts shown until the first openStatus succeeds.
    const TodayBoard none = TodayBoard::empty();
    dspMon = countLabel(sums, "dspMon", none.breakfast);
    dspLun = countLabel(sums, "dspLun", none.lunch);
    dspDin = countLabel(sums, "dspDin", none.dinner);
    dspSum = countLabel(sums, "dspSum", none.total);
    auto *grid = new QGridLayout(sums);
    grid->addWidget(dspMon, 0, 0);
    grid->addWidget(dspLun, 0, 1);
    grid->addWidget(dspDin, 1, 0);
    grid->addWidget(dspSum, 1, 1);
    btnStatusRefresh = new QToolButton(side);
    btnStatusRefresh->setObjectName(QStringLiteral("btnStatusRefresh"));
    btnStatusRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnStatusRefresh->setIconSize(QSize(32, 32));
    btnStatusRefresh->setToolTip(QStringLiteral("새로 고침"));
    // The refresh button calls openStatus directly, without the notice merger.
    connect(btnStatusRefresh, &QToolButton::clicked, this, &TFrmBrivoAdmin::openStatus);
    auto *top = new QHBoxLayout;
    top->addWidget(dspDate);
    top->addWidget(sums, 1);
    top->addWidget(btnStatusRefresh);

    DBGridStatus = gridWithMenu(side, "DBGridStatus", StatusGridColumns, PopupMenuStatus);
    // The grid's own model, filled by setRows in openStatus.
    statusModel = DBGridStatus->recordModel();

    mLog = new QPlainTextEdit(side);
    mLog->setObjectName(QStringLiteral("mLog"));
    mLog->setReadOnly(true);
    mLog->setStyleSheet(QStringLiteral("background: black; color: white;"));
    LogPane::limit(mLog);
    mLog->setMaximumHeight(160);
    // Hidden at start and shown or hidden by a click on the log pane in the status bar, through
    // eventFilter.
    mLog->hide();

    auto *layout = new QVBoxLayout(side);
    layout->addLayout(top);
    layout->addWidget(DBGridStatus, 1);
    layout->addWidget(mLog);
    return side;
}

QWidget *TFrmBrivoAdmin::buildRosterSide()
{
    auto *side = new QWidget(this);
    const auto button = [side](const char *name, const QString &text) {
        auto *push = new QPushButton(text, side);
        push->setObjectName(QLatin1String(name));
        return push;
    };
    btnAdd = button("btnAdd", QStringLiteral("추가"));
    btnEdit = button("btnEdit", QStringLiteral("수정"));
    btnDelete = button("btnDelete", QStringLiteral("삭제"));
    btnOpen = button("btnOpen", QStringLiteral("전체 열기"));
    connect(btnAdd, &QPushButton::clicked, this, &TFrmBrivoAdmin::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TFrmBrivoAdmin::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TFrmBrivoAdmin::btnDeleteClick);
    connect(btnOpen, &QPushButton::clicked, this, &TFrmBrivoAdmin::openRoster);

    auto *searches = new QGridLayout;
    const auto searchBox = [this, side, searches](const char *name, const QString &caption, int column, RosterSearch kind) {
        auto *box = new QLineEdit(side);
        box->setObjectName(QLatin1String(name));
        box->setPlaceholderText(QStringLiteral("검색어 입력후 엔터"));
        // The hint stays whole: the box is at least as wide as the hint and the box's margins.
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(box->placeholderText()) + 16);
        searches->addWidget(new QLabel(caption, side), 0, column);
        searches->addWidget(box, 1, column);
        // Enter searches by this box's kind and text only; the other boxes are not read.
        connect(box, &QLineEdit::returnPressed, this, [this, box, kind] { search(kind, box->text()); });
        return box;
    };
    edtSTDNo = searchBox("edtSTDNo", QStringLiteral("학번 검색"), 0, RosterSearch::StdNo);
    edtCardNo = searchBox("edtCardNo", QStringLiteral("카드 검색"), 1, RosterSearch::CardNo);
    edtName = searchBox("edtName", QStringLiteral("성명 검색"), 2, RosterSearch::Name);
    // The buttons above the three search boxes, so that the boxes have room for their hint.
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnEdit);
    buttons->addWidget(btnDelete);
    buttons->addStretch(1);
    buttons->addWidget(btnOpen);
    auto *top = new QVBoxLayout;
    top->addLayout(buttons);
    top->addLayout(searches);

    DBGridCust = gridWithMenu(side, "DBGridCust", RosterGridColumns, PopupMenuCust);
    rosterModel = DBGridCust->recordModel();
    // A row of -1, for no current row, makes studentAt return null, so the memo and history are
    // emptied.
    connect(DBGridCust->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { selectStudent(current.row()); });

    DBMemo1 = new QPlainTextEdit(side);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setReadOnly(true);
    DBMemo1->setMaximumHeight(60);

    DBGridVisit = gridWithMenu(side, "DBGridVisit", HistoryGridColumns, PopupMenu);
    visitModel = DBGridVisit->recordModel();

    auto *layout = new QVBoxLayout(side);
    layout->addLayout(top);
    // The roster and the history share the free height in a 3:2 ratio.
    layout->addWidget(DBGridCust, 3);
    layout->addWidget(DBMemo1);
    layout->addWidget(DBGridVisit, 2);
    return side;
}

void TFrmBrivoAdmin::buildStatusBar()
{
    StatusIP = StatusPane(this, "StatusIP", 124);
    StatusDbConected = StatusPane(this, "StatusDbConected", 107);
    dspLogin = StatusPane(this, "dspLogin", 120);
    dspSaler = StatusPane(this, "dspSaler", 0);
    // The seller's line is the one that gives way on a narrow screen; all of it is in its tip.
    dspSaler->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusNotice = StatusPane(this, "StatusNotice", 0);
    StatusNotice->setStyleSheet(QStringLiteral("color: #c00000;"));
    StatusNotice->hide(); // shown when the notice port cannot be opened
    Verinfo = StatusPane(this, "Verinfo", 0);
    // eventFilter toggles mLog on a mouse press on this pane.
    logView = LogViewPane(this, this);
    statusBar()->addWidget(StatusIP);
    statusBar()->addWidget(StatusDbConected);
    statusBar()->addWidget(dspLogin);
    statusBar()->addWidget(dspSaler, 1);
    // Permanent widgets sit at the right end of the bar, after the stretching seller pane.
    statusBar()->addPermanentWidget(StatusNotice);
    statusBar()->addPermanentWidget(Verinfo);
    statusBar()->addPermanentWidget(logView);
}

// ---- start-up and login ----

void TFrmBrivoAdmin::FormCreate()
{
    // The seller line comes from the program folder, and its tooltip holds the whole text when the
    // pane is too narrow for it.
    dspSaler->setText(SupportLine(GetSalerInfo(m_dm.ProgramFolder())));
    dspSaler->setToolTip(dspSaler->text());
    Verinfo->setText(GetVersionText());
    StatusIP->setText(QStringLiteral("접속IP:") + m_dm.DbInfo().Ip());
    // Without a connection there is no login and no data read, and the rights are applied as
    // unusable.
    if (!m_dm.isConnected()) {
        StatusDbConected->setText(QStringLiteral("연결 실패"));
        ApplyGradeRights(false);
        return;
    }
    StatusDbConected->setText(QStringLiteral("연결성공(공유)"));
    // ShowLogin can end the program through m_dm.end() when the operator asks to quit, so the data
    // is read only for a user who is logged in.
    ShowLogin();
    if (m_dm.LogInInfo().FLogined) {
        dspLogin->setText(QStringLiteral("로그인:") + m_dm.LogInInfo().FUserName);
        openRoster();
        openStatus();
    }
    // Applied as usable even when the login did not succeed; ConsoleRights decides from the level
    // held in LogInInfo.
    ApplyGradeRights(true);
}

void TFrmBrivoAdmin::ShowLogin()
{
    // A login hook replaces the dialog and the quit check.
    if (m_options.login) {
        m_options.login();
        return;
    }
    TFrmLogIn login(m_dm, this);
    login.exec();
    if (login.quitRequested())
        m_dm.end();
}

void TFrmBrivoAdmin::MenuLogOffClick()
{
    // Logging off and back in keeps the grids as they are; only the login label and the rights
    // change.
    if (!m_dm.isConnected())
        return;
    ShowLogin();
    dspLogin->setText(QStringLiteral("로그인:") + m_dm.LogInInfo().FUserName);
    ApplyGradeRights(true);
}

QAction *TFrmBrivoAdmin::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

void TFrmBrivoAdmin::ApplyGradeRights(bool usable)
{
    const ConsoleRights rights(usable, m_dm.LogInInfo().FLevel);
    // For each name, an action is looked up first and then a widget, and a name that matches
    // neither is skipped.
    for (const QString &name : ConsoleRights::names()) {
        if (QAction *item = action(name))
            item->setEnabled(rights.allows(name));
        else if (auto *control = findChild<QWidget *>(name))
            control->setEnabled(rights.allows(name));
    }
}

// ---- data ----

void TFrmBrivoAdmin::reportError(const std::exception &error)
{
    if (const auto *database = dynamic_cast<const FbError *>(&error))
        if (!m_dm.pFibErrorHandlerFIBErrorEvent(*database))
            return; // a lost connection has its own box and ends the program
    // Any other exception, or a database error that the handler lets through, is shown as its
    // what() text.
    showMessage(QMessageBox::Critical, QApplication::applicationDisplayName(), QString::fromUtf8(error.what()));
}

void TFrmBrivoAdmin::openStatus()
{
    // Without a connection the grid and the counts keep their previous contents.
    if (!m_dm.isConnected())
        return;
    try {
        const TodayBoard board = TodayBoard::read(m_dm.Database());
        statusModel->setRows(board.rows);
        dspMon->setText(board.breakfast);
        dspLun->setText(board.lunch);
        dspDin->setText(board.dinner);
        dspSum->setText(board.total);
    } catch (const FbError &error) {
        reportError(error);
    }
}

void TFrmBrivoAdmin::openRoster()
{
    if (!m_dm.isConnected())
        return;
    try {
        // A failed read leaves the roster grid as it was, since showRoster is not reached.
        m_roster.read(m_dm.Database());
    } catch (const FbError &error) {
        reportError(error);
        return;
    }
    showRoster();
}

void TFrmBrivoAdmin::showRoster()
{
    rosterModel->setRows(m_roster.shownRows());
    // New rows leave no current row, so selecting the first one reports the change (and loads
    // its history) once; an empty roster empties the memo and the history here.
    if (m_roster.shown().isEmpty())
        selectStudent(-1);
    else
        DBGridCust->selectRow(0);
}

void TFrmBrivoAdmin::search(RosterSearch kind, const QString &text)
{
    // The search works on the roster already read, since search takes no database, and showRoster
    // then selects the first match.
    m_roster.search(kind, text);
    showRoster();
}

const Student *TFrmBrivoAdmin::studentAt(int row) const
{
    // A row out of range, including -1, has no student.
    if (row < 0 || row >= rosterModel->rowCount())
        return nullptr;
    // The student is found by the STDNO value in the row, not by its position, so a sorted grid
    // still maps to the right student.
    return m_roster.shownByStdNo(rosterModel->value(row, QStringLiteral("STDNO")).toString());
}

void TFrmBrivoAdmin::selectStudent(int row)
{
    const Student *student = studentAt(row);
    // With no student the memo is cleared.
    DBMemo1->setPlainText(student ? student->MEMO1 : QString());
    loadHistory();
}

void TFrmBrivoAdmin::loadHistory()
{
    // Reads the grid's current row rather than a parameter, so the same call serves selection and
    // the reload after a day is deleted.
    const Student *student = studentAt(DBGridCust->currentIndex().row());
    // Cleared first, so a missing student, a lost connection or a failed read all show an empty
    // history.
    m_history.clear();
    if (student && m_dm.isConnected()) {
        try {
            m_history.read(m_dm.Database(), student->CUSTOMERIDNO);
        } catch (const FbError &error) {
            reportError(error);
        }
    }
    visitModel->setRows(m_history.rows());
}

void TFrmBrivoAdmin::btnAddClick()
{
    const Student *current = studentAt(DBGridCust->currentIndex().row());
    // The selected student, or a blank Student when none is selected, is the editor's starting
    // record, and a blank roster student is appended for the new entry.
    TFrmCustInfo editor(m_dm, current ? *current : Student(), this);
    editor.appendStudent(ConsoleRoster::blankStudent());
    // The grid changes only when the dialog was accepted and the editor reports a save.
    if (editor.exec() == QDialog::Accepted && editor.isSaved())
        showSavedStudent(editor.student());
}

void TFrmBrivoAdmin::btnEditClick()
{
    const Student *current = studentAt(DBGridCust->currentIndex().row());
    if (!current || !m_dm.isConnected())
        return;
    const QString caption = QStringLiteral("학생 정보 수정");
    StudentEditStart start;
    try {
        // Opening can fail with a database error, and the outcome decides whether the editor is
        // shown at all.
        start = StudentEditStart::open(m_dm.Database(), *current);
    } catch (const FbError &error) {
        reportError(error);
        return;
    }
    switch (start.outcome) {
    case StudentEditStart::Outcome::HeldElsewhere:
        showMessage(QMessageBox::Warning, caption, QStringLiteral("다른 관리자가 수정 중인 학생입니다."));
        return;
    case StudentEditStart::Outcome::Deleted:
        showMessage(QMessageBox::Warning, caption,
                    QStringLiteral("선택한 학생이 삭제되었습니다. 전체 열기로 명단을 다시 읽으세요."));
        return;
    case StudentEditStart::Outcome::Opened:
        break;
    }
    TFrmCustInfo editor(m_dm, start.student, this);
    // The lock moves into the editor, which holds it for as long as the edit lasts.
    editor.editStudent(std::move(start.lock));
    if (editor.exec() == QDialog::Accepted && editor.isSaved())
        showSavedStudent(editor.student());
}

// Shown without reading the roster again, and selected.
void TFrmBrivoAdmin::showSavedStudent(const Student &student)
{
    // The saved student goes into the loaded roster, showRoster selects row 0, and the loop then
    // moves the selection to the row with the saved STDNO; if the current search hides that
    // student, row 0 stays selected.
    m_roster.putSaved(student);
    showRoster();
    for (int row = 0; row < rosterModel->rowCount(); ++row) {
        if (rosterModel->value(row, QStringLiteral("STDNO")).toString() == student.STDNO) {
            DBGridCust->selectRow(row);
            break;
        }
    }
}

void TFrmBrivoAdmin::btnDeleteClick()
{
    // The question comes before the selection check, so with nothing selected the answer changes
    // nothing.
    if (!ask(QStringLiteral("학생 정보 삭제"), QStringLiteral("선택한 학생의 정보를 삭제할까요?")))
        return;
    const Student *student = studentAt(DBGridCust->currentIndex().row());
    if (!student)
        return;
    try {
        // When the data module's handler returns true, the error is shown as a warning under its
        // own caption; when it returns false, nothing more is shown.
        m_roster.removeWithMeals(m_dm.Database(), student->CUSTOMERIDNO);
    } catch (const FbError &error) {
        if (m_dm.pFibErrorHandlerFIBErrorEvent(error))
            showMessage(QMessageBox::Warning, QStringLiteral("배식정보 삭제 오류"), error.message());
        return;
    }
    // The grid is refilled from m_roster without reading the database.
    showRoster();
}

void TFrmBrivoAdmin::MenuDeleteVisitClick()
{
    const int row = DBGridVisit->currentIndex().row();
    // An empty history or no valid current row returns before the question is asked.
    if (m_history.isEmpty() || row < 0 || row >= visitModel->rowCount())
        return;
    if (!ask(QStringLiteral("급식 기록 삭제"), QStringLiteral("선택한 급식 내역을 삭제 할까요?")))
        return;
    try {
        // The delete is keyed by the row's SDATE, so every record of that day goes, not only the
        // selected row.
        m_history.removeDay(m_dm.Database(), visitModel->value(row, QStringLiteral("SDATE")).toDate());
    } catch (const FbError &error) {
        reportError(error);
        return;
    }
    loadHistory();
}

// ---- grid layouts, clock, panes ----

void TFrmBrivoAdmin::SaveGridLayouts()
{
    // Each grid has its own INI section, and RestoreGridLayouts must use the same three names.
    const QString file = m_dm.IniFileName();
    DBGridStatus->saveLayout(file, QStringLiteral("MAIN_STATUS"));
    DBGridCust->saveLayout(file, QStringLiteral("MAIN_CUST"));
    DBGridVisit->saveLayout(file, QStringLiteral("MAIN_VISIT"));
}

void TFrmBrivoAdmin::RestoreGridLayouts()
{
    const QString file = m_dm.IniFileName();
    DBGridStatus->restoreLayout(file, QStringLiteral("MAIN_STATUS"));
    DBGridCust->restoreLayout(file, QStringLiteral("MAIN_CUST"));
    DBGridVisit->restoreLayout(file, QStringLiteral("MAIN_VISIT"));
}

void TFrmBrivoAdmin::closeEvent(QCloseEvent *event)
{
    WindowGeometry::save(this, m_dm.IniFileName(), WindowSection);
    QMainWindow::closeEvent(event);
}

void TFrmBrivoAdmin::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Restored only on the first show, after the base handler, because keepInside needs the
    // window's frame.
    if (!m_layoutsRestored) {
        m_layoutsRestored = true;
        RestoreGridLayouts();
        WindowGeometry::keepInside(this); // the frame is known now
    }
}

void TFrmBrivoAdmin::TimerTimer()
{
    // A time hook, when set, replaces the system clock.
    dspDate->setText(AdminClockText(m_options.now ? m_options.now() : QDateTime::currentDateTime()));
}

bool TFrmBrivoAdmin::eventFilter(QObject *watched, QEvent *event)
{
    // The press is consumed after toggling, so the pane itself never receives it.
    if (watched == logView && event->type() == QEvent::MouseButtonPress) {
        mLog->setVisible(!mLog->isVisible());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrmBrivoAdmin::MenuAddLogDataClick()
{
    TFrmLoadVisitData(m_dm, this).exec();
}

void TFrmBrivoAdmin::MenuHorvikHomepageClick()
{
    // The homepage address is read from the settings file each time.
    QDesktopServices::openUrl(QUrl(SiteSettings::read(m_dm.ConfFileName()).homepage));
}

void TFrmBrivoAdmin::MenuUtilDownloadClick()
{
    OfferUtilityDownload(this, m_dm.ProgramFolder(), SiteSettings::read(m_dm.ConfFileName()));
}

void TFrmBrivoAdmin::MenuUpdateClick()
{
    // The running program's file name, in the data module's program folder.
    const QString programPath =
        m_dm.ProgramFolder() + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The program path and the settings file's entries are handed to UpdateProgram.
    UpdateProgram(this, programPath, SiteSettings::read(m_dm.ConfFileName()));
}

void TFrmBrivoAdmin::showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    // A message hook, when set, replaces the box.
    if (m_options.message) {
        m_options.message(icon, caption, text);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
    box.exec();
}

bool TFrmBrivoAdmin::ask(const QString &caption, const QString &text)
{
    if (m_options.question)
        return m_options.question(caption, text);
    // No is the default button, so only an explicit Yes returns true.
    return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

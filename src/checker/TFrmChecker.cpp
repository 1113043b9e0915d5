// Over 600 lines because the kiosk window builds its panels, strips and status bar by hand and wires
// the serving line to them; its rules are in the station library (CardPipeline, VerdictDisplay, ...).
#include "TFrmChecker.h"

#include "AutoUpgrader.h"
#include "CardPipeline.h"
#include "CheckerMenu.h"
#include "CheckerSettings.h"
#include "ConnectionParams.h"
#include "DisplayPlacement.h"
#include "KeyboardCardNumber.h"
#include "KeyboardReaderCapture.h"
#include "KioskControls.h"
#include "LogPane.h"
#include "ReaderNotice.h"
#include "SalerInfo.h"
#include "SearchKeypad.h"
#include "SiteSettings.h"
#include "StationLink.h"
#include "StationStatus.h"
#include "StatusPanes.h"
#include "StudentSearch.h"
#include "TCardScanner.h"
#include "TDm.h"
#include "VerdictDisplay.h"
#include "VerdictPanel.h"
#include "VerdictSound.h"
#include "VersionText.h"
#include "VisitBook.h"
#include "VisitGrid.h"
#include "VisitListModel.h"
#include "VisitRules.h"

#include <QApplication>

#include <algorithm>
#include <QContextMenuEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSvgWidget>
#include <QTimer>
#include <QVBoxLayout>

// Resources compiled into a static library must be registered by hand (outside any namespace).
static void registerCheckerResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(checker);
        return true;
    }();
    Q_UNUSED(registered);
}

using namespace KioskControls;

TFrmChecker::TFrmChecker(TDm &dm, QWidget *parent)
    : TFrmChecker(dm, Options(), parent)
{
}

TFrmChecker::TFrmChecker(TDm &dm, Options options, QWidget *parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_options(std::move(options))
{
    registerCheckerResources();
    setObjectName(QStringLiteral("FrmChecker"));
    setWindowTitle(QStringLiteral("학교급식 카드 체크 프로그램"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFont(pixelFont(QStringLiteral("굴림"), 13));
    buildWindow();
    FormCreate();
}

TFrmChecker::~TFrmChecker()
{
    // Whatever the reader delivered is logged before the log closes (FormCloseQuery); the card
    // reader closes its port (or ends its PC/SC wait) with the window.
    if (m_scanner)
        m_scanner->close();
    m_pipeline.reset(); // closes the log and stops the database threads
}

bool TFrmChecker::isIdle() const
{
    return !m_pipeline || m_pipeline->isIdle();
}

StationLink *TFrmChecker::link() const
{
    return m_pipeline ? m_pipeline->link() : nullptr;
}

QString TFrmChecker::logFilePath() const
{
    return m_pipeline ? m_pipeline->logFilePath() : QString();
}

QTimer *TFrmChecker::showTimer() const
{
    return m_display->showTimer();
}

QDateTime TFrmChecker::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

QDateTime TFrmChecker::lineNow() const
{
    return m_pipeline ? m_pipeline->now() : now();
}

void TFrmChecker::showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    if (m_options.message) {
        m_options.message(icon, caption, text);
        return;
    }
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon, caption, shown, QMessageBox::Ok, isVisible() ? this : nullptr);
    box.exec();
    m_scanner->drain(); // cards read while the box was up
}

// ---- layout ----

void TFrmChecker::buildWindow()
{
    resize(1280, 1024);

    pnDisp = new QFrame(this);
    pnDisp->setObjectName(QStringLiteral("pnDisp"));
    pnDisp->setFixedSize(DisplayPlacement::BlockWidth, DisplayPlacement::BlockHeight);
    auto *display = new QVBoxLayout(pnDisp);
    display->setContentsMargins(0, 0, 0, 0);
    display->setSpacing(0);
    display->addWidget(buildTitleStrip());
    // Cannot be missed: a red strip across the display while the station decides by itself.
    dspOffline = label(pnDisp, "dspOffline", QString(), pixelFont(QStringLiteral("굴림체"), 24, true));
    dspOffline->setAlignment(Qt::AlignCenter);
    dspOffline->setMinimumHeight(44);
    dspOffline->setAutoFillBackground(true);
    dspOffline->setStyleSheet(QStringLiteral("color: white; background: #C62828;"));
    dspOffline->hide();
    display->addWidget(dspOffline);
    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    m_verdictPanel = new VerdictPanel(pnDisp);
    pnView = m_verdictPanel;
    ImageReady = m_verdictPanel->ImageReady;
    ImageOk = m_verdictPanel->ImageOk;
    ImageNo = m_verdictPanel->ImageNo;
    dspMsg = m_verdictPanel->dspMsg;
    edtStdNo = m_verdictPanel->edtStdNo;
    edtGrade = m_verdictPanel->edtGrade;
    edtClassRoom = m_verdictPanel->edtClassRoom;
    edtClassNo = m_verdictPanel->edtClassNo;
    edtCustName = m_verdictPanel->edtCustName;
    middle->addWidget(m_verdictPanel);
    middle->addWidget(buildListPanel(), 1);
    display->addLayout(middle, 1);
    display->addWidget(buildSearchStrip());
    m_keypad = new SearchKeypad(pnDisp);
    PnKey = m_keypad;
    edtFindStdNo = m_keypad->edtFindStdNo;
    dspMessage = m_keypad->dspMessage;
    btnFind = m_keypad->btnFind;
    connect(m_keypad, &SearchKeypad::findClicked, this, &TFrmChecker::btnFindClick);
    connect(m_keypad, &SearchKeypad::escapeClicked, this, [this] {
        edtCardNo->clear();
        edtCardNo->setFocus();
        m_keypad->dismiss();
    });

    fLog = new QPlainTextEdit(this);
    fLog->setObjectName(QStringLiteral("fLog"));
    fLog->setReadOnly(true);
    fLog->setFont(pixelFont(QStringLiteral("Tahoma"), 12));
    fLog->setStyleSheet(QStringLiteral("background: black; color: white;"));
    fLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fLog->hide();

    m_statusBar = new QWidget(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setFixedHeight(19);
    m_statusBar->setAutoFillBackground(true);
    buildStatusBar(m_statusBar);

    PopupMenu = new CheckerMenu(m_dm, this);

    TimerCheck = new QTimer(this);
    TimerCheck->setInterval(1000);
    connect(TimerCheck, &QTimer::timeout, this, &TFrmChecker::TimerCheckTimer);
    m_display = new VerdictDisplay(this);
    connect(m_display, &VerdictDisplay::changed, this, [this] { m_verdictPanel->draw(*m_display); });
    connect(m_display, &VerdictDisplay::waiting, this, [this] {
        edtCardNo->clear();
        edtFindStdNo->clear();
        dspMessage->clear();
    });
    connect(m_display, &VerdictDisplay::playSound, this, [this](const QString &name) { m_sound->PlayVerdictSound(name); });
    connect(m_display, &VerdictDisplay::errorNotice, this, &TFrmChecker::showErrorNotice);
}

QFrame *TFrmChecker::buildTitleStrip()
{
    pnTitle = panel(pnDisp, "pnTitle");
    pnTitle->setFixedHeight(60);
    dstTime = label(pnTitle, "dstTime", QStringLiteral("2015.01.01 00:00:00 AM"), pixelFont(QStringLiteral("맑은고딕"), 27, true));
    dspKids = label(pnTitle, "dspKids", QStringLiteral("휴식 시간"), pixelFont(QStringLiteral("굴림체"), 24, true));
    dspCount = label(pnTitle, "dspCount", QStringLiteral(" 배식인원 : 0 명 "), pixelFont(QStringLiteral("굴림체"), 24, true));
    auto *row = new QHBoxLayout(pnTitle);
    row->setContentsMargins(16, 0, 16, 0);
    row->addWidget(dstTime);
    row->addStretch();
    row->addWidget(dspKids);
    row->addStretch();
    row->addWidget(dspCount);
    return pnTitle;
}

QFrame *TFrmChecker::buildSearchStrip()
{
    pnFind = panel(pnDisp, "pnFind");
    pnFind->setFixedHeight(60);
    auto *caption = label(pnFind, "Label5", QStringLiteral("카드번호"), pixelFont(QStringLiteral("굴림"), 20, true));
    edtCardNo = new QLineEdit(pnFind);
    edtCardNo->setObjectName(QStringLiteral("edtCardNo"));
    edtCardNo->setFont(pixelFont(QStringLiteral("굴림"), 27, true));
    edtCardNo->setFixedWidth(300);
    connect(edtCardNo, &QLineEdit::returnPressed, this, &TFrmChecker::edtCardNoKeyPress);
    btnKeyInput = new QPushButton(QStringLiteral("학번 검색"), pnFind);
    btnKeyInput->setObjectName(QStringLiteral("btnKeyInput"));
    btnKeyInput->setFont(pixelFont(QStringLiteral("굴림"), 18, true));
    btnKeyInput->setFixedHeight(44);
    btnKeyInput->setFocusPolicy(Qt::NoFocus);
    connect(btnKeyInput, &QPushButton::clicked, this, [this] { m_keypad->open(); });
    ImageLogo = picture(pnFind, "ImageLogo", QStringLiteral(":/images/logo.svg"), 200, 50);
    auto *row = new QHBoxLayout(pnFind);
    row->setContentsMargins(16, 0, 16, 0);
    row->addWidget(caption);
    row->addWidget(edtCardNo);
    row->addWidget(btnKeyInput);
    row->addStretch();
    row->addWidget(ImageLogo);
    return pnFind;
}

QFrame *TFrmChecker::buildListPanel()
{
    pnList = panel(pnDisp, "pnList");
    m_visits = new VisitListModel(this);
    connect(m_visits, &VisitListModel::rowPosted, this, [this] { dspCount->setText(headCountText(m_visits->rowCount())); });
    DBGrid = new VisitGrid(m_visits, pnList);
    auto *layout = new QVBoxLayout(pnList);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(DBGrid);
    return pnList;
}

void TFrmChecker::buildStatusBar(QWidget *statusBar)
{
    StatusIP = StatusPane(statusBar, "StatusIP", 124);
    StatusDbConected = StatusPane(statusBar, "StatusDbConected", 107);
    dspStation = StatusPane(statusBar, "dspStation", 0);
    dspStation->setStyleSheet(QStringLiteral("color: #C62828;"));
    dspStation->hide();
    dspSaler = StatusPane(statusBar, "dspSaler", 0);
    Verinfo = StatusPane(statusBar, "Verinfo", 190);
    logView = LogViewPane(statusBar, this);
    auto *row = new QHBoxLayout(statusBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(StatusIP);
    row->addWidget(StatusDbConected);
    row->addWidget(dspStation);
    row->addWidget(dspSaler, 1);
    row->addWidget(Verinfo);
    row->addWidget(logView);
}

// ---- start-up ----

void TFrmChecker::FormCreate()
{
    // The check and its download run on a thread of their own: the serving line never waits.
    if (m_options.autoUpgrade)
        SetupAutoUpgrader(this, QCoreApplication::applicationFilePath(), SiteSettings::read(m_dm.ConfFileName()));

    const QString programFolder = m_dm.ProgramFolder();
    m_background = QPixmap(QDir(programFolder).filePath(QStringLiteral("image/bgimg.jpg")));
    m_tile = QPixmap(QStringLiteral(":/images/bgtile.png"));

    QString sellerError;
    dspSaler->setText(SupportLine(GetSalerInfo(programFolder, &sellerError)));
    Verinfo->setText(GetVersionText());
    StatusIP->setText(QStringLiteral("접속IP:") + m_dm.DbInfo().Ip());
    StatusDbConected->setText(StationStatus::connectionText(m_dm.isConnected()));

    // The serving line: the daily log, the checks and, with [READER] OFFLINE, the local copy.
    const ReaderSettings reader = ReaderSettings::readForStation(m_dm.ConfFileName());
    CardPipeline::Options line;
    line.programFolder = programFolder;
    line.now = [this] { return now(); };
    line.standAlone = m_dm.StandAlone();
    line.checkTimeoutMs = m_options.checkTimeoutMs > 0 ? m_options.checkTimeoutMs : reader.checkTimeoutMs;
    line.offline = reader.offline;
    line.refreshMinutes = reader.offlineRefreshMinutes;
    line.maxAgeDays = reader.offlineMaxAgeDays;
    if (m_options.probeIntervalMs > 0)
        line.probeIntervalMs = m_options.probeIntervalMs;
    line.params = ConnectionParams(m_dm.DbInfo(), m_dm.alias());
    m_pipeline = std::make_unique<CardPipeline>(m_dm.Database(), line);
    m_visitBook = new VisitBook(
        [this](int period, std::function<void(const VisitBook::Rows &)> done) { m_pipeline->todayVisits(period, std::move(done)); },
        this);
    connect(m_visitBook, &VisitBook::visitAdded, m_visits, &VisitListModel::addVisit);
    connect(m_visitBook, &VisitBook::cleared, m_visits, &VisitListModel::clear);
    m_search = new StudentSearch(
        [this](const QString &stdNo, std::function<void(bool, const QString &)> done) {
            m_pipeline->findCardOfStudent(stdNo, std::move(done));
        },
        this);
    connect(m_search, &StudentSearch::notFound, dspMessage, &QLabel::setText);
    connect(m_search, &StudentSearch::cardFound, this, [this](const QString &cardNo) {
        edtFindStdNo->clear();
        edtCardNo->setFocus();
        PnKey->hide();
        HandleCardNumber(cardNo);
    });
    connect(m_pipeline.get(), &CardPipeline::cardDecided, this, &TFrmChecker::cardDecided);
    connect(m_pipeline.get(), &CardPipeline::stateChanged, this, &TFrmChecker::showPipelineState);
    connect(m_pipeline.get(), &CardPipeline::clockCompared, this, &TFrmChecker::showClockDifference);
    connect(m_pipeline.get(), &CardPipeline::replayed, this, &TFrmChecker::showReplay);
    connect(m_pipeline.get(), &CardPipeline::windowsReady, this, [this] {
        m_clock.setWindows(m_pipeline->windows());
        TimerCheckTimer();
    });
    // The lost-connection box ends the program; it is shown outside the handler that noticed the
    // loss, so cards keep being read and logged while it is up.
    connect(m_pipeline.get(), &CardPipeline::connectionLost, this,
            [this] { QTimer::singleShot(0, this, [this] { m_dm.DatabaseLostConnect(); }); });
    m_pipeline->start(now().date());
    if (!m_pipeline->startRefusal().isEmpty()) {
        showMessage(QMessageBox::Critical, QStringLiteral("프로그램 시작 오류"), m_pipeline->startRefusal());
        m_dm.end();
    }
    if (!m_pipeline->logError().isEmpty())
        showMessage(QMessageBox::Critical, QApplication::applicationDisplayName(), m_pipeline->logError());
    // The day's outcomes of an earlier run stay in the status bar after a restart.
    const std::array<int, 6> counts = m_pipeline->outcomeCounts(lineNow().date());
    if (std::any_of(counts.begin() + 1, counts.end() - 1, [](int count) { return count > 0; }))
        m_status.setReplayCounts(counts);

    m_scanner = new TCardScanner(m_dm.ConfFileName(), fLog, this);
    connect(m_scanner, &TCardScanner::OnReadDataEvent, this, [this](QObject *, const QString &cardNo) { HandleCardNumber(cardNo); });
    connect(m_scanner, &TCardScanner::portOpenFailed, this,
            [this](const QString &caption, const QString &text) { showMessage(QMessageBox::Critical, caption, text); });
    connect(m_scanner, &TCardScanner::portLost, this, [this](const QString &text) {
        // Not a modal box: the serving line goes on with the keyboard and the keypad.
        StatusDbConected->setToolTip(text);
        dspSaler->setText(QStringLiteral("카드 리더기 연결이 끊겼습니다: ") + text);
        LogPane::append(fLog, QStringLiteral("리더기 오류 : ") + text);
    });
    connect(m_scanner, &TCardScanner::noticeChanged, this,
            [this] { ReaderNotice::show(m_scanner->notice(), btnKeyInput, dspSaler); });
    m_scanner->open();
    if (isKeyboardModel(m_scanner->Model())) {
        m_keyboardCapture = new KeyboardReaderCapture(this);
        qApp->installEventFilter(m_keyboardCapture);
        connect(m_keyboardCapture, &KeyboardReaderCapture::cardTyped, this, &TFrmChecker::keyboardCardTyped);
    }
    ReaderNotice::showIfMissing(m_scanner->Model(), btnKeyInput, dspSaler);

    QString settingsError;
    const DisplaySettings display = DisplaySettings::readForStation(m_dm.ConfFileName(), &settingsError);
    // A settings file too large to read: the defaults run, and the status bar says why.
    if (!settingsError.isEmpty() || !sellerError.isEmpty()) {
        dspSaler->setText(settingsError.isEmpty() ? sellerError : settingsError);
        dspSaler->setToolTip(dspSaler->text());
    }
    m_sound = new VerdictSound(display.soundPlay, this);
    m_display->setShowMilliseconds(display.showMilliseconds);
    m_topMargin = display.topMargin;
    ApplyPanelColor(display.rgb);

    m_notice.setServerAddress(m_dm.DbInfo().Ip()); // resolved once, not per card
    if (!m_options.noticeAddress.isNull())
        m_notice.overrideDestination(m_options.noticeAddress, m_options.noticePort);

    m_clock.setWindows(m_pipeline->windows());
    showPipelineState();

    if (m_options.fullScreen)
        setWindowState(Qt::WindowMaximized);
    placeDisplay();
    ResetDisplay();
    TimerCheck->start();
}

void TFrmChecker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_readerNoticeShown && !m_scanner->PortReady()) {
        m_readerNoticeShown = true;
        showMessage(QMessageBox::Critical, QStringLiteral("카드 스캐너 오류 알림"),
                    QStringLiteral("카드 스캐너 연결에 실패 하였습니다.\r\n관리자에게 문의 하세요.. "));
    }
    edtCardNo->setFocus();
}

// The keypad sits on the display block's left edge with its bottom on the bottom of the search strip.
void TFrmChecker::placeDisplay()
{
    const int screenWidth = m_options.fullScreen && screen() ? screen()->geometry().width() : width();
    const QRect block = DisplayPlacement::block(screenWidth, height() - m_statusBar->height(), m_topMargin);
    pnDisp->setFixedHeight(block.height());
    pnDisp->move(block.topLeft());
    PnKey->move(0, block.height() - PnKey->height());
    PnKey->raise();
    m_statusBar->setGeometry(0, height() - m_statusBar->height(), width(), m_statusBar->height());
    fLog->setGeometry(width() - 168, 0, 168, height() - m_statusBar->height());
}

void TFrmChecker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeDisplay();
}

void TFrmChecker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_background.isNull()) {
        painter.fillRect(rect(), Qt::white);
        painter.drawPixmap(0, 0, m_background);
    } else {
        painter.fillRect(rect(), QBrush(m_tile)); // TileBackground
    }
}

void TFrmChecker::ApplyPanelColor(quint32 windowsColor)
{
    const QColor color = panelColor(windowsColor);
    for (QFrame *frame : {pnTitle, pnFind, PnKey, pnList}) {
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, color);
        frame->setPalette(palette);
    }
    QPalette bar = m_statusBar->palette();
    bar.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    m_statusBar->setPalette(bar);
}

// ---- the meal clock ----

void TFrmChecker::TimerCheckTimer()
{
    const QDateTime current = lineNow();
    dstTime->setText(clockText(current));
    if (!m_clock.tick(current.time(), m_pipeline->windowsKnown()))
        return;
    dspKids->setText(m_clock.periodTitle());
    m_visitBook->startPeriod(m_clock.period());
    dspCount->setText(headCountText(m_visits->rowCount()));
    ResetDisplay();
}

void TFrmChecker::ResetDisplay()
{
    m_display->reset(m_clock.mealRunning());
}

// ---- cards ----

// Every card goes to the pipeline, which logs it the moment it is read and decides it in the order
// read; the window shows each verdict when it is reported.
void TFrmChecker::HandleCardNumber(const QString &cardNo)
{
    m_pipeline->cardRead(cardNo, m_clock.period());
}

void TFrmChecker::cardDecided(const CardVerdict &verdict)
{
    m_display->show(verdict.result);
    if (verdict.result.verdict == ckServed) {
        // The time the meal is recorded at: the card's read time, on the server's clock.
        m_visitBook->addServed(verdict.cardNo, verdict.readAt.time(), m_display->student());
        DBGrid->scrollToTop();
        m_notice.send();
    }
}

// The banner while the station decides by itself (with the decisions not yet settled with the
// server), while a card's records cannot be written, and while the local file is being renewed.
void TFrmChecker::showPipelineState()
{
    const QStringList banner = m_pipeline->bannerLines();
    dspOffline->setText(banner.join(QLatin1Char('\n')));
    dspOffline->setVisible(!banner.isEmpty());
    if (!m_dm.StandAlone()) {
        using Connection = StationStatus::Connection;
        const CardPipeline::Mode mode = m_pipeline->mode();
        StatusDbConected->setText(StationStatus::connectionText(
            mode == CardPipeline::Mode::Online || mode == CardPipeline::Mode::Replaying ? Connection::Connected
            : mode == CardPipeline::Mode::Offline                                       ? Connection::Lost
                                                                                        : Connection::Failed));
    }
    m_status.setLocalFileText(m_pipeline->localFileMessage());
    showStationPane();
}

void TFrmChecker::showClockDifference(qint64 seconds)
{
    m_status.setClockDifference(seconds);
    showStationPane();
}

// After a replay: the outcomes of today's local decisions stay in the status bar, and the consoles
// are told to read their head counts again.
void TFrmChecker::showReplay(const QString &reportError)
{
    m_status.setReplayCounts(m_pipeline->outcomeCounts(lineNow().date()));
    dspStation->setToolTip(reportError);
    if (!reportError.isEmpty())
        LogPane::append(fLog, reportError);
    showStationPane();
    m_notice.send();
}

void TFrmChecker::showStationPane()
{
    dspStation->setText(m_status.paneText());
    dspStation->setVisible(!dspStation->text().isEmpty());
}

// One "오류 알림" box at a time, not modal: the serving line goes on while it is open, and a later
// error replaces its text instead of stacking boxes.
void TFrmChecker::showErrorNotice(const QString &text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!m_errorBox) {
        m_errorBox = new QMessageBox(QMessageBox::Critical, QStringLiteral("오류 알림"), shown, QMessageBox::Ok, this);
        m_errorBox->setWindowModality(Qt::NonModal);
        m_errorBox->setAttribute(Qt::WA_DeleteOnClose);
        m_errorBox->setAttribute(Qt::WA_ShowWithoutActivating);
        connect(m_errorBox, &QMessageBox::finished, this, [this] {
            m_scanner->drain();
            edtCardNo->setFocus();
        });
    } else {
        m_errorBox->setText(shown);
    }
    m_errorBox->show();
}

void TFrmChecker::ShowTimerTimer()
{
    m_display->showTimeUp();
}

// The keyboard-type reader types the number and Enter into the card-number box.
void TFrmChecker::edtCardNoKeyPress()
{
    if (m_scanner->Model() != ReaderModelKeyboard || edtCardNo->text().isEmpty() || !m_clock.mealRunning())
        return;
    const QString typed = edtCardNo->text();
    edtCardNo->clear(); // a second card typed during the verdict is read on its own
    keyboardCardTyped(typed);
}

// What a keyboard-type reader typed, into the card-number box or into a message box that had the
// focus: cut to the valid digits and handled as a card during a meal.
void TFrmChecker::keyboardCardTyped(const QString &typed)
{
    if (!m_clock.mealRunning())
        return;
    HandleCardNumber(KeyboardCardNumber(typed, m_scanner->DataCheck(), m_scanner->TrimLeftStr(), m_scanner->CardNoLength()));
}

// ---- keypad ----

void TFrmChecker::btnFindClick()
{
    m_search->start(edtFindStdNo->text(), m_clock.mealRunning());
}

// ---- menus and panes ----

void TFrmChecker::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu->popup(event->globalPos());
}

bool TFrmChecker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == logView && event->type() == QEvent::MouseButtonDblClick) {
        logViewDblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFrmChecker::logViewDblClick()
{
    fLog->setVisible(!fLog->isVisible());
    fLog->raise();
}

#pragma once

#include "MealClock.h"
#include "MealNotice.h"
#include "MealRules.h"
#include "StationStatus.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CardPipeline;
class KeyboardReaderCapture;
class StationLink;
class StudentSearch;
struct CardVerdict;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSvgWidget;
class QTableView;
class QTimer;
class QToolButton;
class SearchKeypad;
class TCardScanner;
class TDm;
class VerdictDisplay;
class VerdictPanel;
class VerdictSound;
class VisitBook;
class VisitListModel;

// The checker station's kiosk window: the meal clock, the card inputs, the verdict display, the
// list of today's visits, the daily log and the meal notice. It wires the serving line
// (CardPipeline) to its panels and draws what the widget-free station classes decide: the verdict
// display, the meal clock, the visit list, the status texts and the keypad's search.
class TFrmChecker : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        std::function<QDateTime()> now;            // the clock; empty: the system clock
        // Modal boxes (icon, caption, text); empty: QMessageBox. Tests capture them.
        std::function<void(QMessageBox::Icon, const QString &, const QString &)> message;
        QHostAddress noticeAddress;               // set: every notice goes here instead (tests)
        quint16 noticePort = MealNotice::Port;
        bool fullScreen = true;
        int checkTimeoutMs = 0;                   // deadline of a database call; 0: [READER] TIMEOUT
        int probeIntervalMs = 0;                  // between probes of the server while offline; 0: 2 s
        bool autoUpgrade = true;                  // the update check at start; tests switch it off
    };

    explicit TFrmChecker(TDm &dm, QWidget *parent = nullptr);
    TFrmChecker(TDm &dm, Options options, QWidget *parent = nullptr);
    ~TFrmChecker() override;

    // The single entry of a card number, from any input.
    void HandleCardNumber(const QString &cardNo);
    // One tick of the meal clock.
    void TimerCheckTimer();
    // The end of a verdict's display time.
    void ShowTimerTimer();

    int fchecktime() const { return m_clock.period(); }
    const MealWindows &mealWindows() const { return m_clock.windows(); }
    TCardScanner *cardScanner() const { return m_scanner; }
    VisitListModel *visitList() const { return m_visits; }
    VerdictSound *sound() const { return m_sound; }
    QString logFilePath() const;
    QTimer *showTimer() const;
    // The one "오류 알림" box while it is open.
    QMessageBox *errorBox() const { return m_errorBox; }
    // The serving line behind the window, for tests: idle when nothing waits for the server.
    CardPipeline *pipeline() const { return m_pipeline.get(); }
    StationLink *link() const;
    bool isIdle() const;

    // Controls, named as on the screen.
    QLabel *dstTime = nullptr, *dspKids = nullptr, *dspCount = nullptr, *dspMsg = nullptr;
    QLineEdit *edtCardNo = nullptr, *edtStdNo = nullptr, *edtGrade = nullptr, *edtClassRoom = nullptr,
              *edtClassNo = nullptr, *edtCustName = nullptr, *edtFindStdNo = nullptr;
    QPushButton *btnKeyInput = nullptr;
    QSvgWidget *ImageReady = nullptr, *ImageOk = nullptr, *ImageNo = nullptr, *ImageLogo = nullptr;
    QFrame *pnDisp = nullptr, *pnTitle = nullptr, *pnFind = nullptr, *pnView = nullptr, *pnList = nullptr,
           *PnKey = nullptr;
    QTableView *DBGrid = nullptr;
    QPlainTextEdit *fLog = nullptr;
    QLabel *StatusIP = nullptr, *StatusDbConected = nullptr, *dspSaler = nullptr, *Verinfo = nullptr,
           *logView = nullptr, *dspMessage = nullptr;
    // The banner while the station decides by itself, and the station's own status pane (clock
    // difference, replays).
    QLabel *dspOffline = nullptr, *dspStation = nullptr;
    QToolButton *btnFind = nullptr;
    QMenu *PopupMenu = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    QFrame *buildTitleStrip();
    QFrame *buildSearchStrip();
    QFrame *buildListPanel();
    void buildStatusBar(QWidget *statusBar);
    void FormCreate();

    void ResetDisplay();
    void ApplyPanelColor(quint32 windowsColor);
    void cardDecided(const CardVerdict &verdict);
    void showPipelineState();
    void showClockDifference(qint64 seconds);
    void showReplay(const QString &reportError);
    void showStationPane();
    void showErrorNotice(const QString &text);
    void keyboardCardTyped(const QString &typed);
    void edtCardNoKeyPress();
    void logViewDblClick();
    void btnFindClick();
    void showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);
    QDateTime now() const;
    // This computer's clock corrected to the server's: the meal clock and the visits go by it.
    QDateTime lineNow() const;
    void placeDisplay();

    TDm &m_dm;
    Options m_options;
    std::unique_ptr<CardPipeline> m_pipeline; // the serving line: log, checks, local decisions
    MealNotice m_notice;
    KeyboardReaderCapture *m_keyboardCapture = nullptr;
    QPointer<QMessageBox> m_errorBox;
    StudentSearch *m_search = nullptr;
    TCardScanner *m_scanner = nullptr;
    VerdictSound *m_sound = nullptr;
    VisitListModel *m_visits = nullptr;
    VisitBook *m_visitBook = nullptr;     // what the list holds: the running meal's visits
    VerdictDisplay *m_display = nullptr;  // what the verdict panel shows, and for how long
    VerdictPanel *m_verdictPanel = nullptr;
    SearchKeypad *m_keypad = nullptr;
    QTimer *TimerCheck = nullptr;
    QWidget *m_statusBar = nullptr;
    QPixmap m_background;
    QPixmap m_tile;
    MealClock m_clock;
    int m_topMargin = 0;
    bool m_readerNoticeShown = false;
    StationStatus m_status; // the clock difference and today's replayed decisions
};

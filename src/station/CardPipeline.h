#pragma once

#include "CardVerdict.h"
#include "CheckerSettings.h"
#include "DailyLog.h"
#include "FbConnection.h"
#include "MealRules.h"
#include "StationQueries.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <tuple>

#include <functional>
#include <memory>
#include <optional>

class DecisionJournal;
class LineActivity;
class LocalCopy;
class LocalStore;
class ServerWatch;
class StationLink;
class QTimer;
struct LocalDecision;
struct StationReply;

// The checker station's serving line without its window: a card is read, logged, decided online
// or from the local copy, recorded, and its verdict reported. The window only shows what the
// pipeline reports.
//
// Online, each card is checked by the meal check engine on the database thread (StationLink). With
// [READER] OFFLINE on, the station also keeps a local copy (LocalCopy) refreshed on a second
// connection (ServerWatch), and decides a card by itself when:
//  - its online check has no answer by the deadline: that card only; its late outcome settles it;
//  - the connection is lost, or a probe of the second connection gets no answer in time: the
//    station is offline and decides every card locally until a probe answers again.
// Each local decision is written to the local file, after its log line, before it is reported.
//
// Once the server answers again the station replays its accepted local decisions, oldest first,
// through the engine at their read times (MealCheckEngine::replayAt), deciding the cards read
// meanwhile locally and replaying them after. Each decision is marked in the local file only after
// its commit, so a replay cut off at any moment repeats exactly: a meal the server already holds at
// the read time is the station's own. After a replay it writes Log/Offline_yyMMdd.xlsx.
class CardPipeline : public QObject
{
    Q_OBJECT

public:
    enum class Mode {
        StandAlone,  // no database: every card in a meal is accepted
        Unconnected, // no connection and no copy to decide from: every card is a database error
        Online,
        Offline,     // deciding every card locally, probing the server
        Replaying,   // the server answers; the local decisions are being replayed, cards decided locally
    };

    struct Options
    {
        QString programFolder;
        std::function<QDateTime()> now; // the clock; empty: the system clock
        bool standAlone = false;
        int checkTimeoutMs = CheckTimeoutDefault;
        bool offline = true;            // [READER] OFFLINE
        int refreshMinutes = OfflineRefreshDefault;
        int maxAgeDays = OfflineMaxAgeDefault;
        int probeIntervalMs = 2000;     // between probes while offline
        FbConnectionParams params;      // the server, for the second connection and reconnecting
    };

    // The text of verdict 6 when the server gave no answer within the deadline and the station may
    // not decide by itself.
    static const QString NoAnswerText;
    // The text of verdict 6 without any connection.
    static const QString NotConnectedText;

    // `connection` is the program's connection, open or not; it must outlive the pipeline.
    CardPipeline(FbConnection &connection, Options options, QObject *parent = nullptr);
    ~CardPipeline() override;

    // Opens the daily log of `startDate` and the local file and starts in the mode that fits:
    // online with an open connection, offline from a recent enough copy, unconnected otherwise.
    void start(const QDate &startDate);
    // Empty when the daily log opened; its message otherwise.
    QString logError() const { return m_logError; }
    QString logFilePath() const;
    // Empty while the local file works; its message otherwise (the station then decides nothing itself).
    QString localFileError() const { return m_localError; }

    Mode mode() const { return m_mode; }
    bool isOffline() const { return m_mode == Mode::Offline; }
    // Offline or replaying: cards are decided from the local copy.
    bool decidesLocally() const { return m_mode == Mode::Offline || m_mode == Mode::Replaying; }
    // Today's (the date's) local decisions by outcome (index: LocalDecision::Outcome).
    std::array<int, 6> outcomeCounts(const QDate &date) const;
    // Local decisions not yet settled with the server.
    int waitingCount() const;
    // Nothing queued or running on either connection, and no replay under way.
    bool isIdle() const;

    // The meal windows: from the server online, from the copy offline, the defaults stand-alone.
    bool windowsKnown() const { return m_windowsKnown; }
    const MealWindows &windows() const { return m_windows; }

    // One card read during the meal `period`: logged at once, then decided; cardDecided() follows.
    // Nothing at all for an empty card number or in rest time.
    void cardRead(const QString &cardNo, int period);

    // Today's visits of a meal period, from the server or (offline) from the copy; nothing on failure.
    void todayVisits(int period, std::function<void(const QList<StationQueries::VisitRow> &)> done);
    // The card number of a student number: ok false on a database error, an empty number when none.
    void findCardOfStudent(const QString &stdNo, std::function<void(bool ok, const QString &cardNo)> done);

    // Refreshes the local copy now (online only), as the [READER] OFFLINEREFRESH timer does;
    // copyRefreshed() follows.
    void refreshCopyNow() { refreshCopy(); }

    StationLink *link() const { return m_link.get(); }
    LocalStore *localStore() const { return m_store.get(); }
    DecisionJournal *journal() const { return m_journal.get(); }

signals:
    void cardDecided(const CardVerdict &verdict);
    // The mode or the number of waiting decisions changed.
    void stateChanged();
    void windowsReady();
    // On each new connection: this computer's clock minus the server's, in seconds.
    void clockCompared(qint64 seconds);
    // The connection was lost and the station may not decide by itself: the program ends.
    void connectionLost();
    void copyRefreshed(bool ok, const QString &error);
    // A replay ended with every decision settled; `reportError` is empty when its reports were written.
    void replayed(const QString &reportError);

private:
    QDateTime now() const;
    bool openLocalFile();
    void startOnline();
    void startOffline();
    void startWatch();
    void setMode(Mode mode);

    void checkOnline(const QString &cardNo, int period, const QDateTime &readAt);
    void onlineAnswer(const QString &cardNo, int period, const QDateTime &readAt, const StationReply &reply,
                      const std::shared_ptr<std::atomic<bool>> &finishLate, const std::shared_ptr<qint64> &decisionId);
    void lateAnswer(qint64 decisionId, const StationReply &reply);
    CardVerdict decideLocally(const QString &cardNo, int period, const QDateTime &readAt, int live,
                              qint64 *decisionId = nullptr);
    void report(const CardVerdict &verdict);
    void rememberOnlineMeal(const QString &cardNo, const QDateTime &readAt, int period);

    void goOffline();
    void probeAnswered(const QDateTime &serverNow, bool newConnection);
    void probeUnanswered();
    void reconnect();
    void refreshCopy();

    void maybeReplay();
    void replayNext();
    void replayAnswer(const LocalDecision &decision, const StationReply &reply);
    void settle(const LocalDecision &decision, int outcome, const QString &note = {});
    void flushSettlements();
    void stopReplay();
    void finishReplay();

    FbConnection &m_connection;
    Options m_options;
    Mode m_mode = Mode::Unconnected;
    DailyLog m_log;
    QString m_logError;
    QString m_localError;
    std::unique_ptr<StationLink> m_link;
    std::unique_ptr<LocalStore> m_store;
    std::unique_ptr<LocalCopy> m_copy;
    std::unique_ptr<DecisionJournal> m_journal;
    std::unique_ptr<ServerWatch> m_watch;
    std::shared_ptr<LineActivity> m_lineActivity; // the online checks under way, for the refresh
    QTimer *m_probeTimer = nullptr;
    QTimer *m_refreshTimer = nullptr;
    bool m_reconnecting = false;
    bool m_windowsKnown = false;
    MealWindows m_windows = MealWindows::defaults();
    // Decisions whose online check still runs: their live outcome comes later.
    QSet<qint64> m_unsettled;
    QDate m_serverDate;            // the server's date at its last answer
    qint64 m_replayCursor = 0;     // the last decision the running replay reached
    bool m_replayJobRunning = false;
    bool m_replayHeld = false;     // a replay that met a database error waits for the next refresh
    QSet<QDate> m_replayDates;     // read dates of the decisions the running replay settled
    // Outcomes of replayed decisions not yet in the file: written together, each after its commit.
    // Lost to a crash, they are found again by the next replay (the meal held at the read time).
    QList<std::tuple<qint64, int, QString>> m_settlements;
};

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
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class DecisionJournal;
class DecisionReplay;
class LineActivity;
class LocalCopy;
class LocalFileKeeper;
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
// connection (ServerWatch), and decides by itself from the moment a check has no answer by the
// deadline, the connection is lost or a probe of the second connection gets no answer in time: that
// card and every later one, until a probe answers again. Each local decision is written to the
// local file, after its log line, before it is reported; an accepted card whose records cannot be
// written is not served. The local file is checked before each local decision (LocalFileKeeper).
//
// Times are the server's: the station's clock corrected by the difference measured at its last
// connection (kept in the local file), for the running meal, the weekday and every read time.
//
// Once the server answers again the station replays its accepted local decisions (DecisionReplay),
// deciding the cards read meanwhile locally; a replay the server fails takes the station back to
// deciding locally, and the next answered probe starts it again. After a replay it writes
// Log/Offline_yyMMdd.xlsx.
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
        // This computer's clock; empty: the system clock, corrected to the server's by the difference
        // measured at each connection. A clock given here (tests, benchmarks) is taken as it is.
        std::function<QDateTime()> now;
        bool standAlone = false;
        int checkTimeoutMs = CheckTimeoutDefault;
        bool offline = true;            // [READER] OFFLINE
        int refreshMinutes = OfflineRefreshDefault;
        int maxAgeDays = OfflineMaxAgeDefault;
        int probeIntervalMs = 2000;     // between probes while offline, and the local file's checks
        int keepAliveMs = 10000;        // between probes while online and idle
        FbConnectionParams params;      // the server, for the second connection and reconnecting
    };

    // The text of verdict 6 when the server gave no answer within the deadline and the station may
    // not decide by itself.
    static const QString NoAnswerText;
    // The text of verdict 6 without any connection.
    static const QString NotConnectedText;
    // The banner while a card's records cannot be written.
    static const QString RecordFailedText;

    // `connection` is the program's connection, open or not; it must outlive the pipeline.
    CardPipeline(FbConnection &connection, Options options, QObject *parent = nullptr);
    ~CardPipeline() override;

    // Opens the daily log of `startDate` and the local file and starts in the mode that fits:
    // online with an open connection, offline from a recent enough copy, unconnected otherwise.
    void start(const QDate &startDate);
    // Empty when the daily log opened; its message otherwise.
    QString logError() const { return m_logError; }
    QString logFilePath() const;
    // Set when the station must not start (run by root over another account's local file).
    QString startRefusal() const { return m_startRefusal; }

    Mode mode() const { return m_mode; }
    bool isOffline() const { return m_mode == Mode::Offline; }
    // Offline or replaying: cards are decided from the local copy.
    bool decidesLocally() const { return m_mode == Mode::Offline || m_mode == Mode::Replaying; }
    // The last card's log line or local decision could not be written.
    bool recordFailed() const { return m_recordFailed; }
    // What is wrong with the local file, or what became of a bad one; empty while it works.
    QString localFileMessage() const;
    // The red banner's lines: records failing, the local file, deciding locally; empty: no banner.
    QStringList bannerLines() const;
    // Today's (the date's) local decisions by outcome (index: LocalDecision::Outcome).
    std::array<int, 6> outcomeCounts(const QDate &date) const;
    // Local decisions not yet settled with the server.
    int waitingCount() const;
    // Nothing queued or running on either connection, and no replay under way.
    bool isIdle() const;

    // This computer's clock corrected to the server's by the difference measured at the last
    // connection: the meal, the weekday, the day and every read time go by it.
    QDateTime now() const;
    qint64 clockOffsetSeconds() const { return m_clockOffset; }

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
    // Checks the local file now, as before each local decision and every probe interval.
    void checkLocalFile();

    StationLink *link() const { return m_link.get(); }
    LocalStore *localStore() const;
    DecisionJournal *journal() const;

signals:
    void cardDecided(const CardVerdict &verdict);
    // The mode, the number of waiting decisions or the state of the local records changed.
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
    QDateTime stationNow() const;
    void startOnline();
    void startOffline();
    void startWatch();
    void setMode(Mode mode);
    void setRecordFailed(bool failed);
    void setClockOffset(qint64 seconds);
    bool writeLog(const QDateTime &readAt, const QString &cardNo);

    void checkOnline(const QString &cardNo, int period, const QDateTime &readAt, const QDateTime &stationAt);
    void onlineAnswer(const QString &cardNo, int period, const QDateTime &readAt, const QDateTime &stationAt,
                      bool logged, const StationReply &reply, const std::shared_ptr<std::atomic<bool>> &finishLate,
                      const std::shared_ptr<qint64> &decisionId);
    void lateAnswer(int generation, qint64 decisionId, const StationReply &reply);
    CardVerdict decideLocally(const QString &cardNo, int period, const QDateTime &readAt, const QDateTime &stationAt,
                              int live, bool logged, qint64 *decisionId = nullptr);
    void report(const CardVerdict &verdict);
    void rememberOnlineMeal(const QString &cardNo, const QDateTime &readAt, int period);

    void goOffline(bool cutOff = true);
    void probeAnswered(const QDateTime &serverNow, bool newConnection);
    void probeUnanswered();
    void reconnect();
    void refreshCopy();
    void localFileRenewed();

    void maybeReplay();
    void finishReplay(bool written, const QSet<QDate> &dates);

    FbConnection &m_connection;
    Options m_options;
    Mode m_mode = Mode::Unconnected;
    DailyLog m_log;
    QString m_logError;
    QString m_startRefusal;
    std::unique_ptr<StationLink> m_link;
    std::unique_ptr<LocalFileKeeper> m_keeper;
    std::unique_ptr<DecisionReplay> m_replay;
    std::unique_ptr<ServerWatch> m_watch;
    std::shared_ptr<LineActivity> m_lineActivity; // the online checks under way, for the refresh
    QTimer *m_probeTimer = nullptr;
    QTimer *m_refreshTimer = nullptr;
    QTimer *m_checkTimer = nullptr;   // the local file's checks, and the probes while online
    int m_ticksSinceProbe = 0;
    bool m_reconnecting = false;
    int m_reconnectWaits = 0;         // answered probes while a reconnect waited behind a late check
    bool m_windowsKnown = false;
    bool m_recordFailed = false;
    qint64 m_clockOffset = 0;         // the server's clock minus this computer's, in seconds
    MealWindows m_windows = MealWindows::defaults();
    // Decisions whose online check still runs: their live outcome comes later.
    QSet<qint64> m_unsettled;
    QDate m_serverDate;            // the server's date at its last answer
    // Days with local decisions made or settled since the last report: reported once the station is
    // back, also when a late check settled them all and nothing is left to replay.
    QSet<QDate> m_unreportedDates;
};

#pragma once

#include "MealRules.h"

#include <QDate>
#include <QString>
#include <QTime>

#include "FbTransaction.h"

#include <functional>
#include <memory>
#include <optional>

class FbConnection;
class FbError;

// The student shown on the checker's screen once the card is found.
struct StudentDetails
{
    QString StdNo;
    QString Grade;
    QString ClassRoom;
    QString ClassNo; // plain digits
    QString CustName;
};

struct CheckResult
{
    int verdict = ckDbError;
    bool studentFound = false;
    StudentDetails student;
    QString errorText; // set with ckDbError only
    int writeAttempts = 0; // writes of the meal row tried (0, 1 or 2)
    bool lostConnection = false; // verdict 6 came from a lost server connection
    // Verdict 6 from a commit that failed on its way: the meal may have been recorded all the same.
    bool commitUncertain = false;
    QTime heldTime; // replays: with verdict 3, the time of the meal the server already holds
};

// Decides whether the owner of a card may eat the running meal and records the meal.
//
// One student and day has one TB_SALES row (a unique index keeps it so). A meal is recorded by an
// insert of that row or by an update that only succeeds while the period's count is still 0. When
// the write fails because of another transaction (a unique violation, an update conflict, a lock
// wait that ran out, or no row updated), the engine looks once more: a meal now recorded means
// another station served it (already served); otherwise the write is tried once more, and a second
// failure means the row is held elsewhere (a database error with a message to try again). So a
// card costs at most two lock waits. No student row is ever locked.
// Look-ups run in one read-only transaction kept between cards; each write has its own short
// transaction that waits only a few seconds for a row held by another station.
class MealCheckEngine
{
public:
    struct Options
    {
        int lockTimeoutSeconds = 3; // how long a write waits for a meal row held by another station
    };

    // The text of verdict 6 when the meal row stays held by another transaction.
    static const QString RowInUseText;

    explicit MealCheckEngine(FbConnection &connection);
    MealCheckEngine(FbConnection &connection, Options options);
    ~MealCheckEngine();
    MealCheckEngine(const MealCheckEngine &) = delete;
    MealCheckEngine &operator=(const MealCheckEngine &) = delete;

    // The live check: the server's date and time, the weekday of this computer's date (or of
    // `today`, the station's date corrected to the server's clock, when given).
    // `mayWrite`, when given, is called before the meal is written and again before it is committed,
    // and may wait (the station waits there for the card's log line to reach the disk); false
    // leaves the meal unrecorded (the caller stopped waiting for the answer).
    CheckResult CheckCard(const QString &cardNo, int period, const std::function<bool()> &mayWrite = {},
                          const QDate &today = QDate());

    // A check at a given moment (applying a checker's log): that date, time and weekday.
    CheckResult checkAt(const QString &cardNo, const QDate &date, const QTime &time, int period);

    // A station's own decision made offline, replayed as checkAt records it (that date, time and
    // weekday), for the student it was decided for: a student no longer active, or no longer
    // carrying the card, is verdict 4. With verdict 3, heldTime is the time of the meal held.
    CheckResult replayAt(int customerId, const QString &cardNo, const QDate &date, const QTime &time, int period);

    // Called with every database error before it becomes verdict 6 (the data module's error filter).
    void setErrorObserver(std::function<void(const FbError &)> observer);

    // Lets go of the prepared statements and the kept transaction, before the connection is closed
    // or opened anew.
    void forgetConnection();

private:
    struct Statements;
    struct Moment
    {
        bool live = true;
        QDate date;
        QTime time;
        QString weekday;
        const std::function<bool()> *mayWrite = nullptr;
        int customerId = 0; // a replay: the student the card was decided for
    };

    enum class WriteOutcome { Recorded, Conflict };

    CheckResult run(const QString &cardNo, int period, const Moment &moment);
    MealLookup lookUp(const QString &cardNo, int period, const Moment &moment, CheckResult &result);
    MealLookup lookUpAgainOnAStaleTransaction(const QString &cardNo, int period, const Moment &moment,
                                              CheckResult &result);
    WriteOutcome record(const MealLookup &lookup, int period, const Moment &moment);
    CheckResult failed(CheckResult result, const FbError &error);
    void commit(FbTransaction &transaction);
    void forgetStatementsOfOtherAttachments();
    void stopTalkingIfLost(const FbError &error);

    FbConnection &m_connection;
    Options m_options;
    std::optional<FbTransaction> m_lookupTransaction;
    std::unique_ptr<Statements> m_statements;
    quint64 m_preparedOn = 0; // attachment the statements belong to
    std::function<void(const FbError &)> m_errorObserver;
    bool m_commitFailed = false; // the last error came from a commit
};

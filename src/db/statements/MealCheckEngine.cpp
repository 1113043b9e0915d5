#include "MealCheckEngine.h"

#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "KoreanWeekday.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString AbandonedText = QStringLiteral("기록하지 않았습니다: 응답을 기다리는 시간이 지났습니다.");

// The columns of one meal period.
struct PeriodColumns
{
    const char *flag;
    const char *weekdays;
    const char *count;
    const char *time;
};

const std::array<PeriodColumns, 4> Columns = {{
    {nullptr, nullptr, nullptr, nullptr},
    {"MONYN", "MONYOIL", "BREAKFAST", "BREAKFASTTIME"},
    {"LUNYN", "LUNYOIL", "LUNCH", "LUNCHTIME"},
    {"DINYN", "DINYOIL", "DINNER", "DINNERTIME"},
}};

// What a statement's positional parameters stand for, in order.
enum class Param { CardNo, CustomerId, SalesId, Date, Time, Weekday };

struct StatementText
{
    QString sql;
    std::vector<Param> params;
};

// A replay also names the student and reads the times of the meals held.
StatementText lookupText(bool live, bool replay = false)
{
    StatementText text;
    text.sql = QStringLiteral(
        "SELECT  CUST.CUSTOMERIDNO,  CUST.STDNO,  CUST.CARDNO,  CUST.CUSTNAME, CUST.GRADE, CUST.CLASSROOM, CUST.MAJOR,"
        " CUST.CLASSNO, CUST.MONYN,  CUST.MONYOIL,  CUST.LUNYN,  CUST.LUNYOIL,  CUST.DINYN,   CUST.DINYOIL, REP.*"
        " FROM  tb_customer AS CUST LEFT JOIN (SELECT  SALESIDNO, SCUSTIDNO, BREAKFAST,  LUNCH,  DINNER%2 FROM  TB_SALES"
        " WHERE SDATE = %1  ) AS REP ON CUST.CUSTOMERIDNO = REP.SCUSTIDNO"
        " WHERE  (CUST.CARDNO = ?) AND (CUST.DORMANCY = 0)%3")
                   .arg(live ? QStringLiteral("CAST('today' as date)") : QStringLiteral("?"),
                        replay ? QStringLiteral(", BREAKFASTTIME, LUNCHTIME, DINNERTIME") : QString(),
                        replay ? QStringLiteral(" AND (CUST.CUSTOMERIDNO = ?)") : QString());
    if (!live)
        text.params.push_back(Param::Date);
    text.params.push_back(Param::CardNo);
    if (replay)
        text.params.push_back(Param::CustomerId);
    return text;
}

// Counts up the period's meal only while it is still unrecorded, so a station that lost a race
// changes nothing.
StatementText updateText(int period, bool live)
{
    const PeriodColumns &c = Columns[size_t(period)];
    StatementText text;
    text.sql = QStringLiteral("UPDATE  TB_SALES SET %1 = %2, %3 = COALESCE(%3, 0) + 1 WHERE SALESIDNO = ? AND COALESCE(%3, 0) < 1")
                   .arg(QLatin1String(c.time), live ? QStringLiteral("cast('now' as time)") : QStringLiteral("?"),
                        QLatin1String(c.count));
    if (!live)
        text.params.push_back(Param::Time);
    text.params.push_back(Param::SalesId);
    return text;
}

StatementText insertText(int period, bool live)
{
    StatementText text;
    text.sql = QStringLiteral(
        "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH,"
        " DINNERTIME, DINNER) VALUES (GEN_ID(gen_tb_sales_idno,1), ?, ");
    text.params = {Param::CustomerId};
    if (live) {
        text.sql += QStringLiteral("CAST('today' as DATE), ?");
        text.params.push_back(Param::Weekday);
    } else {
        text.sql += QStringLiteral("?, ?");
        text.params.push_back(Param::Date);
        text.params.push_back(Param::Weekday);
    }
    for (int meal = mpBreakfast; meal <= mpDinner; ++meal) {
        if (meal != period) {
            text.sql += QStringLiteral(", null, 0");
        } else if (live) {
            text.sql += QStringLiteral(", cast('now' as time), 1");
        } else {
            text.sql += QStringLiteral(", ?, 1");
            text.params.push_back(Param::Time);
        }
    }
    text.sql += QStringLiteral(" )");
    return text;
}

} // namespace

// Statements prepared on first use and kept for the engine's life: [live or given moment][period].
struct MealCheckEngine::Statements
{
    struct Prepared
    {
        std::optional<FbStatement> statement;
        std::vector<Param> params;
    };

    std::array<Prepared, 3> lookup; // live, at a given moment, replay
    std::array<std::array<Prepared, 4>, 2> update;
    std::array<std::array<Prepared, 4>, 2> insert;

    static FbStatement &get(Prepared &slot, FbTransaction &transaction, const StatementText &text)
    {
        if (!slot.statement) {
            slot.statement.emplace(transaction, text.sql);
            slot.params = text.params;
        }
        return *slot.statement;
    }
};

namespace {

struct Values
{
    QString cardNo;
    int customerId = 0;
    int salesId = 0;
    QDate date;
    QTime time;
    QString weekday;
};

void bindValues(FbStatement &statement, const std::vector<Param> &params, const Values &values)
{
    for (size_t i = 0; i < params.size(); ++i) {
        const int index = int(i);
        switch (params[i]) {
        case Param::CardNo: statement.setText(index, values.cardNo); break;
        case Param::CustomerId: statement.setInt(index, values.customerId); break;
        case Param::SalesId: statement.setInt(index, values.salesId); break;
        case Param::Date: statement.setDate(index, values.date); break;
        case Param::Time: statement.setTime(index, values.time); break;
        case Param::Weekday: statement.setText(index, values.weekday); break;
        }
    }
}

} // namespace

MealCheckEngine::MealCheckEngine(FbConnection &connection)
    : MealCheckEngine(connection, Options())
{
}

MealCheckEngine::MealCheckEngine(FbConnection &connection, Options options)
    : m_connection(connection)
    , m_options(options)
    , m_statements(std::make_unique<Statements>())
{
}

MealCheckEngine::~MealCheckEngine() = default;

void MealCheckEngine::setErrorObserver(std::function<void(const FbError &)> observer)
{
    m_errorObserver = std::move(observer);
}

const QString MealCheckEngine::RowInUseText =
    QStringLiteral("다른 곳에서 사용 중인 자료입니다. 잠시 후 다시 시도하세요.");

CheckResult MealCheckEngine::CheckCard(const QString &cardNo, int period, const std::function<bool()> &mayWrite,
                                       const QDate &today)
{
    Moment moment;
    moment.weekday = KoreanWeekdayOf(today.isValid() ? today : QDate::currentDate());
    if (mayWrite)
        moment.mayWrite = &mayWrite;
    return run(cardNo, period, moment);
}

CheckResult MealCheckEngine::checkAt(const QString &cardNo, const QDate &date, const QTime &time, int period)
{
    Moment moment;
    moment.live = false;
    moment.date = date;
    moment.time = time;
    moment.weekday = KoreanWeekdayOf(date);
    return run(cardNo, period, moment);
}

CheckResult MealCheckEngine::replayAt(int customerId, const QString &cardNo, const QDate &date, const QTime &time,
                                      int period)
{
    Moment moment;
    moment.live = false;
    moment.date = date;
    moment.time = time;
    moment.weekday = KoreanWeekdayOf(date);
    moment.customerId = customerId;
    return run(cardNo, period, moment);
}

CheckResult MealCheckEngine::run(const QString &cardNo, int period, const Moment &moment)
{
    CheckResult result;
    if (period < mpRest || period > mpDinner) {
        result.errorText = QStringLiteral("알 수 없는 식사 시간 코드입니다: %1").arg(period);
        return result;
    }
    // No student carries a card number longer than the column holds.
    constexpr qsizetype CardNoLength = 20;
    if (cardNo.size() > CardNoLength) {
        result.verdict = ckUnknownCard;
        return result;
    }
    forgetStatementsOfOtherAttachments();
    m_commitFailed = false;
    try {
        // A failed write means another transaction changed or holds the row. The second look tells
        // which: a meal recorded meanwhile was served elsewhere (the race of two stations);
        // otherwise the write is tried once more, and failing again, the row is held.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const MealLookup lookup = attempt == 1 ? lookUpAgainOnAStaleTransaction(cardNo, period, moment, result)
                                                   : lookUp(cardNo, period, moment, result);
            result.verdict = DecideMeal(lookup, moment.weekday);
            if (result.verdict != ckServed)
                return result;
            ++result.writeAttempts;
            if (record(lookup, period, moment) == WriteOutcome::Recorded)
                return result;
        }
        result.verdict = ckDbError;
        result.errorText = RowInUseText;
        return result;
    } catch (const FbError &error) {
        stopTalkingIfLost(error);
        m_lookupTransaction.reset(); // a fresh one for the next card
        return failed(std::move(result), error);
    }
}

// A kept look-up transaction may have gone bad between cards (a server that restarted, an attachment
// shut down); its error can be misleading, so the look-up is tried once more in a new transaction,
// whose error then tells what is really wrong. A lost connection is not misleading: no new
// transaction can start on that attachment.
MealLookup MealCheckEngine::lookUpAgainOnAStaleTransaction(const QString &cardNo, int period, const Moment &moment,
                                                           CheckResult &result)
{
    const bool kept = m_lookupTransaction && m_lookupTransaction->isActive();
    try {
        return lookUp(cardNo, period, moment, result);
    } catch (const FbError &error) {
        stopTalkingIfLost(error);
        m_lookupTransaction.reset();
        if (!kept || error.isLostConnection())
            throw;
    }
    return lookUp(cardNo, period, moment, result);
}

// Look-ups share one read-only read-committed transaction kept open between cards: every statement
// in it sees the latest committed rows, Firebird treats it as committed from its start (it holds
// back no garbage collection), and the station saves a start and a commit per card.
MealLookup MealCheckEngine::lookUp(const QString &cardNo, int period, const Moment &moment, CheckResult &result)
{
    if (!m_lookupTransaction || !m_lookupTransaction->isActive())
        m_lookupTransaction.emplace(m_connection, FbTransactionOptions::readOnlyCommitted());
    FbTransaction &transaction = *m_lookupTransaction;
    const bool replay = moment.customerId > 0;
    Statements::Prepared &slot = m_statements->lookup[replay ? 2 : moment.live ? 0 : 1];
    FbStatement &select = Statements::get(slot, transaction, lookupText(moment.live, replay));
    Values values;
    values.cardNo = cardNo;
    values.date = moment.date;
    values.customerId = moment.customerId;
    bindValues(select, slot.params, values);
    select.open(transaction);

    MealLookup lookup;
    if (select.fetch()) {
        lookup.found = true;
        lookup.customerId = select.asInt(0);
        result.studentFound = true;
        result.student.StdNo = select.asString(1);
        result.student.CustName = select.asString(3);
        result.student.Grade = select.asString(4);
        result.student.ClassRoom = select.asString(5);
        result.student.ClassNo = QString::number(select.asInt(7));
        if (period != mpRest) {
            const PeriodColumns &c = Columns[size_t(period)];
            lookup.signedUp = select.asInt(select.column(QLatin1String(c.flag))) != 0;
            lookup.weekdayList = select.asString(select.column(QLatin1String(c.weekdays)));
            const int salesColumn = select.column(QStringLiteral("SALESIDNO"));
            if (!select.isNull(salesColumn)) {
                lookup.salesId = select.asInt(salesColumn);
                lookup.count = select.asInt(select.column(QLatin1String(c.count)));
                if (replay)
                    result.heldTime = select.asTime(select.column(QLatin1String(c.time)));
            }
        }
    }
    select.close();
    return lookup;
}

// Writes the meal; Conflict when another transaction changed or holds the student's row.
MealCheckEngine::WriteOutcome MealCheckEngine::record(const MealLookup &lookup, int period, const Moment &moment)
{
    if (moment.mayWrite && !(*moment.mayWrite)())
        throw FbError(AbandonedText);
    const size_t mode = moment.live ? 0 : 1;
    FbTransaction transaction =
        m_connection.startTransaction(FbTransactionOptions::readCommitted(m_options.lockTimeoutSeconds));
    Values values;
    values.customerId = lookup.customerId;
    values.salesId = lookup.salesId;
    values.date = moment.date;
    values.time = moment.time;
    values.weekday = moment.weekday;
    try {
        qint64 changed = 0;
        if (lookup.salesId > 0) {
            Statements::Prepared &slot = m_statements->update[mode][size_t(period)];
            FbStatement &update = Statements::get(slot, transaction, updateText(period, moment.live));
            bindValues(update, slot.params, values);
            changed = update.execute(transaction);
        } else {
            Statements::Prepared &slot = m_statements->insert[mode][size_t(period)];
            FbStatement &insert = Statements::get(slot, transaction, insertText(period, moment.live));
            bindValues(insert, slot.params, values);
            changed = insert.execute(transaction);
        }
        if (changed != 1) {
            transaction.rollback();
            return WriteOutcome::Conflict;
        }
        if (moment.mayWrite && !(*moment.mayWrite)()) {
            transaction.rollback();
            throw FbError(AbandonedText);
        }
        commit(transaction);
        return WriteOutcome::Recorded;
    } catch (const FbError &error) {
        // Firebird 3 reports a row held by a live transaction as an update conflict once the lock
        // wait runs out, just like a row changed by a station that committed first.
        if (error.isUniqueViolation() || error.isUpdateConflict())
            return WriteOutcome::Conflict;
        stopTalkingIfLost(error);
        throw;
    }
}

// A commit that fails may still have reached the server: the caller is told it is not sure.
void MealCheckEngine::commit(FbTransaction &transaction)
{
    try {
        transaction.commit();
    } catch (const FbError &) {
        m_commitFailed = true;
        throw;
    }
}

void MealCheckEngine::forgetConnection()
{
    m_lookupTransaction.reset();
    m_statements = std::make_unique<Statements>();
    m_preparedOn = 0;
}

// After a lost connection nothing more is sent on the attachment: a rollback sent while the server
// shuts the attachment down can wait for an answer that never comes. Aborting closes the socket,
// so the transactions' handles are then released at once.
void MealCheckEngine::stopTalkingIfLost(const FbError &error)
{
    if (error.isLostConnection())
        m_connection.cancelOperation(FbConnection::Cancel::Abort);
}

// Statements prepared on an attachment that has since been closed or replaced are useless.
void MealCheckEngine::forgetStatementsOfOtherAttachments()
{
    if (m_preparedOn == m_connection.attachmentSerial())
        return;
    m_lookupTransaction.reset();
    m_statements = std::make_unique<Statements>();
    m_preparedOn = m_connection.attachmentSerial();
}

CheckResult MealCheckEngine::failed(CheckResult result, const FbError &error)
{
    if (m_errorObserver)
        m_errorObserver(error);
    result.verdict = ckDbError;
    result.errorText = error.message();
    result.lostConnection = error.isLostConnection();
    result.commitUncertain = std::exchange(m_commitFailed, false);
    return result;
}

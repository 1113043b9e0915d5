/*
 * Keeps the station's local decisions in the decisions table of the LocalStore file and reads them
 * back as LocalDecision values. append writes one row and takes its id from the insert, and
 * appendKept writes many rows in one transaction. setLive, settle and settleAll update a row's
 * online-check state or outcome by id. Every read goes through select, which fills each row with
 * fromRow and orders by id so the oldest comes first; fromRow also flags rows unfit to replay.
 * Dates and times are stored as ISO date and hh:mm:ss text, and servedHere and ofDate match
 * against that same text.
 */
#include "DecisionJournal.h"

#include "LocalStore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Order matters: fromRow reads these by position, so stationRead is column 15 even though it is
// the last value append binds.
const QString Columns = QStringLiteral(
    "id, cardNo, customerId, stdNo, custName, grade, classRoom, classNo, readDate, readTime, period, verdict, live,"
    " outcome, note, stationRead");

LocalDecision fromRow(const QSqlQuery &query)
{
    LocalDecision d;
    d.id = query.value(0).toLongLong();
    d.cardNo = query.value(1).toString();
    d.customerId = query.value(2).toInt();
    d.student.StdNo = query.value(3).toString();
    d.student.CustName = query.value(4).toString();
    d.student.Grade = query.value(5).toString();
    d.student.ClassRoom = query.value(6).toString();
    d.student.ClassNo = query.value(7).toString();
    const QString dateText = query.value(8).toString();
    const QString timeText = query.value(9).toString();
    // The texts are parsed with the same formats append writes; a text that does not parse gives
    // an invalid date or time, which the checks below catch.
    const QDate readDate = QDate::fromString(dateText, Qt::ISODate);
    const QTime readTime = QTime::fromString(timeText, QStringLiteral("hh:mm:ss"));
    d.readAt = QDateTime(readDate, readTime); // an invalid time would read as midnight here
    d.stationReadAt = QDateTime::fromString(query.value(15).toString(), Qt::ISODate);
    d.period = query.value(10).toInt();
    d.verdict = query.value(11).toInt();
    d.live = LocalDecision::Live(query.value(12).toInt());
    d.outcome = LocalDecision::Outcome(query.value(13).toInt());
    d.note = query.value(14).toString();
    // The file is this program's, but a row may still have been damaged or written by hand.
    if (d.period < mpBreakfast || d.period > mpDinner)
        d.rowProblem = QStringLiteral("식사 코드가 잘못되었습니다 (%1)").arg(query.value(10).toString());
    else if (!readDate.isValid() || !readTime.isValid())
        d.rowProblem = QStringLiteral("읽은 날짜나 시각이 잘못되었습니다 (%1 %2)").arg(dateText, timeText);
    else if (d.cardNo.trimmed().isEmpty())
        d.rowProblem = QStringLiteral("카드번호가 없습니다");
    else if (d.customerId <= 0)
        d.rowProblem = QStringLiteral("학생 번호가 없습니다");
    // Only the first problem found is kept, checked in the order period, date and time, card,
    // student; for example, a row with period 0 and an empty card reports the period.
    return d;
}

} // namespace

DecisionJournal::DecisionJournal(LocalStore &store)
    : m_store(store)
{
}

// Binds values in the INSERT's column order. readAt is split into an ISO date and an hh:mm:ss
// time, the same texts servedHere and ofDate look for.
bool DecisionJournal::append(LocalDecision &decision, QString *error)
{
    QSqlQuery query(m_store.db());
    query.prepare(QStringLiteral(
        "INSERT INTO decisions (cardNo, customerId, stdNo, custName, grade, classRoom, classNo, readDate, readTime,"
        " period, verdict, live, outcome, note, stationRead) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(decision.cardNo);
    query.addBindValue(decision.customerId);
    query.addBindValue(decision.student.StdNo);
    query.addBindValue(decision.student.CustName);
    query.addBindValue(decision.student.Grade);
    query.addBindValue(decision.student.ClassRoom);
    query.addBindValue(decision.student.ClassNo);
    query.addBindValue(decision.readAt.date().toString(Qt::ISODate));
    query.addBindValue(decision.readAt.time().toString(QStringLiteral("hh:mm:ss")));
    query.addBindValue(decision.period);
    query.addBindValue(decision.verdict);
    query.addBindValue(int(decision.live));
    query.addBindValue(int(decision.outcome));
    query.addBindValue(decision.note);
    // An invalid station clock is stored as a null text, which fromRow reads back as an invalid
    // QDateTime.
    query.addBindValue(decision.stationReadAt.isValid() ? QVariant(decision.stationReadAt.toString(Qt::ISODate))
                                                        : QVariant(QMetaType::fromType<QString>()));
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // The id is taken only after the row is in, so a failed insert leaves decision.id unchanged.
    decision.id = query.lastInsertId().toLongLong();
    return true;
}

// Either every kept decision goes in or none does. The first failed append rolls the whole
// transaction back, and its error text comes from append.
bool DecisionJournal::appendKept(const QList<LocalDecision> &decisions, QString *error)
{
    QSqlDatabase &db = m_store.db();
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // Each decision is copied, so append sets the new id only on the copy and the caller's list
    // keeps its old ids.
    for (LocalDecision decision : decisions) {
        if (!append(decision, error)) {
            db.rollback();
            return false;
        }
    }
    if (db.commit())
        return true;
    if (error)
        *error = db.lastError().text();
    db.rollback();
    return false;
}

bool DecisionJournal::setLive(qint64 id, LocalDecision::Live live)
{
    QSqlQuery query(m_store.db());
    query.prepare(QStringLiteral("UPDATE decisions SET live = ? WHERE id = ?"));
    query.addBindValue(int(live));
    query.addBindValue(id);
    // Returns true even when no row has that id, since the UPDATE then simply changes nothing.
    return query.exec();
}

bool DecisionJournal::settle(qint64 id, LocalDecision::Outcome outcome, const QString &note)
{
    QSqlQuery query(m_store.db());
    query.prepare(QStringLiteral("UPDATE decisions SET outcome = ?, note = ? WHERE id = ?"));
    query.addBindValue(int(outcome));
    query.addBindValue(note);
    query.addBindValue(id);
    return query.exec();
}

// Writes all outcomes in one transaction, reusing one prepared statement. Any failed update rolls
// back every outcome before it, so a batch lands whole or not at all. No error text is reported.
bool DecisionJournal::settleAll(const QList<Settlement> &settlements)
{
    QSqlDatabase &db = m_store.db();
    if (!db.transaction())
        return false;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE decisions SET outcome = ?, note = ? WHERE id = ?"));
    for (const Settlement &s : settlements) {
        query.addBindValue(int(s.outcome));
        query.addBindValue(s.note);
        query.addBindValue(s.id);
        if (!query.exec()) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

bool DecisionJournal::servedHere(int customerId, const QDate &date, int period) const
{
    QSqlQuery query(m_store.db());
    query.prepare(QStringLiteral(
        "SELECT 1 FROM decisions WHERE customerId = ? AND readDate = ? AND period = ? AND verdict = ? LIMIT 1"));
    query.addBindValue(customerId);
    query.addBindValue(date.toString(Qt::ISODate));
    query.addBindValue(period);
    query.addBindValue(int(ckServed));
    // False both when no served decision matches and when the query fails; LIMIT 1 stops at the
    // first match.
    return query.exec() && query.next();
}

// `where` and the limit are pasted into the SQL text, while `values` are bound in order to its
// placeholders; the callers here pass only fixed clauses. A failed query returns an empty list,
// the same as when no row matches.
QList<LocalDecision> DecisionJournal::select(const QString &where, const QVariantList &values, int limit) const
{
    QList<LocalDecision> decisions;
    QSqlQuery query(m_store.db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM decisions %2 ORDER BY id%3")
                      .arg(Columns, where, limit > 0 ? QStringLiteral(" LIMIT %1").arg(limit) : QString()));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return decisions;
    while (query.next())
        decisions.append(fromRow(query));
    return decisions;
}

QList<LocalDecision> DecisionJournal::pending() const
{
    return select(QStringLiteral("WHERE outcome = ?"), {int(LocalDecision::Outcome::Pending)});
}

// Ordered by id with LIMIT 1, this is the oldest pending row above afterId. Walking with each
// found id as the next afterId visits every pending row once.
std::optional<LocalDecision> DecisionJournal::nextPending(qint64 afterId) const
{
    const QList<LocalDecision> found =
        select(QStringLiteral("WHERE outcome = ? AND id > ?"), {int(LocalDecision::Outcome::Pending), afterId}, 1);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

int DecisionJournal::pendingCount() const
{
    QSqlQuery query(m_store.db());
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM decisions WHERE outcome = ?"));
    query.addBindValue(int(LocalDecision::Outcome::Pending));
    // A failed query counts as 0.
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}

QList<LocalDecision> DecisionJournal::ofDate(const QDate &date) const
{
    // Matched on the stored readDate text, which is the date of the server-corrected read time.
    return select(QStringLiteral("WHERE readDate = ?"), {date.toString(Qt::ISODate)});
}

QList<LocalDecision> DecisionJournal::all() const
{
    return select(QString(), {});
}

std::optional<LocalDecision> DecisionJournal::find(qint64 id) const
{
    const QList<LocalDecision> found = select(QStringLiteral("WHERE id = ?"), {id});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

QString outcomeText(LocalDecision::Outcome outcome)
{
    switch (outcome) {
    case LocalDecision::Outcome::Pending: return {};
    case LocalDecision::Outcome::Recorded: return QStringLiteral("저장");
    case LocalDecision::Outcome::AlreadyRecorded: return QStringLiteral("이미 저장");
    case LocalDecision::Outcome::Double: return QStringLiteral("중복");
    case LocalDecision::Outcome::Mismatch: return QStringLiteral("불일치");
    case LocalDecision::Outcome::Refused: return QStringLiteral("거절");
    }
    // Reached for a value outside the named ones, which fromRow's cast from a stored integer can
    // produce.
    return {};
}

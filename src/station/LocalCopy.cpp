/*
 * Keeps the station's local copy in the LocalStore file: the students and meals tables, plus meta
 * keys for the refresh time, meal windows and roster digest. replace loads a CopySnapshot in one
 * transaction, rewriting students only when the roster digest changed and meals only where they
 * differ. lookUp, cardNoOfStudent and visits read the copy for offline checks and the screen.
 * recordMeal adds the station's own servings between refreshes. Column names that depend on the
 * period come from arrays indexed by meal period, and every method using them checks validPeriod
 * first.
 */
#include "LocalCopy.h"

#include "LocalStore.h"

#include <QCryptographicHash>
#include <QHash>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Indexed by meal period 1 to 3; slot 0 is never reached because validPeriod rejects 0 before any
// lookup.
const char *const CountColumns[] = {nullptr, "breakfast", "lunch", "dinner"};
const char *const TimeColumns[] = {nullptr, "breakfastTime", "lunchTime", "dinnerTime"};
const char *const FlagColumns[] = {nullptr, "monYn", "lunYn", "dinYn"};
const char *const WeekdayColumns[] = {nullptr, "monYoil", "lunYoil", "dinYoil"};

const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("hh:mm:ss");

QString dateText(const QDate &date)
{
    return date.toString(DateFormat);
}

QVariant timeValue(const QTime &time)
{
    // An invalid time is stored as a null text rather than an empty one, so rows without a time
    // read back as null.
    return time.isValid() ? QVariant(time.toString(TimeFormat)) : QVariant(QMetaType::fromType<QString>());
}

QString windowsText(const MealWindows &w)
{
    QStringList times;
    for (const QTime &t : {w.breakfastStart, w.breakfastEnd, w.lunchStart, w.lunchEnd, w.dinnerStart, w.dinnerEnd})
        times << t.toString(TimeFormat);
    // Six times joined by spaces, in the order windows() parses them back.
    return times.join(QLatin1Char(' '));
}

// A meal of the copy: the student and the day (yyyy-MM-dd).
using MealKey = QPair<int, QString>;

// The values a meal row holds after its key: the count and time of each period, as bound.
QVariantList servingValues(const CopyMeal &meal)
{
    QVariantList values;
    for (int period = mpBreakfast; period <= mpDinner; ++period)
        values << meal.count[period] << timeValue(meal.time[period]);
    return values;
}

// Those values as one text, so that a stored row and a row read from the server compare alike.
QString servingsText(const QVariantList &values)
{
    QStringList texts;
    for (const QVariant &value : values)
        texts << (value.isNull() ? QStringLiteral("-") : value.toString());
    return texts.join(QLatin1Char('|'));
}

bool validPeriod(int period)
{
    return period >= mpBreakfast && period <= mpDinner;
}

// A fingerprint of the roster as read: a refresh that finds it unchanged (the usual case between
// two refreshes) leaves the copy's students alone instead of writing thousands of rows again.
QString rosterDigest(const QList<CopyStudent> &students)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const CopyStudent &s : students) {
        QStringList fields{QString::number(s.customerId), s.cardNo, s.stdNo, s.custName, s.grade, s.classRoom,
                           QString::number(s.classNo), QString::number(s.dormant)};
        for (int period = mpBreakfast; period <= mpDinner; ++period)
            fields << QString::number(s.signedUp[period]) << s.weekdays[period];
        // Unit and record separators cannot occur in the roster's texts as the copy stores them.
        hash.addData(fields.join(QChar(0x1f)).toUtf8());
        // A record separator follows each student, so the same fields split differently between
        // students give another digest.
        hash.addData(QByteArrayView("\x1e", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

LocalCopy::LocalCopy(LocalStore &store)
    : m_store(store)
{
}

bool LocalCopy::replace(const CopySnapshot &snapshot, const QDateTime &refreshedAt, QString *error)
{
    QSqlDatabase &db = m_store.db();
    const auto failed = [&](const QSqlQuery &query) {
        if (error)
            *error = query.lastError().text();
        db.rollback();
        return false;
    };
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    const QString digest = rosterDigest(snapshot.students);
    // An unchanged digest skips both the delete and the inserts. The new digest is stored with the
    // other meta keys only if the whole transaction commits.
    if (digest != m_store.meta(QStringLiteral("rosterDigest"))) {
        if (!query.exec(QStringLiteral("DELETE FROM students")))
            return failed(query);
        query.prepare(QStringLiteral(
            "INSERT INTO students (customerId, cardNo, stdNo, custName, grade, classRoom, classNo, dormancy, monYn,"
            " monYoil, lunYn, lunYoil, dinYn, dinYoil) VALUES (?, rtrim(?), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const CopyStudent &s : snapshot.students) {
            query.addBindValue(s.customerId);
            query.addBindValue(s.cardNo);
            query.addBindValue(s.stdNo);
            query.addBindValue(s.custName);
            query.addBindValue(s.grade);
            query.addBindValue(s.classRoom);
            query.addBindValue(s.classNo);
            query.addBindValue(s.dormant ? 1 : 0);
            for (int period = mpBreakfast; period <= mpDinner; ++period) {
                query.addBindValue(s.signedUp[period] ? 1 : 0);
                query.addBindValue(s.weekdays[period]);
            }
            if (!query.exec())
                return failed(query);
        }
    }
    // Meals: only those that differ from the copy's are written (most are the station's own,
    // already added as they were served), and those the server no longer holds are removed.
    QHash<MealKey, QString> stored;
    // Reads every meal row of the copy, whatever its day, keyed by student and date text, with its
    // values joined into one text.
    if (!query.exec(QStringLiteral(
            "SELECT customerId, mealDate, breakfast, breakfastTime, lunch, lunchTime, dinner, dinnerTime FROM meals")))
        return failed(query);
    while (query.next()) {
        QVariantList values;
        for (int column = 2; column < 8; ++column)
            values << query.value(column);
        stored.insert({query.value(0).toInt(), query.value(1).toString()}, servingsText(values));
    }
    query.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO meals (customerId, mealDate, breakfast, breakfastTime, lunch, lunchTime, dinner,"
        " dinnerTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    // Each snapshot meal removes its key from `stored` whether or not it changed, so what remains
    // afterwards are rows the server did not send. A copy row identical to the server's is
    // skipped; one with a newer lunch is replaced whole.
    for (const CopyMeal &m : snapshot.meals) {
        const QVariantList values = servingValues(m);
        const auto held = stored.find({m.customerId, dateText(m.date)});
        const bool same = held != stored.end() && *held == servingsText(values);
        if (held != stored.end())
            stored.erase(held);
        if (same)
            continue;
        query.addBindValue(m.customerId);
        query.addBindValue(dateText(m.date));
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            return failed(query);
    }
    // The snapshot holds only the server's today, so these include every copy row of other days as
    // well as today's rows the server no longer has.
    if (!stored.isEmpty()) {
        query.prepare(QStringLiteral("DELETE FROM meals WHERE customerId = ? AND mealDate = ?"));
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            query.addBindValue(it.key().first);
            query.addBindValue(it.key().second);
            if (!query.exec())
                return failed(query);
        }
    }
    // An upsert, so each meta key keeps a single row; the new refresh time, windows and digest
    // commit together with the data they describe.
    query.prepare(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
    for (const auto &[key, value] : {std::pair{QStringLiteral("refreshedAt"), refreshedAt.toString(Qt::ISODateWithMs)},
                                     std::pair{QStringLiteral("windows"), windowsText(snapshot.windows)},
                                     std::pair{QStringLiteral("rosterDigest"), digest}}) {
        query.addBindValue(key);
        query.addBindValue(value);
        if (!query.exec())
            return failed(query);
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

QDateTime LocalCopy::refreshedAt() const
{
    // Invalid when no refresh time has been stored or its text does not parse.
    return QDateTime::fromString(m_store.meta(QStringLiteral("refreshedAt")), Qt::ISODateWithMs);
}

MealWindows LocalCopy::windows() const
{
    const QStringList times = m_store.meta(QStringLiteral("windows")).split(QLatin1Char(' '));
    // Anything but six valid times falls back to the defaults, so a damaged value never leaves the
    // station without windows.
    if (times.size() != 6)
        return MealWindows::defaults();
    QTime t[6];
    for (int i = 0; i < 6; ++i) {
        t[i] = QTime::fromString(times[i], TimeFormat);
        if (!t[i].isValid())
            return MealWindows::defaults();
    }
    return MealWindows{t[0], t[1], t[2], t[3], t[4], t[5]};
}

LocalLookup LocalCopy::lookUp(const QString &cardNo, int period, const QDate &date) const
{
    LocalLookup result;
    // No student carries a card number longer than the server's column holds.
    if (cardNo.size() > 20 || !validPeriod(period))
        return result;
    QSqlQuery query(m_store.db());
    // The LEFT JOIN keeps a student with no meal row that day, giving a null count. Dormant
    // students are left out, and of several students on one card the lowest customerId wins.
    query.prepare(QStringLiteral(
        "SELECT s.customerId, s.stdNo, s.custName, s.grade, s.classRoom, s.classNo, s.%1, s.%2, m.%3"
        " FROM students s LEFT JOIN meals m ON m.customerId = s.customerId AND m.mealDate = ?"
        " WHERE s.cardNo = rtrim(?) AND s.dormancy = 0 ORDER BY s.customerId LIMIT 1")
                      .arg(QLatin1String(FlagColumns[period]), QLatin1String(WeekdayColumns[period]),
                           QLatin1String(CountColumns[period])));
    query.addBindValue(dateText(date));
    query.addBindValue(cardNo);
    if (!query.exec() || !query.next())
        return result;
    result.meal.found = true;
    result.meal.customerId = query.value(0).toInt();
    result.student.StdNo = query.value(1).toString();
    result.student.CustName = query.value(2).toString();
    result.student.Grade = query.value(3).toString();
    result.student.ClassRoom = query.value(4).toString();
    // classNo is stored as an integer and handed on as its decimal text.
    result.student.ClassNo = QString::number(query.value(5).toInt());
    result.meal.signedUp = query.value(6).toInt() != 0;
    result.meal.weekdayList = query.value(7).toString();
    // A null count means no row for that day, so salesId and count keep their defaults.
    if (!query.value(8).isNull()) {
        result.meal.salesId = 1; // the student has a row of that day
        result.meal.count = query.value(8).toInt();
    }
    return result;
}

bool LocalCopy::recordMeal(int customerId, const QDate &date, int period, const QTime &time)
{
    if (!validPeriod(period))
        return false;
    QSqlQuery query(m_store.db());
    // A new row gets count 1 in this period and 0 in the others, with only this period's time. An
    // existing row takes the new time and raises this period's count to at least 1 (0 becomes 1, 2
    // stays 2), leaving other periods untouched.
    query.prepare(QStringLiteral(
        "INSERT INTO meals (customerId, mealDate, breakfast, lunch, dinner, %1) VALUES (?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (customerId, mealDate) DO UPDATE SET %1 = excluded.%1, %2 = max(%2, 1)")
                      .arg(QLatin1String(TimeColumns[period]), QLatin1String(CountColumns[period])));
    query.addBindValue(customerId);
    query.addBindValue(dateText(date));
    for (int meal = mpBreakfast; meal <= mpDinner; ++meal)
        query.addBindValue(meal == period ? 1 : 0);
    query.addBindValue(timeValue(time));
    return query.exec();
}

QString LocalCopy::cardNoOfStudent(const QString &stdNo) const
{
    QSqlQuery query(m_store.db());
    query.prepare(QStringLiteral("SELECT cardNo FROM students WHERE stdNo = ? ORDER BY customerId LIMIT 1"));
    query.addBindValue(stdNo);
    if (!query.exec() || !query.next())
        return {};
    // Trimmed; empty when no student has that number or the query fails. The lowest customerId
    // wins among duplicates.
    return query.value(0).toString().trimmed();
}

QList<StationQueries::VisitRow> LocalCopy::visits(const QDate &date, int period) const
{
    QList<StationQueries::VisitRow> rows;
    if (!validPeriod(period))
        return rows;
    QSqlQuery query(m_store.db());
    // Lists the day's served meals for the period, newest first. The LEFT JOIN keeps a meal whose
    // student is not in the roster, with its student fields then empty and classNo 0.
    query.prepare(QStringLiteral(
        "SELECT m.%1, s.stdNo, s.cardNo, s.custName, s.grade, s.classRoom, s.classNo FROM meals m"
        " LEFT JOIN students s ON s.customerId = m.customerId WHERE m.mealDate = ? AND m.%2 > 0 ORDER BY m.%1 DESC")
                      .arg(QLatin1String(TimeColumns[period]), QLatin1String(CountColumns[period])));
    query.addBindValue(dateText(date));
    if (!query.exec())
        return rows;
    while (query.next()) {
        StationQueries::VisitRow row;
        // A null time parses as an invalid QTime.
        row.visitTime = QTime::fromString(query.value(0).toString(), TimeFormat);
        row.stdNo = query.value(1).toString();
        row.cardNo = query.value(2).toString();
        row.custName = query.value(3).toString();
        row.grade = query.value(4).toString();
        row.classRoom = query.value(5).toString();
        row.classNo = query.value(6).toInt();
        rows.append(row);
    }
    return rows;
}

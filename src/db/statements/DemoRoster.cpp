/*
 * Fills an empty database with twelve demo students and, when none are stored, the default meal
 * times. All writes share one read-committed transaction that commits only at the end. If anything
 * throws first, the transaction's destructor rolls everything back. Each student gets a fresh
 * number from the customer generator and is inserted with one prepared statement that is rebound
 * for each row.
 */
#include "DemoRoster.h"

#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "MealRules.h"

#include <QTime>
#include <QVariant>

#include <array>

namespace {

// Weekday lists are strings of day characters: EveryDay holds seven, Weekdays its first five and
// Weekend its last two.
const QString EveryDay = QStringLiteral("월화수목금토일");
const QString Weekdays = QStringLiteral("월화수목금");
const QString Weekend = QStringLiteral("토일");

// One row of TB_CUSTOMER plus `shows`, the verdict the student is meant to produce, which is
// returned to the caller.
struct DemoStudent
{
    const char *cardNo;
    const char *stdNo;
    const char *name; // UTF-8
    const char *grade;
    const char *classRoom;
    int classNo;
    bool breakfast;
    QString breakfastDays;
    bool lunch;
    QString lunchDays;
    bool dinner;
    QString dinnerDays;
    bool dormant;
    const char *shows;
};

// A meal whose flag is false may still carry weekdays; a QString() list is stored as NULL by
// days().
std::array<DemoStudent, 12> demoStudents()
{
    return {{
        {"1000000001", "10101", "김민준", "1", "1반", 1, true, EveryDay, true, EveryDay, true, EveryDay, false,
         "all meals every day: ckServed, then ckAlreadyServed"},
        {"1000000002", "10102", "이서연", "1", "1반", 2, true, EveryDay, true, EveryDay, true, EveryDay, false,
         "all meals every day: ckServed"},
        {"1000000003", "10203", "박도윤", "1", "2반", 3, true, EveryDay, true, EveryDay, false, EveryDay, false,
         "no dinner: ckNotSignedUp at dinner"},
        {"1000000004", "20104", "최지우", "2", "1반", 4, false, EveryDay, true, EveryDay, false, QString(), false,
         "lunch only: ckNotSignedUp at breakfast and dinner"},
        {"1000000005", "20205", "정하준", "2", "2반", 5, true, Weekdays, true, Weekdays, true, Weekdays, false,
         "Monday to Friday: ckWrongWeekday at weekends"},
        {"1000000006", "20206", "강서윤", "2", "2반", 6, true, Weekend, true, Weekend, true, Weekend, false,
         "weekend only: ckWrongWeekday Monday to Friday"},
        {"1000000007", "30107", "조예준", "3", "1반", 7, true, QStringLiteral("월수금"), true,
         QStringLiteral("월수금"), true, QStringLiteral("월수금"), false,
         "Monday, Wednesday, Friday: ckWrongWeekday on other days"},
        {"1000000008", "30108", "윤지호", "3", "1반", 8, true, QString(), true, QString(), true, QString(), false,
         "signed up without weekdays: always ckWrongWeekday"},
        {"1000000009", "30209", "장수아", "3", "2반", 9, true, EveryDay, true, EveryDay, true, EveryDay, true,
         "dormant: ckUnknownCard"},
        {"1000000010", "10110", "남궁하늘", "1", "1반", 10, true, EveryDay, true, EveryDay, true, EveryDay, false,
         "Korean four-syllable name: ckServed"},
        {"1000000011", "20111", "Alex Kim", "2", "1반", 11, true, EveryDay, false, EveryDay, false, EveryDay, false,
         "breakfast only, Latin name: ckNotSignedUp at lunch and dinner"},
        {"1000000012", "30112", "Mia Park", "3", "1반", 12, false, EveryDay, false, EveryDay, true, EveryDay, false,
         "dinner only: ckNotSignedUp at breakfast and lunch"},
    }};
}

// An empty weekday list is stored as NULL, as a cleared grid cell would be.
QVariant days(const QString &list)
{
    return list.isEmpty() ? QVariant() : QVariant(list);
}

// Returns the first column of the first row, or 0 when the query yields no row.
qint64 countRows(FbTransaction &transaction, const QString &sql)
{
    FbStatement select(transaction, sql);
    select.open(transaction);
    const qint64 count = select.fetch() ? select.asInt64(0) : 0;
    select.close();
    return count;
}

} // namespace

QStringList SeedDemoRoster(FbConnection &db)
{
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readCommitted());

    // Checked before anything is written, so a database that already holds students stays
    // untouched.
    if (countRows(transaction, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER")) > 0)
        throw FbError(QStringLiteral("데이터베이스에 이미 학생이 있습니다."));

    // Prepared once and opened again for each student; each fetch advances the generator by one.
    FbStatement nextId(transaction, QStringLiteral("SELECT GEN_ID(GEN_TB_CUSTOMER_IDNO, 1) FROM RDB$DATABASE"));
    FbStatement insert(transaction, QStringLiteral(
        "INSERT INTO TB_CUSTOMER(CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, TEL, HP, FM, GRADE, CLASSROOM, CLASSNO,"
        " MAJOR, MONYN, MONYOIL, LUNYN, LUNYOIL, DINYN, DINYOIL, PICINDX, DORMANCY, MEMO1)"
        " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));

    QStringList lines;
    for (const DemoStudent &s : demoStudents()) {
        // The cursor is closed after each read so the same statement can be opened for the next
        // student.
        nextId.open(transaction);
        if (!nextId.fetch())
            throw FbError(QStringLiteral("GEN_TB_CUSTOMER_IDNO 에서 번호를 받지 못했습니다."));
        const qint64 id = nextId.asInt64(0);
        nextId.close();

        // Order matches the twenty placeholders: TEL, HP, FM and MAJOR are NULL, meal flags are 0
        // or 1, PICINDX is -1 and MEMO1 marks the row as demo data.
        const QVariantList values = {
            id, QString::fromUtf8(s.stdNo), QString::fromUtf8(s.cardNo), QString::fromUtf8(s.name),
            QVariant(), QVariant(), QVariant(), QString::fromUtf8(s.grade), QString::fromUtf8(s.classRoom),
            s.classNo, QVariant(), int(s.breakfast), days(s.breakfastDays), int(s.lunch), days(s.lunchDays),
            int(s.dinner), days(s.dinnerDays), -1, int(s.dormant), QStringLiteral("demo")};
        // setValue binds by the variant's type, so the null variants bind NULL.
        for (int i = 0; i < values.size(); ++i)
            insert.setValue(i, values[i]);
        insert.execute(transaction);

        // One line per student, for example the first one's card number, a tab and its
        // description.
        lines << QString::fromUtf8(s.cardNo) + QLatin1Char('\t') + QString::fromUtf8(s.shows);
    }

    // Meal times are only added when the table is empty, as row 1, so stored times are never
    // overwritten.
    if (countRows(transaction, QStringLiteral("SELECT COUNT(*) FROM TB_SETUPTIME")) == 0) {
        FbStatement times(transaction, QStringLiteral(
            "INSERT INTO TB_SETUPTIME (TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME)"
            " VALUES (1, ?, ?, ?, ?, ?, ?)"));
        // The built-in windows: 07:00:00-10:59:59, 11:00:00-16:59:59, 17:00:00-20:00:00.
        const MealWindows w = MealWindows::defaults();
        const std::array<QTime, 6> values = {w.breakfastStart, w.breakfastEnd, w.lunchStart,
                                             w.lunchEnd, w.dinnerStart, w.dinnerEnd};
        // The order follows the columns from MSTIME to DETIME: start then end for breakfast, lunch
        // and dinner.
        for (size_t i = 0; i < values.size(); ++i)
            times.setTime(int(i), values[i]);
        times.execute(transaction);
    }

    // Students and meal times become visible together; the lines are returned only after the
    // commit succeeds.
    transaction.commit();
    return lines;
}

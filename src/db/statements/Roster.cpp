/*
 * Reads and writes students in TB_CUSTOMER. Columns fixes one column order, shared by the select,
 * readStudent's positions and the insert list. valuesAfterId gives the 19 values after the id in
 * that order; insert puts the id before them and update puts the row to change after them. Only
 * active students (DORMANCY = 0) are read, and an insert needs an id drawn first with nextId.
 */
#include "Roster.h"

#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "Statements.h"

namespace {

const QString Columns = QStringLiteral(
    "CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, TEL, HP, FM, GRADE, CLASSROOM, CLASSNO, MAJOR, MONYN, MONYOIL, LUNYN,"
    " LUNYOIL, DINYN, DINYOIL, PICINDX, DORMANCY, MEMO1");

const QString UpdateStatement = QStringLiteral(
    "UPDATE TB_CUSTOMER SET STDNO = ?, CARDNO = ?, CUSTNAME = ?, TEL = ?, HP = ?, FM = ?, GRADE = ?,"
    " CLASSROOM = ?, CLASSNO = ?, MAJOR = ?, MONYN = ?, MONYOIL = ?, LUNYN = ?, LUNYOIL = ?, DINYN = ?,"
    " DINYOIL = ?, PICINDX = ?, DORMANCY = ?, MEMO1 = ? WHERE CUSTOMERIDNO = ?");

// Positions follow Columns exactly; CLASSNO, the meal flags, PICINDX and DORMANCY are read with
// value() rather than as text or int.
Student readStudent(const FbStatement &row)
{
    Student s;
    s.CUSTOMERIDNO = row.asInt(0);
    s.STDNO = row.asString(1);
    s.CARDNO = row.asString(2);
    s.CUSTNAME = row.asString(3);
    s.TEL = row.asString(4);
    s.HP = row.asString(5);
    s.FM = row.asString(6);
    s.GRADE = row.asString(7);
    s.CLASSROOM = row.asString(8);
    s.CLASSNO = row.value(9);
    s.MAJOR = row.asString(10);
    s.MONYN = row.value(11);
    s.MONYOIL = row.asString(12);
    s.LUNYN = row.value(13);
    s.LUNYOIL = row.asString(14);
    s.DINYN = row.value(15);
    s.DINYOIL = row.asString(16);
    s.PICINDX = row.value(17);
    s.DORMANCY = row.value(18);
    s.MEMO1 = row.asString(19);
    return s;
}

// A column that may be NULL: a null text is NULL, an empty one ''.
QVariant optional(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

// The student's columns in the select's order, from STDNO on (the id is bound by the caller).
// STDNO, CARDNO and CUSTNAME are NOT NULL columns and always bind as text.
QVariantList valuesAfterId(const Student &s)
{
    // 19 values: with the id before them they fill the insert's 20 placeholders; with
    // oldCustomerId after them, the update's 19 SET placeholders and its WHERE.
    return {s.STDNO, s.CARDNO, s.CUSTNAME, optional(s.TEL), optional(s.HP), optional(s.FM), optional(s.GRADE),
            optional(s.CLASSROOM), s.CLASSNO, optional(s.MAJOR), s.MONYN, optional(s.MONYOIL), s.LUNYN,
            optional(s.LUNYOIL), s.DINYN, optional(s.DINYOIL), s.PICINDX, s.DORMANCY, optional(s.MEMO1)};
}


} // namespace

namespace Roster {

QList<Student> load(FbConnection &db)
{
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
    // Dormant students are left out; with no ORDER BY the list follows the server's order.
    FbStatement select(transaction, QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM TB_CUSTOMER WHERE DORMANCY = 0"));
    select.open(transaction);
    QList<Student> students;
    while (select.fetch())
        students << readStudent(select);
    transaction.commit();
    return students;
}

std::optional<Student> refresh(FbConnection &db, int customerId)
{
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
    // Empty when no student has that id or the student is dormant.
    FbStatement select(transaction, QStringLiteral("SELECT ") + Columns
                                        + QStringLiteral(" FROM TB_CUSTOMER WHERE( DORMANCY = 0 ) and ( TB_CUSTOMER.CUSTOMERIDNO = ? )"));
    select.setInt(0, customerId);
    select.open(transaction);
    std::optional<Student> student;
    if (select.fetch())
        student = readStudent(select);
    select.close();
    transaction.commit();
    return student;
}

int nextId(FbConnection &db)
{
    // GEN_ID runs in a transaction of its own; a generator value is not given back on rollback, so
    // an id drawn but never inserted is skipped for good.
    FbTransaction transaction = db.startTransaction();
    FbStatement next(transaction, QStringLiteral("SELECT GEN_ID(GEN_TB_CUSTOMER_IDNO, 1) FROM RDB$DATABASE"));
    next.open(transaction);
    next.fetch();
    const int id = next.asInt(0);
    next.close();
    transaction.commit();
    return id;
}

void insert(FbConnection &db, const Student &student)
{
    // CUSTOMERIDNO is taken from the student, so it must be set before the call.
    ExecuteStatement(db, QStringLiteral("INSERT INTO TB_CUSTOMER(") + Columns
                    + QStringLiteral(") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            QVariantList{student.CUSTOMERIDNO} + valuesAfterId(student));
}

// Runs in the caller's transaction and commits nothing, so it can be grouped with other writes.
// CUSTOMERIDNO itself is never changed; oldCustomerId only picks the row.
void update(FbTransaction &transaction, const Student &student, int oldCustomerId)
{
    FbStatement statement(transaction, UpdateStatement);
    const QVariantList values = valuesAfterId(student) + QVariantList{oldCustomerId};
    for (int i = 0; i < values.size(); ++i)
        statement.setValue(i, values[i]);
    statement.execute(transaction);
}

void update(FbConnection &db, const Student &student, int oldCustomerId)
{
    // The same update in a transaction of its own, committed at once.
    FbTransaction transaction = db.startTransaction();
    update(transaction, student, oldCustomerId);
    transaction.commit();
}

void remove(FbConnection &db, int customerId)
{
    ExecuteStatement(db, QStringLiteral("DELETE FROM TB_CUSTOMER WHERE CUSTOMERIDNO = ?"), {customerId});
}

void removeWithMeals(FbConnection &db, int customerId)
{
    // A meal row held by a station is waited for a few seconds, then the delete is refused.
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readCommitted(3));
    // Meal rows go first, then the student, both in one transaction, so when either delete throws,
    // neither reaches the commit.
    for (const char *sql : {"DELETE FROM TB_SALES WHERE SCUSTIDNO = ?", "DELETE FROM TB_CUSTOMER WHERE CUSTOMERIDNO = ?"}) {
        FbStatement statement(transaction, QLatin1String(sql));
        statement.setInt(0, customerId);
        statement.execute(transaction);
    }
    transaction.commit();
}

} // namespace Roster

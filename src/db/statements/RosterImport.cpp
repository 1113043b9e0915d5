/*
 * Carries out the roster import in one read-write transaction. It first notes which students are
 * active and resets every student to dormant with no meals. It then maps each stored student
 * number, case-folded, to its id and walks the staged rows, updating the matched student or
 * inserting a new one. A new student's id joins the map, so a repeated number updates that student
 * rather than adding another. The counts come from the sets of updated and added ids and from a
 * dormant count read inside the same transaction. A dry run uses made-up negative ids and rolls
 * back, and a unique-key refusal on a row becomes a message naming that sheet row.
 */
#include "RosterImport.h"

#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "UniqueKeyRefusal.h"

#include <QHash>
#include <QSet>

namespace {

// A student row held by another console's editor is waited for this long, then the import fails.
constexpr int LockTimeoutSeconds = 5;

// There is no WHERE clause, so every row, dormant or not, is reset, and the statement's change
// count is the number of all stored students.
const QString ResetStatement = QStringLiteral(
    "UPDATE TB_CUSTOMER SET DORMANCY = 1, MONYN = 0, LUNYN = 0, DINYN = 0, MONYOIL = '', LUNYOIL = '', DINYOIL = ''");

const QString StudentNumbers = QStringLiteral(
    "SELECT CUSTOMERIDNO, STDNO FROM TB_CUSTOMER ORDER BY CUSTOMERIDNO");

const QString ActiveStudents = QStringLiteral("SELECT CUSTOMERIDNO FROM TB_CUSTOMER WHERE DORMANCY = 0");

// IS DISTINCT FROM counts a NULL DORMANCY as dormant too, which a plain <> 0 would not.
const QString DormantCount = QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER WHERE DORMANCY IS DISTINCT FROM 0");

// Runs inside the caller's transaction, so it sees that transaction's own uncommitted changes,
// including those of a dry run that is later rolled back.
int dormantStudents(FbTransaction &transaction)
{
    FbStatement count(transaction, DormantCount);
    count.open(transaction);
    count.fetch();
    const int dormant = count.asInt(0);
    count.close();
    return dormant;
}

const QString LowestId = QStringLiteral("SELECT MIN(CUSTOMERIDNO) FROM TB_CUSTOMER");

// Parameters 0 to 12 are the row's values from bindStudent, and parameter 13 is the id of the
// matched student.
const QString UpdateStatement = QStringLiteral(
    "UPDATE TB_CUSTOMER SET DORMANCY = 0, STDNO = ?, CARDNO = ?, CUSTNAME = ?, GRADE = ?, CLASSROOM = ?,"
    " CLASSNO = ?, MAJOR = ?, MONYN = ?, MONYOIL = ?, LUNYN = ?, LUNYOIL = ?, DINYN = ?, DINYOIL = ?"
    " WHERE CUSTOMERIDNO = ?");

QString insertStatement(RosterImport::Mode mode)
{
    // In a dry run the id is a parameter bound at position 13, after the 13 row values, so the
    // generator is never called.
    const QString id = mode == RosterImport::Mode::Commit ? QStringLiteral("NEXT VALUE FOR GEN_TB_CUSTOMER_IDNO")
                                                          : QStringLiteral("?");
    return QStringLiteral("INSERT INTO TB_CUSTOMER (STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, MAJOR,"
                          " MONYN, MONYOIL, LUNYN, LUNYOIL, DINYN, DINYOIL, DORMANCY, CUSTOMERIDNO)"
                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, %1) RETURNING CUSTOMERIDNO")
        .arg(id);
}

// An empty text is stored as NULL, as a blank field of a new student is; the database's NOT NULL
// rules then refuse a row without student number, card number or name.
QVariant text(const QString &value)
{
    // For example, a blank CLASSROOM is written as NULL, never as ''.
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// The row's values in the order both statements take them.
void bindStudent(FbStatement &statement, const StagedStudent &row)
{
    using RosterStaging::subscribes;
    using RosterStaging::weekdaysOrEveryDay;
    // Each meal flag becomes 1 or 0 and each day text goes through weekdaysOrEveryDay. CLASSNO is
    // bound as staged, without the empty-to-NULL step.
    const QVariantList values{text(row.STDNO),
                              text(row.CARDNO),
                              text(row.CUSTNAME),
                              text(row.GRADE),
                              text(row.CLASSROOM),
                              row.CLASSNO,
                              text(row.MAJOR),
                              subscribes(row.MONYN) ? 1 : 0,
                              weekdaysOrEveryDay(row.MONYOIL),
                              subscribes(row.LUNYN) ? 1 : 0,
                              weekdaysOrEveryDay(row.LUNYOIL),
                              subscribes(row.DINYN) ? 1 : 0,
                              weekdaysOrEveryDay(row.DINYOIL)};
    for (int i = 0; i < values.size(); ++i)
        statement.setValue(i, values[i]);
}

// Student numbers compare without letter case.
QString matchKey(const QString &studentNumber)
{
    // Case folding makes "ab12" and "AB12" one key, both in the stored map and in the staged
    // lookup.
    return studentNumber.toCaseFolded();
}

} // namespace

namespace RosterImport {

Failed::Failed(Pass pass, const FbError &error, const QString &text)
    : std::runtime_error(error.what()), m_pass(pass), m_error(error), m_text(text)
{
}

Counts apply(FbConnection &db, const QList<StagedStudent> &rows, const Progress &progress, Mode mode)
{
    Counts counts;
    counts.rows = rows.size();
    // With no rows nothing is written: a read-only transaction only reads the dormant count, and a
    // failure there is reported as the reset pass.
    if (rows.isEmpty()) {
        try {
            FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
            counts.dormant = dormantStudents(transaction);
            transaction.commit();
        } catch (const FbError &error) {
            throw Failed(Pass::Reset, error);
        }
        return counts;
    }

    Pass pass = Pass::Reset;
    int current = -1; // the staged row being written, for the error message
    try {
        // In this read-committed transaction, a row held elsewhere is waited for
        // LockTimeoutSeconds, after which the statement fails with FbError.
        FbTransaction transaction = db.startTransaction(FbTransactionOptions::readCommitted(LockTimeoutSeconds));

        // Who was active before, to tell how many the import makes dormant.
        QSet<int> activeBefore;
        {
            FbStatement select(transaction, ActiveStudents);
            select.open(transaction);
            while (select.fetch())
                activeBefore.insert(select.asInt(0));
            select.close();
        }

        FbStatement reset(transaction, ResetStatement);
        // The change count is every stored student. It serves as both position and maximum of the
        // reset pass and sizes the map below.
        const int students = static_cast<int>(reset.execute(transaction));
        if (progress)
            progress(Pass::Reset, students, students);

        pass = Pass::Apply;
        // Every stored student by student number; the first one read wins, as a search from the top would.
        QHash<QString, int> idByNumber;
        idByNumber.reserve(students + rows.size());
        {
            FbStatement select(transaction, StudentNumbers);
            select.open(transaction);
            while (select.fetch()) {
                const QString key = matchKey(select.asString(1));
                if (!idByNumber.contains(key))
                    idByNumber.insert(key, select.asInt(0));
            }
            select.close();
        }

        int nextDryRunId = 0;
        if (mode == Mode::DryRun) {
            FbStatement lowest(transaction, LowestId);
            lowest.open(transaction);
            lowest.fetch();
            // New ids go below zero and below every stored id. A lowest id of 5 gives -1, -2 and
            // so on, while a lowest of -3 gives -4, -5 and so on.
            nextDryRunId = static_cast<int>(qMin<qint64>(0, lowest.asInt64(0)) - 1);
            lowest.close();
        }

        FbStatement update(transaction, UpdateStatement);
        FbStatement insert(transaction, insertStatement(mode));
        QSet<int> updated;
        QSet<int> added;
        for (int i = 0; i < rows.size(); ++i) {
            current = i;
            const StagedStudent &row = rows.at(i);
            const QString key = matchKey(row.STDNO);
            const auto found = idByNumber.constFind(key);
            if (found != idByNumber.constEnd()) {
                bindStudent(update, row);
                // Index 13 is the WHERE parameter, after the 13 bound values.
                update.setInt(13, *found);
                update.execute(transaction);
                // A student inserted earlier in this import and matched again by a later row is
                // counted as added only.
                if (!added.contains(*found))
                    updated.insert(*found);
            } else {
                bindStudent(insert, row);
                if (mode == Mode::DryRun)
                    insert.setInt(13, nextDryRunId--);
                insert.execute(transaction);
                const int id = insert.asInt(0);
                // With the new id in the map, a later row with the same student number updates
                // this student instead of inserting a second one.
                idByNumber.insert(key, id);
                added.insert(id);
            }
            if (progress)
                progress(Pass::Apply, i + 1, rows.size());
        }
        counts.updated = updated.size();
        counts.added = added.size();
        counts.dormant = dormantStudents(transaction);
        // These are the students active before but not brought back. With active {1, 2, 3} and
        // updated {2, 5}, two were made dormant.
        counts.madeDormant = int((activeBefore - updated).size());
        if (mode == Mode::Commit)
            transaction.commit();
        else
            transaction.rollback();
    } catch (const FbError &error) {
        // Rolled back by now: the holder of a refused number is looked up in the roster as stored.
        if (current < 0 || !error.isUniqueViolation())
            throw Failed(pass, error);
        // Only a unique violation on a staged row gets here. Since current stays -1 until the
        // first row, failures in the reset or the reads keep the database's own text.
        const StagedStudent &row = rows.at(current);
        const std::optional<UniqueKeyRefusal> refusal = UniqueKeyRefusal::explain(db, error, row.STDNO, row.CARDNO);
        // The heading is the sheet's first row.
        throw Failed(pass, error, refusal->sheetRowText(row.Num + 1, row.serial));
    }
    return counts;
}

} // namespace RosterImport

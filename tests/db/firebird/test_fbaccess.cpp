// Firebird access against the real server: typed round trips, NULLs, transactions, error kinds.
#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "TcpRelay.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QProcess>
#include <QTest>

namespace {
// Name passed to TestDatabase for recreate, connect, params and drop, so every attachment in this
// test case reaches the same database.
const QString Alias = QStringLiteral("zbtest_access");

// Returns the single COUNT(*) value read in a fresh transaction on the given connection. The
// transaction is never committed and ends when it leaves scope, which the tests treat as a
// rollback and which is harmless for a read. Any FbError from starting, opening or fetching
// propagates to the caller, and the lost-connection tests rely on that to see the failure.
int countRows(FbConnection &connection, const QString &table)
{
    FbTransaction transaction = connection.startTransaction();
    FbStatement count(transaction, QStringLiteral("SELECT COUNT(*) FROM ") + table);
    count.open(transaction);
    // COUNT(*) yields exactly one row, so the result of fetch is not checked.
    count.fetch();
    return count.asInt(0);
}
} // namespace

class TestFbAccess : public QObject
{
    Q_OBJECT

private:
    // Connection shared by all test functions: kept by initTestCase, its tables emptied in init,
    // closed in cleanupTestCase. Tests that need a competing or breakable attachment open their
    // own.
    FbConnection m_db;

private slots:
    void initTestCase()
    {
        // Recreates the database so the schema starts from a known state, and keeps the returned
        // connection in m_db.
        m_db = TestDatabase::recreate(Alias);
    }

    void init()
    {
        // QTest calls init before every test function and every data row, so each starts with
        // these five tables empty and fixed keys such as USERIDNO 1 or CUSTOMERIDNO 1 cannot
        // collide with rows left by earlier tests.
        FbTransaction transaction = m_db.startTransaction();
        for (const char *table : {"TB_CUSTOMER", "TB_SALES", "TB_IMAGES", "TB_USERLIST", "TB_SETUPTIME"})
            m_db.executeImmediate(transaction, QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // Committed so the deletes are seen by the tests' own transactions and by second
        // attachments.
        transaction.commit();
    }

    void cleanupTestCase()
    {
        // The shared attachment is closed before the database it is attached to is dropped.
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void studentRowRoundTripsEveryColumnType()
    {
        // QChar(0xD55C) is a single UTF-16 unit, so the string has exactly 8000 characters, and
        // the full-length comparison on read shows none are cut.
        const QString memo = QString(8000, QChar(0xD55C)); // 8000 x "한": the longest memo
        {
            FbTransaction transaction = m_db.startTransaction();
            FbStatement insert(transaction, QStringLiteral(
                "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, TEL, HP, FM, GRADE, CLASSROOM,"
                " CLASSNO, MAJOR, MONYN, MONYOIL, LUNYN, LUNYOIL, DINYN, DINYOIL, PICINDX, DORMANCY, MEMO1)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            // Twenty placeholders, one per listed column; this check guards the loop below, which
            // binds positions 0 to 19 from values.
            QCOMPARE(insert.parameterCount(), 20);
            // Values line up with the column list: index 0 is the largest int for CUSTOMERIDNO,
            // index 9 a negative CLASSNO, index 16 an empty QString for DINYOIL and index 19 the
            // long memo. The name mixes an apostrophe and double quotes, showing bound parameters
            // need no SQL quoting.
            const QVariantList values{2147483647, QStringLiteral("20261234"), QStringLiteral("0012345678901234567"),
                                      QStringLiteral("김철수 O'Brien \"따옴표\""), QStringLiteral("02-123-4567"),
                                      QStringLiteral("010-1234-5678"), QStringLiteral("남"), QStringLiteral("3"),
                                      QStringLiteral("2반"), -5, QStringLiteral("전자공학과"), 1,
                                      QStringLiteral("월화수목금토일"), 0, QStringLiteral("월수금"), 1,
                                      QString(), -1, 0, memo};
            for (int i = 0; i < values.size(); ++i)
                insert.setValue(i, values[i]);
            // execute returns the affected row count, 1 for this single-row insert; committing
            // inside the inner scope makes the row visible to the read-only transaction below.
            QCOMPARE(insert.execute(transaction), 1);
            transaction.commit();
        }

        // A read-committed, read-only transaction sees the row committed just above and is enough
        // for the checks.
        FbTransaction transaction = m_db.startTransaction(FbTransactionOptions::readOnlyCommitted());
        FbStatement select(transaction, QStringLiteral("SELECT * FROM TB_CUSTOMER"));
        select.open(transaction);
        QVERIFY(select.fetch());
        // column() maps a name to the index the typed getters take, so the checks do not depend on
        // the column order SELECT * returns.
        QCOMPARE(select.asInt(select.column(QStringLiteral("CUSTOMERIDNO"))), 2147483647);
        QCOMPARE(select.asString(select.column(QStringLiteral("CUSTNAME"))), QStringLiteral("김철수 O'Brien \"따옴표\""));
        QCOMPARE(select.asString(select.column(QStringLiteral("CLASSROOM"))), QStringLiteral("2반"));
        QCOMPARE(select.asInt(select.column(QStringLiteral("CLASSNO"))), -5);
        QCOMPARE(select.asInt(select.column(QStringLiteral("MONYN"))), 1);
        QCOMPARE(select.asString(select.column(QStringLiteral("MONYOIL"))), QStringLiteral("월화수목금토일"));
        QCOMPARE(select.asInt(select.column(QStringLiteral("LUNYN"))), 0);
        // DINYOIL was bound from an empty QString at values[16], and it must come back as a
        // non-NULL empty string.
        QVERIFY(!select.isNull(select.column(QStringLiteral("DINYOIL")))); // empty text is not NULL
        QCOMPARE(select.asString(select.column(QStringLiteral("DINYOIL"))), QString());
        QCOMPARE(select.asInt(select.column(QStringLiteral("PICINDX"))), -1);
        QCOMPARE(select.value(select.column(QStringLiteral("DORMANCY"))), QVariant(0));
        QCOMPARE(select.asString(select.column(QStringLiteral("MEMO1"))), memo);
        // A second fetch returns false: init emptied the table, so the inserted row is the only
        // one.
        QVERIFY(!select.fetch());
    }

    void mealRowRoundTripsDatesTimesAndChar()
    {
        // The same date is bound on insert and as the WHERE parameter, so the select finds exactly
        // this test's row.
        const QDate day(2026, 12, 14);
        {
            FbTransaction transaction = m_db.startTransaction();
            FbStatement insert(transaction, QStringLiteral(
                "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH,"
                " DINNERTIME, DINNER) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            // Indexes count placeholders only: SALESIDNO is the literal 1, so index 0 is SCUSTIDNO
            // and index 8 is DINNER.
            insert.setInt(0, 7);
            insert.setDate(1, day);
            insert.setText(2, QStringLiteral("월"));
            insert.setTime(3, QTime(7, 5, 9));
            insert.setInt(4, 1);
            insert.setTime(5, QTime(23, 59, 59));
            // 32767 is the largest 16-bit signed value, stored in LUNCH and read back unchanged as
            // column 5.
            insert.setInt(6, 32767);
            // Index 7 is DINNERTIME, stored as NULL and read back below as column 6.
            insert.setNull(7);
            insert.setInt(8, 0);
            insert.execute(transaction);
            transaction.commit();
        }
        FbTransaction transaction = m_db.startTransaction();
        // STAMP is a server-side literal cast, giving a TIMESTAMP value to read without storing
        // one.
        FbStatement select(transaction, QStringLiteral(
            "SELECT SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH, DINNERTIME, DINNER,"
            " CAST('2026-12-14 12:34:56' AS TIMESTAMP) AS STAMP FROM TB_SALES WHERE SDATE = ?"));
        select.setDate(0, day);
        select.open(transaction);
        QVERIFY(select.fetch());
        QCOMPARE(select.asDate(0), day);
        // The same column reads as a QDate or as text; as text, dates come out as year-month-day
        // and times with leading zeros, so QTime(7, 5, 9) gives 07:05:09.
        QCOMPARE(select.asString(0), QStringLiteral("2026-12-14"));
        QCOMPARE(select.asString(1), QStringLiteral("월")); // CHAR(1) comes back without its padding
        QCOMPARE(select.asTime(2), QTime(7, 5, 9));
        QCOMPARE(select.asString(2), QStringLiteral("07:05:09"));
        QCOMPARE(select.asInt(3), 1);
        QCOMPARE(select.asTime(4), QTime(23, 59, 59));
        QCOMPARE(select.asInt(5), 32767);
        QVERIFY(select.isNull(6));
        // A NULL time reads as an invalid QTime, not as midnight.
        QVERIFY(!select.asTime(6).isValid());
        QCOMPARE(select.asInt(7), 0);
        // The literal 2026-12-14 12:34:56 must come back as a QDateTime equal to day at 12:34:56.
        QCOMPARE(select.asTimestamp(8), QDateTime(day, QTime(12, 34, 56)));
    }

    void blobRoundTripsBinaryDataAndNull()
    {
        // Byte i holds i*7 cut to 8 bits, so the pattern wraps and repeats every 256 bytes and
        // includes zero and high bytes across all 100000.
        QByteArray picture(100000, '\0');
        for (int i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<char>(i * 7);
        {
            FbTransaction transaction = m_db.startTransaction();
            FbStatement insert(transaction, QStringLiteral("INSERT INTO TB_IMAGES (IMAGEID, IMGCUSTID, IMAGE) VALUES (?, ?, ?)"));
            insert.setInt(0, 1);
            insert.setInt(1, 1);
            insert.setBlob(2, picture);
            insert.execute(transaction);
            // The statement is executed again with new values: IMGCUSTID keeps the 1 bound for the
            // first row, since only indexes 0 and 2 are reset.
            insert.setInt(0, 2);
            // An empty QByteArray is bound here; the select below shows it is stored as NULL, not
            // as a zero-length blob.
            insert.setBlob(2, QByteArray());
            insert.execute(transaction);
            transaction.commit();
        }
        FbTransaction transaction = m_db.startTransaction();
        // ORDER BY IMAGEID returns the 100000-byte row first and the NULL row second.
        FbStatement select(transaction, QStringLiteral("SELECT IMAGE FROM TB_IMAGES ORDER BY IMAGEID"));
        select.open(transaction);
        QVERIFY(select.fetch());
        QCOMPARE(select.asBlob(0), picture);
        QVERIFY(select.fetch());
        QVERIFY(select.isNull(0));
        // For a NULL blob asBlob gives a null QByteArray, not only an empty one.
        QVERIFY(select.asBlob(0).isNull());
    }

    void nullsReadAsEmptyValues()
    {
        FbTransaction transaction = m_db.startTransaction();
        // RDB$DATABASE is Firebird's one-row system table, so this yields exactly one row of four
        // NULLs; the fourth comes through a cast parameter, so a parameter bound as NULL is
        // covered too.
        FbStatement select(transaction, QStringLiteral(
            "SELECT CAST(NULL AS INTEGER), CAST(NULL AS VARCHAR(10)), CAST(NULL AS DATE), CAST(? AS VARCHAR(5))"
            " FROM RDB$DATABASE"));
        // Binds the only placeholder, the one inside the fourth column's CAST.
        select.setNull(0);
        select.open(transaction);
        QVERIFY(select.fetch());
        // Every column, whatever its type, must report NULL, give a null QVariant and give an
        // empty string.
        for (int column = 0; column < 4; ++column) {
            QVERIFY(select.isNull(column));
            QVERIFY(select.value(column).isNull());
            QCOMPARE(select.asString(column), QString());
        }
        // Typed getters on NULL give defaults: 0 for an integer, an invalid QDate for a date.
        QCOMPARE(select.asInt(0), 0);
        QVERIFY(!select.asDate(2).isValid());
    }

    void textConvertsOnlyWhereTheServerCan()
    {
        // This transaction is never committed; it ends on leaving scope, and init clears the table
        // before the next test anyway.
        FbTransaction transaction = m_db.startTransaction();
        FbStatement insert(transaction, QStringLiteral("INSERT INTO TB_USERLIST (USERIDNO, USERNAME, USERGRADE) VALUES (?, ?, ?)"));
        // All three values go in as text; the server converts 12 and 1 to numbers for USERIDNO and
        // USERGRADE, so one row is inserted.
        insert.setText(0, QStringLiteral("12"));
        insert.setText(1, QStringLiteral("마스터"));
        insert.setText(2, QStringLiteral("1"));
        QCOMPARE(insert.execute(transaction), 1);
        // abc cannot be converted to a number, so execute throws FbError.
        insert.setText(0, QStringLiteral("abc"));
        QVERIFY_THROWS_EXCEPTION(FbError, insert.execute(transaction));
        insert.setText(0, QStringLiteral("13"));
        // The id is set back to a valid 13 first, so the only failure left is the length.
        insert.setText(1, QString(21, QLatin1Char('x'))); // longer than VARCHAR(20)
        QVERIFY_THROWS_EXCEPTION(FbError, insert.execute(transaction));
    }

    void returningRowIsReadable()
    {
        FbTransaction transaction = m_db.startTransaction();
        // GEN_ID advances the generator by 1 on each execute, and RETURNING hands the new USERIDNO
        // back to the statement.
        FbStatement insert(transaction, QStringLiteral(
            "INSERT INTO TB_USERLIST (USERIDNO, USERNAME) VALUES (GEN_ID(GEN_TB_USERLIST_IDNO, 1), ?) RETURNING USERIDNO"));
        insert.setText(0, QStringLiteral("관리자"));
        insert.execute(transaction);
        // The RETURNING row is read straight after execute with asInt(0), with no open or fetch.
        const int first = insert.asInt(0);
        insert.execute(transaction);
        // Executed again with the same name; the returned id is one above the first, so a first id
        // of 41 gives 42.
        QCOMPARE(insert.asInt(0), first + 1);
    }

    void rolledBackWorkLeavesNothing()
    {
        {
            FbTransaction transaction = m_db.startTransaction();
            m_db.executeImmediate(transaction, QStringLiteral("INSERT INTO TB_USERLIST (USERIDNO, USERNAME) VALUES (1, 'a')"));
            // rollback ends the transaction, so isActive turns false.
            transaction.rollback();
            QVERIFY(!transaction.isActive());
        }
        {
            // Going out of scope without commit rolls back too.
            FbTransaction transaction = m_db.startTransaction();
            m_db.executeImmediate(transaction, QStringLiteral("INSERT INTO TB_USERLIST (USERIDNO, USERNAME) VALUES (2, 'b')"));
        }
        // The separate read in countRows sees neither insert, whether it was ended by rollback or
        // by scope exit.
        QCOMPARE(countRows(m_db, QStringLiteral("TB_USERLIST")), 0);
    }

    // Each row is a statement that fails against the base row the test function inserts first,
    // with the expected error kind stored as an int.
    void errorsCarryFirebirdStatus_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("kind");
        // STDNO S1 and CARDNO C1 repeat the base row's values and CUSTOMERIDNO 1 repeats its key,
        // and all three count as UniqueViolation; MONYN 2 and the broken syntax both fall in
        // General.
        QTest::newRow("unique STDNO") << QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) VALUES (2, 'S1', 'C2', 'y')")
                                      << int(FbError::Kind::UniqueViolation);
        QTest::newRow("unique CARDNO") << QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) VALUES (2, 'S2', 'C1', 'y')")
                                       << int(FbError::Kind::UniqueViolation);
        QTest::newRow("primary key") << QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) VALUES (1, 'S2', 'C2', 'y')")
                                     << int(FbError::Kind::UniqueViolation);
        QTest::newRow("check constraint") << QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, MONYN) VALUES (3, 'S3', 'C3', 'y', 2)")
                                          << int(FbError::Kind::General);
        QTest::newRow("syntax") << QStringLiteral("INSERT INTO NOWHERE VALUES (") << int(FbError::Kind::General);
    }

    void errorsCarryFirebirdStatus()
    {
        // Fetched as int because the data column was declared int.
        QFETCH(QString, sql);
        QFETCH(int, kind);
        FbTransaction transaction = m_db.startTransaction();
        // The base row stays uncommitted; the failing statement runs in the same transaction,
        // which sees that row, so the duplicates clash with it.
        m_db.executeImmediate(transaction, QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) VALUES (1, 'S1', 'C1', 'x')"));
        try {
            FbStatement statement(transaction, sql);
            // Construction and execution both sit inside the try, so an error raised while
            // preparing the statement is caught the same way as one raised while executing it.
            statement.execute(transaction);
            QFAIL("the statement should have failed");
        } catch (const FbError &error) {
            QCOMPARE(int(error.kind()), kind);
            // Besides the kind, the error must carry at least one status code and a non-empty
            // message.
            QVERIFY(!error.codes().empty());
            QVERIFY(!error.message().isEmpty());
        }
    }

    void concurrentChangeIsAnUpdateConflict()
    {
        {
            FbTransaction transaction = m_db.startTransaction();
            m_db.executeImmediate(transaction, QStringLiteral("INSERT INTO TB_USERLIST (USERIDNO, USERNAME) VALUES (1, 'a')"));
            transaction.commit();
        }
        // holder keeps its uncommitted update on row 1 until the function returns, so the row
        // stays held for the whole loop.
        FbTransaction holder = m_db.startTransaction();
        m_db.executeImmediate(holder, QStringLiteral("UPDATE TB_USERLIST SET USERNAME = 'b' WHERE USERIDNO = 1"));

        // A second attachment opens the competing transactions.
        FbConnection other = TestDatabase::connect(Alias);
        // Timeout 0 must fail at once and timeout 1 after the lock wait; both must map to
        // UpdateConflict rather than a general error.
        for (int timeout : {0, 1}) { // at once, and after a one-second lock time-out
            FbTransaction transaction = other.startTransaction(FbTransactionOptions::readCommitted(timeout));
            try {
                other.executeImmediate(transaction, QStringLiteral("UPDATE TB_USERLIST SET USERNAME = 'c' WHERE USERIDNO = 1"));
                QFAIL("the row is held by another transaction");
            } catch (const FbError &error) {
                QCOMPARE(error.kind(), FbError::Kind::UpdateConflict);
            }
        }
    }

    void failedConnectionIsReported_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password");
        // Three failing targets: the right database with a wrong password, an alias the server
        // does not know, and port 1 on the local host, where nothing listens.
        QTest::newRow("wrong password") << TestServer::connectionString(Alias) << QStringLiteral("wrong");
        QTest::newRow("unknown alias") << TestServer::connectionString(QStringLiteral("zbtest_none")) << TestServer::sysdbaPassword();
        QTest::newRow("no server there") << QStringLiteral("127.0.0.1/1:") + Alias << TestServer::sysdbaPassword();
    }

    void failedConnectionIsReported()
    {
        QFETCH(QString, database);
        QFETCH(QString, password);
        // Starts from working parameters and overrides only database and password, so each row
        // fails for its own reason.
        FbConnectionParams params = TestDatabase::params(Alias);
        params.database = database;
        params.password = password;
        FbConnection connection;
        QVERIFY_THROWS_EXCEPTION(FbError, connection.open(params));
        // After a failed open the connection must still report not connected.
        QVERIFY(!connection.isConnected());
    }

    void brokenNetworkIsALostConnection()
    {
        // The relay listens on its own port and forwards to the server's port, so cutting it
        // breaks the link without touching the server.
        TcpRelay relay(TestServer::port().toInt());
        FbConnectionParams params = TestDatabase::params(Alias);
        // Connection string in host/port:alias form, pointing at the relay instead of the server.
        params.database = QStringLiteral("127.0.0.1/%1:%2").arg(relay.port()).arg(Alias);
        FbConnection connection;
        connection.open(params);
        // The first count succeeds, showing the path through the relay works before it is cut.
        QCOMPARE(countRows(connection, QStringLiteral("TB_SALES")), 0);

        relay.cut();
        try {
            countRows(connection, QStringLiteral("TB_SALES"));
            QFAIL("the link is cut");
        } catch (const FbError &error) {
            // QVERIFY2 prints the server message if the error is not classed as a lost connection.
            QVERIFY2(error.isLostConnection(), qPrintable(error.message()));
        }
        connection.close(); // must not hang or throw on a dead link
        QVERIFY(!connection.isConnected());
    }

    void attachmentShutDownByServerIsALostConnection()
    {
        // victim is a separate attachment; m_db acts as the one that shuts it down.
        FbConnection victim = TestDatabase::connect(Alias);
        int id = 0;
        {
            FbTransaction transaction = victim.startTransaction();
            // CURRENT_CONNECTION gives this attachment's id, the key of its row in
            // MON$ATTACHMENTS.
            FbStatement current(transaction, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
            current.open(transaction);
            current.fetch();
            id = current.asInt(0);
        }
        {
            // The victim's transaction has already ended with its scope. Deleting the victim's row
            // from MON$ATTACHMENTS makes the server shut that attachment down, and the delete is
            // committed before the victim is used again.
            FbTransaction transaction = m_db.startTransaction();
            FbStatement kill(transaction, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?"));
            kill.setInt(0, id);
            kill.execute(transaction);
            transaction.commit();
        }
        try {
            countRows(victim, QStringLiteral("TB_SALES"));
            QFAIL("the attachment was shut down");
        } catch (const FbError &error) {
            QVERIFY2(error.isLostConnection(), qPrintable(error.message()));
        }
    }
};

// Runs the test class under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestFbAccess)
#include "test_fbaccess.moc"

// Unique-key refusals told in Korean: real constraint and index violations on the test server,
// recognised by the refused index's columns, naming the taken number and its holder; and the
// roster import naming the sheet row.
#include "FbConnection.h"
#include "FbError.h"
#include "RosterImport.h"
#include "RosterStaging.h"
#include "Statements.h"
#include "TestDatabase.h"
#include "UniqueKeyRefusal.h"

#include <QTest>

namespace {
const QString Alias = QStringLiteral("zbtest_uniquekey");
const QString AllStudents = QStringLiteral("SELECT CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, DORMANCY, MONYN"
                                           " FROM TB_CUSTOMER ORDER BY CUSTOMERIDNO");
using Key = UniqueKeyRefusal::Key;
} // namespace

class TestUniqueKeyRefusal : public QObject
{
    Q_OBJECT

private:
    FbConnection m_db;

    // The error a statement raises; a default FbError when it went through.
    FbError refusalOf(const QString &sql)
    {
        try {
            ExecuteStatement(m_db, sql);
        } catch (const FbError &error) {
            return error;
        }
        return FbError(QStringLiteral("accepted"));
    }

private slots:
    void initTestCase() { m_db = TestDatabase::recreate(Alias); }

    void init()
    {
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SALES"));
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER"));
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, DORMANCY)"
                                              " VALUES (1, '101', 'C101', '김민준', 0)"));
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, DORMANCY)"
                                              " VALUES (2, '102', 'C102', '이서연', 0)"));
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, DORMANCY)"
                                              " VALUES (3, '103', 'C103', '박지호', 1)")); // dormant
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCH)"
                                              " VALUES (1, 1, '2024-03-04', '월', 1)"));
        ExecuteStatement(m_db, QStringLiteral("SET GENERATOR GEN_TB_CUSTOMER_IDNO TO 10")); // new students above these
    }

    void cleanupTestCase()
    {
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("stdNo"); // what the statement wrote
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<int>("ownId");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");

        QTest::newRow("new student, taken card")
            << "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) VALUES (9, '201', 'C101', '새학생')"
            << "201" << "C101" << 0 << int(Key::CardNumber) << "카드번호 중복"
            << "카드번호 'C101'은(는) 이미 다른 학생이 쓰고 있습니다: 학번 101, 이름 김민준";
        QTest::newRow("new student, taken student number")
            << "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) VALUES (9, '102', 'C201', '새학생')"
            << "102" << "C201" << 0 << int(Key::StudentNumber) << "학번 중복"
            << "학번 '102'은(는) 이미 다른 학생이 쓰고 있습니다: 학번 102, 이름 이서연";
        QTest::newRow("changed student, card of a dormant student")
            << "UPDATE TB_CUSTOMER SET CARDNO = 'C103' WHERE CUSTOMERIDNO = 1"
            << "101" << "C103" << 1 << int(Key::CardNumber) << "카드번호 중복"
            << "카드번호 'C103'은(는) 이미 다른 학생이 쓰고 있습니다: 학번 103, 이름 박지호";
        // The server compares without trailing blanks; the number is shown as written.
        QTest::newRow("card with a trailing blank")
            << "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) VALUES (9, '201', 'C102 ', '새학생')"
            << "201" << "C102 " << 0 << int(Key::CardNumber) << "카드번호 중복"
            << "카드번호 'C102 '은(는) 이미 다른 학생이 쓰고 있습니다: 학번 102, 이름 이서연";
        QTest::newRow("a student's id")
            << "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) VALUES (2, '201', 'C201', '새학생')"
            << "201" << "C201" << 0 << int(Key::Other) << "데이터 입력 오류"
            << "같은 값이 이미 저장되어 있어 저장하지 못했습니다. (TB_CUSTOMER: CUSTOMERIDNO)";
        // A unique index of its own, not a constraint: refused with another status code.
        QTest::newRow("a second meal row of a day")
            << "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL) VALUES (2, 1, '2024-03-04', '월')"
            << "" << "" << 0 << int(Key::Other) << "데이터 입력 오류"
            << "같은 값이 이미 저장되어 있어 저장하지 못했습니다. (TB_SALES: SCUSTIDNO, SDATE)";
    }

    void refusals()
    {
        QFETCH(QString, sql);
        QFETCH(QString, stdNo);
        QFETCH(QString, cardNo);
        QFETCH(int, ownId);
        QFETCH(int, key);
        QFETCH(QString, caption);
        QFETCH(QString, text);

        const FbError error = refusalOf(sql);
        QVERIFY2(error.isUniqueViolation(), qPrintable(error.message()));
        const std::optional<UniqueKeyRefusal> refusal = UniqueKeyRefusal::explain(m_db, error, stdNo, cardNo, ownId);
        QVERIFY(refusal);
        QCOMPARE(int(refusal->key), key);
        QCOMPARE(refusal->caption(), caption);
        QCOMPARE(refusal->text(), text);
    }

    // Anything else is no unique-key refusal: the caller keeps the database's own text.
    void otherErrorsAreNotMapped()
    {
        const FbError error =
            refusalOf(QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO) VALUES (9, '201', 'C201')"));
        QVERIFY(!error.message().isEmpty());
        QVERIFY(!UniqueKeyRefusal::explain(m_db, error, QStringLiteral("201"), QStringLiteral("C201")));
    }

    // A holder gone meanwhile: the number is still named, without a holder.
    void aHolderNoLongerThere()
    {
        const FbError error = refusalOf(
            QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) VALUES (9, '201', 'C102', '새학생')"));
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER WHERE CUSTOMERIDNO = 2"));
        const std::optional<UniqueKeyRefusal> refusal =
            UniqueKeyRefusal::explain(m_db, error, QStringLiteral("201"), QStringLiteral("C102"));
        QVERIFY(refusal);
        QCOMPARE(refusal->text(), QStringLiteral("카드번호 'C102'은(는) 이미 다른 학생이 쓰고 있습니다."));
    }

    // The import names the sheet row (the heading is row 1) and its serial number, and still
    // changes nothing; other failures keep the database's text.
    void theImportNamesTheSheetRow_data()
    {
        QTest::addColumn<SheetRows>("rows");
        QTest::addColumn<QString>("text"); // empty: the database's own text

        QTest::newRow("card of a student outside the sheet")
            << SheetRows{{"1", "C101", "101", "김민준"}, {"2", "C102", "102", "이서연"}, {"7", "C103", "201", "새학생"}}
            << "시트 4행 (일련번호 7): 카드번호 'C103'은(는) 이미 다른 학생이 쓰고 있습니다: 학번 103, 이름 박지호";
        // The sheet checks refuse an empty name before the database sees it; one that reaches the
        // database anyway (a caller that stages rows by hand) is refused by its NOT NULL rule.
        QTest::newRow("no name") << SheetRows{{"1", "C101", "101", "김민준"}, {"2", "C201", "201", "지울이름"}} << QString();
    }

    void theImportNamesTheSheetRow()
    {
        QFETCH(SheetRows, rows);
        QFETCH(QString, text);
        const QList<QVariantList> before = SelectRows(m_db, AllStudents);
        RosterStaging::Result staged = RosterStaging::stage(rows);
        QVERIFY(!staged.failure);
        for (StagedStudent &student : staged.rows)
            if (student.CUSTNAME == u"지울이름")
                student.CUSTNAME.clear();
        try {
            RosterImport::apply(m_db, staged.rows);
            QFAIL("the import went through");
        } catch (const RosterImport::Failed &failed) {
            QCOMPARE(failed.text(), text.isEmpty() ? failed.error().message() : text);
        }
        QCOMPARE(SelectRows(m_db, AllStudents), before);
    }
};

QTEST_GUILESS_MAIN(TestUniqueKeyRefusal)
#include "test_uniquekeyrefusal.moc"

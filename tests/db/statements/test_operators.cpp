// Operator accounts: the master account of a new database, look-up by name and the login decision.
#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "OperatorAccounts.h"
#include "PasswordHash.h"
#include "Statements.h"
#include "TestDatabase.h"

#include <QTest>

#include <exception>
#include <latch>
#include <thread>

// Lets LoginOutcome serve as a data column type for addColumn and QFETCH in loginOutcome_data.
Q_DECLARE_METATYPE(LoginOutcome)

using OperatorAccounts::Operator;

namespace {
const QString Alias = QStringLiteral("zbtest_operators");
// The name ensureMaster gives the account it creates; tests look it up through names and find.
const QString Master = QStringLiteral("마스터");


// grade is a QVariant so that an invalid one can store NULL, as nullGradeReadsAsZero needs. The
// password is always stored as a hash. The id comes from the generator and is read back through
// RETURNING.
int addOperator(FbConnection &db, const QString &name, const QVariant &grade,
                const QString &password = QStringLiteral("pw"))
{
    FbTransaction transaction = db.startTransaction();
    FbStatement insert(transaction, QStringLiteral("INSERT INTO TB_USERLIST (USERIDNO, USERPWD, USERNAME, USERGRADE)"
                                                   " VALUES (GEN_ID(GEN_TB_USERLIST_IDNO,1), ?, ?, ?) RETURNING USERIDNO"));
    insert.setValue(0, hashPassword(password, PasswordHash::minIterations));
    insert.setValue(1, name);
    insert.setValue(2, grade);
    insert.execute(transaction);
    const int id = insert.asInt(0);
    // Committed before returning, so lookups on other connections see the operator.
    transaction.commit();
    return id;
}

// The ids in the order a plain scan of the table returns them (not necessarily insertion order).
QList<int> idsInTableOrder(FbConnection &db)
{
    FbTransaction transaction = db.startTransaction();
    FbStatement select(transaction, QStringLiteral("SELECT USERIDNO FROM TB_USERLIST"));
    select.open(transaction);
    QList<int> ids;
    while (select.fetch())
        ids << select.asInt(0);
    transaction.commit();
    return ids;
}
} // namespace

class TestOperators : public QObject
{
    Q_OBJECT

private:
    FbConnection m_db;

private slots:
    void initTestCase() { m_db = TestDatabase::recreate(Alias); }
    // Only operators are cleared; some tests call this again themselves to start a round on an
    // empty table.
    void init() { ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_USERLIST")); }
    void cleanupTestCase()
    {
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void masterIsCreatedOnlyOnAnEmptyTable()
    {
        // The table starts empty, the one case in which ensureMaster creates the account.
        QCOMPARE(OperatorAccounts::names(m_db), QStringList());
        QVERIFY(OperatorAccounts::ensureMaster(m_db, QStringLiteral("4321")));
        QVERIFY(!OperatorAccounts::ensureMaster(m_db, QStringLiteral("4321")));
        FbConnection other = TestDatabase::connect(Alias);
        // A second connection with another password is refused too, and the master keeps the first
        // password, 4321.
        QVERIFY(!OperatorAccounts::ensureMaster(other, QStringLiteral("other")));
        QCOMPARE(OperatorAccounts::names(other), QStringList{Master});

        const std::optional<Operator> master = OperatorAccounts::find(m_db, Master);
        QVERIFY(master);
        QVERIFY(master->id > 0);
        QCOMPARE(master->grade, 1);
        // Stored as a hash, never as the password or anything that gives it back.
        QVERIFY(isPasswordHash(master->storedPassword));
        QVERIFY(!master->storedPassword.contains(QStringLiteral("4321")));
        QCOMPARE(OperatorAccounts::decideLogin(master, QStringLiteral("4321")), LoginOutcome::Ok);
    }

    // Any existing operator, here one named kim with grade 2, is enough to stop the master from
    // being created.
    void tableWithOtherOperatorsGetsNoMaster()
    {
        addOperator(m_db, QStringLiteral("kim"), 2);
        QVERIFY(!OperatorAccounts::ensureMaster(m_db, QStringLiteral("5790")));
        QCOMPARE(OperatorAccounts::names(m_db), QStringList{QStringLiteral("kim")});
    }

    // Two consoles starting together on an empty table: exactly one creates the master.
    void simultaneousStartsCreateOneMaster()
    {
        // Each of three rounds empties the table, then releases two threads together through the
        // latch. Exactly one of the two ensureMaster calls may return true.
        for (int round = 0; round < 3; ++round) {
            init();
            std::vector<FbConnection> connections;
            connections.push_back(TestDatabase::connect(Alias));
            connections.push_back(TestDatabase::connect(Alias));
            std::latch start(2);
            int created[2] = {0, 0};
            QString errors[2];
            std::vector<std::thread> consoles;
            for (int i = 0; i < 2; ++i) {
                consoles.emplace_back([&, i] {
                    start.arrive_and_wait();
                    try {
                        created[i] = OperatorAccounts::ensureMaster(connections[i], QStringLiteral("5790")) ? 1 : 0;
                    } catch (const std::exception &error) {
                        errors[i] = QString::fromUtf8(error.what());
                    }
                });
            }
            for (std::thread &console : consoles)
                console.join();
            QCOMPARE(errors[0], QString());
            QCOMPARE(errors[1], QString());
            QCOMPARE(created[0] + created[1], 1);
            // Read through a third connection, the table holds one master, not two.
            QCOMPARE(OperatorAccounts::names(m_db), QStringList{Master});
        }
    }

    void findMatchesTheNameExactly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact") << "Admin" << true;
        QTest::newRow("other case") << "admin" << false;
        QTest::newRow("trailing blank") << "Admin " << false;
        QTest::newRow("leading blank") << " Admin" << false;
        QTest::newRow("prefix") << "Adm" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("SQL text stays a value") << "' OR ''='" << false;
        QTest::newRow("longer than the column") << QString(40, QLatin1Char('A')) << false;
    }

    void findMatchesTheNameExactly()
    {
        QFETCH(QString, typed);
        QFETCH(bool, found);
        // "Admins" is added so that a prefix or a longer name has a near match that must still not
        // be found.
        const int admin = addOperator(m_db, QStringLiteral("Admin"), 2);
        addOperator(m_db, QStringLiteral("Admins"), 1);
        const std::optional<Operator> account = OperatorAccounts::find(m_db, typed);
        QCOMPARE(bool(account), found);
        if (found) {
            QCOMPARE(account->id, admin);
            // The returned name equals the typed one, since only an exact match is found.
            QCOMPARE(account->name, typed);
            QCOMPARE(account->grade, 2);
        }
    }

    // Two operators with the same name: the row the server returns first decides.
    void sameNameTwiceTheFirstReturnedDecides()
    {
        // Two operators share a name but differ in grade and password. find must return whichever
        // row the plain scan returns first, and decideLogin accepts only that row's password.
        const int first = addOperator(m_db, QStringLiteral("kim"), 1, QStringLiteral("first"));
        const int second = addOperator(m_db, QStringLiteral("kim"), 2, QStringLiteral("second"));
        const QList<int> order = idsInTableOrder(m_db);
        const bool firstLeads = order.indexOf(first) < order.indexOf(second);
        const std::optional<Operator> account = OperatorAccounts::find(m_db, QStringLiteral("kim"));
        QVERIFY(account);
        QCOMPARE(account->id, firstLeads ? first : second);
        const QString leading = firstLeads ? QStringLiteral("first") : QStringLiteral("second");
        const QString other = firstLeads ? QStringLiteral("second") : QStringLiteral("first");
        QCOMPARE(OperatorAccounts::decideLogin(account, leading), LoginOutcome::Ok);
        QCOMPARE(OperatorAccounts::decideLogin(account, other), LoginOutcome::WrongPassword);
    }

    void nullGradeReadsAsZero()
    {
        addOperator(m_db, QStringLiteral("lee"), QVariant());
        const std::optional<Operator> found = OperatorAccounts::find(m_db, QStringLiteral("lee"));
        QVERIFY(found);
        // A NULL grade comes back as 0, not as an error or a missing account.
        QCOMPARE(found->grade, 0);
    }

    // An empty optional gives UnknownOperator. Otherwise the typed text must match the stored hash
    // exactly, case included. A stored value that is not a hash never matches, even when the same
    // text is typed.
    void loginOutcome_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<LoginOutcome>("outcome");
        const QString hash = hashPassword(QStringLiteral("Pw5790"), PasswordHash::minIterations);
        QTest::newRow("right password") << true << hash << "Pw5790" << LoginOutcome::Ok;
        QTest::newRow("wrong password") << true << hash << "5790" << LoginOutcome::WrongPassword;
        QTest::newRow("other case") << true << hash << "pw5790" << LoginOutcome::WrongPassword;
        QTest::newRow("empty typed") << true << hash << "" << LoginOutcome::WrongPassword;
        QTest::newRow("unknown operator") << false << hash << "Pw5790" << LoginOutcome::UnknownOperator;
        // Values that are not a hash (clear text, an old enciphered value, nothing) never match.
        QTest::newRow("clear text stored") << true << "5790" << "5790" << LoginOutcome::WrongPassword;
        QTest::newRow("enciphered text stored") << true << "q1w2e3r4t5y6==" << "q1w2e3r4t5y6==" << LoginOutcome::WrongPassword;
        QTest::newRow("empty stored") << true << "" << "" << LoginOutcome::WrongPassword;
    }

    void loginOutcome()
    {
        QFETCH(bool, known);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(LoginOutcome, outcome);
        std::optional<Operator> account;
        if (known)
            account = Operator{1, QStringLiteral("kim"), stored, 1};
        QCOMPARE(OperatorAccounts::decideLogin(account, typed), outcome);
    }
};

QTEST_GUILESS_MAIN(TestOperators)
#include "test_operators.moc"

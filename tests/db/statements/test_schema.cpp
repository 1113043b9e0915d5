// The creation script, run through the programs' script runner, read back from the system tables.
#include "CreationScript.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbScript.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "SchemaAdditions.h"
#include "Statements.h"
#include "TestDatabase.h"

#include <QTest>

namespace {
// Name of the database built from the creation script in initTestCase and dropped at the end.
const QString Alias = QStringLiteral("zbtest_schema");

// Rows of a query as tab-separated lines.
QStringList rows(FbConnection &connection, const QString &sql)
{
    // Each call reads in its own read-only, read-committed transaction. It therefore sees
    // everything committed earlier, including writes from ExecuteStatement and from the second
    // connection.
    FbTransaction transaction = connection.startTransaction(FbTransactionOptions::readOnlyCommitted());
    FbStatement statement(transaction, sql);
    statement.open(transaction);
    QStringList lines;
    while (statement.fetch()) {
        QStringList fields;
        // NULL cells become the text "NULL", so they differ from empty strings. Other cells are
        // trimmed, which strips the blank padding of system-table names such as RDB$RELATION_NAME.
        for (int column = 0; column < statement.columnCount(); ++column)
            fields << (statement.isNull(column) ? QStringLiteral("NULL") : statement.asString(column).trimmed());
        // An empty last field leaves a trailing tab, as in the expected column lines.
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines;
}


// Field type codes of RDB$FIELDS: 7 SMALLINT, 8 INTEGER, 12 DATE, 13 TIME, 14 CHAR, 37 VARCHAR, 261 BLOB.
const char *const ExpectedColumns[] = {
    "TB_CUSTOMER\t1\tCUSTOMERIDNO\t8\t4\t1\tNULL\t",
    "TB_CUSTOMER\t2\tSTDNO\t37\t14\t1\tNULL\t",
    "TB_CUSTOMER\t3\tCARDNO\t37\t20\t1\tNULL\t",
    "TB_CUSTOMER\t4\tCUSTNAME\t37\t50\t1\tNULL\t",
    "TB_CUSTOMER\t5\tTEL\t37\t14\tNULL\tNULL\t",
    "TB_CUSTOMER\t6\tHP\t37\t14\tNULL\tNULL\t",
    "TB_CUSTOMER\t7\tFM\t37\t2\tNULL\tNULL\t",
    "TB_CUSTOMER\t8\tGRADE\t37\t10\tNULL\tNULL\t",
    "TB_CUSTOMER\t9\tCLASSROOM\t37\t10\tNULL\tNULL\t",
    "TB_CUSTOMER\t10\tCLASSNO\t8\t4\tNULL\tDEFAULT 0\t",
    "TB_CUSTOMER\t11\tMAJOR\t37\t50\tNULL\tNULL\t",
    "TB_CUSTOMER\t12\tMONYN\t7\t2\tNULL\tDEFAULT 0\tBOOLEAN",
    "TB_CUSTOMER\t13\tMONYOIL\t37\t10\tNULL\tNULL\t",
    "TB_CUSTOMER\t14\tLUNYN\t7\t2\tNULL\tDEFAULT 0\tBOOLEAN",
    "TB_CUSTOMER\t15\tLUNYOIL\t37\t10\tNULL\tNULL\t",
    "TB_CUSTOMER\t16\tDINYN\t7\t2\tNULL\tDEFAULT 0\tBOOLEAN",
    "TB_CUSTOMER\t17\tDINYOIL\t37\t10\tNULL\tNULL\t",
    "TB_CUSTOMER\t18\tPICINDX\t8\t4\tNULL\tDEFAULT -1\t",
    "TB_CUSTOMER\t19\tDORMANCY\t7\t2\tNULL\tDEFAULT 1\tBOOLEAN",
    "TB_CUSTOMER\t20\tMEMO1\t37\t8000\tNULL\tNULL\t",
    "TB_IMAGES\t1\tIMAGEID\t8\t4\t1\tNULL\t",
    "TB_IMAGES\t2\tIMGCUSTID\t8\t4\t1\tNULL\t",
    "TB_IMAGES\t3\tIMAGE\t261\t8\tNULL\tNULL\t",
    "TB_SALES\t1\tSALESIDNO\t8\t4\t1\tNULL\t",
    "TB_SALES\t2\tSCUSTIDNO\t8\t4\t1\tNULL\t",
    "TB_SALES\t3\tSDATE\t12\t4\tNULL\tNULL\t",
    "TB_SALES\t4\tSYOIL\t14\t1\tNULL\tNULL\t",
    "TB_SALES\t5\tBREAKFASTTIME\t13\t4\tNULL\tNULL\t",
    "TB_SALES\t6\tBREAKFAST\t7\t2\tNULL\tDEFAULT 0\t",
    "TB_SALES\t7\tLUNCHTIME\t13\t4\tNULL\tNULL\t",
    "TB_SALES\t8\tLUNCH\t7\t2\tNULL\tDEFAULT 0\t",
    "TB_SALES\t9\tDINNERTIME\t13\t4\tNULL\tNULL\t",
    "TB_SALES\t10\tDINNER\t7\t2\tNULL\tDEFAULT 0\t",
    "TB_SETUPTIME\t1\tTIMEIDNO\t8\t4\t1\tNULL\t",
    "TB_SETUPTIME\t2\tMSTIME\t13\t4\t1\tNULL\t",
    "TB_SETUPTIME\t3\tMETIME\t13\t4\t1\tNULL\t",
    "TB_SETUPTIME\t4\tLSTIME\t13\t4\t1\tNULL\t",
    "TB_SETUPTIME\t5\tLETIME\t13\t4\t1\tNULL\t",
    "TB_SETUPTIME\t6\tDSTIME\t13\t4\t1\tNULL\t",
    "TB_SETUPTIME\t7\tDETIME\t13\t4\t1\tNULL\t",
    "TB_USERLIST\t1\tUSERIDNO\t8\t4\t1\tNULL\t",
    "TB_USERLIST\t2\tUSERNAME\t37\t20\t1\tNULL\t",
    "TB_USERLIST\t3\tUSERPWD\t37\t128\tNULL\tNULL\t",
    "TB_USERLIST\t4\tUSERGRADE\t7\t2\tNULL\tDEFAULT 0\t",
};
} // namespace

// Qt Test runs private slots in declaration order. The read-only schema checks come first, and the
// later tests depend on rows and objects left by the ones before them.
class TestSchema : public QObject
{
    Q_OBJECT

private:
    // One connection kept for every test. Only failingScriptStopsWithTheServersMessage opens
    // another.
    FbConnection m_db;

private slots:
    void initTestCase()
    {
        m_db = TestDatabase::recreate(Alias);
    }

    void cleanupTestCase()
    {
        m_db.close();
        TestDatabase::drop(Alias);
    }

    // Checks each splitting rule once. Both comment styles are dropped. Semicolons inside
    // single-quoted strings and double-quoted identifiers stay. SET TERM lines change the
    // terminator and are not returned themselves, so the procedure keeps its inner "EXIT;". A last
    // statement with no terminator is still returned.
    void scriptSplitsLikeIsql()
    {
        const QStringList statements = FbScript::split(QStringLiteral(
            "/* head; */ SET SQL DIALECT 3;\n-- a comment; with a terminator\n"
            "INSERT INTO T VALUES ('a;b', 'it''s');\nSET TERM ^ ;\n"
            "CREATE PROCEDURE P AS BEGIN EXIT; END^\nSET TERM ; ^\nSELECT \"x;y\" FROM T"));
        // The doubled quote in 'it''s' comes back exactly as written.
        QCOMPARE(statements, QStringList({QStringLiteral("SET SQL DIALECT 3"),
                                          QStringLiteral("INSERT INTO T VALUES ('a;b', 'it''s')"),
                                          QStringLiteral("CREATE PROCEDURE P AS BEGIN EXIT; END"),
                                          QStringLiteral("SELECT \"x;y\" FROM T")}));
    }

    void preparedScriptCarriesPasswordAndTarget()
    {
        // A password holding a quote, and a target other than the default, show that both are
        // placed into the script.
        const QString script = CreationScript::prepared(QStringLiteral("p'w"), QStringLiteral("127.0.0.1/3050:other"));
        // The quote is doubled inside the SQL literal, and the target replaces the database path
        // in CREATE DATABASE.
        QVERIFY(script.contains(QStringLiteral(
            "CREATE DATABASE '127.0.0.1/3050:other' USER 'SYSDBA' PASSWORD 'p''w' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;")));
        // The default creation password must be gone from the whole prepared script, not only from
        // the CREATE DATABASE line.
        QVERIFY(!script.contains(QStringLiteral("quillfern")));
        // The shipped script keeps the default creation password, so isql can run it as it is.
        QVERIFY(CreationScript::text().contains(QStringLiteral("PASSWORD 'quillfern'")));
    }

    void databaseProperties()
    {
        // Matches the PAGE_SIZE 8192 and dialect 3 that the prepared script asks for.
        QCOMPARE(rows(m_db, QStringLiteral("SELECT MON$PAGE_SIZE, MON$SQL_DIALECT FROM MON$DATABASE")),
                 QStringList{QStringLiteral("8192\t3")});
        QCOMPARE(rows(m_db, QStringLiteral("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE")),
                 QStringList{QStringLiteral("UTF8")});
    }

    void domainIsSmallintBetweenZeroAndOne()
    {
        // Type 7 is SMALLINT; the check limits values to 0 and 1, and the DORMANCY, MONYN, LUNYN
        // and DINYN columns use this domain.
        QCOMPARE(rows(m_db, QStringLiteral(
            "SELECT RDB$FIELD_TYPE, RDB$VALIDATION_SOURCE FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'BOOLEAN'")),
                 QStringList{QStringLiteral("7\tCHECK (value between 0 and 1)")});
    }

    void tablesHaveEveryColumnInOrder()
    {
        // Positions are zero-based, hence +1. Character length is preferred because UTF8 VARCHAR
        // byte lengths are four times the declared size, so STDNO shows 14 rather than 56. A
        // column's own default overrides its domain's, and the blob source is cast for comparison.
        // The last field is blank for server-made RDB$ domains, so only named domains such as
        // BOOLEAN appear.
        const QStringList actual = rows(m_db, QStringLiteral(
            "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION + 1, RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE,"
            " COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), RF.RDB$NULL_FLAG,"
            " CAST(COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE) AS VARCHAR(100)),"
            " IIF(RF.RDB$FIELD_SOURCE STARTING WITH 'RDB$', '', RF.RDB$FIELD_SOURCE)"
            " FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
            " JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME"
            " WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 2"));
        QStringList expected;
        for (const char *line : ExpectedColumns)
            expected << QString::fromUtf8(line);
        // Any extra, missing, reordered or retyped column in a user table fails this one
        // comparison.
        QCOMPARE(actual, expected);
    }

    void keysUniqueConstraintsAndIndexes()
    {
        // Unnamed unique constraints get server-made names, so only their kind and columns are compared.
        const QStringList constraints = rows(m_db, QStringLiteral(
            "SELECT RC.RDB$RELATION_NAME, RC.RDB$CONSTRAINT_TYPE,"
            " IIF(RC.RDB$CONSTRAINT_NAME STARTING WITH 'INTEG_', '', RC.RDB$CONSTRAINT_NAME), S.RDB$FIELD_NAME"
            " FROM RDB$RELATION_CONSTRAINTS RC JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME"
            " WHERE RC.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE') AND RC.RDB$RELATION_NAME STARTING WITH 'TB_'"
            " ORDER BY 1, 2, 4"));
        // TB_CUSTOMER has two separate unique constraints, on CARDNO and on STDNO, besides its
        // named primary key.
        QCOMPARE(constraints, QStringList({
            QStringLiteral("TB_CUSTOMER\tPRIMARY KEY\tPKTB_CUSTOMER\tCUSTOMERIDNO"),
            QStringLiteral("TB_CUSTOMER\tUNIQUE\t\tCARDNO"),
            QStringLiteral("TB_CUSTOMER\tUNIQUE\t\tSTDNO"),
            QStringLiteral("TB_IMAGES\tPRIMARY KEY\tPKIMAGEID\tIMAGEID"),
            QStringLiteral("TB_SALES\tPRIMARY KEY\tPKSIDNO\tSALESIDNO"),
            QStringLiteral("TB_SETUPTIME\tPRIMARY KEY\tPKTIMEIDNO\tTIMEIDNO"),
            QStringLiteral("TB_USERLIST\tPRIMARY KEY\tPKUSERLIST\tUSERIDNO"),
        }));

        // Server-made indexes behind the unnamed unique constraints are named RDB$… and are
        // excluded. LIST folds a multi-column index into one comma-separated cell, and a missing
        // unique flag counts as 0.
        const QStringList indexes = rows(m_db, QStringLiteral(
            "SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, COALESCE(I.RDB$UNIQUE_FLAG, 0), LIST(TRIM(S.RDB$FIELD_NAME), ',')"
            " FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME"
            " WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND I.RDB$INDEX_NAME NOT STARTING WITH 'RDB$'"
            " GROUP BY 1, 2, 3 ORDER BY 1"));
        // TB_SALES_CUSTDATE is unique over student and date, the rule behind the second-meal-row
        // refusal below. TB_CUSTOMER_CARDNO is a plain index next to the unique card constraint.
        QCOMPARE(indexes, QStringList({
            QStringLiteral("PKIMAGEID\tTB_IMAGES\t1\tIMAGEID"),
            QStringLiteral("PKSIDNO\tTB_SALES\t1\tSALESIDNO"),
            QStringLiteral("PKTB_CUSTOMER\tTB_CUSTOMER\t1\tCUSTOMERIDNO"),
            QStringLiteral("PKTIMEIDNO\tTB_SETUPTIME\t1\tTIMEIDNO"),
            QStringLiteral("PKUSERLIST\tTB_USERLIST\t1\tUSERIDNO"),
            QStringLiteral("TB_CUSTOMER_CARDNO\tTB_CUSTOMER\t0\tCARDNO"),
            QStringLiteral("TB_IMAGES_CUSTID\tTB_IMAGES\t0\tIMGCUSTID"),
            QStringLiteral("TB_SALES_CUSTDATE\tTB_SALES\t1\tSCUSTIDNO,SDATE"),
        }));
    }

    void externalFunctionsAreDeclared()
    {
        const QStringList functions = rows(m_db, QStringLiteral(
            "SELECT TRIM(RDB$FUNCTION_NAME) || ' ' || TRIM(RDB$ENTRYPOINT) || ' ' || TRIM(RDB$MODULE_NAME)"
            " FROM RDB$FUNCTIONS WHERE RDB$MODULE_NAME IS NOT NULL ORDER BY RDB$FUNCTION_NAME"));
        // Counts every declared external function, then checks six by name, entry point and
        // module.
        QCOMPARE(functions.size(), 31);
        for (const char *function : {"ADDDAY addDay fbudf", "DIV IB_UDF_div ib_udf", "LOWER IB_UDF_lower ib_udf",
                                     "SUBSTR IB_UDF_substr ib_udf", "TRUNCATE fbtruncate fbudf",
                                     "STRING2BLOB string2blob fbudf"})
            QVERIFY2(functions.contains(QLatin1String(function)), function);
    }

    void grantsToPublic()
    {
        // Distinct privileges per table are joined into one string, sorted inside the subquery.
        // The letters D, I, R, S and U stand for delete, insert, references, select and update.
        const QStringList grants = rows(m_db, QStringLiteral(
            "SELECT RDB$RELATION_NAME, LIST(TRIM(RDB$PRIVILEGE), '') FROM ("
            " SELECT DISTINCT RDB$RELATION_NAME, RDB$PRIVILEGE FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'PUBLIC'"
            " AND (RDB$RELATION_NAME STARTING WITH 'TB_' OR RDB$RELATION_NAME IN ('RDB$FORMATS', 'RDB$PAGES', 'RDB$ROLES'))"
            " ORDER BY RDB$RELATION_NAME, RDB$PRIVILEGE) GROUP BY 1 ORDER BY 1"));
        // Every TB_ table grants all five privileges to PUBLIC, and three system tables grant
        // select only.
        QCOMPARE(grants, QStringList({
            QStringLiteral("RDB$FORMATS\tS"), QStringLiteral("RDB$PAGES\tS"), QStringLiteral("RDB$ROLES\tS"),
            QStringLiteral("TB_CUSTOMER\tDIRSU"), QStringLiteral("TB_IMAGES\tDIRSU"), QStringLiteral("TB_SALES\tDIRSU"),
            QStringLiteral("TB_SETUPTIME\tDIRSU"), QStringLiteral("TB_USERLIST\tDIRSU"),
        }));
    }

    // Everything after this point writes rows; the checks above saw the fresh database.
    void freshDatabaseIsEmptyAndGeneratorsStartAtOne()
    {
        // Every user table starts with no rows.
        for (const char *table : {"TB_CUSTOMER", "TB_SALES", "TB_USERLIST", "TB_IMAGES", "TB_SETUPTIME"})
            QCOMPARE(rows(m_db, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)), QStringList{"0"});
        const QStringList generators = rows(m_db, QStringLiteral(
            "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
        QCOMPARE(generators, QStringList({"GEN_DATA_VERSION", "GEN_IMAGEID", "GEN_TB_CUSTOMER_IDNO",
                                          "GEN_TB_SALES_IDNO", "GEN_TB_USERLIST_IDNO"}));
        // GEN_ID with increment 1 returns 1 only if the generator stood at 0. Each check also
        // advances its generator, which is why it runs after the read-only tests.
        for (const QString &generator : generators)
            QCOMPARE(rows(m_db, QStringLiteral("SELECT GEN_ID(%1, 1) FROM RDB$DATABASE").arg(generator)), QStringList{"1"});
    }

    void dormancyDefaultsToDormant()
    {
        // With DORMANCY left out, the column default of 1 applies.
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) VALUES (1, 'S1', 'C1', '가')"));
        // An explicit NULL is kept: the default applies only to an omitted column, and the BOOLEAN
        // check does not reject NULL.
        ExecuteStatement(m_db, QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, DORMANCY) VALUES (2, 'S2', 'C2', '나', NULL)"));
        // The other defaults show up too: CLASSNO 0, MONYN 0 and PICINDX -1.
        QCOMPARE(rows(m_db, QStringLiteral(
            "SELECT CUSTOMERIDNO, DORMANCY, CLASSNO, MONYN, PICINDX FROM TB_CUSTOMER ORDER BY 1")),
                 QStringList({QStringLiteral("1\t1\t0\t0\t-1"), QStringLiteral("2\tNULL\t0\t0\t-1")}));
        // The roster views show DORMANCY = 0 only: neither of these.
        QCOMPARE(rows(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER WHERE DORMANCY = 0")), QStringList{"0"});
    }

    void databaseRefuses_data()
    {
        QTest::addColumn<QString>("sql");
        // Collides with 'S1', inserted by dormancyDefaultsToDormant, which runs earlier.
        QTest::newRow("same STDNO") << QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) VALUES (10, 'S1', 'C10', 'x')");
        // Collides with 'C1' from the same earlier insert.
        QTest::newRow("same CARDNO") << QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME) VALUES (10, 'S10', 'C1', 'x')");
        // Same student and date as the sales row that databaseRefuses adds, so only the
        // TB_SALES_CUSTDATE index refuses it.
        QTest::newRow("second meal row of a day") << QStringLiteral(
            "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCH) VALUES (2, 1, DATE '2026-12-14', '월', 1)");
    }

    // No init resets data between the three data rows, so the function runs repeatedly against the
    // same data. The sales row is added only while TB_SALES is empty, and the closing write is an
    // UPDATE OR INSERT matching SALESIDNO, so repeating the function does not fail on its own
    // writes.
    void databaseRefuses()
    {
        QFETCH(QString, sql);
        if (rows(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES")) == QStringList{"0"})
            ExecuteStatement(m_db, QStringLiteral(
                "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFAST) VALUES (1, 1, DATE '2026-12-14', '월', 1)"));
        try {
            ExecuteStatement(m_db, sql);
            QFAIL("the database accepted it");
        } catch (const FbError &error) {
            // Violations of both unique constraints and of the unique index must be recognised as
            // unique violations.
            QVERIFY2(error.isUniqueViolation(), qPrintable(error.message()));
        }
        // Another day of the same student is a row of its own.
        ExecuteStatement(m_db, QStringLiteral(
            "UPDATE OR INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL) VALUES (3, 1, DATE '2026-12-15', '화')"
            " MATCHING (SALESIDNO)"));
    }

    void failingScriptStopsWithTheServersMessage()
    {
        // A separate connection, so the script runs outside m_db's work.
        FbConnection connection = TestDatabase::connect(Alias);
        try {
            // The second statement clashes with the existing TB_SALES table, and the third must
            // never run.
            FbScript::run(connection, QStringLiteral("CREATE TABLE T_OK (A INTEGER);\nCREATE TABLE TB_SALES (A INTEGER);\n"
                                                     "CREATE TABLE T_NEVER (A INTEGER);"));
            QFAIL("the script should stop at the second statement");
        } catch (const FbError &error) {
            // The server's own message is passed on and names the table it refused.
            QVERIFY2(error.message().contains(QLatin1String("TB_SALES")), qPrintable(error.message()));
        }
        // Only T_OK exists: the statement before the failure stays in effect and is visible from
        // m_db, and the statement after it never ran.
        QCOMPARE(rows(m_db, QStringLiteral(
            "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'T_' ORDER BY 1")),
                 QStringList{"T_OK"});
    }

    // Runs last: it adds objects to the schema database that the tests above read whole.
    void additionsAreMadeOnceAndInOrder()
    {
        using SchemaAdditions::Kind;
        // The table's script grants to the role, and the index needs the table, so the list order
        // is also the order of creation.
        const QList<SchemaAdditions::Object> list{
            {Kind::Role, QStringLiteral("ZBTEST_ROLE"), QStringLiteral("CREATE ROLE ZBTEST_ROLE;")},
            {Kind::Table, QStringLiteral("ZBTEST_ADDED"),
             QStringLiteral("CREATE TABLE ZBTEST_ADDED (ID INTEGER NOT NULL);\n"
                            "GRANT SELECT ON ZBTEST_ADDED TO ROLE ZBTEST_ROLE;")},
            {Kind::Index, QStringLiteral("ZBTEST_ADDED_ID"), QStringLiteral("CREATE INDEX ZBTEST_ADDED_ID ON ZBTEST_ADDED (ID);")},
        };
        const QStringList names{"ZBTEST_ROLE", "ZBTEST_ADDED", "ZBTEST_ADDED_ID"};
        FbConnection &connection = m_db;
        // Everything is missing at first, reported in list order.
        QCOMPARE(SchemaAdditions::missing(connection, list), names);
        // Returns the names it created, in the order created.
        QCOMPARE(SchemaAdditions::createMissing(connection, list), names);
        QCOMPARE(SchemaAdditions::missing(connection, list), QStringList());
        // A second pass finds nothing to create and changes nothing.
        QCOMPARE(SchemaAdditions::createMissing(connection, list), QStringList());
        // The grant written after CREATE TABLE also ran, so an object's script runs whole, not
        // just its first statement.
        QCOMPARE(rows(connection, "SELECT RDB$PRIVILEGE FROM RDB$USER_PRIVILEGES WHERE RDB$RELATION_NAME = 'ZBTEST_ADDED' "
                                  "AND RDB$USER = 'ZBTEST_ROLE'"),
                 QStringList{"S"});
        // A new database holds every addition the programs ship.
        QCOMPARE(SchemaAdditions::missing(connection), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"

// A backup made the way a school makes it (brivoctl backup --verify) is restored with gbak into a
// new database on the same server, and both databases are compared row by row and generator by
// generator. Runs on a private server instance, so nothing is restored on the shared server.
#include "DatabaseBackup.h"
#include "DemoRoster.h"
#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "MealCheckEngine.h"
#include "MealRules.h"
#include "PrivateFirebird.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString Source = QStringLiteral("zbdrill_source");
const QString Restored = QStringLiteral("zbdrill_restored");

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A program run with `input` on its standard input; the environment may add variables.
Run runProgram(const QString &program, const QStringList &arguments, const QByteArray &input,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Every row of a table, ordered by its first column (the primary key), every value decoded.
QList<QVariantList> rowsOf(FbConnection &db, const QString &table)
{
    FbTransaction transaction = db.startTransaction();
    FbStatement select(transaction, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
    select.open(transaction);
    QList<QVariantList> rows;
    while (select.fetch()) {
        QVariantList row;
        for (int column = 0; column < select.columnCount(); ++column)
            row << select.value(column);
        rows << row;
    }
    select.close();
    transaction.commit();
    return rows;
}

// The user generators and their current values.
QMap<QString, qint64> generatorsOf(FbConnection &db)
{
    FbTransaction transaction = db.startTransaction();
    FbStatement names(transaction, QStringLiteral(
        "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    names.open(transaction);
    QStringList list;
    while (names.fetch())
        list << names.asString(0);
    names.close();
    QMap<QString, qint64> values;
    for (const QString &name : list) {
        FbStatement value(transaction, QStringLiteral("SELECT GEN_ID(\"%1\", 0) FROM RDB$DATABASE").arg(name));
        value.open(transaction);
        value.fetch();
        values.insert(name, value.asInt64(0));
        value.close();
    }
    transaction.commit();
    return values;
}
} // namespace

class TestDrillRestore : public QObject
{
    Q_OBJECT

private slots:
    void backupRestoresRowForRow();
};

void TestDrillRestore::backupRestoresRowForRow()
{
    const QString unavailable = PrivateFirebird::unavailableReason();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    PrivateFirebird server({Source, Restored});
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    // The demo roster and a few days of meals, checked through the engine as the log apply does.
    FbConnection source = server.createDatabase(Source);
    const QStringList demo = SeedDemoRoster(source);
    QVERIFY(!demo.isEmpty());
    {
        MealCheckEngine engine(source);
        int served = 0;
        const QDate monday(2026, 11, 30);
        for (int day = 0; day < 5; ++day) {
            for (const QString &line : demo) {
                const QString card = line.section(QLatin1Char('\t'), 0, 0);
                for (const auto &[period, time] : {std::pair(int(mpBreakfast), QTime(8, 0)), std::pair(int(mpLunch), QTime(12, 30))})
                    served += engine.checkAt(card, monday.addDays(day), time.addSecs(day * 61), period).verdict == ckServed;
            }
        }
        QVERIFY(served > 0);
    }

    // The backup the school runs, checked by its own restore.
    QTemporaryDir programFolder;
    QVERIFY(programFolder.isValid());
    const QStringList dir{QStringLiteral("--dir"), programFolder.path(), QStringLiteral("--alias"), Source};
    Run configure = runProgram(QStringLiteral(BRIVOCTL_PATH),
                               QStringList{QStringLiteral("configure"), QStringLiteral("--server"), server.host(),
                                           QStringLiteral("--port"), QString::number(server.port()),
                                           QStringLiteral("--password-stdin")} + dir,
                               server.password().toUtf8() + '\n');
    QVERIFY2(configure.exitCode == 0, qPrintable(configure.err));
    const QString backups = server.writableFolder(QStringLiteral("backups"));
    const Run backup = runProgram(QStringLiteral(BRIVOCTL_PATH),
                                  QStringList{QStringLiteral("backup"), backups, QStringLiteral("--verify")} + dir, {});
    QVERIFY2(backup.exitCode == 0, qPrintable(backup.err));
    // The file's path, then the verdict.
    const QStringList printed = backup.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(printed.size(), 2);
    QVERIFY2(printed.at(1).startsWith(QStringLiteral("검증 완료")), qPrintable(backup.out));
    const QString file = printed.at(0);
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QVERIFY(DatabaseBackup::completenessProblem(file).isEmpty());

    // gbak restores it into a new database; the password travels in the environment only.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_PASSWORD"), server.password());
    const Run restore = runProgram(QStringLiteral("gbak"),
                                   {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), file,
                                    server.connectionString(Restored)},
                                   {}, environment);
    QVERIFY2(restore.exitCode == 0, qPrintable(restore.err + restore.out));

    FbConnection restored;
    restored.open(server.params(Restored));
    for (const QString &table : DatabaseBackup::checkedTables()) {
        const QList<QVariantList> original = rowsOf(source, table);
        QCOMPARE(rowsOf(restored, table), original);
        if (table != QStringLiteral("TB_USERLIST") && table != QStringLiteral("TB_SETUPTIME"))
            QVERIFY2(!original.isEmpty(), qPrintable(table)); // the comparison compared something
    }
    const QMap<QString, qint64> generators = generatorsOf(source);
    QVERIFY(generators.value(QStringLiteral("GEN_TB_SALES_IDNO")) > 0);
    QCOMPARE(generatorsOf(restored), generators);
    restored.close();
    source.close();
}

QTEST_GUILESS_MAIN(TestDrillRestore)
#include "test_drill_restore.moc"

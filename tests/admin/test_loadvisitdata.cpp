// The log-apply window with a real data module on a test database: load a station's log, apply
// it, save the results as .xls and .xlsx and read them back; where a run stops; a lost connection.
#include "DbInfo.h"
#include "RunMode.h"
#include "ScriptedUser.h"
#include "SpreadsheetReader.h"
#include "Statements.h"
#include "TDm.h"
#include "TFrmLoadVisitData.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

namespace {
// Name of the test database recreated in initTestCase and dropped in cleanupTestCase.
const QString Alias = QStringLiteral("zbtest_loadvisitdata");
// All seven weekday letters, used for all three meals of the seeded student so the weekday never
// decides a verdict.
const QString EveryDay = QStringLiteral("월화수목금토일");

// 2026-12-14 is a Monday. Line 3 is blank, so the grid's rows are lines 1, 2, 4, 5 and 6.
const QByteArray StationLog = "2026-12-14 , 07:30:05 , 00375860\r\n"
                              "2026-12-14 , 12:00:00 , 00375860\r\n"
                              "\r\n"
                              "2026-12-14 , 12:10:00 , 00375860\r\n"
                              "2026-12-14 , 12:10:00 , 99999999\r\n"
                              "2026-12-14 , 10:00:00 , 00375860\r\n";

// Creates or replaces the named file. It returns an empty path if the file cannot be opened or the
// write is short, so callers can check isEmpty.
QString writeFile(const QTemporaryDir &folder, const QString &name, const QByteArray &content)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    return path;
}

QStringList column(const QTableWidget *grid, int c)
{
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row)
        texts << (grid->item(row, c) ? grid->item(row, c)->text() : QStringLiteral("<none>"));
    return texts;
}

// Returns the vertical header labels, which the window fills with the log's source line numbers
// rather than row positions.
QStringList lineNumbers(const QTableWidget *grid)
{
    QStringList numbers;
    for (int row = 0; row < grid->rowCount(); ++row)
        numbers << grid->model()->headerData(row, Qt::Vertical).toString();
    return numbers;
}
} // namespace

class TestLoadVisitData : public QObject
{
    Q_OBJECT

private:
    FbConnection m_db;
    QTemporaryDir m_locks;
    QTemporaryDir m_folder;
    // Holds the written logs and the saved results.
    QTemporaryDir m_files;
    ScriptedUser m_user;
    std::unique_ptr<TDm> m_dm;
    QStringList m_messages;
    QString m_chosen;
    QString m_saveAs;
    // Filter index that the saveFile hook reports: 0 yields .xls and 1 yields .xlsx in the cases
    // below.
    int m_saveFilter = 0;

private slots:
    void initTestCase()
    {
        m_db = TestDatabase::recreate(Alias);
        const QString conf = m_folder.filePath(QStringLiteral("zelvobrivo.conf"));
        QVERIFY(TDbInfo::SaveDatabaseInfo(conf, QStringLiteral("server"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("SYSDBA"), TestServer::sysdbaPassword(), TestServer::port()));
        QVERIFY(WriteRunMode(conf, false));
        m_dm = std::make_unique<TDm>(m_folder.path(), m_user,
                                     TestDatabase::dataModuleOptions(Alias, QStringLiteral("학교 급식 관리자 프로그램"),
                                                                     m_locks.path()));
        QVERIFY(m_dm->load());
        TFrmLoadVisitData::Hooks hooks;
        hooks.chooseFile = [this] { return m_chosen; };
        // Reports the chosen file type through the pointer and returns the chosen path.
        hooks.saveFile = [this](int *filter) {
            *filter = m_saveFilter;
            return m_saveAs;
        };
        hooks.message = [this](QMessageBox::Icon, const QString &caption, const QString &text) {
            m_messages << caption + QStringLiteral(": ") + text;
        };
        TFrmLoadVisitData::setHooks(hooks);
    }

    void init()
    {
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SALES"));
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER"));
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SETUPTIME"));
        // Breakfast runs 07:00–09:00, lunch 11:00–14:00 and dinner 17:00–20:00.
        ExecuteStatement(m_db, QStringLiteral(
            "INSERT INTO TB_SETUPTIME (TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME)"
            " VALUES (1, '07:00:00', '09:00:00', '11:00:00', '14:00:00', '17:00:00', '20:00:00')"));
        ExecuteStatement(m_db, QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, MONYN, MONYOIL, LUNYN, LUNYOIL, DINYN,"
            " DINYOIL, DORMANCY) VALUES (1, '10101', '00375860', '김철수', 1, ?, 1, ?, 1, ?, 0)"),
                         {EveryDay, EveryDay, EveryDay});
        m_messages.clear();
        // The call list of the scripted user is cleared so each test sees only its own prompts.
        m_user.calls.clear();
    }

    void cleanupTestCase()
    {
        TFrmLoadVisitData::setHooks({});
        m_dm.reset();
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void loadApplySave_data()
    {
        QTest::addColumn<QString>("saveAs");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("magic");
        // The OLE2 signature for .xls and the zip "PK" signature for .xlsx. A name already ending
        // in .xlsx decides the type over filter 0.
        const QByteArray ole2("\xD0\xCF\x11\xE0", 4);
        QTest::newRow("xls by its type") << "result" << 0 << "result.xls" << ole2;
        QTest::newRow("xlsx by its type") << "result" << 1 << "result.xlsx" << QByteArray("PK");
        QTest::newRow("xlsx by its name") << "result.xlsx" << 0 << "result.xlsx" << QByteArray("PK");
    }

    void loadApplySave()
    {
        QFETCH(QString, saveAs);
        QFETCH(int, filter);
        QFETCH(QString, written);
        QFETCH(QByteArray, magic);

        TFrmLoadVisitData window(*m_dm);
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("로그 데이터 적용하기"));
        QCOMPARE(window.btnOpen->text(), QStringLiteral("파일 불러오기"));
        QVERIFY(window.btnOpen->isEnabled());
        QVERIFY(!window.btnApply->isEnabled());
        QVERIFY(!window.btnSave->isEnabled());
        QCOMPARE(window.AdvStringGrid->columnCount(), 4);

        m_chosen = writeFile(m_files, QStringLiteral("Cardcheck_261214.log"), StationLog);
        window.btnOpen->click();
        QCOMPARE(m_messages, QStringList());
        QVERIFY(window.btnApply->isEnabled());
        QVERIFY(!window.btnSave->isEnabled());
        QCOMPARE(window.AdvStringGrid->rowCount(), 5);
        QCOMPARE(lineNumbers(window.AdvStringGrid), (QStringList{"1", "2", "4", "5", "6"}));
        QCOMPARE(column(window.AdvStringGrid, 1), (QStringList{"07:30:05", "12:00:00", "12:10:00", "12:10:00", "10:00:00"}));
        QCOMPARE(column(window.AdvStringGrid, 2), (QStringList{"00375860", "00375860", "00375860", "99999999", "00375860"}));

        window.btnApply->click();
        const QStringList verdicts = {"정상 저장", "정상 저장", "중복 이용", "미등록 카드번호", "미신청자"};
        QCOMPARE(column(window.AdvStringGrid, 3), verdicts);
        QCOMPARE(m_messages, QStringList());
        QVERIFY(window.btnSave->isEnabled());
        QCOMPARE(window.ProgressBar->value(), window.ProgressBar->maximum());
        // Both saved visits for the same card and day end up in one sales row, with breakfast and
        // lunch set.
        QCOMPARE(SelectRows(m_db, QStringLiteral("SELECT BREAKFAST, LUNCH, DINNER FROM TB_SALES")),
                 (QList<QVariantList>{{1, 1, 0}}));

        // An existing file of that name is replaced.
        m_saveAs = m_files.filePath(saveAs);
        m_saveFilter = filter;
        const QString path = m_files.filePath(written);
        // An existing file of that name is written first, so the check proves the save replaces
        // it.
        QVERIFY(!writeFile(m_files, written, "old content").isEmpty());
        window.btnSave->click();
        QCOMPARE(m_messages, QStringList());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(magic.size()), magic);
        file.close();
        Sheet sheet;
        QString error;
        // The saved result is read back through the same spreadsheet reader the roster import
        // uses.
        QVERIFY2(SpreadsheetReader::readFile(path, sheet, &error), qPrintable(error));
        const SheetRows &rows = sheet.rows;
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0], (QStringList{"2026-12-14", "07:30:05", "00375860", "정상 저장"}));
        QCOMPARE(rows[3], (QStringList{"2026-12-14", "12:10:00", "99999999", "미등록 카드번호"}));
        for (int row = 0; row < 5; ++row)
            QCOMPARE(rows[row].value(3), verdicts[row]);

        // A second run checks the lines again against the database as it now stands.
        window.btnApply->click();
        // The first two lines now meet the visits already stored and count as duplicates. The
        // sales row stays as it was.
        QCOMPARE(column(window.AdvStringGrid, 3),
                 (QStringList{"중복 이용", "중복 이용", "중복 이용", "미등록 카드번호", "미신청자"}));
        QCOMPARE(SelectRows(m_db, QStringLiteral("SELECT BREAKFAST, LUNCH, DINNER FROM TB_SALES")),
                 (QList<QVariantList>{{1, 1, 0}}));
        QFile::remove(path);
    }

    void malformedLineStopsTheRun()
    {
        TFrmLoadVisitData window(*m_dm);
        window.show();
        m_chosen = writeFile(m_files, QStringLiteral("edited.log"),
                             "\xEF\xBB\xBF" "2026-12-14,12:00:00,00375860\n2026-12-14 , 25:00:00 , 00375860\n"
                             "2026-12-14 , 18:00:00 , 00375860\n");
        window.btnOpen->click();
        window.btnApply->click();
        QCOMPARE(m_messages, QStringList{QApplication::applicationDisplayName()
                                         + QStringLiteral(": 2번째 줄의 시간을 읽을 수 없습니다: '25:00:00'")});
        QCOMPARE(column(window.AdvStringGrid, 3), (QStringList{"정상 저장", "", ""}));
        QVERIFY(!window.btnSave->isEnabled());
        QVERIFY(window.btnApply->isEnabled());
        QCOMPARE(window.AdvStringGrid->currentRow(), 1);
        QCOMPARE(SelectRows(m_db, QStringLiteral("SELECT BREAKFAST, LUNCH, DINNER FROM TB_SALES")),
                 (QList<QVariantList>{{0, 1, 0}}));
    }

    void unreadableFileKeepsTheGrid()
    {
        TFrmLoadVisitData window(*m_dm);
        // A file without a final newline still yields its one line.
        m_chosen = writeFile(m_files, QStringLiteral("one.log"), "2026-12-14 , 12:00:00 , 00375860");
        window.btnOpen->click();
        QCOMPARE(window.AdvStringGrid->rowCount(), 1);
        m_chosen = m_files.filePath(QStringLiteral("missing.log"));
        window.btnOpen->click();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].contains(QStringLiteral("missing.log' 파일을 열 수 없습니다.")), qPrintable(m_messages[0]));
        // The failed open leaves the earlier grid and apply button as they were.
        QCOMPARE(window.AdvStringGrid->rowCount(), 1);
        QVERIFY(window.btnApply->isEnabled());

        // A FIFO is refused without waiting for a writer; a line past 4 KB is named.
        const QString fifo = m_files.filePath(QStringLiteral("pipe.log"));
        // POSIX mkfifo creates a named pipe. The window must refuse it rather than block waiting
        // for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        m_chosen = fifo;
        window.btnOpen->click();
        m_chosen = writeFile(m_files, QStringLiteral("long.log"),
                             "2026-12-14 , 12:00:00 , 00375860\n2026-12-14 , 12:00:01 , " + QByteArray(4100, '0') + "\n");
        window.btnOpen->click();
        QCOMPARE(m_messages.size(), 3);
        QVERIFY2(m_messages[1].endsWith(QStringLiteral("pipe.log'은(는) 일반 파일이 아닙니다. 로그 파일을 골라 주십시오.")),
                 qPrintable(m_messages[1]));
        QVERIFY2(m_messages[2].endsWith(QStringLiteral("long.log' 파일의 2번째 줄이 너무 깁니다. 한 줄은 4KB까지 읽을 수 있습니다.")),
                 qPrintable(m_messages[2]));
        QCOMPARE(window.AdvStringGrid->rowCount(), 1);
        QFile::remove(fifo);
    }

    // The meal times are read when the window is created; without a row no line is in a meal period.
    void mealTimesAreReadWhenTheWindowIsCreated()
    {
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SETUPTIME"));
        TFrmLoadVisitData window(*m_dm);
        // The row is put back before apply, but the window built without it still finds no meal
        // period.
        setMealTimesBack();
        m_chosen = writeFile(m_files, QStringLiteral("one.log"), "2026-12-14 , 12:00:00 , 00375860");
        window.btnOpen->click();
        window.btnApply->click();
        QCOMPARE(column(window.AdvStringGrid, 3), QStringList{"미신청자"});
        QVERIFY(window.btnSave->isEnabled());
    }

    void lostConnectionEndsTheRunThroughTheDataModule()
    {
        TFrmLoadVisitData window(*m_dm);
        m_chosen = writeFile(m_files, QStringLiteral("two.log"),
                             "2026-12-14 , 12:00:00 , 00375860\n2026-12-14 , 18:00:00 , 00375860\n");
        window.btnOpen->click();
        // Ends every other attachment, including the data module's, while this connection
        // survives.
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        window.btnApply->click();
        QCOMPARE(m_messages, QStringList());
        // The broken connection is reported in the first row's verdict, not through the message
        // hook. The run ends there, and the data module tells the scripted user and asks to quit.
        QCOMPARE(window.AdvStringGrid->item(0, 3)->text().left(3), QStringLiteral("오류 "));
        QCOMPARE(window.AdvStringGrid->item(1, 3)->text(), QString());
        QVERIFY(!window.btnSave->isEnabled());
        QVERIFY2(m_user.calls.join(u'\n').contains(QStringLiteral("서버와의 연결이 끊겼습니다.")),
                 qPrintable(m_user.calls.join(u'\n')));
        QVERIFY(m_user.calls.contains(QStringLiteral("quit")));
    }

private:
    // Inserts the same meal periods that init seeds.
    void setMealTimesBack()
    {
        ExecuteStatement(m_db, QStringLiteral(
            "INSERT INTO TB_SETUPTIME (TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME)"
            " VALUES (1, '07:00:00', '09:00:00', '11:00:00', '14:00:00', '17:00:00', '20:00:00')"));
    }
};

QTEST_MAIN(TestLoadVisitData)
#include "test_loadvisitdata.moc"

// The report window with a real data module on a test database: the menu, the period, the caption,
// per-report layouts, export and print hooks, and the date boxes' calendar.
#include "DateBox.h"
#include "DbInfo.h"
#include "ReportGrid.h"
#include "RunMode.h"
#include "ScriptedUser.h"
#include "Statements.h"
#include "TDm.h"
#include "TFrmReport.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
const QString Alias = QStringLiteral("zbtest_reportwindow");
const QDate Today(2026, 11, 18);
} // namespace

class TestReport : public QObject
{
    Q_OBJECT

private:
    FbConnection m_db;
    QTemporaryDir m_locks;
    QTemporaryDir m_folder;
    ScriptedUser m_user;
    std::unique_ptr<TDm> m_dm;
    QStringList m_messages;
    QString m_saveAs;
    int m_saveFilter = 0;
    int m_saveAsked = 0;
    QList<ReportTable> m_printed;

    void choose(TFrmReport &window, int index)
    {
        window.repMenu->setCurrentIndex(index);
        window.repMenuChange();
    }

private slots:
    void initTestCase()
    {
        m_db = TestDatabase::recreate(Alias);
        // 42 students; 1,234 lunches in November 2026 (one per student and day), one in October.
        ExecuteStatement(m_db, QStringLiteral(
            "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 42) DO BEGIN"
            " INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, DORMANCY) VALUES (:i, 'S' || :i, 'C' || :i, '학생', 0);"
            " i = i + 1; END END"));
        ExecuteStatement(m_db, QStringLiteral(
            "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 1234) DO BEGIN"
            " INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCH)"
            " VALUES (:i + 1, :i / 30 + 1, DATE '2026-11-01' + MOD(:i, 30), '월', 1);"
            " i = i + 1; END END"));
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCH)"
                                              " VALUES (5000, 1, DATE '2026-10-31', '토', 1)"));
        const QString conf = m_folder.filePath(QStringLiteral("zelvobrivo.conf"));
        QVERIFY(TDbInfo::SaveDatabaseInfo(conf, QStringLiteral("server"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("SYSDBA"), TestServer::sysdbaPassword(), TestServer::port()));
        QVERIFY(WriteRunMode(conf, false));
        m_dm = std::make_unique<TDm>(m_folder.path(), m_user,
                                     TestDatabase::dataModuleOptions(Alias, QStringLiteral("학교 급식 관리자 프로그램"),
                                                                     m_locks.path()));
        QVERIFY(m_dm->load());
        TFrmReport::Hooks hooks;
        hooks.today = [] { return Today; };
        hooks.saveFile = [this](int *filter) {
            ++m_saveAsked;
            *filter = m_saveFilter;
            return m_saveAs;
        };
        hooks.printPreview = [this](const ReportTable &table) { m_printed << table; };
        hooks.message = [this](QMessageBox::Icon, const QString &caption, const QString &text) {
            m_messages << caption + QStringLiteral(": ") + text;
        };
        TFrmReport::setHooks(hooks);
    }

    void init()
    {
        m_messages.clear();
        m_printed.clear();
        m_saveAsked = 0;
        QFile::remove(m_dm->IniFileName());
    }

    void cleanupTestCase()
    {
        TFrmReport::setHooks({});
        m_dm.reset();
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void opensOnTheCurrentMonthWithNothingLoaded()
    {
        TFrmReport window(*m_dm);
        QCOMPARE(window.sDate->date(), QDate(2026, 11, 1));
        QCOMPARE(window.eDate->date(), QDate(2026, 11, 30));
        QCOMPARE(window.repMenu->count(), 6);
        QCOMPARE(window.repMenu->itemText(5), QString());
        QCOMPARE(window.repMenu->placeholderText(), QStringLiteral("원하는 메뉴를 선택하세요.."));
        QCOMPARE(window.repMenu->currentIndex(), -1);

        // Nothing chosen: open, fix, save and print do nothing.
        window.btnOpen->click();
        window.btnFix->click();
        window.btnSave->click();
        window.btnPrint->click();
        QVERIFY(!window.hasResult());
        QCOMPARE(m_saveAsked, 0);
        QVERIFY(m_printed.isEmpty());
        QVERIFY(!QFile::exists(m_dm->IniFileName()));
    }

    void theCaptionCountsTheRows()
    {
        TFrmReport window(*m_dm);
        choose(window, 1);
        QCOMPARE(window.windowTitle(), QStringLiteral("기간 식수 현황 [자료수 : 1,234 건]"));
        QCOMPARE(window.DBGrid->loadedRowCount(), 1234);

        // Changing the dates does not reload; "열기" does, both days included.
        window.sDate->setDate(QDate(2026, 10, 31));
        window.eDate->setDate(QDate(2026, 11, 1));
        QCOMPARE(window.DBGrid->loadedRowCount(), 1234);
        window.btnOpen->click();
        QCOMPARE(window.windowTitle(), QStringLiteral("기간 식수 현황 [자료수 : 43 건]"));

        // The blank item empties the grid.
        choose(window, 5);
        QVERIFY(!window.hasResult());
        QCOMPARE(window.DBGrid->loadedRowCount(), 0);
        window.btnPrint->click();
        QVERIFY(m_printed.isEmpty());
    }

    void aLayoutBelongsToItsReport()
    {
        TFrmReport window(*m_dm);
        window.show();
        choose(window, 2);
        QCOMPARE(window.DBGrid->shownTable().columns.size(), 6);
        window.DBGrid->showHiddenColumns();
        // Hide the weekday column and fix the layout of the daily report.
        GridLayout layout = window.DBGrid->currentLayout();
        for (GridColumnState &column : layout.columns)
            column.visible = column.field != QLatin1String("SYOIL");
        window.DBGrid->applyLayout(layout);
        window.btnFix->click();
        QVERIFY(QFile::exists(m_dm->IniFileName()));

        choose(window, 3); // the monthly report keeps all its columns
        QCOMPARE(window.DBGrid->shownTable().columns.size(), 5);
        choose(window, 2); // the daily one comes back without its weekday
        QCOMPARE(window.DBGrid->shownTable().columns.size(), 5);

        // Without the file nothing is restored.
        QFile::remove(m_dm->IniFileName());
        choose(window, 2);
        QCOMPARE(window.DBGrid->shownTable().columns.size(), 6);
    }

    void saveAndPrintTakeWhatIsShown()
    {
        QTemporaryDir out;
        TFrmReport window(*m_dm);
        choose(window, 2);
        m_saveAs = out.filePath(QStringLiteral("daily"));
        m_saveFilter = 1; // csv
        window.btnSave->click();
        QCOMPARE(m_saveAsked, 1);
        QCOMPARE(m_messages, QStringList());
        QFile csv(out.filePath(QStringLiteral("daily.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // a BOM, so spreadsheet programs read UTF-8
        const QString text = QString::fromUtf8(bytes.mid(3));
        QVERIFY2(text.startsWith(QStringLiteral("연월일,요일,아침,점심,저녁,소계")), qPrintable(text.left(80)));
        QVERIFY2(text.contains(QStringLiteral("합계,,0,\"1,234\",0,\"1,234\"")), qPrintable(text.right(200)));

        // A name ending in txt gets ".csv" behind it; a folder that is not there fails clearly.
        m_saveAs = out.filePath(QStringLiteral("daily.txt"));
        window.btnSave->click();
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("daily.txt.csv"))));
        m_saveAs = out.filePath(QStringLiteral("missing/daily.csv"));
        window.btnSave->click();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("missing/daily.csv"))));

        window.btnPrint->click();
        QCOMPARE(m_printed.size(), 1);
        QCOMPARE(m_printed.first().title, QStringLiteral("기간 일별 식수 합계"));
        QVERIFY(m_printed.first().hasFooter);

        // An empty result is not exported.
        window.sDate->setDate(QDate(2027, 1, 1));
        window.eDate->setDate(QDate(2027, 1, 31));
        window.btnOpen->click();
        QVERIFY(window.hasResult());
        window.btnSave->click();
        QCOMPARE(m_saveAsked, 3);
    }

    void theCalendarStartsOnSunday()
    {
        DateBox box;
        box.setDate(QDate(2026, 11, 18));
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            QCalendarWidget *calendar = box.openCalendar();
            QVERIFY(calendar);
            QCOMPARE(calendar->window()->windowTitle(), QStringLiteral("날짜 선택"));
            QCOMPARE(calendar->firstDayOfWeek(), Qt::Sunday);
            QCOMPARE(calendar->weekdayTextFormat(Qt::Saturday).foreground().color(), QColor(Qt::red));
            QCOMPARE(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), QColor(Qt::red));
            emit calendar->clicked(QDate(2026, 11, 3));
            seen = true;
        });
        box.pickDate();
        QVERIFY(seen);
        QCOMPARE(box.date(), QDate(2026, 11, 3));
    }
};

QTEST_MAIN(TestReport)
#include "test_report.moc"

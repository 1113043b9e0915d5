// The report window with a real data module on a test database: the menu, the period, the caption,
// per-report layouts, export and print hooks, and the date boxes' calendar.
#include "DateBox.h"
#include "DbInfo.h"
#include "ReportChart.h"
#include "ReportChartView.h"
#include "ReportCursor.h"
#include "ReportExporter.h"
#include "ReportFilterHeader.h"
#include "ReportGrid.h"
#include "ReportTableModel.h"
#include "ReportTableSource.h"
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
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
// Database alias used by this test alone; initTestCase recreates it from scratch and
// cleanupTestCase drops it again.
const QString Alias = QStringLiteral("zbtest_reportwindow");
// The fixed date the window is told is today, so the window opens on 2026-11-01 to 2026-11-30, as
// opensOnTheCurrentMonthWithNothingLoaded checks.
const QDate Today(2026, 11, 18);
} // namespace

// Each test builds its own TFrmReport on one shared data module. Class-wide hooks answer the
// clock, the save dialog, the print preview and message boxes from the fields below, so no dialog
// ever waits for a person.
class TestReport : public QObject
{
    Q_OBJECT

private:
    FbConnection m_db;
    QTemporaryDir m_locks;
    QTemporaryDir m_folder;
    ScriptedUser m_user;
    std::unique_ptr<TDm> m_dm;
    // Every message box the window would have shown, kept as "caption: text" and emptied before
    // each test.
    QStringList m_messages;
    // The save hook returns this name and writes m_saveFilter as the chosen type; m_saveAsked
    // counts the calls, which proves whether a dialog would have come up at all.
    QString m_saveAs;
    int m_saveFilter = 0;
    int m_saveAsked = 0;
    // What the print hook was given: the heading of each source and the chart passed with it, in
    // click order.
    QList<ReportHeading> m_printed;
    QList<ReportChart> m_printedCharts;

    // Picks a report by setting the menu index and then calling repMenuChange directly, so the
    // report loads at once; index 7 is the blank last item, which empties the result.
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
        // Worked numbers: i runs 0 to 1233, customer i/30+1 gives customers 1 to 42 (30 rows each,
        // the last only 4), and the day cycles 1 to 30 November, so November 1 gets i = 0, 30, …,
        // 1230, that is 42 rows.
        ExecuteStatement(m_db, QStringLiteral(
            "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 1234) DO BEGIN"
            " INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCH)"
            " VALUES (:i + 1, :i / 30 + 1, DATE '2026-11-01' + MOD(:i, 30), '월', 1);"
            " i = i + 1; END END"));
        // One October row just outside the default period; it counts only when the period reaches
        // back to 31 October, where 42 rows of 1 November plus this one make 43.
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCH)"
                                              " VALUES (5000, 1, DATE '2026-10-31', '토', 1)"));
        // The data module finds its server through a configuration file in the program folder, so
        // the file is written before TDm is constructed and loaded.
        const QString conf = m_folder.filePath(QStringLiteral("zelvobrivo.conf"));
        QVERIFY(TDbInfo::SaveDatabaseInfo(conf, QStringLiteral("server"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("SYSDBA"), TestServer::sysdbaPassword(), TestServer::port()));
        QVERIFY(WriteRunMode(conf, false));
        m_dm = std::make_unique<TDm>(m_folder.path(), m_user,
                                     TestDatabase::dataModuleOptions(Alias, QStringLiteral("학교 급식 관리자 프로그램"),
                                                                     m_locks.path()));
        QVERIFY(m_dm->load());
        // setHooks is called on the class, not on a window, so these hooks serve every window the
        // tests make until cleanupTestCase clears them.
        TFrmReport::Hooks hooks;
        hooks.today = [] { return Today; };
        // Replaces the file dialog: it stores the filter index through the pointer and returns
        // m_saveAs as the chosen file name.
        hooks.saveFile = [this](int *filter) {
            ++m_saveAsked;
            *filter = m_saveFilter;
            return m_saveAs;
        };
        hooks.printPreview = [this](ReportSource &source, const ReportChart &chart) {
            m_printed << source.heading();
            m_printedCharts << chart;
        };
        hooks.message = [this](QMessageBox::Icon, const QString &caption, const QString &text) {
            m_messages << caption + QStringLiteral(": ") + text;
        };
        TFrmReport::setHooks(hooks);
    }

    // Runs before every test function: clears what the hooks recorded and removes the ini file, so
    // a layout fixed by one test is not restored in the next.
    void init()
    {
        m_messages.clear();
        m_printed.clear();
        m_printedCharts.clear();
        m_saveAsked = 0;
        QFile::remove(m_dm->IniFileName());
    }

    void cleanupTestCase()
    {
        // Hooks are cleared first; the data module is freed before its connection closes and the
        // database is dropped.
        TFrmReport::setHooks({});
        m_dm.reset();
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void opensOnTheCurrentMonthWithNothingLoaded()
    {
        TFrmReport window(*m_dm);
        // The period is the whole month of the hooked today; the menu has eight entries, the last
        // one blank, with nothing chosen, so the placeholder shows at index -1.
        QCOMPARE(window.sDate->date(), QDate(2026, 11, 1));
        QCOMPARE(window.eDate->date(), QDate(2026, 11, 30));
        QCOMPARE(window.repMenu->count(), 8);
        QCOMPARE(window.repMenu->itemText(5), QStringLiteral("급식 미이용 학생"));
        QCOMPARE(window.repMenu->itemText(6), QStringLiteral("학급별 이용률"));
        QCOMPARE(window.repMenu->itemText(7), QString());
        QCOMPARE(window.repMenu->placeholderText(), QStringLiteral("원하는 메뉴를 선택하세요.."));
        QCOMPARE(window.repMenu->currentIndex(), -1);

        // Nothing chosen: open, fix, save and print do nothing.
        window.btnOpen->click();
        window.btnFix->click();
        window.btnSave->click();
        window.btnPrint->click();
        // Each button was clicked with no report chosen: no result, no save dialog, no print and
        // no ini file came of it.
        QVERIFY(!window.hasResult());
        QCOMPARE(m_saveAsked, 0);
        QVERIFY(m_printed.isEmpty());
        QVERIFY(!QFile::exists(m_dm->IniFileName()));
    }

    void theCaptionCountsTheRows()
    {
        TFrmReport window(*m_dm);
        // Report 1 loads the whole default period, 1,234 rows, and the caption writes the count
        // with a thousands separator.
        choose(window, 1);
        QCOMPARE(window.windowTitle(), QStringLiteral("기간 식수 현황 [자료수 : 1,234 건]"));
        QCOMPARE(window.DBGrid->loadedRowCount(), 1234);

        // Changing the dates does not reload; "열기" does, both days included.
        window.sDate->setDate(QDate(2026, 10, 31));
        // Setting the dates leaves the loaded rows untouched; only btnOpen queries again, and 31
        // October to 1 November then gives 1 + 42 = 43 rows, so both end days are included.
        window.eDate->setDate(QDate(2026, 11, 1));
        QCOMPARE(window.DBGrid->loadedRowCount(), 1234);
        window.btnOpen->click();
        QCOMPARE(window.windowTitle(), QStringLiteral("기간 식수 현황 [자료수 : 43 건]"));

        // The blank item empties the grid.
        choose(window, 7);
        // The blank item leaves no result, an empty grid, and a print button that reaches no hook.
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
        // All columns are made visible first so the edited layout starts complete; then only SYOIL
        // is turned off, and the daily report's 6 columns become 5.
        window.DBGrid->showHiddenColumns();
        // Hide the weekday column and fix the layout of the daily report.
        GridLayout layout = window.DBGrid->currentLayout();
        for (GridColumnState &column : layout.columns)
            column.visible = column.field != QLatin1String("SYOIL");
        window.DBGrid->applyLayout(layout);
        // btnFix writes the layout into the ini file, which is why the file's existence is checked
        // next.
        window.btnFix->click();
        QVERIFY(QFile::exists(m_dm->IniFileName()));

        choose(window, 3); // the monthly report keeps all its columns
        QCOMPARE(window.DBGrid->shownTable().columns.size(), 5);
        choose(window, 2); // the daily one comes back without its weekday
        QCOMPARE(window.DBGrid->shownTable().columns.size(), 5);

        // Without the file nothing is restored.
        QFile::remove(m_dm->IniFileName());
        // With the ini file gone, the daily report comes back with all six columns, so the fixed
        // layout lived only in that file.
        choose(window, 2);
        QCOMPARE(window.DBGrid->shownTable().columns.size(), 6);
    }

    void saveAndPrintTakeWhatIsShown()
    {
        QTemporaryDir out;
        TFrmReport window(*m_dm);
        choose(window, 2);
        m_saveAs = out.filePath(QStringLiteral("daily"));
        // Filter index 1 is CSV; the name carries no extension and the file appears as daily.csv.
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
        // The footer row: numbers with a thousands separator are quoted, so 1,234 lunches appear
        // as "1,234", while the weekday cell stays empty between two commas.
        QVERIFY2(text.contains(QStringLiteral("합계,,0,\"1,234\",0,\"1,234\"")), qPrintable(text.right(200)));

        // A name ending in txt gets ".csv" behind it; a folder that is not there fails clearly.
        m_saveAs = out.filePath(QStringLiteral("daily.txt"));
        // The second save with the same filter; a name ending in .txt still gets .csv appended.
        window.btnSave->click();
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("daily.txt.csv"))));
        m_saveAs = out.filePath(QStringLiteral("missing/daily.csv"));
        // Third save, into a folder that does not exist: exactly one message and no file written.
        window.btnSave->click();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("missing/daily.csv"))));

        window.btnPrint->click();
        // Printing passes the daily report's heading, title and footer flag included, to the print
        // hook once.
        QCOMPARE(m_printed.size(), 1);
        QCOMPARE(m_printed.first().title, QStringLiteral("기간 일별 식수 합계"));
        QVERIFY(m_printed.first().hasFooter);

        // An empty result is not exported.
        window.sDate->setDate(QDate(2027, 1, 1));
        // January 2027 has no sales, so the result exists but is empty; saving then asks nothing,
        // and m_saveAsked stays at 3 from the three clicks above.
        window.eDate->setDate(QDate(2027, 1, 31));
        window.btnOpen->click();
        QVERIFY(window.hasResult());
        window.btnSave->click();
        QCOMPARE(m_saveAsked, 3);
    }

    // A first day after the last is refused with a word, also for the reports that show nothing
    // but totals; the roster, which takes no period, still opens.
    void aReversedPeriodIsRefused()
    {
        TFrmReport window(*m_dm);
        // The reversed dates (14 December before 15 November) are set before a report is chosen;
        // report 2 then yields exactly one message, whose text is the refusal, and no rows.
        window.sDate->setDate(QDate(2026, 12, 14));
        window.eDate->setDate(QDate(2026, 11, 15));
        choose(window, 2);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().endsWith(QStringLiteral(": 시작일이 종료일보다 늦습니다.")), qPrintable(m_messages.first()));
        QVERIFY(!window.hasResult());
        QCOMPARE(window.DBGrid->loadedRowCount(), 0);
        // Report 0 opens despite the same reversed period and adds no second message.
        choose(window, 0);
        QVERIFY(window.hasResult());
        QCOMPARE(m_messages.size(), 1);
    }

    void theSaveTypesAreKorean()
    {
        // Index 2 of the save types is the web page filter; the loop checks that no type's text
        // contains the English word "file".
        QCOMPARE(TFrmReport::saveFilters().at(2), QStringLiteral("웹 문서 (*.htm)"));
        for (const QString &filter : TFrmReport::saveFilters())
            QVERIFY2(!filter.contains(QStringLiteral("file")), qPrintable(filter));
    }

    // In the window at 1024 x 768 the class-rate chart of a school (36 bars, 90 bars) has every
    // label whole under its bar: as wide as the window when the bars fit, wider and scrolled
    // sideways when they do not.
    void theChartReadsInTheWindow_data()
    {
        QTest::addColumn<int>("classes");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("36 bars") << 12 << false;
        QTest::newRow("90 bars") << 30 << true;
    }

    void theChartReadsInTheWindow()
    {
        QFETCH(int, classes);
        QFETCH(bool, scrolls);
        ReportTable table;
        table.chart = ReportChartKind::ClassRates;
        table.columns = {{QStringLiteral("GRADE"), QStringLiteral("학년")}, {QStringLiteral("CLASSROOM"), QStringLiteral("학급")},
                         {QStringLiteral("MEAL"), QStringLiteral("식사")},
                         {QStringLiteral("RATE"), QStringLiteral("이용률(%)"), ReportColumn::Type::Number}};
        // Class c lands in grade c/6+1, room c%6+1, with three meals each at 80 %: 12 classes give
        // grades 1–2 and 36 bars, 30 classes give grades 1–5 and 90 bars.
        for (int c = 0; c < classes; ++c)
            for (const QString &meal : {QStringLiteral("아침"), QStringLiteral("점심"), QStringLiteral("저녁")})
                table.rows.append(QVariantList{QString::number(c / 6 + 1), QString::number(c % 6 + 1), meal, 80.0});
        ReportTableSource rows(table);
        const ReportChart chart = ReportChart::fromSource(rows);

        TFrmReport window(*m_dm);
        window.resize(1024, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Report 6 makes the chart pane visible; the hand-made chart then replaces whatever the
        // report itself loaded.
        choose(window, 6); // a report with a chart: the chart pane shows
        window.chartView->setChart(chart);
        QCoreApplication::processEvents();
        QWidget *canvas = window.chartView->canvas();
        // With 36 bars the canvas is no wider than the viewport; with 90 it grows wider and
        // scrolls sideways.
        QCOMPARE(canvas->width() > window.chartView->viewport()->width(), scrolls);
        // The layout is computed with the canvas's own font and rectangle, as when it draws, and
        // every label rectangle must fall inside the canvas.
        const ReportChart::Layout layout = chart.layout(canvas->font(), canvas, QRectF(canvas->rect()));
        QVERIFY(layout.fits);
        QCOMPARE(layout.labels.size(), classes * 3);
        for (const QRectF &label : layout.labels)
            QVERIFY(QRectF(canvas->rect()).contains(label));
        QVERIFY(layout.plot.height() > 60); // bars still have room to be read
    }

    // 열기 needs a report chosen, 고정 and 출력 a result, 저장 a result with rows to write.
    void buttonsAreEnabledOnlyWhenTheyCanAct_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QList<bool>>("enabled"); // open, fix, save, print

        // Each row gives the report index (-1 for none), the first day (the last is 29 days later)
        // and the states of open, fix, save and print.
        QTest::newRow("nothing chosen") << -1 << QDate(2026, 11, 1) << QList<bool>{false, false, false, false};
        QTest::newRow("a result") << 1 << QDate(2026, 11, 1) << QList<bool>{true, true, true, true};
        // January 2027 holds no sales: the result is empty, so only save is off.
        QTest::newRow("an empty result") << 1 << QDate(2027, 1, 1) << QList<bool>{true, true, false, true};
        QTest::newRow("the blank item") << 7 << QDate(2026, 11, 1) << QList<bool>{false, false, false, false};
    }

    void buttonsAreEnabledOnlyWhenTheyCanAct()
    {
        QFETCH(int, report);
        QFETCH(QDate, first);
        QFETCH(QList<bool>, enabled);
        TFrmReport window(*m_dm);
        window.sDate->setDate(first);
        window.eDate->setDate(first.addDays(29));
        // With -1 the menu is left untouched, as a freshly opened window has it.
        if (report >= 0)
            choose(window, report);
        const QList<bool> actual{window.btnOpen->isEnabled(), window.btnFix->isEnabled(), window.btnSave->isEnabled(),
                                 window.btnPrint->isEnabled()};
        QCOMPARE(actual, enabled);
        QVERIFY(window.btnClose->isEnabled());
    }

    // A filter shows how many of the loaded rows are left; 저장 follows the rows shown.
    void theCaptionCountsTheShownRows()
    {
        TFrmReport window(*m_dm);
        choose(window, 1);
        // Editor 10 filters the student-number column; the caption then shows shown rows over
        // loaded rows.
        QLineEdit *filter = window.DBGrid->filterHeader()->filterEditor(10); // 학번
        QVERIFY(filter);
        filter->setText(QStringLiteral("S1"));
        const int shown = window.DBGrid->shownRowCount();
        QVERIFY(shown > 0 && shown < 1234);
        QCOMPARE(window.windowTitle(), QStringLiteral("기간 식수 현황 [자료수 : %1 / 1,234 건]").arg(shown));
        filter->setText(QStringLiteral("없는 학번"));
        // No matching row: the caption reads 0 over 1,234 and save is off; clearing the filter
        // restores the plain count and save.
        QCOMPARE(window.windowTitle(), QStringLiteral("기간 식수 현황 [자료수 : 0 / 1,234 건]"));
        QVERIFY(!window.btnSave->isEnabled());
        filter->clear();
        QCOMPARE(window.windowTitle(), QStringLiteral("기간 식수 현황 [자료수 : 1,234 건]"));
        QVERIFY(window.btnSave->isEnabled());
    }

    // Esc in the filter row empties that filter and leaves the window, its result and its other
    // filters as they were.
    void escapeInTheFilterClearsIt()
    {
        TFrmReport window(*m_dm);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        choose(window, 1);
        QLineEdit *date = window.DBGrid->filterHeader()->filterEditor(2);
        QLineEdit *student = window.DBGrid->filterHeader()->filterEditor(10);
        // Two filters at once; both records how many rows the pair leaves.
        date->setText(QStringLiteral("2026-11-0"));
        student->setText(QStringLiteral("S1"));
        const int both = window.DBGrid->shownRowCount();
        student->setFocus();
        // Escape in the student box empties only that box: the window stays open with its result,
        // the date box keeps its text, and more rows show than with both filters.
        QTest::keyClick(student, Qt::Key_Escape);
        QVERIFY(window.isVisible());
        QVERIFY(window.hasResult());
        QCOMPARE(student->text(), QString());
        QCOMPARE(date->text(), QStringLiteral("2026-11-0"));
        QVERIFY(window.DBGrid->shownRowCount() > both);
        QTest::keyClick(student, Qt::Key_Escape); // an empty box: still nothing closes
        QVERIFY(window.isVisible());
        // Escape in the date box clears the last filter, so all 1,234 rows show again.
        QTest::keyClick(date, Qt::Key_Escape);
        QCOMPARE(window.DBGrid->shownRowCount(), 1234);
    }

    // The daily totals come with a chart of the rows the grid shows; it goes to the printout too.
    void theChartFollowsTheFilter()
    {
        TFrmReport window(*m_dm);
        choose(window, 2);
        QVERIFY(!window.chartView->isHidden());
        // Thirty categories, one for each November day of the default period.
        QCOMPARE(window.chartView->chart().categories().size(), 30);
        window.DBGrid->filterHeader()->filterEditor(0)->setText(QStringLiteral("2026-11-1"));
        const ReportChart &chart = window.chartView->chart();
        QCOMPARE(chart.categories().size(), window.DBGrid->shownRowCount());
        QStringList days;
        QList<double> lunches;
        // The chart is compared cell by cell with the filtered grid: categories with column 0's
        // text, series 1 with column 3, the lunch column of the daily report.
        for (int row = 0; row < window.DBGrid->shownRowCount(); ++row) {
            days << window.DBGrid->reportModel()->text(row, 0);
            lunches << window.DBGrid->reportModel()->value(row, 3).toDouble();
        }
        QCOMPARE(chart.categories(), days);
        QCOMPARE(chart.series().at(1).values, lunches);
        // The print hook gets the same filtered chart, and the heading's period is the window's
        // default November.
        window.btnPrint->click();
        QCOMPARE(m_printedCharts.size(), 1);
        QCOMPARE(m_printedCharts.first().categories(), days);
        QCOMPARE(m_printed.first().period, QStringLiteral("기간 : 2026-11-01 ~ 2026-11-30"));

        choose(window, 1); // the meal list has no chart
        QVERIFY(window.chartView->isHidden());
    }

    // The window's export and the command line's (rows straight from the cursor) write the same
    // columns and rows: the field the window hides stays out of both.
    void windowAndCommandLineWriteTheSameFile()
    {
        QTemporaryDir out;
        TFrmReport window(*m_dm);
        choose(window, 1);
        m_saveAs = out.filePath(QStringLiteral("window.csv"));
        m_saveFilter = 1;
        window.btnSave->click();
        QString error;
        // The cursor is given the same report index and the window's dates and is written through
        // ExportReportFile with the CSV exporter, without the window.
        ReportCursor cursor(m_db, 1, window.sDate->date(), window.eDate->date());
        const auto csv = ReportExporter::create(ReportExporter::Format::Csv);
        QVERIFY2(ExportReportFile(out.filePath(QStringLiteral("cursor.csv")), *csv, cursor, &error), qPrintable(error));
        // Reads a file as UTF-8, splits it at CRLF and sorts all but the header, so the two files
        // match even if their rows come in another order; an unreadable file gives an empty list
        // and fails the comparisons.
        const auto lines = [&out](const char *name) {
            QFile file(out.filePath(QString::fromLatin1(name)));
            if (!file.open(QIODevice::ReadOnly))
                return QStringList();
            QStringList all = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
            std::sort(all.begin() + 1, all.end());
            return all;
        };
        const QStringList fromWindow = lines("window.csv");
        // 1,236 pieces: the header, the 1,234 rows and one more piece left by the split.
        QCOMPARE(fromWindow.size(), 1236);
        QVERIFY2(fromWindow.first().endsWith(QStringLiteral("일련번호,연월일,요일,아침시간,아침수량,점심시간,점심수량,저녁시간,"
                                                            "저녁수량,학번,카드번호,성명,집전화,이동전화,성별,학년,학급,"
                                                            "학급번호,전공")),
                 qPrintable(fromWindow.first()));
        QCOMPARE(lines("cursor.csv"), fromWindow);
    }

    void theCalendarStartsOnSunday()
    {
        DateBox box;
        box.setDate(QDate(2026, 11, 18));
        bool seen = false;
        // Queued before pickDate so it runs from the event loop active while the calendar is open;
        // clicking 3 November picks that date, and seen shows the lambda ran before pickDate
        // returned.
        QTimer::singleShot(0, this, [&] {
            QCalendarWidget *calendar = box.openCalendar();
            QVERIFY(calendar);
            QCOMPARE(calendar->window()->windowTitle(), QStringLiteral("날짜 선택"));
            QCOMPARE(calendar->firstDayOfWeek(), Qt::Sunday);
            // Saturday and Sunday are both drawn in red.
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

// The admin main window against the real server: rights, searches, head counts, meal notices,
// deletions and grid layouts.
#include "DataGrid.h"
#include "DiagnosticLog.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "GridLayout.h"
#include "IniFile.h"
#include "MealNoticeListener.h"
#include "ProgramUpdate.h"
#include "RequestMerger.h"
#include "RunMode.h"
#include "ScriptedUser.h"
#include "TDm.h"
#include "TFrmBrivoAdmin.h"
#include "TFrmUrlDownLoad.h"
#include "Statements.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUdpSocket>

namespace {
// The database alias recreated for this test class and dropped in cleanupTestCase.
const QString Alias = QStringLiteral("zbtest_admin");


// Reads the first column of the first row as an int; used for the COUNT(*) checks.
int count(FbConnection &db, const QString &sql)
{
    return SelectRows(db, sql).value(0).value(0).toInt();
}
} // namespace

class TestAdmin : public QObject
{
    Q_OBJECT

private:
    // The test's own connection, used to set up rows and to check what the window wrote.
    FbConnection m_db;
    // Holds the settings and layout files that openWindow and the layout tests use.
    QTemporaryDir m_folder;
    QTemporaryDir m_locks;
    ScriptedUser m_user;
    // Every message the window shows, stored as "caption: text".
    QStringList m_messages;
    // At most one data module exists at a time; openWindow destroys the old one before it builds
    // the next.
    std::unique_ptr<TDm> m_dm;
    int m_loginGrade = 1; // the grade of whoever logs in next

    // Writes the settings before it builds the data module, then opens the window with messages
    // captured, every question answered yes and the login scripted. It returns null when the data
    // module fails to load.
    std::unique_ptr<TFrmBrivoAdmin> openWindow(int grade, bool shared = true, quint16 port = 0)
    {
        const QString conf = m_folder.filePath(QStringLiteral("zelvobrivo.conf"));
        WriteRunMode(conf, !shared);
        // No computer name, the loopback address, and the test server's password and port.
        TDbInfo::SaveDatabaseInfo(conf, {}, QStringLiteral("127.0.0.1"), QStringLiteral("SYSDBA"),
                                  TestServer::sysdbaPassword(), TestServer::port());
        const TDm::Options options = TestDatabase::dataModuleOptions(Alias, QStringLiteral("학교 급식 관리자 프로그램"), m_locks.path());
        // The previous module is destroyed before the new one is constructed, not after.
        m_dm.reset();
        m_dm = std::make_unique<TDm>(m_folder.path(), m_user, options);
        if (!m_dm->load())
            return nullptr;
        TFrmBrivoAdmin::Options window;
        window.message = [this](QMessageBox::Icon, const QString &caption, const QString &text) {
            m_messages << caption + QStringLiteral(": ") + text;
        };
        // Every question is answered yes, so deletions go ahead without a prompt.
        window.question = [](const QString &, const QString &) { return true; };
        // The grade is stored in a member rather than captured, so logOffAppliesTheNewGrade can
        // change what the next login gets.
        m_loginGrade = grade;
        // Login only marks the user as logged in, with the fixed name and the stored grade.
        window.login = [this] {
            m_dm->LogInInfo().FLogined = true;
            m_dm->LogInInfo().FUserName = QStringLiteral("마스터");
            m_dm->LogInInfo().FLevel = m_loginGrade;
        };
        // With 0, tests read the port actually in use from noticeListener().
        window.noticePort = port;
        auto admin = std::make_unique<TFrmBrivoAdmin>(*m_dm, window);
        admin->show();
        return admin;
    }

private slots:
    void initTestCase()
    {
        // The database is recreated once for the whole class.
        m_db = TestDatabase::recreate(Alias);
    }

    void init()
    {
        // Sales and students are emptied before every test, so each test starts from the same four
        // students and five meals.
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_SALES"));
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER"));
        // Student number 10 is the start of 101, 102 and 103, so searching "10" checks exact
        // matching; the third card number holds a quote.
        const char *const students[][3] = {{"101", "C101", "김민준"}, {"10", "C10", "이서연"}, {"102", "O'1", "김하늘"},
                                           {"103", "C103", "박지호"}};
        int id = 0;
        // Ids run 1 to 4 in array order; each student has MONYN 1, DORMANCY 0 and a numbered memo.
        for (const auto &s : students)
            ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, MONYN, DORMANCY, MEMO1)"
                                         " VALUES (?, ?, ?, ?, 1, 0, ?)"),
                    {++id, QString::fromUtf8(s[0]), QString::fromUtf8(s[1]), QString::fromUtf8(s[2]),
                     QStringLiteral("메모 %1").arg(id)});
        // Today: two breakfasts and a lunch; earlier days for student 1.
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH)"
                                     " VALUES (1, 1, CURRENT_DATE, '월', '07:30:00', 1, '12:00:00', 1)"));
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFASTTIME, BREAKFAST)"
                                     " VALUES (2, 2, CURRENT_DATE, '월', '07:40:00', 1)"));
        // Sales 11 to 13 give student 1 a lunch on each of the three days before today, outside
        // today's counts.
        for (int day = 1; day <= 3; ++day)
            ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCH) VALUES (?, 1, ?, '화', 1)"),
                    {10 + day, QDate::currentDate().addDays(-day)});
        m_messages.clear();
        // Removing the layout file keeps one test's grid layouts from reaching the next.
        QFile::remove(m_folder.filePath(QStringLiteral("zelvobrivo.ini")));
    }

    void cleanupTestCase()
    {
        // The data module goes first, then the connection closes and the database is dropped.
        m_dm.reset();
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void rightsFollowTheGrade_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<int>("grade");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        // Enabled at every grade, and also without a connection.
        const QStringList always{"MenuQuit", "MenuAbout", "MenuUtilDownload", "MenuUpdate", "MenuHorvikHomepage",
                                 "MenuVisitFix", "MenuStatusFix", "MenuCustFix"};
        // Only grade 1 has these.
        const QStringList gradeOne{"MenuReport", "MenuLoadStudentList", "N14", "MenuDataBackup", "MenuDeleteVisit",
                                   "MenuAddLogData", "MenuDataAddLogData", "btnDelete"};
        const QStringList everyone{"MenuLogOff", "btnAdd", "btnEdit", "btnOpen", "btnStatusRefresh", "edtSTDNo",
                                   "edtCardNo", "edtName"};
        // N15 is enabled for grades 1 and 2; grade 3 loses it.
        QTest::newRow("grade 1") << true << 1 << always + gradeOne + everyone + QStringList{"N15"} << QStringList();
        QTest::newRow("grade 2") << true << 2 << always + everyone + QStringList{"N15"} << gradeOne;
        QTest::newRow("grade 3") << true << 3 << always + everyone << gradeOne + QStringList{"N15"};
        // Grade 0 gets the report items and N14 from the grade-1 set, but none of the others.
        QTest::newRow("grade 0") << true << 0 << always + everyone + QStringList{"N15", "MenuReport", "N14"}
                                 << QStringList{"MenuDataBackup", "MenuDeleteVisit", "MenuAddLogData", "MenuDataAddLogData",
                                                "btnDelete"};
        // Without a shared connection only the always-enabled items work, whatever the grade.
        QTest::newRow("no connection") << false << 3 << always
                                       << gradeOne + everyone + QStringList{"N15"};
    }

    void rightsFollowTheGrade()
    {
        QFETCH(bool, shared);
        QFETCH(int, grade);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        auto admin = openWindow(grade, shared);
        QVERIFY(admin);
        const auto isEnabled = [&admin](const QString &name) {
            // A name is looked up first as a window action, then as a child widget; a name that
            // matches neither counts as disabled.
            if (QAction *item = admin->action(name))
                return item->isEnabled();
            QWidget *control = admin->findChild<QWidget *>(name);
            return control && control->isEnabled();
        };
        for (const QString &name : enabled)
            QVERIFY2(isEnabled(name), qPrintable(name + " should be enabled"));
        for (const QString &name : disabled)
            QVERIFY2(!isEnabled(name), qPrintable(name + " should be disabled"));
        // The connection pane is checked in both modes; the login pane only when connected.
        QCOMPARE(admin->StatusDbConected->text(), shared ? QStringLiteral("연결성공(공유)") : QStringLiteral("연결 실패"));
        if (shared)
            QCOMPARE(admin->dspLogin->text(), QStringLiteral("로그인:마스터"));
    }

    void todayAndHeadCounts()
    {
        auto admin = openWindow(1);
        QCOMPARE(admin->windowTitle(), QStringLiteral("학교급식 관리자 프로그램"));
        // Two rows: the two students who ate today; meals from earlier days do not count.
        QCOMPARE(admin->statusModel->rowCount(), 2);
        // Column 8 of the first row reads 10, student 2's number.
        QCOMPARE(admin->statusModel->data(admin->statusModel->index(0, 8), Qt::DisplayRole).toString(), QStringLiteral("10"));
        QCOMPARE(admin->dspMon->text(), QStringLiteral("아침 : 2 명"));
        QCOMPARE(admin->dspLun->text(), QStringLiteral("점심 : 1 명"));
        QCOMPARE(admin->dspDin->text(), QStringLiteral("저녁 : 0 명"));
        // Two breakfasts, one lunch and no dinner give 2 + 1 + 0 = 3.
        QCOMPARE(admin->dspSum->text(), QStringLiteral("합계 : 3 명"));
    }

    void searches_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("student number 10") << "edtSTDNo" << "10" << QStringList{"10"};
        QTest::newRow("name 김") << "edtName" << "김" << QStringList{"101", "102"};
        // The quote must be matched as a plain character and must not break the query.
        QTest::newRow("card with a quote") << "edtCardNo" << "O'1" << QStringList{"102"};
        // "%" must match only itself, so nobody is shown.
        QTest::newRow("percent") << "edtName" << "%" << QStringList();
        // An empty box shows all four students.
        QTest::newRow("empty box: all") << "edtName" << "" << QStringList{"101", "10", "102", "103"};
    }

    void searches()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        auto admin = openWindow(1);
        auto *edit = admin->findChild<QLineEdit *>(box);
        edit->setFocus();
        edit->setText(text); // Korean text cannot be typed through QTest's key table
        // Return in the box starts the search.
        QTest::keyClick(edit, Qt::Key_Return);
        QStringList numbers;
        for (const Student &student : admin->shownStudents())
            numbers << student.STDNO;
        // Both lists are sorted, so the order of the results does not matter.
        numbers.sort();
        shown.sort();
        QCOMPARE(numbers, shown);
        // 전체 열기 shows everyone again, read anew.
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, DORMANCY) VALUES (9, '109', 'C109', '새학생', 0)"));
        // Five students appear only if the open button reads the table again.
        admin->btnOpen->click();
        QCOMPARE(admin->shownStudents().size(), 5);
    }

    void mealNoticeRefreshesOnlyOnTheExactText()
    {
        auto admin = openWindow(1);
        // Clicking the log view shows the log pane, so mLog's text can be checked.
        QTest::mouseClick(admin->logView, Qt::LeftButton);
        QVERIFY(admin->mLog->isVisible());
        const quint16 port = admin->noticeListener()->port();
        QVERIFY(port != 0);
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, DINNERTIME, DINNER) VALUES (20, 3, CURRENT_DATE, '월', '18:00:00', 1)"));
        QUdpSocket sender;
        // Two near misses, one in lower case and one with a trailing newline; both are logged as
        // received, and neither may trigger a reread.
        for (const QByteArray &text : {QByteArray("data add"), QByteArray("Data Add\n")})
            sender.writeDatagram(text, QHostAddress::LocalHost, port);
        QTRY_COMPARE(admin->mLog->toPlainText().count(QStringLiteral("수신 : ")), 2);
        // Still two rows although a dinner was added, so neither near miss caused a reread.
        QCOMPARE(admin->statusModel->rowCount(), 2);
        // The exact text brings in the dinner row.
        sender.writeDatagram(QByteArray("Data Add"), QHostAddress::LocalHost, port);
        QTRY_COMPARE(admin->statusModel->rowCount(), 3);
        QCOMPARE(admin->dspDin->text(), QStringLiteral("저녁 : 1 명"));
        QVERIFY(admin->mLog->toPlainText().endsWith(QStringLiteral("수신 : Data Add")));
    }

    // The failure has a pane of its own (the whole text in its tip and in the log); the address,
    // connection and login panes stay as they are and the window works on.
    void portInUseIsReportedAndTheWindowWorks()
    {
        QUdpSocket holder;
        // Binding port 0 takes a free port, and holder keeps it taken while the window is told to
        // use the same one.
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0));
        auto admin = openWindow(1, true, holder.localPort());
        QVERIFY(QTest::qWaitForWindowExposed(admin.get()));
        QVERIFY(admin->StatusNotice->isVisible());
        QCOMPARE(admin->StatusNotice->text(), QStringLiteral("알림 수신 불가"));
        const QString message = QStringLiteral("배식 알림을 받을 수 없습니다. 다른 프로그램이 UDP %1 포트를 사용 중입니다.")
                                    .arg(holder.localPort());
        QCOMPARE(admin->StatusNotice->toolTip(), message);
        QVERIFY(admin->mLog->toPlainText().contains(message));
        // The failure does not appear as the status bar's temporary message.
        QCOMPARE(admin->statusBar()->currentMessage(), QString());
        for (const QLabel *pane : {admin->StatusIP, admin->StatusDbConected, admin->dspLogin}) {
            QVERIFY2(pane->isVisible(), qPrintable(pane->objectName()));
            // The notice pane sits beside the other panes and overlaps none of them.
            QVERIFY(!pane->geometry().intersects(admin->StatusNotice->geometry()));
        }
        QCOMPARE(admin->StatusIP->text(), QStringLiteral("접속IP:127.0.0.1"));
        // Refreshing still works after the failure.
        admin->btnStatusRefresh->click();
        QCOMPARE(admin->statusModel->rowCount(), 2);
    }

    void theNoticePaneStaysHiddenWhileNoticesCome()
    {
        auto admin = openWindow(1);
        QVERIFY(QTest::qWaitForWindowExposed(admin.get()));
        // With the port free, the failure pane stays hidden.
        QVERIFY(!admin->StatusNotice->isVisible());
    }

    // A flood of notices through the window: few re-reads, the last one shows the last meal.
    void aFloodOfNoticesIsMerged()
    {
        auto admin = openWindow(1);
        const quint16 port = admin->noticeListener()->port();
        // The count is taken as a difference, so rereads made while the window opened are left
        // out.
        const int before = admin->statusRefresh()->runCount();
        QUdpSocket sender;
        for (int i = 0; i < 1000; ++i) {
            // The dinner row is added halfway, so only a reread after it can show it.
            if (i == 500)
                ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, DINNERTIME, DINNER)"
                                                      " VALUES (20, 3, CURRENT_DATE, '월', '18:00:00', 1)"));
            sender.writeDatagram(QByteArray("Data Add"), QHostAddress::LocalHost, port);
            // Events are processed every 100 datagrams, so the window receives while the sending
            // goes on.
            if (i % 100 == 99)
                QCoreApplication::processEvents();
        }
        QTRY_COMPARE(admin->statusModel->rowCount(), 3);
        // Waits until no reread is pending, so the count is final.
        QTRY_VERIFY(!admin->statusRefresh()->isWaiting());
        const int rereads = admin->statusRefresh()->runCount() - before;
        // The 1000 notices must cause between 1 and 3 rereads.
        QVERIFY2(rereads >= 1 && rereads <= 3, qPrintable(QString::number(rereads)));
        QCOMPARE(admin->dspDin->text(), QStringLiteral("저녁 : 1 명"));
    }

    // The log pane keeps its last lines only, each of bounded length.
    // What a window told in Korean reaches the log pane in the database's own words.
    void diagnosticsReachTheLogPane()
    {
        auto admin = openWindow(1);
        // The database's English text goes into the diagnostic log and must reach mLog unchanged.
        DiagnosticLog::write(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"INTEG_6\""));
        QVERIFY(admin->mLog->toPlainText().endsWith(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"INTEG_6\"")));
        QVERIFY(!admin->mLog->isVisible()); // shown only when asked for
    }

    void theLogPaneIsBounded()
    {
        auto admin = openWindow(1);
        QTest::mouseClick(admin->logView, Qt::LeftButton);
        QUdpSocket sender;
        // 3000 characters, beyond the 1000-character line limit.
        const QByteArray longLine(3000, 'x');
        for (int i = 0; i < 1200; ++i) {
            // Only the last datagram is the long line; the 1199 before it are short.
            sender.writeDatagram(i == 1199 ? longLine : QByteArray("noise ") + QByteArray::number(i), QHostAddress::LocalHost,
                                 admin->noticeListener()->port());
            if (i % 100 == 99)
                QCoreApplication::processEvents();
        }
        // The text ends with 994 x's, so the long line was kept but cut short, leaving room within
        // 1000 characters for the start of its line.
        QTRY_VERIFY(admin->mLog->toPlainText().endsWith(QString(1000 - 6, QLatin1Char('x'))));
        // At most 1000 lines are kept, although 1200 arrived.
        QVERIFY(admin->mLog->blockCount() <= 1000);
        for (const QString &line : admin->mLog->toPlainText().split(QLatin1Char('\n')))
            QVERIFY(line.size() <= 1000);
    }

    void deletingAStudentDeletesTheirMeals()
    {
        auto admin = openWindow(1);
        // Student number 101 is student 1, who has four meals.
        admin->search(RosterSearch::StdNo, QStringLiteral("101"));
        QCOMPARE(admin->visitModel->rowCount(), 4); // today and three earlier days, newest first
        admin->btnDelete->click();
        // No message means the delete went through without an error.
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE SCUSTIDNO = 1")), 0);
        QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER WHERE CUSTOMERIDNO = 1")), 0);
        QCOMPARE(admin->shownStudents().size(), 0);
    }

    void aFailedDeleteLeavesBoth()
    {
        auto admin = openWindow(1);
        admin->search(RosterSearch::StdNo, QStringLiteral("101"));
        // A second connection holds an uncommitted update on meal 12, one of student 1's rows, so
        // the window's delete meets it.
        FbConnection station = TestDatabase::connect(Alias);
        FbTransaction holding = station.startTransaction();
        station.executeImmediate(holding, QStringLiteral("UPDATE TB_SALES SET DINNER = 0 WHERE SALESIDNO = 12"));
        admin->btnDelete->click();
        // Rolled back only after the click returns, so the delete ran while the row was held.
        holding.rollback();
        // Exactly one message, the meal-delete error; the meals and the student remain, and the
        // student stays listed.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].startsWith(QStringLiteral("배식정보 삭제 오류: ")));
        QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE SCUSTIDNO = 1")), 4);
        QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER WHERE CUSTOMERIDNO = 1")), 1);
        QCOMPARE(admin->shownStudents().size(), 1);
    }

    void deletingAMealRecord()
    {
        auto admin = openWindow(1);
        admin->search(RosterSearch::StdNo, QStringLiteral("101"));
        // Row 1 is an earlier day, because the grid lists the newest meal first.
        admin->DBGridVisit->selectRow(1);
        admin->MenuDeleteVisitClick();
        QCOMPARE(admin->visitModel->rowCount(), 3);
        QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE SCUSTIDNO = 1")), 3);
        // With no rows, nothing is asked or deleted.
        admin->search(RosterSearch::StdNo, QStringLiteral("103"));
        admin->MenuDeleteVisitClick();
        // Four sales rows remain: student 1's three and student 2's one.
        QCOMPARE(count(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES")), 4);
    }

    void gridLayoutsRoundTrip()
    {
        {
            // The braces close the first window before the layout file is read.
            auto admin = openWindow(1);
            QHeaderView *header = admin->DBGridCust->horizontalHeader();
            // Moves logical column 2 to visual position 0.
            header->moveSection(header->visualIndex(2), 0); // CUSTNAME first
            header->resizeSection(3, 123);
            admin->DBGridStatus->setColumnHidden(1, true);
            admin->action(QStringLiteral("MenuCustFix"))->trigger();
        }
        // After the first window has closed, all three grid sections must be in the layout file.
        const IniFile ini(m_folder.filePath(QStringLiteral("zelvobrivo.ini")));
        for (const char *section : {"MAIN_STATUS", "MAIN_CUST", "MAIN_VISIT"})
            QVERIFY2(ini.sectionExists(QLatin1String(section)), section);
        auto again = openWindow(1);
        // The reopened window reads the layout back: logical column 2 first, width 123, status
        // column 1 hidden.
        QCOMPARE(again->DBGridCust->horizontalHeader()->logicalIndex(0), 2);
        QCOMPARE(again->DBGridCust->horizontalHeader()->sectionSize(3), 123);
        QVERIFY(again->DBGridStatus->isColumnHidden(1));
    }

    void damagedLayoutFileLeavesTheDesign()
    {
        QFile file(m_folder.filePath(QStringLiteral("zelvobrivo.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An unknown column, an empty name, a duplicate, a width that is not a number, and control
        // bytes.
        file.write("[MAIN_CUST]\nColumns=NOPE,,STDNO,STDNO\nSTDNO.Width=abc\n\x01\x02garbage\n");
        file.close();
        auto admin = openWindow(1);
        // The designed order and widths stay: column 0 first, at a real width.
        QCOMPARE(admin->DBGridCust->horizontalHeader()->logicalIndex(0), 0);
        QVERIFY(admin->DBGridCust->horizontalHeader()->sectionSize(0) > 10);
    }

    // "유틸리티 다운로드" offers the utility into the program folder; "프로그램 업데이트" hands over to the
    // utility there, or offers it first.
    void updateMenus_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("utilityPresent");
        QTest::addColumn<bool>("serverSet");
        QTest::addColumn<bool>("handedOver");
        QTest::addColumn<int>("questions");
        QTest::newRow("utility download") << QStringLiteral("MenuUtilDownload") << false << true << false << 0;
        QTest::newRow("program update, utility present") << QStringLiteral("MenuUpdate") << true << true << true << 0;
        // Without the utility, the update asks once whether to fetch it; the question hook answers
        // yes.
        QTest::newRow("program update, no utility") << QStringLiteral("MenuUpdate") << false << true << false << 1;
        // Nothing to update from: the console says so and keeps running.
        QTest::newRow("program update, no update server") << QStringLiteral("MenuUpdate") << true << false << false << 0;
    }

    void updateMenus()
    {
        QFETCH(QString, item);
        QFETCH(bool, utilityPresent);
        QFETCH(bool, serverSet);
        QFETCH(bool, handedOver);
        QFETCH(int, questions);
        auto admin = openWindow(3);
        // The update server is written into [SITE] after the window has opened, so the action must
        // read it when triggered.
        QVERIFY(IniFile::writeValue(m_folder.filePath(QStringLiteral("zelvobrivo.conf")), QStringLiteral("SITE"),
                                    QStringLiteral("UPDATESERVER"), serverSet ? QStringLiteral("http://127.0.0.1:9") : QString()));
        const QString utilityPath = m_folder.filePath(QStringLiteral("ZelvoUtil"));
        QFile utility(utilityPath);
        // An empty file is enough to count as present; when absent, the file is never opened and
        // close does nothing.
        if (utilityPresent)
            QVERIFY(utility.open(QIODevice::WriteOnly));
        utility.close();
        QStringList started, targets, told;
        int asked = 0, quits = 0;
        ProgramUpdate::Hooks hooks;
        hooks.message = [&](const QString &, const QString &text) { told << text; };
        // Records the program and its arguments and reports a start without starting anything.
        hooks.start = [&](const QString &program, const QStringList &arguments, const QString &) {
            started << program << arguments;
            return true;
        };
        hooks.question = [&](const QString &, const QString &) { return ++asked > 0; };
        // Records the dialog's address and target instead of showing it.
        hooks.showDialog = [&](TFrmUrlDownLoad &dialog) { targets << dialog.wwwURL << dialog.TargetFileName; };
        hooks.quit = [&] { ++quits; };
        ProgramUpdate::setHooks(hooks);
        admin->action(item)->trigger();
        // The hooks are cleared right after the trigger, so later code gets the real behaviour.
        ProgramUpdate::setHooks({});
        QFile::remove(utilityPath);

        // The test folder's absolute path with a trailing slash, the form the program path and
        // target take.
        const QString folder = QDir(m_folder.path()).absolutePath() + QLatin1Char('/');
        QCOMPARE(asked, questions);
        if (handedOver) {
            // The utility is started with the test program's file name as its one argument, and
            // the window asks to quit once.
            QCOMPARE(started, (QStringList{folder + QStringLiteral("ZelvoUtil"),
                                           QFileInfo(QCoreApplication::applicationFilePath()).fileName()}));
            QCOMPARE(quits, 1);
            QCOMPARE(targets, QStringList());
        } else if (!serverSet) {
            QCOMPARE(told, QStringList{QStringLiteral("업데이트 서버가 설정되지 않았습니다.")});
            QCOMPARE(started, QStringList());
            QCOMPARE(quits, 0);
            QVERIFY(admin->isVisible());
        } else {
            QCOMPARE(started, QStringList());
            QCOMPARE(quits, 0);
            // The utility's address is the update server plus /upfile/ZelvoUtil, and it is saved
            // into the program folder.
            QCOMPARE(targets, (QStringList{QStringLiteral("http://127.0.0.1:9/upfile/ZelvoUtil"),
                                           folder + QStringLiteral("ZelvoUtil")}));
        }
    }

    // The log apply sits in 자료 관리 as well as in the meal history's pop-up menu.
    void logApplyInTheDataMenu()
    {
        auto admin = openWindow(1);
        const QMenu *data = admin->findChild<QMenu *>(QStringLiteral("MenuData"));
        QVERIFY(data);
        QAction *item = admin->action(QStringLiteral("MenuDataAddLogData"));
        QVERIFY(data->actions().contains(item));
        QCOMPARE(item->text(), QStringLiteral("로그 데이터 적용하기"));
        QString opened;
        // Runs once the dialog's event loop is going: it records the visible dialog's title and
        // rejects it, so trigger returns.
        QTimer::singleShot(0, this, [&opened] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible()) {
                    opened = dialog->windowTitle();
                    dialog->reject();
                }
        });
        item->trigger();
        QCOMPARE(opened, QStringLiteral("로그 데이터 적용하기"));
    }

    void logOffAppliesTheNewGrade()
    {
        auto admin = openWindow(1);
        QVERIFY(admin->btnDelete->isEnabled());
        m_loginGrade = 2; // the next login is a grade-2 operator
        // Logging off logs in again through the login hook, which now gives grade 2, so delete is
        // disabled.
        admin->MenuLogOffClick();
        QVERIFY(!admin->btnDelete->isEnabled());
    }
};

QTEST_MAIN(TestAdmin)
#include "test_admin.moc"

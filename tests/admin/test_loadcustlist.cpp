// The roster import window with a real data module on a test database: read, edit, apply, and the
// main window's roster read again when the window closes.
#include "DbInfo.h"
#include "RunMode.h"
#include "ScriptedUser.h"
#include "SheetTableModel.h"
#include "Statements.h"
#include "TDm.h"
#include "TFrmBrivoAdmin.h"
#include "TFrmLoadCustList.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
// Name of the test database: initTestCase recreates it and cleanupTestCase drops it.
const QString Alias = QStringLiteral("zbtest_loadcustlist");

// Joins a fixture's file name to the folder named by the ZB_FIXTURES environment variable. If the
// variable is unset, the name is resolved against the current directory.
QString fixture(const QString &name)
{
    return QDir(qEnvironmentVariable("ZB_FIXTURES")).filePath(name);
}

// Counts paint events that reach the object it watches, through an int owned by the caller.
// eventFilter returns false, so every event still reaches the widget and painting is unchanged.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(int *paints)
        : m_paints(paints)
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++*m_paints;
        return false;
    }

private:
    // Not owned: the counted int must outlive the filter's installation.
    int *m_paints;
};

// Reads the four roster columns of every customer, ordered by STDNO. Two snapshots can therefore
// be compared row for row, for example before and after a refused import.
QList<QVariantList> students(FbConnection &db)
{
    return SelectRows(db, QStringLiteral("SELECT STDNO, CARDNO, CUSTNAME, DORMANCY FROM TB_CUSTOMER ORDER BY STDNO"));
}
} // namespace

// Each slot builds its own import window over one shared data module. Because init reseeds
// TB_CUSTOMER, every test starts from the same two students.
class TestLoadCustList : public QObject
{
    Q_OBJECT

private:
    // A direct connection, separate from the data module's, used to seed and inspect tables.
    FbConnection m_db;
    QTemporaryDir m_locks;
    // Holds the conf file and is the folder the data module is built over.
    QTemporaryDir m_folder;
    ScriptedUser m_user;
    std::unique_ptr<TDm> m_dm;
    // Filled by the message hook one entry per box, in step with m_icons, so index i of each list
    // describes the same box.
    QStringList m_messages;
    QList<QMessageBox::Icon> m_icons;

    // The box of a finished import: how many students it added, changed and made dormant.
    static QString finished(int added, int changed, int madeDormant)
    {
        return QStringLiteral("알림: 데이터 입력 완료\n\n추가 %1명, 변경 %2명, 휴면 전환 %3명").arg(added).arg(changed).arg(madeDormant);
    }
    // Returned by the chooseFile hook whenever the window asks for a file. Set it before clicking
    // btnRead.
    QString m_chosen;

private slots:
    void initTestCase()
    {
        // The conf file (server address, credentials, port, run mode) is written into m_folder
        // before TDm is built over that folder, and load must succeed. The hooks capture this, so
        // cleanupTestCase clears them before the object goes away.
        m_db = TestDatabase::recreate(Alias);
        const QString conf = m_folder.filePath(QStringLiteral("zelvobrivo.conf"));
        QVERIFY(TDbInfo::SaveDatabaseInfo(conf, QStringLiteral("server"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("SYSDBA"), TestServer::sysdbaPassword(), TestServer::port()));
        QVERIFY(WriteRunMode(conf, false));
        m_dm = std::make_unique<TDm>(m_folder.path(), m_user,
                                     TestDatabase::dataModuleOptions(Alias, QStringLiteral("학교 급식 관리자 프로그램"),
                                                                     m_locks.path()));
        QVERIFY(m_dm->load());
        TFrmLoadCustList::Hooks hooks;
        // Replaces the file dialog: the window gets whatever path the current test put in
        // m_chosen.
        hooks.chooseFile = [this] { return m_chosen; };
        hooks.message = [this](QMessageBox::Icon icon, const QString &caption, const QString &text) {
            m_messages << caption + QStringLiteral(": ") + text;
            m_icons << icon;
        };
        TFrmLoadCustList::setHooks(hooks);
    }

    void init()
    {
        // Seeds one active student S12 and one dormant student 30209 that holds card D-CARD.
        // Setting the generator to 2 makes GEN_ID hand out 3 next, so new rows never collide with
        // the seeded ids.
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER"));
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, DORMANCY)"
                                              " VALUES (1, 'S12', 'C-OLD-A', '김철수', 0)"));
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, DORMANCY)"
                                              " VALUES (2, '30209', 'D-CARD', '정수아', 1)"));
        ExecuteStatement(m_db, QStringLiteral("SET GENERATOR GEN_TB_CUSTOMER_IDNO TO 2"));
        m_messages.clear();
        m_icons.clear();
    }

    void cleanupTestCase()
    {
        // Teardown runs in reverse order of setup: hooks first, then the data module, then the
        // connection, and last the database.
        TFrmLoadCustList::setHooks({});
        m_dm.reset();
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void readEditApply()
    {
        // Before any read, apply is off and the empty grid already shows the 14 expected headings.
        TFrmLoadCustList window(*m_dm);
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("급식 명단 불러오기"));
        QVERIFY(!window.btnSave->isEnabled());
        QCOMPARE(window.sheet()->columnCount(), 14);
        QCOMPARE(window.sheet()->headerData(13, Qt::Horizontal).toString(), QStringLiteral("전공"));

        m_chosen = fixture(QStringLiteral("roster.xlsx"));
        window.btnRead->click();
        QCOMPARE(m_messages, QStringList());
        // After a read, the window title becomes the file's absolute path with native separators.
        QCOMPARE(window.windowTitle(), QDir::toNativeSeparators(QFileInfo(m_chosen).absoluteFilePath()));
        QVERIFY(window.btnSave->isEnabled());
        SheetTableModel *sheet = window.sheet();
        QCOMPARE(sheet->rowCount(), 4);
        QCOMPARE(sheet->columnCount(), 15); // the extra column is shown and ignored
        QCOMPARE(sheet->headerData(14, Qt::Horizontal).toString(), QStringLiteral("비고"));
        QCOMPARE(sheet->index(1, 2).data().toString(), QStringLiteral("20301")); // stored as a number

        // The operator corrects a name in the grid before applying.
        const QModelIndex name = sheet->index(1, 3);
        // The cell is edited through the view's own editor rather than setData, so the value takes
        // the same path as an operator's typing.
        window.AdvStringGrid->setCurrentIndex(name);
        window.AdvStringGrid->edit(name);
        auto *editor = window.AdvStringGrid->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("이영미")); // typed Korean arrives through the input method as text
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(sheet->index(1, 3).data().toString(), QStringLiteral("이영미")); // committed on the next turn

        window.btnSave->click();
        // The seeded S12 row now reads s12 with card C-NEW-A, and no S12 row remains, so the
        // sheet's s12 matched it. That gives one changed student, plus three added (20301, N77,
        // N78) and none made dormant.
        QCOMPARE(m_messages, QStringList{finished(3, 1, 0)});
        QCOMPARE(m_icons, QList<QMessageBox::Icon>{QMessageBox::Information});
        QVERIFY(!window.btnSave->isEnabled());
        QCOMPARE(window.ProgressBar->value(), window.ProgressBar->maximum());
        // Ordering by STDNO puts digits before upper case and upper case before lower case, which
        // is why s12 comes last.
        const QList<QVariantList> expected{{"1000000777", "20301", "이영미", 0}, // ordered by STDNO
                                           {"D-CARD", "30209", "정수아", 1},
                                           {"C-NEW-N", "N77", "박민수", 0},
                                           {"C-NEW-N2", "N78", "박민수", 0},
                                           {"C-NEW-A", "s12", "김철수", 0}};
        QList<QVariantList> stored;
        // Reorders each row to (CARDNO, STDNO, CUSTNAME, DORMANCY) to match the literal above.
        for (const QVariantList &row : students(m_db))
            stored << QVariantList{row.at(1), row.at(0), row.at(2), row.at(3)};
        QCOMPARE(stored, expected);

        // A second click does nothing until the next read.
        window.btnSave->click();
        // Still one message: the second click showed no box and applied nothing.
        QCOMPARE(m_messages.size(), 1);
    }

    void aBadCellOrADatabaseErrorChangesNothing_data()
    {
        QTest::addColumn<QString>("file");
        // Point x is the column and y the row, as the test builds index(edit.y(), edit.x()). An
        // empty messages list means the apply must pass silently and change nothing.
        QTest::addColumn<QPoint>("edit"); // (column, row) of the cell to change; (-1, -1) for none
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("class number 3반")
            << "roster-bad-classno.xlsx" << QPoint(-1, -1) << QString()
            << QStringList{"데이터 검증 오류: 일련번호 : 7라인 Cell does not contain integer value"};
        // Putting D-CARD in data row 3 is reported as sheet row 5, because the heading occupies
        // sheet row 1. This row fails in the database, not in validation, so its text ends with
        // the notice that the roster was not changed.
        QTest::newRow("card of a dormant student")
            << "roster.xlsx" << QPoint(1, 3) << "D-CARD"
            << QStringList{"오류: 시트 5행 (일련번호 4): 카드번호 'D-CARD'은(는) 이미 다른 학생이 쓰고 있습니다: 학번 30209, "
                           "이름 정수아\n\n데이터 입력중에 오류가발생하였습니다.\n명단은 바뀌지 않았습니다."};
        QTest::newRow("weekdays no editor takes")
            << "roster.xlsx" << QPoint(10, 1) << "아무때나"
            << QStringList{"데이터 검증 오류: 일련번호 : 2라인 점심요일 '아무때나'을(를) 요일로 읽을 수 없습니다 "
                           "(요일이 아닌 글자: 아무때나). 월화수목금토일 중에서 쓰고 (예: 월수금), 매일이면 비워 두세요."};
        QTest::newRow("headings only") << "roster-headings-only.xlsx" << QPoint(-1, -1) << QString() << QStringList();
        QTest::newRow("a student number made equal to another's")
            << "roster.xlsx" << QPoint(2, 3) << "n77"
            << QStringList{"데이터 검증 오류: 일련번호 : 4라인 학번 'n77'이(가) 일련번호 3라인의 학번과 같습니다. "
                           "학번은 학생마다 달라야 합니다."};
        // Row 0 is cleared in the .xls copy, so the very first data line is reported.
        QTest::newRow("a name cleared") << "roster.xls" << QPoint(3, 0) << ""
                                        << QStringList{"데이터 검증 오류: 일련번호 : 1라인 성명이 비어 있습니다."};
        QTest::newRow("a card number that lost its digits")
            << "roster-long-card.xls" << QPoint(-1, -1) << QString()
            << QStringList{"데이터 검증 오류: 일련번호 : 1라인 카드번호 '12345678901234567000'은(는) 숫자로 저장되어 "
                           "자릿수가 바뀌었을 수 있습니다. 카드번호 열은 텍스트 형식으로 저장해 주십시오."};
        QTest::newRow("a card number in scientific notation")
            << "roster-long-card.xlsx" << QPoint(1, 0) << "C-1"
            << QStringList{"데이터 검증 오류: 일련번호 : 2라인 카드번호 '3.000000015E+09'은(는) 숫자로 저장되어 "
                           "자릿수가 바뀌었을 수 있습니다. 카드번호 열은 텍스트 형식으로 저장해 주십시오."};
    }

    void aBadCellOrADatabaseErrorChangesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QPoint, edit);
        QFETCH(QString, value);
        QFETCH(QStringList, messages);
        const QList<QVariantList> before = students(m_db);
        TFrmLoadCustList window(*m_dm);
        // The window is never shown; readFile and btnSaveClick drive it directly.
        QVERIFY(window.readFile(fixture(file)));
        if (edit.x() >= 0)
            window.sheet()->setData(window.sheet()->index(edit.y(), edit.x()), value);
        window.btnSaveClick();
        QCOMPARE(m_messages.size(), messages.size());
        for (int i = 0; i < messages.size(); ++i) {
            if (messages.at(i) != QLatin1String("*")) // the database's own text
                QCOMPARE(m_messages.at(i), messages.at(i));
        }
        // One box for a refusal, with its icon.
        for (QMessageBox::Icon icon : std::as_const(m_icons))
            QCOMPARE(icon, QMessageBox::Critical);
        QVERIFY(!window.btnSave->isEnabled());
        // Every case leaves TB_CUSTOMER exactly as init seeded it.
        QCOMPARE(students(m_db), before);
        // Only a refusal from the database checks the bar; validation errors make no claim about
        // it.
        if (!messages.isEmpty() && messages.first().contains(QStringLiteral("데이터 입력중에 오류가발생하였습니다.")))
            QCOMPARE(window.ProgressBar->value(), 0); // rolled back: nothing of the sheet was applied
    }

    void anOfficeRosterIsStoredAsItShows_data()
    {
        // Both rows use the same roster, once as a legacy .xls and once as .xlsx, and expect
        // identical stored rows.
        QTest::addColumn<QString>("file");
        QTest::newRow("Excel 97-2003") << "roster-office.xls";
        QTest::newRow("Office Open XML") << "roster-office.xlsx";
    }

    // Formula results, TRUE, the merged 학년 and text card numbers reach the database; the empty
    // middle row and the template's numbered rows are skipped.
    void anOfficeRosterIsStoredAsItShows()
    {
        QFETCH(QString, file);
        TFrmLoadCustList window(*m_dm);
        QVERIFY(window.readFile(fixture(file)));
        window.btnSaveClick();
        // Three students are added. The seeded active S12 is not in this sheet, which matches the
        // one switch to dormant.
        QCOMPARE(m_messages, QStringList{finished(3, 0, 1)});
        // An empty weekday cell is stored as every day. The window's own validation message tells
        // operators to leave the cell blank for every day.
        const QString everyDay = QStringLiteral("월화수목금토일");
        const QList<QVariantList> expected{
            {"10101", "0012345", "김철수", "1", "2", 3, 1, "월화수목금", 1, everyDay, 0, everyDay, "인문", 0},
            {"10102", "0012346", "이영희", "1", "2", 4, 0, everyDay, 1, "월수금", 1, everyDay, "이과", 0},
            {"10103", "A00077", "박민수", "2", "1", 5, 1, everyDay, 1, everyDay, 1, everyDay, "이과", 0}};
        // Only active rows are selected, so the seeded students drop out. GRADE and CLASSROOM come
        // back as text and CLASSNO as a number.
        QCOMPARE(SelectRows(m_db, QStringLiteral("SELECT STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, MONYN, MONYOIL,"
                                                 " LUNYN, LUNYOIL, DINYN, DINYOIL, MAJOR, DORMANCY FROM TB_CUSTOMER"
                                                 " WHERE DORMANCY = 0 ORDER BY STDNO")),
                 expected);
    }

    // A number cell whose digits were lost counts no more once the operator types the cell anew.
    void aCorrectedCellIsTakenAsTyped()
    {
        // roster-long-card.xls has a card in each of its two rows that reads back changed. Typing
        // the full digits into both cells clears both errors.
        TFrmLoadCustList window(*m_dm);
        QVERIFY(window.readFile(fixture(QStringLiteral("roster-long-card.xls"))));
        window.sheet()->setData(window.sheet()->index(0, 1), QStringLiteral("12345678901234567890"));
        window.sheet()->setData(window.sheet()->index(1, 1), QStringLiteral("3000000015"));
        window.btnSaveClick();
        QCOMPARE(m_messages, QStringList{finished(2, 0, 1)});
        // The cards are stored exactly as typed, including twenty digits that a number cell could
        // not hold.
        QCOMPARE(SelectRows(m_db, QStringLiteral("SELECT CARDNO FROM TB_CUSTOMER WHERE DORMANCY = 0 ORDER BY STDNO")),
                 (QList<QVariantList>{{"12345678901234567890"}, {"3000000015"}}));
    }

    void anUnreadableFileKeepsApplyOff_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("text renamed .xlsx") << "not-a-spreadsheet.xlsx";
        QTest::newRow("truncated .xls") << "truncated.xls";
    }

    void anUnreadableFileKeepsApplyOff()
    {
        QFETCH(QString, file);
        TFrmLoadCustList window(*m_dm);
        // A good read first enables apply, so the test proves that a failed read turns it off and
        // empties the grid instead of keeping the old sheet.
        QVERIFY(window.readFile(fixture(QStringLiteral("roster.xls"))));
        QVERIFY(window.btnSave->isEnabled());
        QVERIFY(!window.readFile(fixture(file)));
        QCOMPARE(m_messages.size(), 1);
        // The message box caption is the application's display name.
        QVERIFY(m_messages.first().startsWith(QApplication::applicationDisplayName() + QStringLiteral(": ")));
        QVERIFY(!window.btnSave->isEnabled());
        QCOMPARE(window.sheet()->rowCount(), 0);
    }

    // A big apply shows each pass on the bar and keeps the window painted while it runs.
    void aBigApplyShowsItsPasses()
    {
        // Builds 5,000 rows of four cells under the staging headings, without reading a file.
        SheetRows sheet{RosterStaging::headings()};
        for (int i = 1; i <= 5000; ++i)
            sheet << QStringList{QString::number(i), QStringLiteral("BIG%1").arg(i), QStringLiteral("B%1").arg(i),
                                 QStringLiteral("학생")};
        TFrmLoadCustList window(*m_dm);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The sheet is set directly and save is enabled by hand, since no readFile call does it
        // here.
        window.sheet()->setSheet(sheet);
        window.btnSave->setEnabled(true);

        // Each value change is recorded together with the maximum at that moment, so passes with
        // different maxima can be told apart.
        QList<QPair<int, int>> positions; // (maximum, value) as the bar showed them
        connect(window.ProgressBar, &QProgressBar::valueChanged, this,
                [&](int value) { positions << qMakePair(window.ProgressBar->maximum(), value); });
        int paints = 0;
        // The filter is installed only around the synchronous click, so every counted paint
        // happened while the apply ran.
        PaintCounter counter(&paints);
        window.ProgressBar->installEventFilter(&counter);
        window.btnSave->click();
        window.ProgressBar->removeEventFilter(&counter);

        // The count uses a group separator. S12 is the active student missing from the generated
        // sheet, which matches the one switch to dormant.
        QCOMPARE(m_messages, QStringList{QStringLiteral("알림: 데이터 입력 완료\n\n추가 5,000명, 변경 0명, 휴면 전환 1명")});
        // Grid and apply count the 5,000 rows, the reset the 2 stored students.
        QVERIFY(positions.contains(qMakePair(5000, 2500)));
        QVERIFY(positions.contains(qMakePair(2, 2)));
        // The last change is the apply pass reaching its full 5,000.
        QCOMPARE(positions.last(), qMakePair(5000, 5000));
        QVERIFY2(paints > 2, qPrintable(QString::number(paints)));
        // All 5,000 generated students are active, and no seeded student remains active.
        QCOMPARE(SelectRows(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER WHERE DORMANCY = 0")).at(0).at(0).toInt(), 5000);
    }

    void theMainWindowReadsItsRosterAgain()
    {
        TFrmBrivoAdmin::Options options;
        // Stands in for the login dialog by marking the data module as logged in as the level-1
        // master.
        options.login = [this] {
            m_dm->LogInInfo().FLogined = true;
            m_dm->LogInInfo().FUserName = QStringLiteral("마스터");
            m_dm->LogInInfo().FLevel = 1;
        };
        options.message = [this](QMessageBox::Icon, const QString &caption, const QString &text) {
            m_messages << caption + QStringLiteral(": ") + text;
        };
        options.noticePort = 0;
        TFrmBrivoAdmin admin(*m_dm, options);
        admin.show();
        // Of the two seeded students only one is active, and the main window shows one student.
        QCOMPARE(admin.shownStudents().size(), 1);

        m_chosen = fixture(QStringLiteral("roster.xls"));
        bool driven = false;
        // trigger() opens the import window modally and does not return until it closes. The
        // zero-delay timer fires inside that modal loop, drives the window and closes it. driven
        // proves the lambda ran.
        QTimer::singleShot(0, this, [&] {
            auto *window = qobject_cast<TFrmLoadCustList *>(QApplication::activeModalWidget());
            QVERIFY(window);
            window->btnRead->click();
            window->btnSave->click();
            window->close();
            driven = true;
        });
        admin.action(QStringLiteral("MenuLoadStudentList"))->trigger();
        QVERIFY(driven);
        QCOMPARE(m_messages, QStringList{finished(3, 1, 0)});
        QStringList shown;
        for (const Student &student : admin.shownStudents())
            shown << student.STDNO;
        // Sorted because the main window's display order is not under test. 30209 stays dormant
        // and is not listed.
        shown.sort();
        QCOMPARE(shown, (QStringList{"20301", "N77", "N78", "s12"}));
    }
};

QTEST_MAIN(TestLoadCustList)
#include "test_loadcustlist.moc"

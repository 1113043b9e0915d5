// The student record editor against the real server: the check and save buttons, the duplicate
// look-ups, required fields, refused saves, the edit lock across consoles, and the main window's
// add and edit.
#include "DiagnosticLog.h"
#include "FbError.h"
#include "FbTransaction.h"
#include "RunMode.h"
#include "ScriptedUser.h"
#include "Statements.h"
#include "StudentEdit.h"
#include "TDm.h"
#include "TFrmBrivoAdmin.h"
#include "TFrmCustInfo.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
// The database alias this case creates in initTestCase, reconnects to for a second console and
// drops in cleanupTestCase.
const QString Alias = QStringLiteral("zbtest_custinfo");
// Seven weekday syllables in weekday order. A new row's three meal weekday fields start with this
// value, and the weekday tests expect reordered input to be stored in this order.
const QString EveryWeekday = QStringLiteral("월화수목금토일");
// Caption and text of the taken-number message in the "caption: text" form the message hook
// records; the holder's line is appended to it in the expected lists.
const QString StdTaken = QStringLiteral("학번 중복: 학번이 중복 입력 되었습니다.");
const QString CardTaken = QStringLiteral("카드번호 중복: 카드번호가 중복 입력 되었습니다.");
// The holder, named after the message: the roster does not show a dormant one.
const QString ByLeeSeoyeon = QStringLiteral("\n이서연(학번 102) 학생에게 이미 등록되어 있습니다.");
// Used where the taken value belongs to row 3, which init stores with DORMANCY 1, so the message
// itself has to tell where the holder is.
const QString ByDormantPark = QStringLiteral("\n휴면 학생 박지호(학번 103)에게 이미 등록되어 있습니다. 휴면 학생은 학생 목록에 보이지 않습니다.");

// The row the main window appends for 추가.
Student blankStudent()
{
    Student blank;
    // The meal ticks start as null QVariants, not false, so a save that never touches a tick
    // stores NULL in that column.
    blank.MONYN = blank.LUNYN = blank.DINYN = QVariant();
    blank.MONYOIL = blank.LUNYOIL = blank.DINYOIL = EveryWeekday;
    // DORMANCY 0 keeps the added student active, so it can appear in the main window's roster
    // after the add.
    blank.DORMANCY = 0;
    return blank;
}

// "std, card, save" as 1 (enabled) and 0 (disabled).
QString enabledButtons(const TFrmCustInfo &editor)
{
    // Builds the three characters in the fixed order std check, card check, save; for example, an
    // edit at its start yields "001".
    QString states;
    for (const QPushButton *button : {editor.btnStdCheck, editor.btnCardNoCheck, editor.btnSave})
        states += button->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return states;
}
} // namespace

class TestCustInfo : public QObject
{
    Q_OBJECT

private:
    FbConnection m_db; // the test's own attachment: another console
    // Holds the configuration file written in initTestCase and is also the data module's folder.
    QTemporaryDir m_folder;
    QTemporaryDir m_locks;
    ScriptedUser m_user;
    std::unique_ptr<TDm> m_dm;
    // Every message box from the editor's static hook or the main window's options, as "caption:
    // text"; init empties it before each test.
    QStringList m_messages;
    // Every question the editor asked, in the same "caption: text" form; init empties it.
    QStringList m_questions;
    // What the question hook answers; init resets it to true, and weekdayLists sets it per row.
    bool m_answer = true;

    // Reads through the test's own attachment, so it sees only what the editor committed. An id
    // with no row gives an empty list, because value(0) falls back to a default.
    QVariantList row(int id, const QString &columns)
    {
        return SelectRows(m_db, QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM TB_CUSTOMER WHERE CUSTOMERIDNO = ?"), {id})
            .value(0);
    }

    int customers()
    {
        // init leaves exactly three rows, so tests compare against 3 to show that nothing was
        // inserted.
        return SelectRows(m_db, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER")).value(0).value(0).toInt();
    }

    Student stored(int id)
    {
        // Reads through the data module's connection; an id with no row yields a default Student,
        // which buttonStates uses as "nothing before".
        std::optional<Student> student = Roster::refresh(m_dm->Database(), id);
        return student ? *student : Student();
    }

    std::unique_ptr<TFrmCustInfo> openAdd(const Student &current)
    {
        // Mirrors the main window's add: current is the row the roster had selected. The tests
        // show the editor treats its number as already checked, so typing it back disables the
        // number check.
        auto editor = std::make_unique<TFrmCustInfo>(*m_dm, current);
        editor->appendStudent(blankStudent());
        editor->show();
        return editor;
    }

    std::unique_ptr<TFrmCustInfo> openEdit(int id)
    {
        // The lock is taken on the data module's connection before the editor is built and is then
        // moved into the editor. The tests show a save or a cancel releases it.
        auto lock = std::make_unique<StudentEditLock>(m_dm->Database(), id);
        auto editor = std::make_unique<TFrmCustInfo>(*m_dm, stored(id));
        editor->editStudent(std::move(lock));
        editor->show();
        return editor;
    }

    // Whether another console may take the student's edit lock now.
    bool lockableElsewhere(int id)
    {
        try {
            // Uses m_db, the test's own attachment, as the other console. The lock ends when
            // `other` leaves scope, so the probe itself holds nothing afterwards; found() is false
            // when no row has that id.
            StudentEditLock other(m_db, id);
            return other.found();
        } catch (const FbError &error) {
            // Only an update conflict means "held elsewhere"; any other database error is rethrown
            // so it fails the test instead of reading as held.
            if (!error.isUpdateConflict())
                throw;
            return false;
        }
    }

    std::unique_ptr<TFrmBrivoAdmin> openWindow()
    {
        TFrmBrivoAdmin::Options window;
        // The main window's message boxes land in the same list as the editor's, so a test can
        // compare all of them at once.
        window.message = [this](QMessageBox::Icon, const QString &caption, const QString &text) {
            m_messages << caption + QStringLiteral(": ") + text;
        };
        window.question = [](const QString &, const QString &) { return true; };
        // Logs in as a level-1 user without showing a login dialog.
        window.login = [this] {
            m_dm->LogInInfo().FLogined = true;
            m_dm->LogInInfo().FUserName = QStringLiteral("마스터");
            m_dm->LogInInfo().FLevel = 1;
        };
        window.noticePort = 0;
        auto admin = std::make_unique<TFrmBrivoAdmin>(*m_dm, window);
        admin->show();
        return admin;
    }

    // Runs `work` on the student editor once the main window has opened it modally.
    void whenEditorOpens(std::function<void(TFrmCustInfo &)> work, bool *opened)
    {
        *opened = false;
        // Queued with a zero delay so it runs inside the nested event loop of the modal editor:
        // the click that opens the editor does not return until the dialog closes. If no editor is
        // visible when the timer fires, opened stays false.
        QTimer::singleShot(0, this, [work = std::move(work), opened] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *editor = qobject_cast<TFrmCustInfo *>(top); editor && editor->isVisible()) {
                    *opened = true;
                    work(*editor);
                    // A refused save leaves the dialog open; rejecting it ends the modal loop so
                    // the button click returns to the test.
                    if (editor->isVisible())
                        editor->reject();
                }
            }
        });
    }

private slots:
    void initTestCase()
    {
        // Builds the database from scratch and keeps m_db as this test's own attachment.
        m_db = TestDatabase::recreate(Alias);
        const QString conf = m_folder.filePath(QStringLiteral("zelvobrivo.conf"));
        WriteRunMode(conf, false);
        TDbInfo::SaveDatabaseInfo(conf, {}, QStringLiteral("127.0.0.1"), QStringLiteral("SYSDBA"),
                                  TestServer::sysdbaPassword(), TestServer::port());
        // The data module reads the configuration written just above from m_folder and gets the
        // lock folder from m_locks.
        const TDm::Options options = TestDatabase::dataModuleOptions(Alias, QStringLiteral("학교 급식 관리자 프로그램"), m_locks.path());
        m_dm = std::make_unique<TDm>(m_folder.path(), m_user, options);
        QVERIFY(m_dm->load());
        QVERIFY(m_dm->isConnected());
        // The hooks are static and replace the message boxes and questions for every editor
        // instance, so no modal box blocks the run. cleanupTestCase clears them before the test
        // object goes.
        TFrmCustInfo::setMessageHook([this](QMessageBox::Icon, const QString &caption, const QString &text) {
            m_messages << caption + QStringLiteral(": ") + text;
        });
        TFrmCustInfo::setQuestionHook([this](const QString &caption, const QString &text) {
            m_questions << caption + QStringLiteral(": ") + text;
            return m_answer;
        });
    }

    void init()
    {
        // Every test starts from three students. Student 1 is active, with phones, gender and
        // breakfast on two weekdays. Student 2 is active with only its keys, and student 3 is
        // dormant.
        ExecuteStatement(m_db, QStringLiteral("DELETE FROM TB_CUSTOMER"));
        ExecuteStatement(m_db, QStringLiteral(
            "INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, TEL, HP, FM, MONYN, MONYOIL, DORMANCY)"
            " VALUES (1, '101', 'C101', '김민준', '02-123', '010-1', '남', 1, '월수', 0)"));
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, DORMANCY)"
                                              " VALUES (2, '102', 'C102', '이서연', 0)"));
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, DORMANCY)"
                                              " VALUES (3, '103', 'C103', '박지호', 1)")); // dormant
        // Setting the generator to 10 makes the next added student get id 11, which
        // addStoresAsTypedAndUntouchedTicksAsNull checks.
        FbTransaction transaction = m_db.startTransaction();
        m_db.executeImmediate(transaction, QStringLiteral("SET GENERATOR GEN_TB_CUSTOMER_IDNO TO 10"));
        transaction.commit();
        m_messages.clear();
        m_questions.clear();
        m_answer = true;
    }

    void cleanupTestCase()
    {
        // The hooks capture this, so they are cleared before the data module is destroyed and the
        // database dropped.
        TFrmCustInfo::setMessageHook({});
        TFrmCustInfo::setQuestionHook({});
        m_dm.reset();
        m_db.close();
        TestDatabase::drop(Alias);
    }

    void buttonStates_data()
    {
        // Steps are "std=text" for the number box, "card=text" for the card box, or the name of a
        // check button to click. For example, "edit: number changed" types 999, which enables the
        // number check and disables save, giving "101".
        QTest::addColumn<QString>("mode"); // edit (student 101), add (after 101), add-empty (no row before)
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("states"); // std check, card check, save
        QTest::addColumn<QStringList>("messages");
        const QStringList none;
        QTest::newRow("edit: at start") << "edit" << none << "001" << none;
        QTest::newRow("add: at start") << "add" << none << "110" << none;
        QTest::newRow("add: at start, nothing before") << "add-empty" << none << "000" << none;
        QTest::newRow("edit: number changed") << "edit" << QStringList{"std=999"} << "101" << none;
        QTest::newRow("edit: number changed back") << "edit" << QStringList{"std=999", "std=101"} << "001" << none;
        QTest::newRow("edit: own card typed back") << "edit" << QStringList{"card=C102", "card=C101"} << "001" << none;
        QTest::newRow("edit: another student's card")
            << "edit" << QStringList{"card=C102", "checkCard"} << "011" << QStringList{CardTaken + ByLeeSeoyeon};
        QTest::newRow("edit: a dormant student's card")
            << "edit" << QStringList{"card=C103", "checkCard"} << "011" << QStringList{CardTaken + ByDormantPark};
        QTest::newRow("edit: a dormant student's number")
            << "edit" << QStringList{"std=103", "checkStd"} << "101" << QStringList{StdTaken + ByDormantPark};
        QTest::newRow("edit: free card, number unchecked")
            << "edit" << QStringList{"std=999", "card=C999", "checkCard"} << "100" << none;
        QTest::newRow("edit: both free") << "edit" << QStringList{"std=999", "card=C999", "checkCard", "checkStd"} << "001"
                                         << none;
        QTest::newRow("edit: a change after a check leaves save")
            << "edit" << QStringList{"card=C999", "checkCard", "std=998"} << "101" << none;
        QTest::newRow("add: free number, card unchecked") << "add" << QStringList{"std=201", "checkStd"} << "010" << none;
        QTest::newRow("add: both free") << "add" << QStringList{"std=201", "card=C201", "checkStd", "checkCard"} << "001"
                                        << none;
        QTest::newRow("add: the number of the row before") << "add" << QStringList{"std=101"} << "010" << none;
        QTest::newRow("add: the number before, free card")
            << "add" << QStringList{"std=101", "card=C201", "checkCard"} << "001" << none;
        QTest::newRow("add: taken number") << "add" << QStringList{"std=102", "checkStd"} << "110"
                                           << QStringList{StdTaken + ByLeeSeoyeon};
        QTest::newRow("add: taken card") << "add" << QStringList{"card=C102", "checkCard"} << "110"
                                         << QStringList{CardTaken + ByLeeSeoyeon};
        // A leading space makes " 102" differ from the stored "102", so the look-up finds nothing
        // and the number check passes.
        QTest::newRow("add: compared as typed") << "add" << QStringList{"std= 102", "checkStd"} << "010" << none;
        QTest::newRow("add, nothing before: one check enables save")
            << "add-empty" << QStringList{"std=201", "checkStd"} << "001" << none;
    }

    void buttonStates()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, steps);
        QFETCH(QString, states);
        QFETCH(QStringList, messages);
        // edit opens student 1 under its lock; add passes student 1 as the row before; add-empty
        // passes a default Student, so no number or card counts as already checked.
        std::unique_ptr<TFrmCustInfo> editor = mode == "edit" ? openEdit(1)
                                               : mode == "add" ? openAdd(stored(1))
                                                               : openAdd(Student());
        for (const QString &step : steps) {
            if (step.startsWith("std=")) {
                editor->DBEdit1->setText(step.mid(4));
            } else if (step.startsWith("card=")) {
                editor->DBEdit2->setText(step.mid(5));
            } else {
                QPushButton *button = step == "checkStd" ? editor->btnStdCheck : editor->btnCardNoCheck;
                // Clicking a disabled QPushButton does nothing, so this assert keeps a row from
                // passing by a click that never ran.
                QVERIFY2(button->isEnabled(), qPrintable(step));
                button->click();
            }
        }
        QCOMPARE(enabledButtons(*editor), states);
        QCOMPARE(m_messages, messages);
        QCOMPARE(customers(), 3); // a check writes nothing
    }

    void lookUps_data()
    {
        // ownId is the row excluded from the search, with 0 for a student not yet stored.
        QTest::addColumn<bool>("card");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ownId");
        QTest::addColumn<bool>("taken");
        QTest::newRow("number of another student") << false << "101" << 2 << true;
        QTest::newRow("own number") << false << "101" << 1 << false;
        // The same number is free for its own row (id 1) but taken for a new student; dormant rows
        // count as holders.
        QTest::newRow("number for a new student") << false << "101" << 0 << true;
        QTest::newRow("dormant number") << false << "103" << 0 << true;
        QTest::newRow("free number") << false << "999" << 0 << false;
        QTest::newRow("dormant card") << true << "C103" << 1 << true;
        QTest::newRow("own card") << true << "C103" << 3 << false;
        // Lower-case "c101" does not match the stored "C101", so the look-up compares with case.
        QTest::newRow("free card") << true << "c101" << 0 << false;
    }

    void lookUps()
    {
        QFETCH(bool, card);
        QFETCH(QString, text);
        QFETCH(int, ownId);
        QFETCH(bool, taken);
        QCOMPARE(card ? IsCardNoTaken(m_db, text, ownId) : IsStdNoTaken(m_db, text, ownId), taken);
    }

    void aDatabaseErrorCountsAsTaken()
    {
        // A default connection is never attached, so both queries fail; a failed look-up must
        // report taken, so a duplicate cannot pass a check for that reason.
        FbConnection closed;
        QVERIFY(IsStdNoTaken(closed, QStringLiteral("999"), 0));
        QVERIFY(IsCardNoTaken(closed, QStringLiteral("C999"), 0));
    }

    void requiredFields_data()
    {
        QTest::addColumn<QString>("stdNo");
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<QString>("message");
        // A field of only whitespace counts as empty, whether it is spaces or a tab.
        QTest::newRow("number of spaces") << "   " << "C201" << "데이터 입력 오류: 학번은 반드시 입력해야 합니다.";
        QTest::newRow("empty number") << "" << "C201" << "데이터 입력 오류: 학번은 반드시 입력해야 합니다.";
        QTest::newRow("card of spaces and a tab") << "201" << " \t " << "데이터 입력 오류: 카드번호은 반드시 입력해야 합니다.";
    }

    void requiredFields()
    {
        // The text is set and the save slot is called directly, without clicking either check.
        // Each refusal must leave the dialog open, unsaved and the table unchanged.
        QFETCH(QString, stdNo);
        QFETCH(QString, cardNo);
        QFETCH(QString, message);
        auto editor = openAdd(stored(1));
        editor->DBEdit1->setText(stdNo);
        editor->DBEdit2->setText(cardNo);
        editor->btnSaveClick(); // the rule holds even when the checks were skipped
        QCOMPARE(m_messages, QStringList{message});
        QVERIFY(editor->isVisible());
        QVERIFY(!editor->isSaved());
        QCOMPARE(customers(), 3);
    }

    void addStoresAsTypedAndUntouchedTicksAsNull()
    {
        // The number and card keep their surrounding spaces in storage. Lunch is ticked and stays
        // 1, while dinner is ticked and then unticked and stores 0, not NULL. Only breakfast,
        // never touched, remains NULL.
        auto editor = openAdd(stored(1));
        editor->DBEdit1->setText(QStringLiteral(" 201"));
        editor->btnStdCheck->click();
        editor->DBEdit2->setText(QStringLiteral("C201 "));
        editor->btnCardNoCheck->click();
        editor->DBEdit3->setText(QStringLiteral("새 학생"));
        editor->DBEdit9->setText(QStringLiteral("7"));
        editor->DBCheckBox2->setChecked(true);
        editor->DBCheckBox3->setChecked(true);
        editor->DBCheckBox3->setChecked(false);
        QVERIFY(editor->btnSave->isEnabled());
        editor->btnSave->click();
        QCOMPARE(m_messages, QStringList());
        QVERIFY(editor->isSaved());
        QCOMPARE(editor->result(), int(QDialog::Accepted));
        QCOMPARE(editor->student().CUSTOMERIDNO, 11); // from the generator
        const QVariantList stored = row(11, QStringLiteral("STDNO, CARDNO, CUSTNAME, CLASSNO, MONYN, LUNYN, DINYN, MONYOIL, DORMANCY"));
        QCOMPARE(stored.value(0).toString(), QStringLiteral(" 201"));
        QCOMPARE(stored.value(1).toString(), QStringLiteral("C201 "));
        QCOMPARE(stored.value(2).toString(), QStringLiteral("새 학생"));
        QCOMPARE(stored.value(3).toInt(), 7);
        QVERIFY(stored.value(4).isNull()); // breakfast never touched: no value, not served
        QCOMPARE(stored.value(5).toInt(), 1);
        QVERIFY(!stored.value(6).isNull());
        QCOMPARE(stored.value(6).toInt(), 0);
        // The weekday field comes from blankStudent, since nothing was typed into it.
        QCOMPARE(stored.value(7).toString(), EveryWeekday);
        QCOMPARE(stored.value(8).toInt(), 0);
    }

    void editKeepsWhatItDoesNotShow()
    {
        // The editor shows the stored number and card as its originals, and the breakfast tick and
        // weekdays as stored. Only the name and memo change, so the other columns must come back
        // as stored, and the memo keeps its line break.
        auto editor = openEdit(1);
        QCOMPARE(editor->orgStdNo(), QStringLiteral("101"));
        QCOMPARE(editor->orgCardNo(), QStringLiteral("C101"));
        QVERIFY(editor->DBCheckBox1->isChecked());
        QCOMPARE(editor->DBEdit11->text(), QStringLiteral("월수"));
        editor->DBEdit3->setText(QStringLiteral("김민준2"));
        editor->DBMemo1->setPlainText(QStringLiteral("첫 줄\n둘째 줄"));
        editor->btnSave->click();
        QVERIFY(editor->isSaved());
        const QVariantList stored = row(1, QStringLiteral("CUSTNAME, MEMO1, TEL, HP, FM, MONYN, LUNYN, STDNO"));
        QCOMPARE(stored.value(0).toString(), QStringLiteral("김민준2"));
        QCOMPARE(stored.value(1).toString(), QStringLiteral("첫 줄\n둘째 줄"));
        QCOMPARE(stored.value(2).toString(), QStringLiteral("02-123"));
        QCOMPARE(stored.value(3).toString(), QStringLiteral("010-1"));
        QCOMPARE(stored.value(4).toString(), QStringLiteral("남"));
        QCOMPARE(stored.value(5).toInt(), 1);
        QCOMPARE(stored.value(6).toInt(), 0);
        QCOMPARE(stored.value(7).toString(), QStringLiteral("101"));
        QVERIFY(lockableElsewhere(1)); // the save ended the lock
    }

    // Text columns the operator left blank keep what the row holds: NULL stays NULL (the checker
    // and the reports tell "no value" from ""), '' stays ''; a cleared value and a new student's
    // blank field are NULL.
    void blankTextKeepsNull_data()
    {
        // nulls are columns that must be NULL after the save and empties those that must hold ''.
        // Every other column of the list must keep a non-empty value. For example, "edit clearing
        // a value" empties student 1's breakfast weekdays, giving NULL, while its phone, mobile
        // and gender keep their text.
        QTest::addColumn<int>("id"); // 0: a new student
        QTest::addColumn<QStringList>("typed"); // box=text
        QTest::addColumn<QStringList>("nulls");
        QTest::addColumn<QStringList>("empties");
        const QStringList optional{"TEL", "HP", "FM", "GRADE", "CLASSROOM", "MAJOR", "MONYOIL", "LUNYOIL", "DINYOIL", "MEMO1"};
        QTest::newRow("edit touching only the name") << 2 << QStringList{"name=이서연2"} << optional << QStringList();
        QTest::newRow("edit keeps empty texts")
            << 4 << QStringList{"name=최유나2"} << QStringList{"HP", "FM", "CLASSROOM", "MONYOIL", "LUNYOIL", "DINYOIL"}
            << QStringList{"TEL", "GRADE", "MAJOR", "MEMO1"};
        QTest::newRow("edit filling some boxes")
            << 2 << QStringList{"grade=3", "memo=메모"}
            << QStringList{"TEL", "HP", "FM", "CLASSROOM", "MAJOR", "MONYOIL", "LUNYOIL", "DINYOIL"} << QStringList();
        QTest::newRow("edit clearing a value") << 1 << QStringList{"monyoil="}
                                               << QStringList{"GRADE", "CLASSROOM", "MAJOR", "MONYOIL", "LUNYOIL", "DINYOIL", "MEMO1"}
                                               << QStringList();
        QTest::newRow("new student with blank optional fields")
            << 0 << QStringList{"std=201", "card=C201", "name=새 학생"}
            << QStringList{"TEL", "HP", "FM", "GRADE", "CLASSROOM", "MAJOR", "MEMO1"} << QStringList();
    }

    void blankTextKeepsNull()
    {
        QFETCH(int, id);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, nulls);
        QFETCH(QStringList, empties);
        // Row 4 stores '' in four text columns; it is inserted in each run because init deletes
        // all rows before the next test.
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, TEL, GRADE, MAJOR, MEMO1, DORMANCY)"
                                              " VALUES (4, '104', 'C104', '최유나', '', '', '', '', 0)"));
        auto editor = id == 0 ? openAdd(stored(1)) : openEdit(id);
        // Maps step keys to boxes; "memo" goes to the plain-text memo instead, because it is not a
        // line edit.
        const QHash<QString, QLineEdit *> boxes{{"std", editor->DBEdit1},     {"card", editor->DBEdit2},
                                                {"name", editor->DBEdit3},    {"grade", editor->DBEdit7},
                                                {"monyoil", editor->DBEdit11}};
        for (const QString &entry : typed) {
            const QString box = entry.section(QLatin1Char('='), 0, 0);
            const QString text = entry.section(QLatin1Char('='), 1);
            if (box == "memo")
                editor->DBMemo1->setPlainText(text);
            else
                boxes.value(box)->setText(text);
        }
        // A new student needs both checks before save is enabled; an edit has save enabled from
        // the start.
        if (id == 0) {
            editor->btnStdCheck->click();
            editor->btnCardNoCheck->click();
        }
        editor->btnSave->click();
        QCOMPARE(m_messages, QStringList());
        QVERIFY(editor->isSaved());

        const QStringList columns{"TEL", "HP", "FM", "GRADE", "CLASSROOM", "MAJOR", "MONYOIL", "LUNYOIL", "DINYOIL", "MEMO1"};
        // Reads by the editor's id, so an add finds the row numbered by the generator.
        const QVariantList values = row(editor->student().CUSTOMERIDNO, columns.join(QStringLiteral(", ")));
        for (int i = 0; i < columns.size(); ++i) {
            const QString &column = columns[i];
            const QVariant &value = values.value(i);
            if (nulls.contains(column))
                QVERIFY2(value.isNull(), qPrintable(column + " should be NULL, is '" + value.toString() + "'"));
            else if (empties.contains(column))
                QVERIFY2(!value.isNull() && value.toString().isEmpty(), qPrintable(column + " should be ''"));
            else
                QVERIFY2(!value.toString().isEmpty(), qPrintable(column + " should keep its value"));
        }
    }

    void editedTextRule_data()
    {
        QTest::addColumn<QString>("stored"); // "<null>" for NULL
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        // Rows go stored value, typed text, result. A blank box keeps NULL as NULL and '' as '', a
        // cleared value becomes NULL, and any typed text, spaces included, is kept as typed.
        QTest::newRow("NULL left blank") << "<null>" << "" << "<null>";
        QTest::newRow("'' left blank") << "" << "" << "";
        QTest::newRow("value cleared") << "월수" << "" << "<null>";
        QTest::newRow("NULL filled in") << "<null>" << "3" << "3";
        QTest::newRow("value changed") << "월수" << "월" << "월";
        QTest::newRow("blanks are text") << "<null>" << " " << " ";
    }

    void editedTextRule()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        // "<null>" maps to a null QString and "" to an empty non-null one, giving the two stored
        // states EditedText must tell apart.
        const auto value = [](const QString &text) { return text == "<null>" ? QString() : text.isEmpty() ? QStringLiteral("") : text; };
        const QString edited = EditedText(value(stored), typed);
        QCOMPARE(edited.isNull(), result == "<null>");
        if (result != "<null>")
            QCOMPARE(edited, result);
    }

    void aUniqueKeyRefusalLeavesTheAddOpen()
    {
        QStringList logged;
        // Captures the diagnostic lines written while the save runs; it is disconnected before the
        // asserts so later writes do not reach the local list.
        const QMetaObject::Connection logging = connect(&DiagnosticLog::instance(), &DiagnosticLog::written, this,
                                                        [&logged](const QString &line) { logged << line; });
        auto editor = openAdd(stored(1));
        // Because 101 is the row before's number, save is enabled after the card check alone, and
        // the database's unique key is what refuses the insert.
        editor->DBEdit1->setText(QStringLiteral("101")); // the row before's number: no check needed
        editor->DBEdit2->setText(QStringLiteral("C201"));
        editor->btnCardNoCheck->click();
        QVERIFY(editor->btnSave->isEnabled());
        editor->btnSave->click();
        // Told in Korean with the holder, never the database's text alone.
        QCOMPARE(m_messages, QStringList{"학번 중복: 학번 '101'은(는) 이미 다른 학생이 쓰고 있습니다: 학번 101, 이름 김민준"});
        disconnect(logging);
        QCOMPARE(logged.size(), 1); // the database's own text, for the console's log
        QVERIFY2(logged[0].contains(QStringLiteral("TB_CUSTOMER")), qPrintable(logged[0]));
        QVERIFY(editor->isVisible());
        QVERIFY(!editor->isSaved());
        // After the refusal the number box must still be editable, so the operator can correct it
        // in the same dialog.
        QVERIFY(editor->DBEdit1->isEnabled() && !editor->DBEdit1->isReadOnly());
        QCOMPARE(customers(), 3);
        // Corrected, the same dialog saves.
        editor->DBEdit1->setText(QStringLiteral("201"));
        editor->btnStdCheck->click();
        editor->btnSave->click();
        QVERIFY(editor->isSaved());
        QCOMPARE(row(editor->student().CUSTOMERIDNO, QStringLiteral("STDNO")).value(0).toString(), QStringLiteral("201"));
    }

    void aUniqueKeyRefusalKeepsTheEditLocked()
    {
        // Card C103 belongs to dormant student 3, which the roster hides. The database refuses the
        // update, and the dialog stays open with the lock still held. Cancel then releases the
        // lock and leaves the stored card unchanged.
        auto editor = openEdit(1);
        editor->DBEdit2->setText(QStringLiteral("C103")); // a dormant student's card
        editor->btnSave->click(); // enabled from the start of an edit
        QCOMPARE(m_messages, QStringList{"카드번호 중복: 카드번호 'C103'은(는) 이미 다른 학생이 쓰고 있습니다: 학번 103, 이름 박지호"});
        QVERIFY(editor->isVisible());
        QVERIFY(!lockableElsewhere(1));
        editor->btnCancel->click();
        QVERIFY(!editor->isSaved());
        QVERIFY(lockableElsewhere(1));
        QCOMPARE(row(1, QStringLiteral("CARDNO")).value(0).toString(), QStringLiteral("C101"));
    }

    // The weekday boxes take weekday syllables only and store them in weekday order; a ticked meal
    // with no weekday is saved only when the operator confirms it.
    void weekdayLists_data()
    {
        // Each row sets breakfast's tick and weekday text for student 1 and the answer to the
        // question, then states the stored value, any error and whether the question was asked.
        // For example, "금, 월 ,수" drops the commas and spaces and is stored sorted as "월수금".
        QTest::addColumn<QString>("typed"); // into breakfast's weekday box
        QTest::addColumn<bool>("ticked");   // breakfast
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("stored"); // MONYOIL afterwards; "<null>" for NULL
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("asked");
        const QString none;
        QTest::newRow("reordered, with commas") << "금, 월 ,수" << true << true << "월수금" << none << false;
        QTest::newRow("every day") << "일토금목수화월" << true << true << "월화수목금토일" << none << false;
        QTest::newRow("free text") << "아무때나" << true << true << "월수"
                                   << "데이터 입력 오류: 아침 요일에 요일이 아닌 글자가 있습니다: 아무때나\n"
                                      "월화수목금토일 중에서 골라 입력하세요. (예: 월수금)"
                                   << false;
        QTest::newRow("a weekday twice") << "월수월" << true << true << "월수"
                                         << "데이터 입력 오류: 아침 요일에 같은 요일이 두 번 있습니다: 월" << false;
        // Bad weekday text is refused even when the meal is not ticked, and the stored "월수" stays.
        QTest::newRow("free text, meal not ticked") << "아무때나" << false << true << "월수"
                                                    << "데이터 입력 오류: 아침 요일에 요일이 아닌 글자가 있습니다: 아무때나\n"
                                                       "월화수목금토일 중에서 골라 입력하세요. (예: 월수금)"
                                                    << false;
        // A text with only a comma and a space holds no weekday, so it is treated like an empty
        // box; once confirmed, the column becomes NULL.
        QTest::newRow("no weekday, ticked, confirmed") << ", " << true << true << "<null>" << none << true;
        QTest::newRow("no weekday, ticked, declined") << "" << true << false << "월수" << none << true;
        QTest::newRow("no weekday, not ticked") << "" << false << false << "<null>" << none << false;
    }

    void weekdayLists()
    {
        QFETCH(QString, typed);
        QFETCH(bool, ticked);
        QFETCH(bool, answer);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        QFETCH(bool, asked);
        // Set before the editor opens, because the question hook returns it during the save.
        m_answer = answer;
        auto editor = openEdit(1);
        editor->DBCheckBox1->setChecked(ticked);
        editor->DBEdit11->setText(typed);
        editor->btnSave->click();

        QCOMPARE(m_messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(m_questions, asked ? QStringList{"요일 확인: 아침 요일이 비어 있습니다.\n이대로 저장하면 이 학생은 아침 급식을 "
                                                  "어느 요일에도 받을 수 없습니다.\n저장할까요?"}
                                    : QStringList());
        // A save happens only with no error message and either no question or a yes; a saved
        // editor closes, and a refused one stays visible.
        const bool saved = message.isEmpty() && (!asked || answer);
        QCOMPARE(editor->isSaved(), saved);
        QCOMPARE(editor->isVisible(), !saved);
        const QVariant monyoil = row(1, QStringLiteral("MONYOIL")).value(0);
        QCOMPARE(monyoil.isNull(), stored == "<null>");
        if (stored != "<null>")
            QCOMPARE(monyoil.toString(), stored);
    }

    void cancelDiscards_data()
    {
        QTest::addColumn<bool>("add");
        QTest::newRow("edit") << false;
        QTest::newRow("add") << true;
    }

    // Both checks pass and the name changes, then the close box is used; neither mode writes
    // anything, and student 1 keeps its number and name.
    void cancelDiscards()
    {
        QFETCH(bool, add);
        auto editor = add ? openAdd(stored(1)) : openEdit(1);
        editor->DBEdit1->setText(QStringLiteral("201"));
        editor->DBEdit2->setText(QStringLiteral("C201"));
        editor->btnStdCheck->click();
        editor->btnCardNoCheck->click();
        editor->DBEdit3->setText(QStringLiteral("바뀐 이름"));
        editor->close(); // the window's close box
        QVERIFY(!editor->isSaved());
        QCOMPARE(customers(), 3);
        QCOMPARE(row(1, QStringLiteral("STDNO, CUSTNAME")), (QVariantList{QStringLiteral("101"), QStringLiteral("김민준")}));
    }

    void theEditLockAcrossTwoConsoles()
    {
        // A second connection stands in for another console; the first lock is held through the
        // data module's connection.
        FbConnection second = TestDatabase::connect(Alias);
        auto first = std::make_unique<StudentEditLock>(m_dm->Database(), 1);
        QVERIFY(first->found());
        try {
            StudentEditLock refused(second, 1);
            QFAIL("the second console took a held student");
        } catch (const FbError &error) {
            QCOMPARE(error.kind(), FbError::Kind::UpdateConflict);
        }
        StudentEditLock other(second, 2); // another student is free
        QVERIFY(other.found());
        // An id with no row gives found() false instead of a conflict.
        QVERIFY(!StudentEditLock(second, 99).found());
        // Checker stations only read: the held row stays readable.
        QCOMPARE(SelectRows(second, QStringLiteral("SELECT CARDNO FROM TB_CUSTOMER WHERE CUSTOMERIDNO = 1")).value(0).value(0).toString(),
                 QStringLiteral("C101"));
        first->release();
        // After release the second console takes the same student at once.
        StudentEditLock now(second, 1);
        QVERIFY(now.isHeld());
    }

    void mainWindowAddShowsTheStudentWithoutReading()
    {
        // Only two of the three rows are shown, because dormant student 3 is left out.
        auto admin = openWindow();
        QCOMPARE(admin->shownStudents().size(), 2);
        // Written by another console after the roster was read: not shown until 전체 열기.
        ExecuteStatement(m_db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, DORMANCY) VALUES (5, '105', 'C105', '외부', 0)"));
        bool opened = false;
        QString states;
        // Checks the editor's starting state as the main window opens it: both checks enabled,
        // save disabled, all weekdays, and the dormancy box unticked.
        whenEditorOpens(
            [&states](TFrmCustInfo &editor) {
                states = enabledButtons(editor);
                QCOMPARE(editor.DBEdit11->text(), EveryWeekday);
                QVERIFY(!editor.DBCheckBox4->isChecked());
                editor.DBEdit1->setText(QStringLiteral("201"));
                editor.DBEdit2->setText(QStringLiteral("C201"));
                editor.DBEdit3->setText(QStringLiteral("새 학생"));
                editor.btnStdCheck->click();
                editor.btnCardNoCheck->click();
                editor.btnSave->click();
            },
            &opened);
        admin->btnAdd->click();
        QVERIFY(opened);
        QCOMPARE(states, QStringLiteral("110"));
        QStringList numbers;
        for (const Student &student : admin->shownStudents())
            numbers << student.STDNO;
        numbers.sort();
        // Row 105, inserted by another console after the roster was read, is absent; the new
        // student 201 is present, so the window added the saved row without rereading the table.
        QCOMPARE(numbers, (QStringList{"101", "102", "201"}));
        QCOMPARE(m_messages, QStringList());
    }

    void mainWindowEdit()
    {
        auto admin = openWindow();
        // The search narrows the roster to student 1, which edit then opens.
        admin->search(RosterSearch::StdNo, QStringLiteral("101"));
        // Held by another console: refused at once, the editor not opened.
        FbConnection second = TestDatabase::connect(Alias);
        auto held = std::make_unique<StudentEditLock>(second, 1);
        bool opened = false;
        whenEditorOpens([](TFrmCustInfo &) {}, &opened);
        admin->btnEdit->click();
        // Lets the queued timer run even though no modal loop started, so opened shows that the
        // editor never appeared.
        QCoreApplication::processEvents();
        QVERIFY(!opened);
        QCOMPARE(m_messages, QStringList{QStringLiteral("학생 정보 수정: 다른 관리자가 수정 중인 학생입니다.")});
        held.reset();
        m_messages.clear();

        // Renamed: shown at once; the row is held while the editor is open and freed after.
        bool heldWhileOpen = false;
        whenEditorOpens(
            [this, &heldWhileOpen](TFrmCustInfo &editor) {
                heldWhileOpen = !lockableElsewhere(1);
                // An edit starts with both checks disabled and save enabled.
                QCOMPARE(enabledButtons(editor), QStringLiteral("001"));
                editor.DBEdit3->setText(QStringLiteral("김민준2"));
                editor.btnSave->click();
            },
            &opened);
        admin->btnEdit->click();
        QVERIFY(opened);
        QVERIFY(heldWhileOpen);
        QVERIFY(lockableElsewhere(1));
        QCOMPARE(admin->shownStudents().size(), 1);
        QCOMPARE(admin->shownStudents()[0].CUSTNAME, QStringLiteral("김민준2"));

        // Made dormant: it leaves the roster.
        whenEditorOpens(
            [](TFrmCustInfo &editor) {
                editor.DBCheckBox4->setChecked(true);
                editor.btnSave->click();
            },
            &opened);
        admin->btnEdit->click();
        QVERIFY(opened);
        // The roster drops the student once its dormancy is ticked and saved.
        QCOMPARE(admin->shownStudents().size(), 0);
        QCOMPARE(row(1, QStringLiteral("DORMANCY")).value(0).toInt(), 1);
        admin->search(RosterSearch::StdNo, QString());
        // An empty search shows the whole roster; with students 1 and 3 now dormant, one row
        // remains.
        QCOMPARE(admin->shownStudents().size(), 1); // only 102 is active
        QCOMPARE(m_messages, QStringList());
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs the private slots in order,
// calling init before each test.
QTEST_MAIN(TestCustInfo)
#include "test_custinfo.moc"

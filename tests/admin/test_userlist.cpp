// Operator management: the list window and its entry dialog with a real data module on a test database.
#include "DataGrid.h"
#include "DbInfo.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "OperatorAccounts.h"
#include "PasswordHash.h"
#include "RunMode.h"
#include "ScriptedUser.h"
#include "Statements.h"
#include "TDm.h"
#include "TFrmUserList.h"
#include "TFrmUserListInput.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using OperatorAccounts::OperatorRow;

namespace {
// Drives the operator list window and its entry dialog against a freshly recreated test database,
// checking both what the user sees and what lands in TB_USERLIST. initTestCase installs hooks that
// route every message box, delete question and entry dialog into the fixture: messages and
// questions are recorded as strings, questions are answered from m_answer, and runEntry fills in
// the dialog from m_entry. Each test starts from init's three operators (the master and Lee at
// grade 1, Kim at grade 2) and a newly loaded data module, sets the logged-in operator with
// logInAs, presses buttons, then compares stored() snapshots taken before and after. After every
// test, cleanup checks that each stored password is a hash and that no recorded message held a
// password or hash.
const QString Alias = QStringLiteral("zbtest_userlist");
// Name of the master row; init stores it at grade 1, and the tests expect the window never to
// delete it nor let its name or grade be changed.
const QString Master = QStringLiteral("마스터");
// The refusal text the list window is expected to show under the caption "알림" when the logged-in
// grade may not use a button.
const QString NoPermission = QStringLiteral("권한이 없습니다.");
// Exact text the entry dialog is expected to show when the two password boxes differ, including
// its CR/LF pairs; the dialog hook records it after a "warning|경고|" prefix.
const QString Mismatch = QStringLiteral("암호를 다시 확인 하세요.\r\n입력한 암호가 서로 다릅니다.\r\n");

// What the entry dialog shows and what the test types into it before pressing "적용".
struct Entry
{
    QString name;      // null: leave the name box as it is
    // Both password fields are always written into their boxes, even when empty.
    QString password;
    QString password2;
    QString grade;     // empty: leave the grade box as it is
    // true makes runEntry press the cancel button instead of OK.
    bool cancel = false;
};
} // namespace

// Holds the admin connection used to seed and read TB_USERLIST without going through the window,
// plus the per-test data module and the recorders the hooks write into.
class TestUserList : public QObject
{
    Q_OBJECT

private:
    // Opened by TestDatabase::recreate in initTestCase and closed in cleanupTestCase; seeding,
    // snapshots and the direct account-function calls all go through this connection rather than
    // through m_dm.
    FbConnection m_admin;
    // One lock directory for the whole run, passed into each data module's options.
    QTemporaryDir m_locks;
    // Replaced in every init, so each data module reads a conf file that startDm has just written.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ScriptedUser> m_user;
    std::unique_ptr<TDm> m_dm;
    // The entry dialog's hook writes a three-part "warning|caption|text" or "other|caption|text"
    // instead.
    QStringList m_messages;       // "caption|text"
    QStringList m_questions;      // "caption|text"
    // What the question hook returns; init resets it to false, so a question is answered No unless
    // a test says otherwise.
    bool m_answer = false;
    Entry m_entry;
    // What the entry dialog looked like when it opened: name, grade, boxes enabled.
    QString m_shownName;
    QString m_shownGrade;
    bool m_nameEnabled = false;
    bool m_gradeEnabled = false;
    // Counts entry dialogs opened through the entry hook; a refused button is shown by this
    // staying 0.
    int m_entries = 0;
    // Name to USERIDNO for rows seeded by addOperator; cleared in init and not updated when the
    // window renames a row.
    QHash<QString, int> m_ids;

    // Seeds a row directly in the table, bypassing the window and OperatorAccounts, and records
    // its id in m_ids so select() can find it by name.
    int addOperator(const QString &name, int grade, const QString &password)
    {
        const QList<QVariantList> rows = SelectRows(m_admin, QStringLiteral("SELECT GEN_ID(GEN_TB_USERLIST_IDNO, 1) FROM RDB$DATABASE"));
        // RDB$DATABASE has exactly one row, so the new generator value is at rows[0][0]; GEN_ID
        // with step 1 advances the generator, so each call gets a fresh id.
        const int id = rows[0][0].toInt();
        ExecuteStatement(m_admin, QStringLiteral("INSERT INTO TB_USERLIST (USERIDNO, USERPWD, USERNAME, USERGRADE) VALUES (?, ?, ?, ?)"),
                         {id, hashPassword(password, PasswordHash::minIterations), name, grade});
        m_ids[name] = id;
        return id;
    }

    // name -> (grade, stored password), as stored.
    QMap<QString, QPair<int, QString>> stored()
    {
        // Keyed by name, so two rows with the same name would collapse into one entry; counting
        // duplicates needs OperatorAccounts::list, as takenNamesAreRefused does.
        QMap<QString, QPair<int, QString>> result;
        for (const QVariantList &row : SelectRows(m_admin, QStringLiteral("SELECT USERNAME, USERGRADE, USERPWD FROM TB_USERLIST")))
            result.insert(row[0].toString(), {row[1].toInt(), row[2].toString()});
        return result;
    }

    bool canLogIn(const QString &name, const QString &password)
    {
        // Goes through the same find and decideLogin path as a login, so it checks the password
        // against the stored hash instead of comparing strings.
        return OperatorAccounts::decideLogin(OperatorAccounts::find(m_admin, name), password) == LoginOutcome::Ok;
    }

    void logInAs(const QString &name, int grade)
    {
        // Writes the data module's login record directly with no real login, so the window treats
        // this name and grade as the current operator.
        TLogInInfo &info = m_dm->LogInInfo();
        info.FLogined = true;
        info.FUserName = name;
        info.FLevel = grade;
    }

    void select(TFrmUserList &list, const QString &name)
    {
        // Selects by id, then checks the window really selected a row with that name; a name never
        // seeded through addOperator gives id 0 and fails here.
        list.selectOperator(m_ids.value(name));
        QVERIFY(list.currentOperator());
        QCOMPARE(list.currentOperator()->name, name);
    }

    QStringList shownNames(const TFrmUserList &list)
    {
        QStringList names;
        // shownRows gives the rows in the order the grid shows them, so the list compares with the
        // expected name order.
        for (const OperatorRow &row : list.shownRows())
            names << row.name;
        return names;
    }

    // The user's part in the entry dialog: fill it in as m_entry says and press a button. A refused
    // "적용" leaves the dialog open; the user then gives up with "취소".
    int runEntry(TFrmUserListInput &dialog)
    {
        // Counted before anything else, so a dialog the user cancels still counts as opened.
        ++m_entries;
        // Shown first so that after the click isVisible tells whether the button closed the
        // dialog.
        dialog.show();
        // Snapshot of what the dialog showed before anything is typed; rights and
        // protectedBoxesKeepTheStoredValues compare these.
        m_shownName = dialog.DBEdit->text();
        m_shownGrade = dialog.DBComboBox->currentText();
        m_nameEnabled = dialog.DBEdit->isEnabled();
        m_gradeEnabled = dialog.DBComboBox->isEnabled();
        // The password boxes always start empty.
        if (!dialog.edtPwd->text().isEmpty() || !dialog.edtPwd2->text().isEmpty())
            qFatal("a password box was filled in");
        // A null name leaves the box alone, while an empty one clears it:
        // databaseErrorIsShownAndTheRowCancelled passes QString("") to store an empty name.
        if (!m_entry.name.isNull())
            dialog.DBEdit->setText(m_entry.name); // also into a disabled box: it must not count
        if (!m_entry.grade.isEmpty())
            dialog.DBComboBox->setCurrentText(m_entry.grade);
        dialog.edtPwd->setText(m_entry.password);
        dialog.edtPwd2->setText(m_entry.password2);
        QTest::mouseClick(m_entry.cancel ? dialog.btnCancel : dialog.btnOk, Qt::LeftButton);
        // A refused OK (for example mismatching passwords) leaves the dialog open; pressing cancel
        // makes sure the hook returns with the dialog closed, so such an entry ends as Rejected.
        if (dialog.isVisible())
            QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
        // QDialog::Accepted or Rejected, handed back to the window as the entry hook's result.
        return dialog.result();
    }

    void startDm()
    {
        // Writes a conf with the local server, SYSDBA and the test server's port into the per-test
        // folder, then builds the data module over that folder with options for Alias.
        const QString conf = m_folder->filePath(QStringLiteral("zelvobrivo.conf"));
        QVERIFY(TDbInfo::SaveDatabaseInfo(conf, QStringLiteral("server"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("SYSDBA"), TestServer::sysdbaPassword(), TestServer::port()));
        QVERIFY(WriteRunMode(conf, false));
        const TDm::Options options = TestDatabase::dataModuleOptions(Alias, QStringLiteral("학교급식 관리자 프로그램"), m_locks.path());
        m_dm = std::make_unique<TDm>(m_folder->path(), *m_user, options);
        // A QVERIFY inside a helper only returns from the helper; init carries on, but the test is
        // already marked failed.
        QVERIFY(m_dm->load());
        QVERIFY(m_dm->isConnected());
    }

private slots:
    void initTestCase()
    {
        // The admin connection and the hooks are set up once for the run; the lambdas capture
        // this, so they must be cleared in cleanupTestCase.
        m_admin = TestDatabase::recreate(Alias);
        TFrmUserList::setMessageHook([this](QMessageBox::Icon icon, const QString &caption, const QString &text) {
            // "권한이 없습니다." and database errors carry the error icon; the master message none.
            if ((caption == QStringLiteral("알림") || caption == QStringLiteral("에러 발생!")) != (icon == QMessageBox::Critical))
                qFatal("wrong icon for %s", qPrintable(caption));
            m_messages << caption + QLatin1Char('|') + text;
        });
        TFrmUserListInput::setMessageHook([this](QMessageBox::Icon icon, const QString &caption, const QString &text) {
            // The "warning" or "other" prefix keeps the dialog's messages apart from the list
            // window's two-part ones and lets passwordsMustMatch check the icon.
            m_messages << QStringLiteral("%1|%2|%3").arg(icon == QMessageBox::Warning ? "warning" : "other", caption, text);
        });
        TFrmUserList::setQuestionHook([this](const QString &caption, const QString &text) {
            m_questions << caption + QLatin1Char('|') + text;
            return m_answer;
        });
        TFrmUserList::setEntryHook([this](TFrmUserListInput &dialog) { return runEntry(dialog); });
    }

    void init()
    {
        // Deleting first removes rows left by the previous test, including ones the window added
        // or renamed; the generator is not reset, so ids differ between tests and are known only
        // through m_ids.
        ExecuteStatement(m_admin, QStringLiteral("DELETE FROM TB_USERLIST"));
        m_ids.clear();
        // Passwords follow a name-pw pattern, which lets cleanup spot a leaked one by its "-pw".
        addOperator(Master, 1, QStringLiteral("master-pw"));
        addOperator(QStringLiteral("Lee"), 1, QStringLiteral("lee-pw"));
        addOperator(QStringLiteral("Kim"), 2, QStringLiteral("kim-pw"));
        m_messages.clear();
        m_questions.clear();
        m_answer = false;
        m_entry = Entry();
        m_entries = 0;
        // A new folder and user for each test, created before startDm writes the conf into the
        // folder.
        m_folder = std::make_unique<QTemporaryDir>();
        m_user = std::make_unique<ScriptedUser>();
        startDm();
    }

    void cleanup()
    {
        // Whatever a test did, every stored password is a hash and no box ever showed one.
        for (const auto &[grade, password] : stored().values())
            QVERIFY2(isPasswordHash(password), qPrintable(password));
        for (const QString &message : std::as_const(m_messages))
            QVERIFY(!message.contains(QStringLiteral("-pw")) && !message.contains(QStringLiteral("$pbkdf2")));
        // m_dm is built over *m_user and m_folder's path, so it is released here before init
        // replaces them.
        m_dm.reset();
    }

    void cleanupTestCase()
    {
        // Empty functions remove the hooks before the fixture they capture is destroyed.
        TFrmUserList::setMessageHook({});
        TFrmUserList::setQuestionHook({});
        TFrmUserList::setEntryHook({});
        TFrmUserListInput::setMessageHook({});
        // The connection is closed before the database it uses is dropped.
        m_admin.close();
        TestDatabase::drop(Alias);
    }

    void listShowsNameAndGradeInNameOrder()
    {
        addOperator(QStringLiteral("가나"), 2, QStringLiteral("x"));
        addOperator(QStringLiteral("Abe"), 2, QStringLiteral("x"));
        TFrmUserList list(*m_dm);
        // The title is compared exactly, including its two spaces.
        QCOMPARE(list.windowTitle(), QStringLiteral("관리자  관리"));
        QCOMPARE(list.DBGrid->recordModel()->columnCount(), 2);
        QCOMPARE(list.DBGrid->recordModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("성명"));
        QCOMPARE(list.DBGrid->recordModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("등급"));
        // Sorted by name with Latin names before Hangul ones; "가나" and "Abe" are added here to
        // show that order, and the first row is selected when the window opens.
        QCOMPARE(shownNames(list), (QStringList{"Abe", "Kim", "Lee", "가나", Master}));
        // Row 1 is Kim, so column 1 shows Kim's grade 2.
        QCOMPARE(list.DBGrid->recordModel()->data(list.DBGrid->recordModel()->index(1, 1)).toString(), QStringLiteral("2"));
        QCOMPARE(list.currentOperator()->name, QStringLiteral("Abe"));

        // 새로고침 picks up changes made elsewhere and keeps the selection.
        select(list, QStringLiteral("Lee"));
        // Added directly to the table after the window loaded, so only the refresh can show it.
        addOperator(QStringLiteral("Cho"), 2, QStringLiteral("x"));
        QTest::mouseClick(list.btnRefresh, Qt::LeftButton);
        QCOMPARE(shownNames(list), (QStringList{"Abe", "Cho", "Kim", "Lee", "가나", Master}));
        QCOMPARE(list.currentOperator()->name, QStringLiteral("Lee"));

        // Shown first so that the hidden state after the click shows that the close button hid the
        // window.
        list.show();
        QTest::mouseClick(list.btnClose, Qt::LeftButton);
        QVERIFY(!list.isVisible());

    }

    // What each button does for each grade (cancelled in the dialog, answered No in the question).
    void rights_data()
    {
        QTest::addColumn<int>("grade");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("row");
        // nameEnabled and gradeEnabled are only checked when the outcome is "dialog".
        QTest::addColumn<QString>("outcome"); // dialog, question, denied, master
        QTest::addColumn<bool>("nameEnabled");
        QTest::addColumn<bool>("gradeEnabled");

        // Grade 1 is logged in as Lee, grade 2 as Kim.
        QTest::newRow("1 add") << 1 << "add" << "Kim" << "dialog" << true << true;
        QTest::newRow("1 edit other") << 1 << "edit" << "Kim" << "dialog" << true << true;
        QTest::newRow("1 edit own") << 1 << "edit" << "Lee" << "dialog" << true << true;
        // A grade-1 operator may open the master's row, but both boxes come up disabled.
        QTest::newRow("1 edit master") << 1 << "edit" << Master << "dialog" << false << false;
        QTest::newRow("1 delete other") << 1 << "delete" << "Kim" << "question" << false << false;
        QTest::newRow("1 delete own") << 1 << "delete" << "Lee" << "question" << false << false;
        // Deleting the master shows the master message instead of the question.
        QTest::newRow("1 delete master") << 1 << "delete" << Master << "master" << false << false;
        QTest::newRow("2 add") << 2 << "add" << "Kim" << "denied" << false << false;
        QTest::newRow("2 edit own") << 2 << "edit" << "Kim" << "dialog" << true << false;
        QTest::newRow("2 edit other") << 2 << "edit" << "Lee" << "denied" << false << false;
        QTest::newRow("2 edit master") << 2 << "edit" << Master << "denied" << false << false;
        QTest::newRow("2 delete own") << 2 << "delete" << "Kim" << "denied" << false << false;
        QTest::newRow("2 delete master") << 2 << "delete" << Master << "denied" << false << false;
    }

    void rights()
    {
        QFETCH(int, grade);
        QFETCH(QString, button);
        QFETCH(QString, row);
        QFETCH(QString, outcome);
        QFETCH(bool, nameEnabled);
        QFETCH(bool, gradeEnabled);
        logInAs(grade == 1 ? QStringLiteral("Lee") : QStringLiteral("Kim"), grade);
        const auto before = stored();
        // Every dialog is cancelled and every question answered No, so stored() must end up as
        // before whatever the button did.
        m_entry.cancel = true;

        TFrmUserList list(*m_dm);
        select(list, row);
        // Any button name other than "add" or "edit" means delete.
        QToolButton *pressed = button == "add" ? list.btnAdd : button == "edit" ? list.btnEdit : list.btnDelete;
        QTest::mouseClick(pressed, Qt::LeftButton);

        QCOMPARE(m_entries, outcome == "dialog" ? 1 : 0);
        if (outcome == "dialog") {
            QCOMPARE(m_shownName, button == "add" ? QString() : row);
            // Adding shows an empty name with grade 2 preselected; editing shows the row's stored
            // name and grade.
            QCOMPARE(m_shownGrade, button == "add" ? QStringLiteral("2") : QString::number(before[row].first));
            QCOMPARE(m_nameEnabled, nameEnabled);
            QCOMPARE(m_gradeEnabled, gradeEnabled);
        }
        // The question embeds the row's name and uses two bare CRs, compared exactly.
        QCOMPARE(m_questions, outcome == "question" ? QStringList{QStringLiteral("확인|%1를 삭제합니다.\r\r정말로 삭제할까요?").arg(row)}
                                                     : QStringList());
        QStringList messages;
        if (outcome == "denied")
            messages << QStringLiteral("알림|") + NoPermission;
        else if (outcome == "master")
            messages << QApplication::applicationDisplayName() + QStringLiteral("|\"마스터\" 계정은 삭제할 수 없습니다.");
        QCOMPARE(m_messages, messages);
        QCOMPARE(stored(), before);
        // The refused or cancelled action must leave the same row selected.
        QCOMPARE(list.currentOperator()->name, row);
    }

    void addOperator_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("password2");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<bool>("cancel");
        // message is a prefix; an empty one means no message at all.
        QTest::addColumn<int>("storedGrade"); // 0: nothing stored
        QTest::addColumn<QString>("message");

        // An empty grade leaves the combo at its default, which rights shows is "2" for a new row,
        // hence stored grade 2.
        QTest::newRow("new operator, grade 2") << "Park" << "park-pw" << "park-pw" << "" << false << 2 << "";
        QTest::newRow("grade changed to 1") << "Park" << "park-pw" << "park-pw" << "1" << false << 1 << "";
        QTest::newRow("Korean name") << "박지민" << "park-pw" << "park-pw" << "" << false << 2 << "";
        // Both boxes empty pass the dialog's match check, but nothing is stored and no message is
        // shown.
        QTest::newRow("empty password stores nothing") << "Park" << "" << "" << "" << false << 0 << "";
        QTest::newRow("cancel stores nothing") << "Park" << "park-pw" << "park-pw" << "" << true << 0 << "";
        QTest::newRow("passwords differ") << "Park" << "park-pw" << "park-PW" << "" << false << 0
                                          << QStringLiteral("warning|경고|") + Mismatch;
        // An empty name reaches the database and comes back as a database error shown by the list
        // window.
        QTest::newRow("empty name refused by the table") << "" << "park-pw" << "park-pw" << "" << false << 0
                                                         << "에러 발생!";
    }

    void addOperator()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, password2);
        QFETCH(QString, grade);
        QFETCH(bool, cancel);
        QFETCH(int, storedGrade);
        QFETCH(QString, message);
        logInAs(QStringLiteral("Lee"), 1);
        const auto before = stored();
        // Fields in declaration order: name, password, password2, grade, cancel.
        m_entry = Entry{name, password, password2, grade, cancel};

        TFrmUserList list(*m_dm);
        QTest::mouseClick(list.btnAdd, Qt::LeftButton);
        QCOMPARE(m_entries, 1);

        if (message.isEmpty())
            QCOMPARE(m_messages, QStringList());
        else {
            QCOMPARE(m_messages.size(), 1);
            // Compared by prefix because a database error adds the server's own text after the
            // caption.
            QVERIFY2(m_messages[0].startsWith(message), qPrintable(m_messages[0]));
        }
        auto now = stored();
        if (storedGrade == 0) {
            QCOMPARE(now, before);
            // When nothing is stored, the window's row count must not change either.
            QCOMPARE(list.shownRows().size(), before.size());
            return;
        }
        QCOMPARE(now.size(), before.size() + 1);
        QCOMPARE(now[name].first, storedGrade);
        // The new row takes the entered password and refuses any other.
        QVERIFY(canLogIn(name, password));
        QVERIFY(!canLogIn(name, QStringLiteral("other")));
        QCOMPARE(list.currentOperator()->name, name); // the new row is shown and selected
        QVERIFY(shownNames(list).contains(name));
    }

    // An edit with empty password boxes keeps the stored hash; a new password replaces it.
    void editPassword_data()
    {
        QTest::addColumn<int>("grade");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("oldPassword");

        QTest::newRow("grade 1, rename, empty password") << 1 << "Kim" << "Kim2" << "" << "kim-pw";
        QTest::newRow("grade 1, new password") << 1 << "Kim" << "Kim" << "new-pw" << "kim-pw";
        QTest::newRow("grade 2, own rename, empty password") << 2 << "Kim" << "김철수" << "" << "kim-pw";
        QTest::newRow("grade 2, own new password") << 2 << "Kim" << "Kim" << "new-pw" << "kim-pw";
        QTest::newRow("master, new password") << 1 << Master << Master << "new-pw" << "master-pw";
        QTest::newRow("master, empty password") << 1 << Master << Master << "" << "master-pw";
    }

    void editPassword()
    {
        QFETCH(int, grade);
        QFETCH(QString, row);
        QFETCH(QString, newName);
        QFETCH(QString, newPassword);
        QFETCH(QString, oldPassword);
        // Grade 1 edits as Lee; grade 2 may only edit its own row, so it logs in as the row being
        // edited.
        logInAs(grade == 1 ? QStringLiteral("Lee") : row, grade);
        const auto before = stored();
        // The same new password goes into both boxes, and the grade is left as shown.
        m_entry = Entry{newName, newPassword, newPassword, {}, false};

        TFrmUserList list(*m_dm);
        select(list, row);
        QTest::mouseClick(list.btnEdit, Qt::LeftButton);
        QCOMPARE(m_messages, QStringList());

        const auto now = stored();
        QCOMPARE(now.size(), before.size());
        QVERIFY(now.contains(newName));
        // The grade stays as stored even though the row was renamed.
        QCOMPARE(now[newName].first, before[row].first);
        if (newPassword.isEmpty()) {
            // An empty password leaves the hash string untouched, not rehashed.
            QCOMPARE(now[newName].second, before[row].second);
            QVERIFY(canLogIn(newName, oldPassword));
        } else {
            // A new password gives a different hash, and the old password stops working.
            QVERIFY(now[newName].second != before[row].second);
            QVERIFY(canLogIn(newName, newPassword));
            QVERIFY(!canLogIn(newName, oldPassword));
        }
        QCOMPARE(list.currentOperator()->name, newName);
        // The logged-in operator stays as they logged in.
        QCOMPARE(m_dm->LogInInfo().FUserName, grade == 1 ? QStringLiteral("Lee") : row);
        QCOMPARE(m_dm->LogInInfo().FLevel, grade);
    }

    // Boxes that are disabled keep their values even when something changed their text.
    void protectedBoxesKeepTheStoredValues_data()
    {
        QTest::addColumn<int>("grade");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<int>("storedGrade");

        QTest::newRow("master's name and grade") << 1 << Master << "Boss" << Master << 1;
        // Kim keeps the same name, so only the attempted promotion to grade 1 is checked.
        QTest::newRow("grade 2 cannot promote itself") << 2 << "Kim" << "Kim" << "Kim" << 2;
    }

    void protectedBoxesKeepTheStoredValues()
    {
        QFETCH(int, grade);
        QFETCH(QString, row);
        QFETCH(QString, name);
        QFETCH(QString, storedName);
        QFETCH(int, storedGrade);
        logInAs(grade == 1 ? QStringLiteral("Lee") : row, grade);
        // Each case tries the other grade: grade 1 tries "2" on the master, grade 2 tries "1" on
        // itself; for the master, "Boss" is also typed into the disabled name box.
        m_entry = Entry{name, {}, {}, grade == 1 ? QStringLiteral("2") : QStringLiteral("1"), false};

        TFrmUserList list(*m_dm);
        select(list, row);
        QTest::mouseClick(list.btnEdit, Qt::LeftButton);
        QCOMPARE(m_entries, 1);
        QVERIFY(!m_gradeEnabled);
        QCOMPARE(m_messages, QStringList());
        // value() of a missing name gives grade 0, so a lost or renamed row fails this comparison.
        QCOMPARE(stored().value(storedName).first, storedGrade);
        QVERIFY(!stored().contains(QStringLiteral("Boss")));
    }

    // A grade-2 operator who renamed themselves no longer owns the row until the next login.
    void gradeTwoRenamedCannotEditAgain()
    {
        logInAs(QStringLiteral("Kim"), 2);
        m_entry = Entry{QStringLiteral("Kim2"), {}, {}, {}, false};
        TFrmUserList list(*m_dm);
        select(list, QStringLiteral("Kim"));
        QTest::mouseClick(list.btnEdit, Qt::LeftButton);
        // The rename is stored since a grade-2 operator's own name box is enabled.
        QCOMPARE(list.currentOperator()->name, QStringLiteral("Kim2"));
        // The login still says Kim while the row is now Kim2, so the second edit is refused before
        // any dialog opens.
        QTest::mouseClick(list.btnEdit, Qt::LeftButton);
        QCOMPARE(m_entries, 1);
        QCOMPARE(m_messages, QStringList{QStringLiteral("알림|") + NoPermission});
    }

    // A mismatching OK keeps the dialog open with its contents; the same text in both closes it.
    void passwordsMustMatch_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("password2");
        QTest::addColumn<bool>("closes");

        QTest::newRow("abc, abd") << "abc" << "abd" << false;
        QTest::newRow("letter case") << "abc" << "ABC" << false;
        // Passwords are compared exactly, so a trailing blank or a change of letter case counts as
        // a mismatch.
        QTest::newRow("trailing blank") << "abc" << "abc " << false;
        QTest::newRow("second empty") << "abc" << "" << false;
        QTest::newRow("first empty") << "" << "abc" << false;
        QTest::newRow("same") << "abc" << "abc" << true;
        // Two empty boxes match and close the dialog; refusing an empty password for a new
        // operator happens elsewhere, as addOperator's data shows.
        QTest::newRow("both empty") << "" << "" << true;
    }

    void passwordsMustMatch()
    {
        QFETCH(QString, password);
        QFETCH(QString, password2);
        QFETCH(bool, closes);
        // The dialog is used on its own here; its messages still reach m_messages through the
        // dialog hook.
        TFrmUserListInput dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("관리자 [등록 / 수정]"));
        dialog.setRecord(QStringLiteral("Kim"), 2);
        dialog.show();
        dialog.edtPwd->setText(password);
        dialog.edtPwd2->setText(password2);
        QCOMPARE(dialog.edtPwd->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.edtPwd2->echoMode(), QLineEdit::Password);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QCOMPARE(dialog.isVisible(), !closes);
        QCOMPARE(m_messages, closes ? QStringList() : QStringList{QStringLiteral("warning|경고|") + Mismatch});
        if (!closes) {
            QCOMPARE(dialog.edtPwd->text(), password);
            QCOMPARE(dialog.edtPwd2->text(), password2);
            QCOMPARE(dialog.DBEdit->text(), QStringLiteral("Kim"));
            // Cancel is never refused.
            QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        } else {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
    }

    void enterAndArrowsMoveBetweenBoxes()
    {
        TFrmUserListInput dialog;
        dialog.setRecord(QStringLiteral("Kim"), 2);
        dialog.show();
        // Keyboard focus only moves inside the active window, so the test waits for activation
        // before checking focusWidget.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.DBEdit->setFocus();
        QTest::keyClick(dialog.DBEdit, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dialog.edtPwd);
        QTest::keyClick(dialog.edtPwd, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), dialog.edtPwd2);
        QTest::keyClick(dialog.edtPwd2, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), dialog.edtPwd);
        // Keypad Enter moves on like Return; the focus is only checked after the following Return
        // moves from edtPwd2 to the combo.
        QTest::keyClick(dialog.edtPwd, Qt::Key_Enter);
        QTest::keyClick(dialog.edtPwd2, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dialog.DBComboBox);
        QTest::keyClick(dialog.DBComboBox, Qt::Key_Return);
        // Return on the combo moves focus to OK without pressing it.
        QCOMPARE(QApplication::focusWidget(), dialog.btnOk);
        QVERIFY(dialog.isVisible()); // Enter never closed the dialog
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("yes");

        QTest::newRow("yes") << "Kim" << true;
        QTest::newRow("no") << "Kim" << false;
        // Lee deletes their own row; the login record must still say Lee at grade 1 afterwards.
        QTest::newRow("own account") << "Lee" << true;
    }

    void deleteAsksFirst()
    {
        QFETCH(QString, row);
        QFETCH(bool, yes);
        logInAs(QStringLiteral("Lee"), 1);
        m_answer = yes;
        TFrmUserList list(*m_dm);
        select(list, row);
        QTest::mouseClick(list.btnDelete, Qt::LeftButton);
        QCOMPARE(m_questions.size(), 1);
        QCOMPARE(m_messages, QStringList());
        // The row is gone from both the table and the list only when the answer was yes.
        QCOMPARE(stored().contains(row), !yes);
        QCOMPARE(shownNames(list).contains(row), !yes);
        QCOMPARE(m_dm->LogInInfo().FUserName, QStringLiteral("Lee"));
        QCOMPARE(m_dm->LogInInfo().FLevel, 1);
    }

    // Operator names are unique, compared exactly, and only the master row is "마스터": a taken
    // name is refused through the window and by the account functions, and nothing changes.
    void takenNamesAreRefused_data()
    {
        QTest::addColumn<QString>("action"); // add (as Lee, grade 1), rename (Kim renames their own row, grade 2)
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");

        QTest::newRow("add: another operator's name") << "add" << "Kim" << true;
        QTest::newRow("add: the master's name") << "add" << Master << true;
        // Names are compared exactly, so "Kim " and "kim" do not collide with "Kim".
        QTest::newRow("add: a trailing blank makes another name") << "add" << "Kim " << false;
        QTest::newRow("add: letter case makes another name") << "add" << "kim" << false;
        QTest::newRow("rename: a grade-1 operator's name") << "rename" << "Lee" << true;
        QTest::newRow("rename: the master's name") << "rename" << Master << true;
        // Renaming a row to its own current name must not be refused as taken.
        QTest::newRow("rename: keeping one's own name") << "rename" << "Kim" << false;
        QTest::newRow("rename: a trailing blank makes another name") << "rename" << "Lee " << false;
    }

    void takenNamesAreRefused()
    {
        QFETCH(QString, action);
        QFETCH(QString, name);
        QFETCH(bool, refused);
        const bool add = action == "add";
        if (add)
            logInAs(QStringLiteral("Lee"), 1);
        else
            logInAs(QStringLiteral("Kim"), 2);
        const auto before = stored();
        m_entry = Entry{name, QStringLiteral("new-pw"), QStringLiteral("new-pw"), {}, false};

        TFrmUserList list(*m_dm);
        if (add) {
            QTest::mouseClick(list.btnAdd, Qt::LeftButton);
        } else {
            select(list, QStringLiteral("Kim"));
            QTest::mouseClick(list.btnEdit, Qt::LeftButton);
        }
        QCOMPARE(m_entries, 1);
        if (refused) {
            QCOMPARE(m_messages, QStringList{QStringLiteral("알림|이미 등록된 관리자 이름입니다.")});
            QCOMPARE(stored(), before);
            // A refused name must leave every existing account's password working.
            QVERIFY(canLogIn(QStringLiteral("Kim"), QStringLiteral("kim-pw")));
            QVERIFY(canLogIn(QStringLiteral("Lee"), QStringLiteral("lee-pw")));
            QVERIFY(canLogIn(Master, QStringLiteral("master-pw")));
            // The same refusal without the window.
            const int kim = m_ids.value(QStringLiteral("Kim"));
            if (add)
                QVERIFY_THROWS_EXCEPTION(OperatorAccounts::NameTaken, OperatorAccounts::add(m_admin, name, 2, QStringLiteral("x")));
            else
                QVERIFY_THROWS_EXCEPTION(OperatorAccounts::NameTaken, OperatorAccounts::update(m_admin, kim, name, 2));
            QCOMPARE(stored(), before);
        } else {
            QCOMPARE(m_messages, QStringList());
            // On a rename, Kim's row now carries the new name and password, which is why only an
            // add checks Kim's old login.
            QVERIFY(stored().contains(name));
            QVERIFY(canLogIn(name, QStringLiteral("new-pw")));
            // Whoever had a similar name keeps their account.
            QVERIFY(canLogIn(QStringLiteral("Lee"), QStringLiteral("lee-pw")));
            if (add)
                QVERIFY(canLogIn(QStringLiteral("Kim"), QStringLiteral("kim-pw")));
        }
        // "마스터" stays the master's alone.
        int masters = 0;
        // Counted through OperatorAccounts::list, since stored() would merge two rows with the
        // same name.
        for (const OperatorRow &row : OperatorAccounts::list(m_admin))
            masters += row.name == Master ? 1 : 0;
        QCOMPARE(masters, 1);
    }

    // A refused write shows the server's text; the list shows what is stored.
    void databaseErrorIsShownAndTheRowCancelled()
    {
        logInAs(QStringLiteral("Lee"), 1);
        const auto before = stored();
        // An empty rather than null name clears the box, so the update reaches the table and is
        // refused there.
        m_entry = Entry{QString(""), {}, {}, {}, false};
        TFrmUserList list(*m_dm);
        select(list, QStringLiteral("Kim"));
        QTest::mouseClick(list.btnEdit, Qt::LeftButton);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].startsWith(QStringLiteral("에러 발생!|")), qPrintable(m_messages[0]));
        // The error text is expected to name the USERNAME column.
        QVERIFY2(m_messages[0].contains(QStringLiteral("USERNAME")), qPrintable(m_messages[0]));
        QCOMPARE(stored(), before);
        // The list still selects Kim with the stored name, not the empty name that was refused.
        QCOMPARE(list.currentOperator()->name, QStringLiteral("Kim"));
    }

    // The account functions themselves: the master is never deleted, a new operator needs a password.
    void accountFunctionsGuardTheRules()
    {
        // remove returns false for the master and leaves the row; for Kim it returns true once and
        // false the second time, once the row is gone.
        QVERIFY(!OperatorAccounts::remove(m_admin, m_ids[Master]));
        QVERIFY(stored().contains(Master));
        QVERIFY(OperatorAccounts::remove(m_admin, m_ids[QStringLiteral("Kim")]));
        QVERIFY(!OperatorAccounts::remove(m_admin, m_ids[QStringLiteral("Kim")]));
        // A null password makes add throw std::invalid_argument, and no row is left behind.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, OperatorAccounts::add(m_admin, QStringLiteral("Park"), 2, QString()));
        QVERIFY(!stored().contains(QStringLiteral("Park")));
        // Updating the id of the deleted row returns false.
        QVERIFY(!OperatorAccounts::update(m_admin, m_ids[QStringLiteral("Kim")], QStringLiteral("Kim"), 2));
        // A name with quotes is only data.
        const QString odd = QStringLiteral("O'Neil\"; --");
        // The odd name must come back unchanged from login and from list, matched by id, name and
        // grade.
        const int id = OperatorAccounts::add(m_admin, odd, 2, QStringLiteral("o-pw"));
        QVERIFY(canLogIn(odd, QStringLiteral("o-pw")));
        bool found = false;
        for (const OperatorRow &row : OperatorAccounts::list(m_admin))
            found = found || (row.id == id && row.name == odd && row.grade == 2);
        QVERIFY(found);
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot in order.
QTEST_MAIN(TestUserList)
#include "test_userlist.moc"

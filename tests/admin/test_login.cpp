// The operator login dialog with a real data module on a test database.
#include "DbInfo.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "IniFile.h"
#include "OperatorAccounts.h"
#include "PasswordHash.h"
#include "RunMode.h"
#include "ScriptedUser.h"
#include "TDm.h"
#include "TFrmLogIn.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// Name of the test database recreated in initTestCase and dropped in cleanupTestCase.
const QString Alias = QStringLiteral("zbtest_login");
const QString Master = QStringLiteral("마스터");
const QString MasterPassword = QStringLiteral("Init-4321"); // not the built-in default
const QString Unknown = QStringLiteral("등록되지 않은 관리자");
// Unknown and Wrong are the exact texts the dialog puts in dspLogin.
const QString Wrong = QStringLiteral("비밀번호가 틀립니다.");
} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private:
    // A direct connection used to seed and inspect operators, apart from the data module.
    FbConnection m_admin;
    QTemporaryDir m_locks;
    // The folder and the scripted user are rebuilt in init, so each test gets a fresh conf and an
    // empty call list.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ScriptedUser> m_user;
    std::unique_ptr<TDm> m_dm;
    QStringList m_messages;

    QString conf() const { return m_folder->filePath(QStringLiteral("zelvobrivo.conf")); }

    // Runs one statement in its own transaction, binding values by position, and commits at once
    // so the data module sees the change.
    void execute(const QString &sql, const QVariantList &values = {})
    {
        FbTransaction transaction = m_admin.startTransaction();
        FbStatement statement(transaction, sql);
        for (int i = 0; i < values.size(); ++i)
            statement.setValue(i, values[i]);
        statement.execute(transaction);
        transaction.commit();
    }

    void addOperator(const QString &name, int grade, const QString &password)
    {
        // Stores the password's hash at the minimum iteration count, with the id taken from the
        // generator.
        execute(QStringLiteral("INSERT INTO TB_USERLIST (USERIDNO, USERPWD, USERNAME, USERGRADE)"
                               " VALUES (GEN_ID(GEN_TB_USERLIST_IDNO,1), ?, ?, ?)"),
                {hashPassword(password, PasswordHash::minIterations), name, grade});
    }

    // A data module on the test database, or stand-alone (no connection).
    void startDm(bool standAlone = false)
    {
        // The conf also sets SITE/MASTERPW, the password the first start gives the master. With
        // standAlone set, the data module must report no connection.
        QVERIFY(TDbInfo::SaveDatabaseInfo(conf(), QStringLiteral("server"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("SYSDBA"), TestServer::sysdbaPassword(), TestServer::port()));
        QVERIFY(WriteRunMode(conf(), standAlone));
        QVERIFY(IniFile::writeValue(conf(), QStringLiteral("SITE"), QStringLiteral("MASTERPW"), MasterPassword));
        const TDm::Options options = TestDatabase::dataModuleOptions(Alias, QStringLiteral("학교급식 관리자 프로그램"), m_locks.path());
        m_dm = std::make_unique<TDm>(m_folder->path(), *m_user, options);
        QVERIFY(m_dm->load());
        QCOMPARE(m_dm->isConnected(), !standAlone);
    }

    void logIn(TFrmLogIn &dialog, const QString &name, const QString &password)
    {
        // setEditText types a name without choosing a list item, so names absent from the list can
        // be tried.
        dialog.edtUser->setEditText(name);
        dialog.edtPasswd->setText(password);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        m_admin = TestDatabase::recreate(Alias);
        // Messages are captured instead of shown, and update checks become no-ops.
        TFrmLogIn::setMessageHook([this](const QString &text) { m_messages << text; });
        TFrmLogIn::setAutoUpgradeHook([](QWidget *) {}); // no update checks from these tests
    }

    void init()
    {
        // With no operators left, each dialog starts as on a first start unless the test adds
        // some.
        execute(QStringLiteral("DELETE FROM TB_USERLIST"));
        m_messages.clear();
        m_folder = std::make_unique<QTemporaryDir>();
        m_user = std::make_unique<ScriptedUser>();
        startDm();
    }

    void cleanup()
    {
        // Releases the data module so the next init builds a new one over its fresh folder.
        m_dm.reset();
    }

    void cleanupTestCase()
    {
        TFrmLogIn::setMessageHook({});
        TFrmLogIn::setAutoUpgradeHook({});
        m_admin.close();
        TestDatabase::drop(Alias);
    }

    void firstStartCreatesTheMasterWithTheConfiguredPassword()
    {
        // An empty operator list makes the dialog create the master, which is listed and selected.
        TFrmLogIn dialog(*m_dm);
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(dialog.edtUser->count(), 1);
        QCOMPARE(dialog.edtUser->currentText(), Master);

        // The built-in default is not the configured password.
        logIn(dialog, Master, QStringLiteral("5790"));
        QCOMPARE(dialog.dspLogin->text(), Wrong);
        QCOMPARE(dialog.result(), 0);

        logIn(dialog, Master, MasterPassword);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.quitRequested());
        const TLogInInfo &info = m_dm->LogInInfo();
        QVERIFY(info.FLogined);
        QCOMPARE(info.FUserName, Master);
        QCOMPARE(info.FLevel, 1);
        QCOMPARE(info.FUserID, QString());

        // The next dialog finds the master and creates nothing.
        TFrmLogIn again(*m_dm);
        QCOMPARE(again.edtUser->count(), 1);
        // The second dialog finds the master, and the table still holds only that one name.
        QCOMPARE(OperatorAccounts::names(m_admin), QStringList{Master});
    }

    void loginAttempts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");   // empty: logged in
        // A failed attempt leaves level 3 and no user name.
        QTest::addColumn<int>("level");
        QTest::newRow("grade 2 operator") << "Kim" << "kim-pw" << "" << 2;
        QTest::newRow("grade 1 operator") << "Lee" << "lee-pw" << "" << 1;
        QTest::newRow("wrong password") << "Kim" << "kim-PW" << Wrong << 3;
        QTest::newRow("empty password") << "Kim" << "" << Wrong << 3;
        QTest::newRow("unknown name") << "Park" << "kim-pw" << Unknown << 3;
        // Names are matched exactly: a different letter case or a trailing blank counts as
        // unknown.
        QTest::newRow("other letter case") << "kim" << "kim-pw" << Unknown << 3;
        QTest::newRow("trailing blank") << "Kim " << "kim-pw" << Unknown << 3;
        QTest::newRow("empty name") << "" << "kim-pw" << Unknown << 3;
        QTest::newRow("longer than any name") << QString(30, QLatin1Char('K')) << "kim-pw" << Unknown << 3;
    }

    void loginAttempts()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(int, level);
        addOperator(QStringLiteral("Kim"), 2, QStringLiteral("kim-pw"));
        addOperator(QStringLiteral("Lee"), 1, QStringLiteral("lee-pw"));
        // Kim and Lee are registered, so no master is created beside them.
        TFrmLogIn dialog(*m_dm);
        // The names as the server returns them, the first selected; no master beside other operators.
        const QStringList names = OperatorAccounts::names(m_admin);
        QCOMPARE(names.size(), 2);
        QCOMPARE(dialog.edtUser->count(), 2);
        QCOMPARE(dialog.edtUser->itemText(0), names[0]);
        QCOMPARE(dialog.edtUser->itemText(1), names[1]);
        QCOMPARE(dialog.edtUser->currentText(), names[0]);

        logIn(dialog, name, password);
        QCOMPARE(dialog.dspLogin->text(), message);
        // The data module's login info shows the outcome, not just the dialog.
        QCOMPARE(m_dm->LogInInfo().FLevel, level);
        QCOMPARE(m_dm->LogInInfo().FLogined, message.isEmpty());
        QCOMPARE(dialog.result(), message.isEmpty() ? int(QDialog::Accepted) : 0);
        if (!message.isEmpty()) {
            // The operator box keeps the name; only a wrong password empties the password box.
            QCOMPARE(dialog.edtUser->currentText(), name);
            QCOMPARE(dialog.edtPasswd->text(), message == Wrong ? QString() : password);
            QCOMPARE(m_dm->LogInInfo().FUserName, QString());
        } else {
            QCOMPARE(m_dm->LogInInfo().FUserName, name);
        }
    }

    void enterKeysLeadThroughTheDialog()
    {
        addOperator(QStringLiteral("Kim"), 2, QStringLiteral("kim-pw"));
        TFrmLogIn dialog(*m_dm);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.edtUser->setFocus();

        // Enter in the operator box moves on; it logs nobody in.
        QTest::keyClick(dialog.edtUser, Qt::Key_Return);
        // Enter in the operator box only moves focus to the password box.
        QCOMPARE(QApplication::focusWidget(), dialog.edtPasswd);
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(dialog.edtUser->count(), 1); // the typed text is not added to the list
        QCOMPARE(dialog.dspLogin->text(), QString());

        // Up and Down move between the controls.
        QTest::keyClick(dialog.edtPasswd, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), dialog.edtUser);
        // The keypad Enter key behaves like Return.
        QTest::keyClick(dialog.edtUser, Qt::Key_Enter);
        QTest::keyClick(dialog.edtPasswd, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), dialog.btnOk);
        dialog.edtPasswd->setFocus();

        // Escape does not leave the dialog.
        QTest::keyClick(dialog.edtPasswd, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());

        // The wrong password empties the box, so the second typing starts from empty.
        QTest::keyClicks(dialog.edtPasswd, QStringLiteral("kim-p"));
        QTest::keyClick(dialog.edtPasswd, Qt::Key_Return);
        QCOMPARE(dialog.dspLogin->text(), Wrong);
        QVERIFY(dialog.isVisible());
        QTest::keyClicks(dialog.edtPasswd, QStringLiteral("kim-pw"));
        QTest::keyClick(dialog.edtPasswd, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_dm->LogInInfo().FUserName, QStringLiteral("Kim"));
    }

    // Each showing of the login starts an update check, owned by the main window that outlives it.
    void everyShowingStartsTheUpdateCheck()
    {
        // The hook receives the dialog's parent. It is not called at construction, only once per
        // show.
        QWidget mainWindow;
        QList<QWidget *> owners;
        TFrmLogIn::setAutoUpgradeHook([&owners](QWidget *owner) { owners << owner; });
        {
            TFrmLogIn dialog(*m_dm, &mainWindow);
            QCOMPARE(owners.size(), 0);
            dialog.show();
            dialog.hide();
            dialog.show();
        }
        TFrmLogIn::setAutoUpgradeHook([](QWidget *) {});
        QCOMPARE(owners, (QList<QWidget *>{&mainWindow, &mainWindow}));
    }

    void exitEndsTheProgram()
    {
        TFrmLogIn dialog(*m_dm);
        dialog.show();
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
        // Cancel rejects the dialog and flags that the program should quit. Login info stays at
        // level 3 and not logged in.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.quitRequested());
        QVERIFY(!m_dm->LogInInfo().FLogined);
        QCOMPARE(m_dm->LogInInfo().FLevel, 3);
    }

    // Listing fails (no connection): the error is shown, the dialog still opens, a login
    // attempt fails silently.
    void listingErrorIsShownAndTheDialogStillOpens()
    {
        // Rebuilt stand-alone, so listing operators fails. The one message is that error, and the
        // operator box stays empty.
        m_dm.reset();
        startDm(true);
        TFrmLogIn dialog(*m_dm);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(!m_messages[0].isEmpty());
        QCOMPARE(dialog.edtUser->count(), 0);
        QVERIFY(!dialog.quitRequested());

        // The preset text and the kept password show that the attempt changed nothing, and the
        // scripted user got no call.
        dialog.dspLogin->setText(Wrong);
        logIn(dialog, Master, MasterPassword);
        QCOMPARE(dialog.dspLogin->text(), Wrong);
        QCOMPARE(dialog.edtPasswd->text(), MasterPassword);
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(m_user->calls, QStringList());
    }

    // A lost connection goes to the data module, which tells the user and ends the program.
    void lostConnectionWhileLoggingInEndsTheProgram()
    {
        // Connections are cut after the dialog has listed the operators, so only the login query
        // meets the lost link. The data module makes exactly two calls: the lost-connection
        // notice, then quit.
        addOperator(QStringLiteral("Kim"), 2, QStringLiteral("kim-pw"));
        TFrmLogIn dialog(*m_dm);
        execute(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        logIn(dialog, QStringLiteral("Kim"), QStringLiteral("kim-pw"));
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(m_user->calls.size(), 2);
        QVERIFY2(m_user->calls[0].contains(QStringLiteral("서버와의 연결이 끊겼습니다.")), qPrintable(m_user->calls[0]));
        QCOMPARE(m_user->calls[1], QStringLiteral("quit"));
        QVERIFY(dialog.quitRequested());
        QVERIFY(!m_dm->LogInInfo().FLogined);
    }
};

QTEST_MAIN(TestLogin)
#include "test_login.moc"

// The backup window with a real data module on a test database: the folder from the layout file,
// typing over it, the folder messages, a run's memo lines, the server's refusal explained, and
// the console's connection and head counts afterwards.
#include "DatabaseBackup.h"
#include "DbInfo.h"
#include "MealNoticeListener.h"
#include "RequestMerger.h"
#include "Statements.h"
#include "TFrmBrivoAdmin.h"
#include "IniFile.h"
#include "RunMode.h"
#include "ScriptedUser.h"
#include "TDm.h"
#include "TFrmBackup.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QUdpSocket>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {
const QString Alias = QStringLiteral("zbtest_backupwindow");
const QString Finished = QStringLiteral("백업 완료 -----------------------------");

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
    int *m_paints;
};
} // namespace

class TestBackupWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_locks;
    QTemporaryDir m_program;
    QTemporaryDir m_backups; // the server computer's folders (this one)
    ScriptedUser m_user;
    std::unique_ptr<TDm> m_dm;
    QStringList m_messages;

    QString storedFolder() const
    {
        return IniFile(m_dm->IniFileName()).readString(QStringLiteral("BACKUPPATH"), QStringLiteral("PATH"));
    }

private slots:
    void initTestCase()
    {
        FbConnection db = TestDatabase::recreate(Alias);
        db.close();
        const QString conf = m_program.filePath(QStringLiteral("zelvobrivo.conf"));
        QVERIFY(TDbInfo::SaveDatabaseInfo(conf, QStringLiteral("server"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("SYSDBA"), TestServer::sysdbaPassword(), TestServer::port()));
        QVERIFY(WriteRunMode(conf, false));
        m_dm = std::make_unique<TDm>(m_program.path(), m_user,
                                     TestDatabase::dataModuleOptions(Alias, QStringLiteral("학교 급식 관리자 프로그램"),
                                                                     m_locks.path()));
        QVERIFY(m_dm->load());
        // The server's user must be able to reach folders below this one.
        QFile::setPermissions(m_backups.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        initTestCase_hooks();
    }

    void init()
    {
        m_messages.clear();
        QFile::remove(m_dm->IniFileName());
    }

    void cleanupTestCase()
    {
        TFrmBackup::setHooks({});
        m_dm.reset();
        TestDatabase::drop(Alias);
    }

    void folderFromLayoutFile()
    {
        QVERIFY(IniFile::writeValue(m_dm->IniFileName(), QStringLiteral("BACKUPPATH"), QStringLiteral("PATH"),
                                    QStringLiteral("/srv/백업")));
        TFrmBackup window(*m_dm);
        QCOMPARE(window.windowTitle(), QStringLiteral("데이터 백업 하기"));
        QCOMPARE(window.edtPath->placeholderText(), QStringLiteral("저장할 경로를 입력하세요"));
        QVERIFY(window.Log->isReadOnly());
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.edtPath->text(), QStringLiteral("/srv/백업"));
        // Coming back from the folder chooser keeps the chosen folder.
        TFrmBackup::Hooks hooks;
        hooks.chooseFolder = [](const QString &) { return QStringLiteral("/srv/other"); };
        TFrmBackup::setHooks(hooks);
        window.btnFolder1Click();
        window.FormActivate();
        QCOMPARE(window.edtPath->text(), QStringLiteral("/srv/other"));
        initTestCase_hooks();
    }

    // Typing a folder, at once or after choosing one, replaces what the field held.
    void typingReplacesTheFolder()
    {
        QVERIFY(IniFile::writeValue(m_dm->IniFileName(), QStringLiteral("BACKUPPATH"), QStringLiteral("PATH"),
                                    QStringLiteral("/var/backups/zelvobrivo")));
        TFrmBackup window(*m_dm);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.edtPath->text(), QStringLiteral("/var/backups/zelvobrivo"));
        QTest::keyClicks(window.edtPath, QStringLiteral("/home/office1"));
        QCOMPARE(window.edtPath->text(), QStringLiteral("/home/office1"));

        TFrmBackup::Hooks hooks;
        hooks.chooseFolder = [](const QString &) { return QStringLiteral("/srv/chosen"); };
        TFrmBackup::setHooks(hooks);
        window.btnFolder1Click();
        initTestCase_hooks();
        QCOMPARE(window.edtPath->text(), QStringLiteral("/srv/chosen"));
        QTest::keyClicks(window.edtPath, QStringLiteral("/srv/typed"));
        QCOMPARE(window.edtPath->text(), QStringLiteral("/srv/typed"));
    }

    // A folder that is empty or not an absolute path of the server's computer is refused before
    // anything happens.
    void folderRefused_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << QStringLiteral("오류: 서버 컴퓨터의 저장할 위치를 입력하세요.");
        QTest::newRow("blanks") << "   " << QStringLiteral("오류: 서버 컴퓨터의 저장할 위치를 입력하세요.");
        QTest::newRow("relative") << "backup" << QStringLiteral("오류: 서버 컴퓨터의 절대 경로를 입력하세요.");
    }

    void folderRefused()
    {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        TFrmBackup window(*m_dm);
        window.FormActivate();
        window.edtPath->setText(folder);
        const quint64 serial = m_dm->Database().attachmentSerial();
        window.btnBackup->click();
        QCOMPARE(m_messages, QStringList{message});
        QVERIFY(window.btnBackup->isEnabled());
        QCOMPARE(m_dm->Database().attachmentSerial(), serial); // the connection was left alone
        QVERIFY(!QFile::exists(m_dm->IniFileName()));
        QVERIFY(window.Log->toPlainText().isEmpty());
    }

    // A run into a folder the console creates: the server's lines, the check, "백업 완료" last;
    // one run per window; the connection is back and the folder remembered.
    void verifiedRun()
    {
        const QString folder = m_backups.filePath(QStringLiteral("new"));
        TFrmBackup window(*m_dm);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int paints = 0;
        PaintCounter counter(&paints);
        window.Log->viewport()->installEventFilter(&counter);
        window.edtPath->setText(folder);
        const quint64 serial = m_dm->Database().attachmentSerial();
        window.btnBackup->click();

        const QStringList lines = window.Log->toPlainText().split(QLatin1Char('\n'));
        QVERIFY2(lines.size() > 20, qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(lines.first().startsWith(QStringLiteral("gbak:")));
        QCOMPARE(lines.last(), Finished);
        const QString file = folder + QStringLiteral("/zbtest_backupwindow_140305_093012.fbk");
        QVERIFY(QFileInfo::exists(file));
        // The file and its size, then "백업 완료"; the check's verdict before them.
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("백업 파일: %1 (%2 바이트)")
                                                 .arg(file, QLocale(QLocale::Korean).toString(QFileInfo(file).size())));
        QCOMPARE(lines.at(lines.size() - 3), QStringLiteral("검증 완료: 학생 0명, 급식 0건"));
        QVERIFY(paints > 0);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!window.btnBackup->isEnabled());
        QVERIFY(m_dm->isConnected());
        QVERIFY(m_dm->Database().attachmentSerial() != serial);
        QCOMPARE(storedFolder(), folder);
    }

    // The server's own refusal lands in the memo; nothing is called complete; the connection is
    // back and the folder is remembered.
    void serverCannotWrite()
    {
        if (::geteuid() != 0)
            QSKIP("needs a folder that only the test's user may write");
        const QString folder = m_backups.filePath(QStringLiteral("closed"));
        QVERIFY(QDir().mkdir(folder));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TFrmBackup window(*m_dm);
        window.edtPath->setText(folder);
        window.btnBackup->click();
        // What the server's account needs, in Korean, with the command the IT guide gives, then the
        // server's own line.
        const QString memo = window.Log->toPlainText();
        const QString file = folder + QStringLiteral("/zbtest_backupwindow_140305_093012.fbk");
        const QString told = QStringLiteral("오류 : 데이터베이스 서버가 백업 파일을 만들 수 없습니다: %1\n"
                                            "서버 컴퓨터에서 데이터베이스 서버의 계정(firebird)이 폴더 %2에 쓸 수 있어야 합니다. "
                                            "서버 컴퓨터에서 다음 명령으로 폴더를 준비하십시오:\n"
                                            "sudo install -d -o firebird -g firebird -m 750 %2\n")
                                 .arg(file, folder);
        QVERIFY2(memo.contains(told), qPrintable(memo));
        const QString original = memo.mid(memo.indexOf(told) + told.size());
        QVERIFY2(original.contains(QStringLiteral("backup file")) && original.contains(file), qPrintable(original));
        QVERIFY(!memo.contains(QStringLiteral("Error :")));
        QVERIFY(!memo.contains(Finished));
        // After a failure the operator mends the cause and tries again in the same window.
        QVERIFY(window.btnBackup->isEnabled());
        QVERIFY(m_dm->isConnected());
        QCOMPARE(storedFolder(), folder);
        QVERIFY(m_messages.isEmpty());
    }

    // A meal served while the backup holds the console's connection closed: its notice finds
    // nothing to read then, and the console reads today's meals again when the window closes.
    void headCountsAfterABackup()
    {
        TFrmBrivoAdmin::Options options;
        options.message = [this](QMessageBox::Icon, const QString &caption, const QString &text) {
            m_messages << caption + QStringLiteral(": ") + text;
        };
        options.login = [this] {
            m_dm->LogInInfo().FLogined = true;
            m_dm->LogInInfo().FUserName = QStringLiteral("마스터");
            m_dm->LogInInfo().FLevel = 1;
        };
        options.noticePort = 0;
        TFrmBrivoAdmin admin(*m_dm, options);
        admin.show();
        QCOMPARE(admin.dspLun->text(), QStringLiteral("점심 : 0 명"));

        FbConnection station = TestDatabase::connect(Alias);
        RequestMerger *refresh = admin.statusRefresh();
        int rereadsWhileClosed = 0;
        TFrmBackup::Hooks hooks = testHooks();
        hooks.clock = [&] {
            // The backup has the connection closed now: a station serves a lunch and says so.
            ExecuteStatement(station, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, LUNYN) "
                                                     "VALUES (1, '10101', 'C1', '김하나', 1)"));
            ExecuteStatement(station, QStringLiteral("INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, LUNCHTIME, LUNCH) "
                                                     "VALUES (1, 1, CURRENT_DATE, '월', '12:00:00', 1)"));
            const int before = refresh->runCount();
            QUdpSocket().writeDatagram("Data Add", QHostAddress::LocalHost, admin.noticeListener()->port());
            (void)QTest::qWaitFor([&] { return refresh->runCount() > before; }, 5000);
            rereadsWhileClosed = refresh->runCount() - before;
            return QDateTime(QDate(2014, 3, 5), QTime(9, 45, 0));
        };
        TFrmBackup::setHooks(hooks);
        QTimer::singleShot(0, &admin, [&] {
            auto *window = admin.findChild<TFrmBackup *>();
            QVERIFY(window);
            window->edtPath->setText(m_backups.filePath(QStringLiteral("counts")));
            window->btnBackup->click();
            window->reject();
        });
        admin.findChild<QAction *>(QStringLiteral("MenuDataBackup"))->trigger();
        initTestCase_hooks();

        QCOMPARE(rereadsWhileClosed, 1);
        QCOMPARE(admin.dspLun->text(), QStringLiteral("점심 : 1 명"));
        QCOMPARE(admin.dspSum->text(), QStringLiteral("합계 : 1 명"));
        QVERIFY(m_messages.isEmpty());
        ExecuteStatement(station, QStringLiteral("DELETE FROM TB_SALES"));
        ExecuteStatement(station, QStringLiteral("DELETE FROM TB_CUSTOMER"));
    }

private:
    // Message boxes captured, the clock fixed.
    TFrmBackup::Hooks testHooks()
    {
        TFrmBackup::Hooks hooks;
        hooks.message = [this](QMessageBox::Icon, const QString &caption, const QString &text) {
            m_messages << caption + QStringLiteral(": ") + text;
        };
        hooks.clock = [] { return QDateTime(QDate(2014, 3, 5), QTime(9, 30, 12)); };
        return hooks;
    }

    void initTestCase_hooks()
    {
        TFrmBackup::setHooks(testHooks());
    }
};

QTEST_MAIN(TestBackupWindow)
#include "test_backup_window.moc"

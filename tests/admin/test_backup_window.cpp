// The backup window with a real data module on a test database: the folder from the layout file,
// the empty-folder message, a run's memo lines and the console's connection afterwards.
#include "DbInfo.h"
#include "IniFile.h"
#include "RunMode.h"
#include "ScriptedUser.h"
#include "TDm.h"
#include "TFrmBackup.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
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
        TFrmBackup::Hooks hooks;
        hooks.message = [this](QMessageBox::Icon, const QString &caption, const QString &text) {
            m_messages << caption + QStringLiteral(": ") + text;
        };
        hooks.clock = [] { return QDateTime(QDate(2014, 3, 5), QTime(9, 30, 12)); };
        TFrmBackup::setHooks(hooks);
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

    void emptyFolder()
    {
        TFrmBackup window(*m_dm);
        window.FormActivate();
        const quint64 serial = m_dm->Database().attachmentSerial();
        window.btnBackup->click();
        QCOMPARE(m_messages, QStringList{QStringLiteral("오류: 서버 컴퓨터의 저장할 위치를 입력하세요.")});
        QVERIFY(window.btnBackup->isEnabled());
        QCOMPARE(m_dm->Database().attachmentSerial(), serial); // the connection was left alone
        QVERIFY(!QFile::exists(m_dm->IniFileName()));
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
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("검증 완료: 학생 0명, 급식 0건"));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/zbtest_backupwindow_140305_093012.fbk")));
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
        const QStringList lines = window.Log->toPlainText().split(QLatin1Char('\n'));
        QVERIFY2(lines.last().startsWith(QStringLiteral("Error : ")), qPrintable(lines.last()));
        QVERIFY(lines.last().contains(QStringLiteral("cannot open backup file")));
        QVERIFY(!lines.contains(Finished));
        QVERIFY(!window.btnBackup->isEnabled());
        QVERIFY(m_dm->isConnected());
        QCOMPARE(storedFolder(), folder);
        QVERIFY(m_messages.isEmpty());
    }

private:
    void initTestCase_hooks()
    {
        TFrmBackup::Hooks hooks;
        hooks.message = [this](QMessageBox::Icon, const QString &caption, const QString &text) {
            m_messages << caption + QStringLiteral(": ") + text;
        };
        hooks.clock = [] { return QDateTime(QDate(2014, 3, 5), QTime(9, 30, 12)); };
        TFrmBackup::setHooks(hooks);
    }
};

QTEST_MAIN(TestBackupWindow)
#include "test_backup_window.moc"

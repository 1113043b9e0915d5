// The server settings dialog: what it shows, its checks, what it saves and when it starts the utility.
#include "DbInfo.h"
#include "IniFile.h"
#include "TFrmServerInfo.h"
#include "TextCipher.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Each test builds a new dialog over one configuration file in a private folder, with hooks in
// place of the network lookup, message boxes and the utility.
class TestServerInfo : public QObject
{
    Q_OBJECT

private:
    // This folder lives as long as the test object, and init removes the file before each test.
    QTemporaryDir m_folder;
    QString conf() const { return m_folder.filePath(QStringLiteral("zelvobrivo.conf")); }

    // Collects what the dialog's injected callbacks report, in place of message boxes and a real
    // utility start.
    struct Probe
    {
        QStringList messages;
        int utilityStarts = 0;
    };

    // The callbacks capture the probe by reference, so the probe must outlive the dialog. Each
    // test declares the probe before the dialog, which means it is destroyed after it. The fixed
    // local address is what the alias rows treat as this computer.
    std::unique_ptr<TFrmServerInfo> dialog(Probe &probe)
    {
        auto d = std::make_unique<TFrmServerInfo>(conf());
        d->setLocalAddressProvider([] { return QStringLiteral("192.0.2.7"); });
        d->setUtilityStarter([&probe] { ++probe.utilityStarts; });
        d->setMessageHandler([&probe](const QString &text) { probe.messages << text; });
        return d;
    }

private slots:
    // Tests such as cancelStoresNothing check that no file exists, so none may survive from an
    // earlier test.
    void init() { QFile::remove(conf()); }

    // With no saved file, the address is empty, the password is prefilled, and the user and port
    // show only placeholders.
    void firstOpeningProposesTheDefaultPassword()
    {
        Probe probe;
        auto d = dialog(probe);
        QCOMPARE(d->windowTitle(), QStringLiteral("데이터가 있는 서버 컴퓨터 설정하기"));
        QCOMPARE(d->size(), QSize(543, 237));
        QCOMPARE(d->edtIp->text(), QString());
        QCOMPARE(d->edtPassword->text(), QStringLiteral("quillfern"));
        QCOMPARE(d->edtPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(d->edtID->placeholderText(), QStringLiteral("SYSDBA"));
        QCOMPARE(d->edtPortNo->placeholderText(), QStringLiteral("3050"));
    }

    void reopeningShowsTheSavedValuesButNotThePassword()
    {
        // Saves a different password; the reopened dialog still proposes the default one and not
        // the saved one.
        QVERIFY(TDbInfo::SaveDatabaseInfo(conf(), QStringLiteral("server"), QStringLiteral("192.0.2.1"),
                                          QStringLiteral("ADMIN"), QStringLiteral("secret"), QStringLiteral("3051")));
        Probe probe;
        auto d = dialog(probe);
        QCOMPARE(d->edtComname->text(), QStringLiteral("server"));
        QCOMPARE(d->edtIp->text(), QStringLiteral("192.0.2.1"));
        QCOMPARE(d->edtID->text(), QStringLiteral("ADMIN"));
        QCOMPARE(d->edtPortNo->text(), QStringLiteral("3051"));
        QCOMPARE(d->edtPassword->text(), QStringLiteral("quillfern"));
    }

    // The first column holds object names that findChild looks up, so they must match the dialog's
    // field names.
    void missingEntriesKeepTheDialogOpen_data()
    {
        QTest::addColumn<QString>("emptied");
        QTest::addColumn<QString>("message");
        QTest::newRow("address") << "edtIp" << "서버 IP 주소를 입력하세요";
        QTest::newRow("user") << "edtID" << "DB 아이디를 입력하세요";
        QTest::newRow("password") << "edtPassword" << "DB 비밀번호를 입력하세요";
        QTest::newRow("port") << "edtPortNo" << "DB 포트번호를 입력하세요";
    }

    void missingEntriesKeepTheDialogOpen()
    {
        QFETCH(QString, emptied);
        QFETCH(QString, message);
        Probe probe;
        auto d = dialog(probe);
        // These fields and the prefilled password make every entry valid, so only the field
        // cleared below can cause the message.
        d->edtIp->setText(QStringLiteral("192.0.2.1"));
        d->edtID->setText(QStringLiteral("SYSDBA"));
        d->edtPortNo->setText(QStringLiteral("3050"));
        d->findChild<QLineEdit *>(emptied)->clear();
        // One missing entry gives exactly one message, a rejected result, no file and no utility
        // start.
        d->btnSave->click();
        QCOMPARE(probe.messages, QStringList{message});
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(conf()));
        QCOMPARE(probe.utilityStarts, 0);
    }

    void portTakesDigitsOnly()
    {
        Probe probe;
        auto d = dialog(probe);
        // Typing "30a5-0" keeps only the digits, which gives "3050".
        QTest::keyClicks(d->edtPortNo, QStringLiteral("30a5-0"));
        QCOMPARE(d->edtPortNo->text(), QStringLiteral("3050"));
    }

    // The utility registers the alias, so it is started only on the server and only while this
    // computer's alias file ([SITE] FBCONFDIR, here a private folder) does not name the alias yet.
    void savingWritesTheSectionAndStartsTheUtilityOnTheServer_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("serverTicked");
        QTest::addColumn<QByteArray>("aliasFile"); // databases.conf of the private folder; null: none
        QTest::addColumn<int>("starts");
        // An alias file that names some other database but not this program's alias.
        const QByteArray other = "employee = /var/lib/firebird/3.0/data/employee.fdb\n";
        const QByteArray registered = other + "ZelvoBrivo = /var/lib/zelvobrivo/DATA_ZELVOBRIVO.FDB\n";
        QTest::newRow("another computer") << "192.0.2.1" << false << QByteArray() << 0;
        QTest::newRow("this computer's address") << "192.0.2.7" << false << other << 1;
        // A leading space makes the address differ from the local one, so the utility does not
        // start, although the address is saved trimmed.
        QTest::newRow("another form of it") << " 192.0.2.7" << false << other << 0;
        QTest::newRow("server ticked") << "server-pc" << true << other << 1;
        // A missing alias file counts as not registered.
        QTest::newRow("no alias file") << "192.0.2.7" << false << QByteArray() << 1;
        QTest::newRow("alias registered") << "192.0.2.7" << false << registered << 0;
        QTest::newRow("alias registered, server ticked") << "server-pc" << true << registered << 0;
        // A line commented out with '#' does not register the alias.
        QTest::newRow("only a commented alias")
            << "192.0.2.7" << false << other + "# zelvobrivo = /var/lib/zelvobrivo/DATA_ZELVOBRIVO.FDB\n" << 1;
        QTest::newRow("another computer, alias registered") << "192.0.2.1" << false << registered << 0;
    }

    void savingWritesTheSectionAndStartsTheUtilityOnTheServer()
    {
        QFETCH(QString, address);
        QFETCH(bool, serverTicked);
        QFETCH(QByteArray, aliasFile);
        QFETCH(int, starts);
        QTemporaryDir firebird;
        if (!aliasFile.isNull()) {
            QFile file(firebird.filePath(QStringLiteral("databases.conf")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file is closed when it goes out of scope, before the dialog reads it.
            file.write(aliasFile);
        }
        // FBCONFDIR points at the private folder so that only this row's alias file is read. The
        // preset APP section checks that saving keeps the other sections.
        QVERIFY(IniFile::writeValue(conf(), QStringLiteral("SITE"), QStringLiteral("FBCONFDIR"), firebird.path()));
        QVERIFY(IniFile::writeValue(conf(), QStringLiteral("APP"), QStringLiteral("TYPE"), QStringLiteral("0")));
        Probe probe;
        auto d = dialog(probe);
        d->edtComname->setText(QStringLiteral("급식서버"));
        d->edtIp->setText(address);
        d->checkServer->setChecked(serverTicked);
        d->edtID->setText(QStringLiteral("SYSDBA"));
        d->edtPassword->setText(QStringLiteral("비밀 pw"));
        d->edtPortNo->setText(QStringLiteral("3050"));
        d->btnSave->click();
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(probe.utilityStarts, starts);

        const IniFile ini(conf());
        // The DBMS section holds exactly these keys, in this order.
        QCOMPARE(ini.keys(QStringLiteral("DBMS")), QStringList({"COMNAME", "IP", "ID", "PW", "PORT"}));
        QCOMPARE(ini.readString(QStringLiteral("APP"), QStringLiteral("TYPE")), QStringLiteral("0"));
        const QString stored = ini.readString(QStringLiteral("DBMS"), QStringLiteral("PW"));
        // The password is stored encrypted, not as plain text; decrypting it with the fixed key
        // gives back the typed value.
        QVERIFY(!stored.contains(QStringLiteral("비밀")));
        QCOMPARE(DecryptText(stored, QStringLiteral("A0C4E61F2D8B3907C5E1F9A2D46B8C30")), QStringLiteral("비밀 pw"));
        TDbInfo info;
        info.GetDatabaseInfo(conf());
        QCOMPARE(info.Ip(), address.trimmed()); // profile values are read back trimmed
        QCOMPARE(info.UserPassword(), QStringLiteral("비밀 pw"));
    }

    void cancelStoresNothing()
    {
        Probe probe;
        auto d = dialog(probe);
        d->edtComname->setText(QStringLiteral("localhost"));
        // The lookup resolves the computer name "localhost" and fills in the address.
        d->btnFind->click();
        QCOMPARE(d->edtIp->text(), QStringLiteral("127.0.0.1"));
        // Cancelling after a lookup still writes no file.
        d->btnCancel->click();
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(conf()));
    }

    void lookUps()
    {
        Probe probe;
        auto d = dialog(probe);
        d->btnFind->click();
        // With both fields empty, each lookup gives one message, in the order of the clicks.
        d->btnFindComputerName->click();
        QCOMPARE(probe.messages, QStringList({QStringLiteral("컴퓨터 이름을 입력하세요."), QStringLiteral("컴퓨터 IP를 입력하세요.")}));
        d->edtIp->setText(QStringLiteral("127.0.0.1"));
        // The reverse lookup of the loopback address fills in "localhost".
        d->btnFindComputerName->click();
        QCOMPARE(d->edtComname->text(), QStringLiteral("localhost"));
    }
};

QTEST_MAIN(TestServerInfo)
#include "test_serverinfo.moc"

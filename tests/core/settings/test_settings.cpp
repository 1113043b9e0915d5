/*
 * Checks the readers and writers of the shared settings file zelvobrivo.conf and of the seller
 * file, using files written into a fresh temporary folder for each test. Site settings, database
 * connection details and the run mode each come from their own section of the one file. The
 * database password is enciphered with the site's key text, or with the built-in one when none is
 * set, so the tests encipher their fixtures at run time. All three writers run through one shared
 * table, which checks that each leaves the file at mode 0600 and leaves an oversized file
 * untouched. Readers treat an oversized file as if it were absent and report it.
 */
#include "TestFiles.h"
#include "CheckerSettings.h"
#include "DbInfo.h"
#include "IniFile.h"
#include "RunMode.h"
#include "SalerInfo.h"
#include "SiteSettings.h"
#include "TestServer.h"
#include "TextCipher.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <sys/stat.h>

// Each private slot is one QtTest function; a slot ending in _data fills the table that the slot
// of the same name without the suffix then runs once per row.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function, so each test starts with its own empty folder.
    void init();

    void siteDefaults();
    void siteOverrides_data();
    void siteOverrides();
    void uacRegistryFile_data();
    void uacRegistryFile();

    void dbInfoInitialValues();
    void getDatabaseInfo_data();
    void getDatabaseInfo();
    void dbInfoRoundTrip();
    void dbInfoMissingFileChangesNothing();
    void saveDatabaseInfoReportsErrors();

    void readRunMode_data();
    void readRunMode();
    void writeRunMode();

    void salerInfoWithoutFile();
    void salerInfoWithOnlyName();
    void salerInfoCp949();

    void writersLeaveTheFileToItsOwner_data();
    void writersLeaveTheFileToItsOwner();
    void writersNeverRewriteAnOversizedFile_data();
    void writersNeverRewriteAnOversizedFile();
    void readersOfAnOversizedFile();

private:
    // Writes content as zelvobrivo.conf in the current folder and returns its path; a second call
    // in the same test overwrites the same file.
    QString conf(const QByteArray &content);

    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Key text that SiteSettings::read gives when KEYTEXT is missing or empty; getDatabaseInfo also
// uses it to encipher the %PW% placeholder.
const QString defaultKeyText = QStringLiteral("A0C4E61F2D8B3907C5E1F9A2D46B8C30");

using Field = std::function<QString(const SiteSettings &)>;

// A writer of zelvobrivo.conf: true when it saved; *error set otherwise.
using Writer = std::function<bool(const QString &conf, QString *error)>;

// Every writer of the settings file: the server settings dialog's save, the run-mode
// question, the reader settings dialog's Apply.
void addWriterRows(const char *suffix, const std::function<void(const QString &, const Writer &)> &row)
{
    row(QStringLiteral("server settings") + suffix, [](const QString &conf, QString *error) {
        // Arguments in order: file, computer name, IP, user, password, port, error;
        // dbInfoRoundTrip shows the second one landing in COMNAME.
        return TDbInfo::SaveDatabaseInfo(conf, "PC", "10.0.0.1", "SYSDBA", "pw", "3050", error);
    });
    row(QStringLiteral("run mode") + suffix,
        [](const QString &conf, QString *error) { return WriteRunMode(conf, false, error); });
    row(QStringLiteral("reader settings") + suffix, [](const QString &conf, QString *error) {
        return writeCheckerSettings(conf, ReaderSettings(), DisplaySettings(), error);
    });
}

} // namespace

// Registered so QTest data columns can hold the std::function types Field and Writer.
Q_DECLARE_METATYPE(Field)
Q_DECLARE_METATYPE(Writer)

void TestSettings::init()
{
    // Assigning a new folder destroys the previous QTemporaryDir, which removes whatever the last
    // test left behind.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestSettings::conf(const QByteArray &content)
{
    const QString path = m_dir->filePath(QStringLiteral("zelvobrivo.conf"));
    QFile file(path);
    // qFatal rather than QVERIFY, because QVERIFY can only return from a void function and this
    // one returns the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestSettings::siteDefaults()
{
    // A path that does not exist yields the full built-in set, checked field by field.
    const SiteSettings site = SiteSettings::read(m_dir->filePath(QStringLiteral("missing.conf")));
    QCOMPARE(site.keyText, defaultKeyText);
    QCOMPARE(site.creationPassword, QStringLiteral("quillfern"));
    QCOMPARE(site.masterPassword, QStringLiteral("5790"));
    QVERIFY(site.updatePublicKey.isEmpty());
    // No server is contacted until a school configures one.
    QVERIFY(site.updateServer.isEmpty());
    QVERIFY(site.upgradeServer.isEmpty());
    QVERIFY(site.remoteServer.isEmpty());
    // Built-in links never point at a real host.
    for (const QString &address : {site.homepage, site.blog})
        QVERIFY2(address.startsWith("http://") && address.endsWith(".example"), qPrintable(address));
    QCOMPARE(site.winVer, QStringLiteral("6.1"));
    QVERIFY(site.registryFile.isEmpty());
    QCOMPARE(site.rebootCommand, QStringLiteral("systemctl reboot"));
    QCOMPARE(site.taskManagerCommand, QStringLiteral("gnome-system-monitor"));

    // The exact folder is only checked on a host that has it; everywhere else the value need only
    // equal what findFirebirdConfigDir finds, so the test runs on any machine.
    if (QFileInfo(QStringLiteral("/etc/firebird/3.0")).isDir())
        QCOMPARE(site.firebirdConfigDir, QStringLiteral("/etc/firebird/3.0/"));
    QCOMPARE(site.firebirdConfigDir, SiteSettings::findFirebirdConfigDir());
}

void TestSettings::siteOverrides_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("expected");

    // Each row pairs one key line with the field it should set. Empty values split two ways:
    // KEYTEXT, CREATEPW, MASTERPW and WINVER fall back to their defaults, while UPDATESERVER,
    // REBOOTCMD and TASKMGRCMD stay empty.
    QTest::newRow("key text") << QByteArray("KEYTEXT=0123") << Field(&SiteSettings::keyText) << "0123";
    QTest::newRow("empty key text") << QByteArray("KEYTEXT=") << Field(&SiteSettings::keyText) << defaultKeyText;
    QTest::newRow("creation password") << QByteArray("CREATEPW=s3cret") << Field(&SiteSettings::creationPassword)
                                       << "s3cret";
    // Two spaces count as empty, so the value is trimmed before the fallback is chosen.
    QTest::newRow("empty creation password")
        << QByteArray("CREATEPW=  ") << Field(&SiteSettings::creationPassword) << "quillfern";
    QTest::newRow("master password") << QByteArray("MASTERPW=1234") << Field(&SiteSettings::masterPassword)
                                     << "1234";
    QTest::newRow("empty master password")
        << QByteArray("MASTERPW=") << Field(&SiteSettings::masterPassword) << "5790";
    QTest::newRow("update server") << QByteArray("UPDATESERVER=https://u.test")
                                   << Field(&SiteSettings::updateServer) << "https://u.test";
    QTest::newRow("empty update server") << QByteArray("UPDATESERVER=") << Field(&SiteSettings::updateServer) << "";
    QTest::newRow("upgrade server") << QByteArray("UPGRADESERVER=http://g.test")
                                    << Field(&SiteSettings::upgradeServer) << "http://g.test";
    QTest::newRow("remote server") << QByteArray("REMOTESERVER=http://r.test")
                                   << Field(&SiteSettings::remoteServer) << "http://r.test";
    QTest::newRow("home page") << QByteArray("HOMEPAGE=http://h.test") << Field(&SiteSettings::homepage)
                               << "http://h.test";
    // Lower-case key: key names match regardless of case.
    QTest::newRow("blog") << QByteArray("blog=http://b.test") << Field(&SiteSettings::blog) << "http://b.test";
    QTest::newRow("public key") << QByteArray("UPDATEPUBKEY=AAAA") << Field(&SiteSettings::updatePublicKey)
                                << "AAAA";
    QTest::newRow("Firebird folder") << QByteArray("FBCONFDIR=/srv/fb/") << Field(&SiteSettings::firebirdConfigDir)
                                     << "/srv/fb/";
    QTest::newRow("Windows version") << QByteArray("WINVER=10.0") << Field(&SiteSettings::winVer) << "10.0";
    QTest::newRow("empty Windows version") << QByteArray("WINVER=") << Field(&SiteSettings::winVer) << "6.1";
    QTest::newRow("registry file") << QByteArray("REGISTRYFILE=/srv/uac.ini") << Field(&SiteSettings::registryFile)
                                   << "/srv/uac.ini";
    QTest::newRow("reboot command") << QByteArray("REBOOTCMD=/sbin/reboot now") << Field(&SiteSettings::rebootCommand)
                                    << "/sbin/reboot now";
    // An empty command means "none": the menu says so instead of running a default.
    QTest::newRow("empty reboot command") << QByteArray("REBOOTCMD=") << Field(&SiteSettings::rebootCommand) << "";
    QTest::newRow("task manager") << QByteArray("TASKMGRCMD=xfce4-taskmanager")
                                  << Field(&SiteSettings::taskManagerCommand) << "xfce4-taskmanager";
    QTest::newRow("empty task manager") << QByteArray("TASKMGRCMD=") << Field(&SiteSettings::taskManagerCommand)
                                        << "";
}

void TestSettings::siteOverrides()
{
    QFETCH(QByteArray, line);
    QFETCH(Field, field);
    QFETCH(QString, expected);

    // [APP] comes first, so the reader has to find the lower-case [site] section rather than just
    // take the first one; CRLF line endings match a saved file.
    const QString path = conf("[APP]\r\nTYPE=0\r\n[site]\r\n" + line + "\r\n");
    QCOMPARE(field(SiteSettings::read(path)), expected);
}

void TestSettings::uacRegistryFile_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected");

    // An empty setting resolves to registry.ini in the given program folder. A relative one is
    // joined to that folder, so conf/uac.ini becomes /opt/zb/bin/conf/uac.ini. An absolute one is
    // kept as it is.
    QTest::newRow("unset: beside the programs") << "" << "/opt/zb/bin/registry.ini";
    QTest::newRow("relative to the program folder") << "conf/uac.ini" << "/opt/zb/bin/conf/uac.ini";
    QTest::newRow("absolute") << "/var/lib/zb/uac.ini" << "/var/lib/zb/uac.ini";
}

void TestSettings::uacRegistryFile()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);

    // Starts from the defaults, so registryFile is the only value that differs between rows.
    SiteSettings site = SiteSettings::defaults();
    site.registryFile = setting;
    QCOMPARE(site.uacRegistryFile(QStringLiteral("/opt/zb/bin")), expected);
}

void TestSettings::dbInfoInitialValues()
{
    // A fresh TDbInfo already carries port 3050; every other value is empty.
    const TDbInfo info;
    QCOMPARE(info.Ip(), QString());
    QCOMPARE(info.Port(), QStringLiteral("3050"));
    QCOMPARE(info.UserId(), QString());
    QCOMPARE(info.UserPassword(), QString());
}

void TestSettings::getDatabaseInfo_data()
{
    QTest::addColumn<QByteArray>("content"); // %PW% and %PW-OTHERKEY% are replaced by enciphered "secret"
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("password");

    QTest::newRow("all keys") << QByteArray("[DBMS]\nIP=10.0.0.5\nID=SYSDBA\nPW=%PW%\nPORT=3051\n")
                              << "10.0.0.5" << "3051" << "SYSDBA" << "secret";
    // Only a missing PORT takes 3050; an empty PORT stays empty, as the next row shows.
    QTest::newRow("PORT missing") << QByteArray("[DBMS]\nIP=server\n") << "server" << "3050" << "" << "";
    QTest::newRow("PORT empty") << QByteArray("[DBMS]\nIP=server\nPORT=\n") << "server" << "" << "" << "";
    QTest::newRow("no DBMS section") << QByteArray("[APP]\nTYPE=0\n") << "" << "3050" << "" << "";
    // A PW that cannot be deciphered gives an empty password, but IP is still read.
    QTest::newRow("PW not Base64") << QByteArray("[DBMS]\nIP=a\nPW=secret!\n") << "a" << "3050" << "" << "";
    QTest::newRow("PW of a wrong length") << QByteArray("[DBMS]\nIP=a\nPW=AAAAAAAA\n") << "a" << "3050" << ""
                                          << "";
    // The cipher key comes from [SITE] KEYTEXT when that is set, so this row's password reads back
    // only if that key is used.
    QTest::newRow("key text from [SITE]")
        << QByteArray("[SITE]\nKEYTEXT=other key\n[DBMS]\nIP=a\nPW=%PW-OTHERKEY%\n") << "a" << "3050" << ""
        << "secret";
}

void TestSettings::getDatabaseInfo()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(QString, userId);
    QFETCH(QString, password);

    // The placeholders are filled here because the enciphered text can only be computed at run
    // time.
    content.replace("%PW%", EncryptText(QStringLiteral("secret"), defaultKeyText).toLatin1());
    content.replace("%PW-OTHERKEY%", EncryptText(QStringLiteral("secret"), QStringLiteral("other key")).toLatin1());
    TDbInfo info;
    info.GetDatabaseInfo(conf(content));
    QCOMPARE(info.Ip(), ip);
    QCOMPARE(info.Port(), port);
    QCOMPARE(info.UserId(), userId);
    QCOMPARE(info.UserPassword(), password);
}

void TestSettings::dbInfoRoundTrip()
{
    const QString path = conf("; kept\r\n[APP]\r\nTYPE=0\r\n[SITE]\r\nKEYTEXT=site key\r\n");
    const QString password = QStringLiteral("비밀번호 quill");
    QString error;
    // Saves into a file that already has [APP] and [SITE], so the save must add [DBMS] and keep
    // the rest, which TYPE checks below.
    QVERIFY2(TDbInfo::SaveDatabaseInfo(path, "SERVER-PC", "192.168.0.10", "SYSDBA", password, "3050", &error),
             qPrintable(error));

    const IniFile ini(path);
    // The keys are written in this fixed order.
    QCOMPARE(ini.keys(QStringLiteral("DBMS")), QStringList({"COMNAME", "IP", "ID", "PW", "PORT"}));
    QCOMPARE(ini.readString(QStringLiteral("DBMS"), QStringLiteral("COMNAME")), QStringLiteral("SERVER-PC"));
    QCOMPARE(ini.readInteger(QStringLiteral("APP"), QStringLiteral("TYPE"), -1), 0);
    const QString stored = ini.readString(QStringLiteral("DBMS"), QStringLiteral("PW"));
    // Neither part of the plain password may appear in the stored value.
    QVERIFY(!stored.contains(QStringLiteral("비밀번호")) && !stored.contains(QStringLiteral("quill")));
    // Enciphered with the installation's key text, not the built-in one.
    QCOMPARE(DecryptText(stored, QStringLiteral("site key")), password);

    TDbInfo info;
    info.GetDatabaseInfo(path);
    QCOMPARE(info.Ip(), QStringLiteral("192.168.0.10"));
    QCOMPARE(info.UserId(), QStringLiteral("SYSDBA"));
    QCOMPARE(info.Port(), QStringLiteral("3050"));
    QCOMPARE(info.UserPassword(), password);
}

void TestSettings::dbInfoMissingFileChangesNothing()
{
    const QString path = m_dir->filePath(QStringLiteral("saved.conf"));
    // The error argument is left out here. No file exists at this path yet, so the save creates
    // it, and with no [SITE] the default key text enciphers the password.
    QVERIFY(TDbInfo::SaveDatabaseInfo(path, "", "10.1.1.1", "SYSDBA", "pw", "3052"));
    TDbInfo info;
    info.GetDatabaseInfo(path);
    // Reading a missing file afterwards must leave the values from the first read as they were,
    // not reset them.
    info.GetDatabaseInfo(m_dir->filePath(QStringLiteral("missing.conf")));
    QCOMPARE(info.Ip(), QStringLiteral("10.1.1.1"));
    QCOMPARE(info.Port(), QStringLiteral("3052"));
    QCOMPARE(info.UserId(), QStringLiteral("SYSDBA"));
    QCOMPARE(info.UserPassword(), QStringLiteral("pw"));
}

void TestSettings::saveDatabaseInfoReportsErrors()
{
    QString error;
    // The folder "no" does not exist, so the file cannot be created; the test requires both the
    // false return and a message.
    QVERIFY(!TDbInfo::SaveDatabaseInfo(m_dir->filePath(QStringLiteral("no/such.conf")), "", "a", "b", "c", "1",
                                       &error));
    QVERIFY(!error.isEmpty());
}

void TestSettings::readRunMode_data()
{
    QTest::addColumn<QByteArray>("content"); // "<none>": no file
    QTest::addColumn<int>("expected");

    QTest::newRow("no file") << QByteArray("<none>") << -1;
    QTest::newRow("no key") << QByteArray("[DBMS]\nIP=a\n") << -1;
    QTest::newRow("key in another section") << QByteArray("[DBMS]\nTYPE=1\n") << -1;
    QTest::newRow("shared") << QByteArray("[APP]\nTYPE=0\n") << 0;
    QTest::newRow("stand-alone") << QByteArray("[APP]\nTYPE=1\n") << 1;
    // Section and key names match regardless of case, and a non-zero value other than 1 is
    // returned as it is.
    QTest::newRow("other non-zero") << QByteArray("[app]\ntype=2\n") << 2;
    QTest::newRow("empty") << QByteArray("[APP]\nTYPE=\n") << -1;
    QTest::newRow("garbage") << QByteArray("[APP]\nTYPE=yes\n") << -1;
}

void TestSettings::readRunMode()
{
    QFETCH(QByteArray, content);
    QFETCH(int, expected);

    const QString path = content == "<none>" ? m_dir->filePath(QStringLiteral("zelvobrivo.conf")) : conf(content);
    QCOMPARE(ReadRunMode(path), expected);
}

void TestSettings::writeRunMode()
{
    const QString path = conf("[DBMS]\r\nIP=a\r\n");
    // Writes into a file that has only [DBMS]. true reads back as 1 and false as 0, and IP must
    // survive both rewrites.
    QVERIFY(WriteRunMode(path, true));
    QCOMPARE(ReadRunMode(path), 1);
    QVERIFY(WriteRunMode(path, false));
    QCOMPARE(ReadRunMode(path), 0);
    QCOMPARE(IniFile(path).readString(QStringLiteral("DBMS"), QStringLiteral("IP")), QStringLiteral("a"));

    QString error;
    // The parent folder is missing, so the write fails and reports why.
    QVERIFY(!WriteRunMode(m_dir->filePath(QStringLiteral("no/zelvobrivo.conf")), true, &error));
    QVERIFY(!error.isEmpty());
}

void TestSettings::salerInfoWithoutFile()
{
    // Resets the global, so the compare below proves that GetSalerInfo stored its result there.
    SalerInfo = TSalerInfo();
    // The folder has no SaleInfo.ini, so the built-in set is returned.
    const TSalerInfo info = GetSalerInfo(m_dir->path());
    QCOMPARE(info.FNotice, QStringLiteral("(상담시간:연중무휴 24시간)"));
    QVERIFY(!info.FHomepage.isEmpty() && !info.FEmail.isEmpty() && !info.FSangho.isEmpty() && !info.FTel.isEmpty());
    QCOMPARE(SalerInfo.FSangho, info.FSangho);
    QCOMPARE(SalerInfo.FNotice, info.FNotice);
}

void TestSettings::salerInfoWithOnlyName()
{
    // The built-in set from the still-empty folder, kept to compare against what the file gives.
    const TSalerInfo reseller = GetSalerInfo(m_dir->path());
    QFile file(m_dir->filePath(QStringLiteral("SaleInfo.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A lower-case section and key, with spaces around "=", are still read.
    file.write("[salesinfo]\r\nname = 한빛급식\r\n");
    file.close();

    const TSalerInfo info = GetSalerInfo(m_dir->path());
    QCOMPARE(info.FSangho, QStringLiteral("한빛급식"));
    // With only a name in the file, the notice is empty rather than taken from the built-in set.
    QCOMPARE(info.FNotice, QString());
    // The maker's built-in values, not the reseller's.
    QVERIFY(!info.FHomepage.isEmpty() && !info.FEmail.isEmpty() && !info.FTel.isEmpty());
    QVERIFY(info.FHomepage != reseller.FHomepage);
    QVERIFY(info.FTel != reseller.FTel);
    QCOMPARE(SalerInfo.FSangho, info.FSangho);
}

void TestSettings::salerInfoCp949()
{
    // The fixture is copied byte for byte rather than written here, so it stays in the encoding
    // its name gives and the reader must decode it.
    QVERIFY(QFile::copy(TestServer::fixture(QStringLiteral("saleinfo_cp949.ini")),
                        m_dir->filePath(QStringLiteral("SaleInfo.ini"))));
    // A trailing slash on the folder must lead to the same file.
    const TSalerInfo info = GetSalerInfo(m_dir->path() + u'/');
    QCOMPARE(info.FSangho, QStringLiteral("한빛급식 똠방"));
    QCOMPARE(info.FHomepage, QStringLiteral("http://www.school-shop.example"));
    QCOMPARE(info.FTel, QStringLiteral("031-123-4567"));
    QCOMPARE(info.FNotice, QStringLiteral("(평일 09:00~18:00)"));
    QVERIFY(!info.FEmail.isEmpty());
}

void TestSettings::writersLeaveTheFileToItsOwner_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<int>("before"); // mode of an existing file; 0: none
    // 0 stands for no file. Each of the three modes is crossed with the three writers, giving nine
    // rows.
    for (const int before : {0, 0644, 0666}) {
        // arg in base 8 prints 0644 as 644, so a row reads, for example, "run mode, 0644 file".
        const QString suffix = before == 0 ? QStringLiteral(", new file") : QStringLiteral(", 0%1 file").arg(before, 0, 8);
        // qPrintable's pointer lives until the end of this statement, which is long enough, since
        // addWriterRows joins it into a QString at once.
        addWriterRows(qPrintable(suffix), [before](const QString &name, const Writer &writer) {
            QTest::newRow(qPrintable(name)) << writer << before;
        });
    }
}

void TestSettings::writersLeaveTheFileToItsOwner()
{
    QFETCH(Writer, writer);
    QFETCH(int, before);

    QString path = m_dir->filePath(QStringLiteral("zelvobrivo.conf"));
    if (before != 0) {
        path = conf("[APP]\r\nTYPE=1\r\n");
        // Loosens or tightens the existing file to the row's mode; the writer must end with 0600
        // in every case, even starting from 0666.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(before)), 0);
    }
    QString error;
    QVERIFY2(writer(path, &error), qPrintable(error));
    QCOMPARE(fileMode(path), 0600);
}

void TestSettings::writersNeverRewriteAnOversizedFile_data()
{
    QTest::addColumn<Writer>("writer");
    addWriterRows("", [](const QString &name, const Writer &writer) { QTest::newRow(qPrintable(name)) << writer; });
}

void TestSettings::writersNeverRewriteAnOversizedFile()
{
    QFETCH(Writer, writer);
    QByteArray content("[APP]\r\nTYPE=0\r\n[DBMS]\r\nIP=192.168.0.10\r\n");
    // Two MiB of filler puts the file past the size the writers accept.
    content += QByteArray(2 * 1024 * 1024, '#');
    const QString path = conf(content);

    QString error;
    // Each writer must refuse, name the file and the size in its message, and leave every byte as
    // it was.
    QVERIFY(!writer(path, &error));
    QVERIFY2(error.contains(path) && error.contains(QStringLiteral("너무 커서")), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

void TestSettings::readersOfAnOversizedFile()
{
    QByteArray content("[APP]\r\nTYPE=0\r\n[SITE]\r\nKEYTEXT=site key\r\nFBCONFDIR=/srv/fb/\r\n"
                       "[DBMS]\r\nIP=192.168.0.10\r\n");
    // Two MiB of trailing spaces: the content before them is valid, so only the size can make the
    // readers ignore it.
    content += QByteArray(2 * 1024 * 1024, ' ');
    const QString path = conf(content);

    QString error;
    const SiteSettings site = SiteSettings::read(path, &error);
    // Every reader acts as if the file were missing: default key text, the found config folder,
    // run mode -1 and no IP.
    QCOMPARE(site.keyText, defaultKeyText);
    QCOMPARE(site.firebirdConfigDir, SiteSettings::findFirebirdConfigDir());
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(ReadRunMode(path), -1);
    TDbInfo info;
    info.GetDatabaseInfo(path);
    QCOMPARE(info.Ip(), QString());

    // The seller file: the built-in set, as without the file.
    const TSalerInfo withoutFile = GetSalerInfo(m_dir->path());
    const QString saleInfo = m_dir->filePath(QStringLiteral("SaleInfo.ini"));
    QFile file(saleInfo);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[SalesInfo]\r\nName=한빛급식\r\n");
    // resize pads the file with zero bytes to two MiB, which is past the bound, with a readable
    // name line at its start.
    QVERIFY(file.resize(2 * 1024 * 1024));
    file.close();
    error.clear();
    const TSalerInfo info2 = GetSalerInfo(m_dir->path(), &error);
    QCOMPARE(info2.FSangho, withoutFile.FSangho);
    QCOMPARE(info2.FNotice, withoutFile.FNotice);
    QVERIFY2(error.contains(saleInfo), qPrintable(error));

    // Files that are read report nothing.
    error = QStringLiteral("x");
    SiteSettings::read(m_dir->filePath(QStringLiteral("missing.conf")), &error);
    QCOMPARE(error, QString());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"

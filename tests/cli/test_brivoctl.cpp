// The brivoctl program run as a process: settings, usage, and a database from creation to card checks.
#include "TestFiles.h"
#include "ProgramRun.h"
#include "DbInfo.h"
#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "FirebirdAliases.h"
#include "IniFile.h"
#include "MealRules.h"
#include "MealTimeSetup.h"
#include "XlsxWriter.h"
#include "Statements.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <vector>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

const QString Alias = QStringLiteral("zbtest_cli");

using Run = ProgramRun;

// Runs the program at BRIVOCTL_PATH with these arguments and writes `input` to its standard input.
// Returns the finished run, whose exitCode, out and err the tests compare. With the default empty
// input the program has nothing to read, which the no-password cases rely on.
Run brivoctl(const QStringList &arguments, const QByteArray &input = QByteArray())
{
    return runProgram(QStringLiteral(BRIVOCTL_PATH), arguments, input);
}


// Writes `content` over whatever is at `path`. QVERIFY and QCOMPARE return only from this helper,
// so a failed open or a short write marks the current test failed while the caller goes on to its
// next line.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}


// "CARDNO\tSTDNO\tCUSTNAME" of the first student matching `condition` (test-written SQL).
QStringList student(FbConnection &db, const QString &condition)
{
    // Sorting by CUSTOMERIDNO makes "the first matching student" the same row on every run. The
    // condition is pasted into the SQL as it is, so callers pass only their own fixed text. An
    // empty list means no row matched, and callers reading it with value() then get empty strings.
    FbTransaction transaction = db.startTransaction();
    FbStatement select(transaction, QStringLiteral("SELECT CARDNO, STDNO, CUSTNAME FROM TB_CUSTOMER WHERE %1"
                                                   " ORDER BY CUSTOMERIDNO").arg(condition));
    select.open(transaction);
    if (!select.fetch())
        return {};
    return {select.asString(0), select.asString(1), select.asString(2)};
}

// Puts the six boundaries in breakfast, lunch, dinner order so two windows compare in one
// QCOMPARE, which prints the differing values when they don't match.
QList<QTime> times(const MealWindows &w)
{
    return {w.breakfastStart, w.breakfastEnd, w.lunchStart, w.lunchEnd, w.dinnerStart, w.dinnerEnd};
}

} // namespace

// QTest runs the private slots in declaration order. createAndSeed builds the database the later
// slots use, and each of those skips itself while m_seeded is false. The slots before it work in
// their own temporary folders, and cleanupTestCase drops the database at the end.
class TestBrivoctl : public QObject
{
    Q_OBJECT

private:
    // Configured by createAndSeed for the shared server. It lives as long as the test object, so
    // every later database command reads the same settings through dbArgs.
    QTemporaryDir m_dbFolder; // program folder configured for the test server
    // Becomes true only as the last step of createAndSeed. A failed check there returns early and
    // leaves it false, so dependent slots skip instead of failing on a missing database.
    bool m_seeded = false;

    // Appends --dir and --alias after the given arguments. checkCards adds "--" and the card after
    // this list, so both options still come before the separator.
    QStringList dbArgs(const QStringList &arguments) const
    {
        return arguments + QStringList{QStringLiteral("--dir"), m_dbFolder.path(), QStringLiteral("--alias"), Alias};
    }

private slots:
    void usageErrors_data()
    {
        // One row per command line that argument parsing must reject with status 2. The rows cover
        // unknown words, options of other commands, missing or extra operands, malformed values,
        // and options that need another option.
        QTest::addColumn<QStringList>("arguments");
        const auto row = [](const char *name, const QStringList &arguments) { QTest::newRow(name) << arguments; };
        row("no command", {});
        row("unknown command", {"frobnicate"});
        row("unknown option", {"check", "1", "--frob"});
        // A password given as an argument is refused; configure takes it only from standard input.
        row("password on the command line", {"configure", "--server", "h", "--password", "x"});
        row("configure without server", {"configure", "--password-stdin"});
        row("configure without password-stdin", {"configure", "--server", "h"});
        // A server value holding a slash and a colon, as in "h/3050:other", would change the
        // connection string built from it, so it is refused as usage.
        row("server that changes the connection string", {"configure", "--server", "h/3050:other", "--password-stdin"});
        row("port out of range", {"configure", "--server", "h", "--port", "70000", "--password-stdin"});
        row("port not a number", {"configure", "--server", "h", "--port", "30x", "--password-stdin"});
        row("standalone with a server", {"configure", "--standalone", "--server", "h"});
        row("port without reader", {"configure", "--comport", "/dev/ttyS0"});
        row("UID format without reader", {"configure", "--uidformat", "DEC"});
        row("PC/SC reader name without reader", {"configure", "--pcscreader", "ACS"});
        row("reader with a server option but no server", {"configure", "--reader", "KBTYPE", "--port", "3051"});
        row("reader without a model", {"configure", "--reader"});
        row("check without card", {"check"});
        row("check with two cards", {"check", "1", "2"});
        row("unknown period", {"check", "1", "--period", "supper"});
        // "rest" is what check prints when no meal window is open, yet it cannot be asked for as a
        // period.
        row("rest is no period to check", {"check", "1", "--period", "rest"});
        row("option of another command", {"seed-demo", "--period", "lunch"});
        // A quote in the alias is refused at parsing, before any database work.
        row("alias with SQL text", {"check", "1", "--alias", "x';drop"});
        row("missing option value", {"check", "1", "--period"});
        row("notice without port", {"check", "1", "--notice-to", "127.0.0.1"});
        // Only a numeric address with a port is taken as a notice target; a host name is refused.
        row("notice to a name", {"check", "1", "--notice-to", "localhost:4000"});
        row("notice port out of range", {"check", "1", "--notice-to", "127.0.0.1:70000"});
        row("no notice and a notice target", {"check", "1", "--no-notice", "--notice-to", "127.0.0.1:4000"});
        row("notice option of another command", {"seed-demo", "--no-notice"});
        row("import without file", {"import-roster"});
        row("import with two files", {"import-roster", "a.xls", "b.xls"});
        row("dry run of another command", {"check", "1", "--dry-run"});
        row("report without format", {"report", "2", "--out", "x.csv"});
        row("report without file", {"report", "2", "--format", "csv"});
        row("apply-log without file", {"apply-log"});
        row("apply-log with two files", {"apply-log", "a.log", "b.log"});
        row("apply-log results of another type", {"apply-log", "a.log", "--out", "result.csv"});
        row("report without number", {"report", "--format", "csv", "--out", "x.csv"});
    }

    // Every row must end the same way: status 2, the usage text on standard error, nothing on
    // standard output, and an empty --dir folder.
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        // Every row gets a password line, so a configure row fails because of its arguments and
        // not because no password was given.
        const Run run = brivoctl(arguments + QStringList{QStringLiteral("--dir"), dir.path()}, "secret\n");
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("Usage: brivoctl")), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        // The folder staying empty shows that the refusal comes before any settings file or folder
        // content is written.
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // Asked for, the usage goes to standard output with status 0, and it names the program-folder
    // rule as it is.
    void help_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("help") << QStringList{"help"};
        QTest::newRow("help of a command") << QStringList{"check", "1", "--help"};
        QTest::newRow("help of configure --reader") << QStringList{"configure", "--reader", "KBTYPE", "--help"};
    }

    void help()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        // The --dir folder "station" does not exist, and the final check proves that help never
        // creates it.
        const Run run = brivoctl(arguments + QStringList{"--dir", dir.path() + "/station"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        // Asked-for usage goes to standard output, unlike a usage error, and starts with the
        // command summary.
        QVERIFY(run.out.startsWith(QStringLiteral("Usage: brivoctl COMMAND [OPTIONS]\n")));
        // simplified() folds line breaks and runs of blanks into single spaces, so these phrases
        // still match where the usage text wraps them over lines.
        for (const char *named : {"--dir FOLDER", "ZELVOBRIVO_HOME", "/usr/bin/brivoctl",
                                  "${XDG_DATA_HOME:-~/.local/share}/zelvobrivo", "the folder of the brivoctl program file",
                                  "configure --reader NONE|KBTYPE|PCSC|MS7120|CR-100|JST1320 [--comport DEVICE] "
                                  "[--pcscreader NAME] [--uidformat HEX|DEC|DECBE]"})
            QVERIFY2(run.out.simplified().contains(QString::fromUtf8(named)), named);
        QVERIFY(!QFileInfo::exists(dir.path() + "/station"));
    }

    // configure sets a new program folder up: made private, the settings in it private too.
    void configureMakesAMissingFolder_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QByteArray>("input");
        // Only the shared row reads a password; the other two commands get no input.
        QTest::newRow("shared") << QStringList{"configure", "--server", "10.0.0.5", "--password-stdin"} << QByteArray("pw\n");
        QTest::newRow("stand-alone") << QStringList{"configure", "--standalone"} << QByteArray();
        QTest::newRow("reader") << QStringList{"configure", "--reader", "KBTYPE"} << QByteArray();
    }

    void configureMakesAMissingFolder()
    {
        QFETCH(QStringList, command);
        QFETCH(QByteArray, input);
        QTemporaryDir scratch;
        // None of these nested folders exists yet, so configure must create the whole path.
        const QString folder = scratch.filePath(QStringLiteral("home/kiosk/.local/share/zelvobrivo"));
        const Run run = brivoctl(command + QStringList{"--dir", folder}, input);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The program folder ends with permission bits 0700 and the settings file with 0600,
        // whichever kind of configuration wrote them.
        QCOMPARE(fileMode(folder), 0700);
        QCOMPARE(fileMode(folder + QStringLiteral("/zelvobrivo.conf")), 0600);
    }

    // The station's reader: the five models, a port only for the serial ones; a refused value
    // exits 1 with a Korean message and leaves the settings as they were.
    void configureReader_data()
    {
        // Each row gives the reader options, the expected status, and in `expected` either "MODEL
        // COMPORT" as written to the READER section or the start of the refusal message that
        // follows "brivoctl: ".
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected"); // "MODEL COMPORT" written, or the message
        QTest::newRow("keyboard type") << QStringList{"--reader", "KBTYPE"} << 0 << "KBTYPE NONE";
        // For a reader that uses no port, an explicit NONE is accepted and written the same as no
        // port.
        QTest::newRow("keyboard type, port NONE") << QStringList{"--reader", "KBTYPE", "--comport", "NONE"} << 0 << "KBTYPE NONE";
        QTest::newRow("no reader") << QStringList{"--reader", "NONE"} << 0 << "NONE NONE";
        QTest::newRow("serial on a device") << QStringList{"--reader", "MS7120", "--comport", "/dev/ttyUSB0"} << 0
                                            << "MS7120 /dev/ttyUSB0";
        QTest::newRow("serial on a port name") << QStringList{"--reader", "CR-100", "--comport", "ttyS0"} << 0 << "CR-100 ttyS0";
        QTest::newRow("JST1320") << QStringList{"--reader", "JST1320", "--comport", "/dev/serial/by-id/usb-reader-if00"}
                                 << 0 << "JST1320 /dev/serial/by-id/usb-reader-if00";
        QTest::newRow("unknown model") << QStringList{"--reader", "RF-200"} << 1
                                       << "알 수 없는 카드 리더 모델입니다: \"RF-200\". NONE, KBTYPE, PCSC, MS7120, CR-100, JST1320 중 하나를 지정하십시오.";
        // Model names match case-sensitively, so lower case is an unknown model.
        QTest::newRow("model in lower case") << QStringList{"--reader", "kbtype"} << 1 << "알 수 없는 카드 리더 모델입니다";
        QTest::newRow("serial without a port") << QStringList{"--reader", "JST1320"} << 1
                                               << "시리얼 카드 리더 JST1320에는 포트가 필요합니다";
        QTest::newRow("serial on port NONE") << QStringList{"--reader", "MS7120", "--comport", "NONE"} << 1
                                             << "시리얼 카드 리더 MS7120에는 포트가 필요합니다";
        QTest::newRow("keyboard type with a port") << QStringList{"--reader", "KBTYPE", "--comport", "/dev/ttyS0"} << 1
                                                   << "카드 리더 KBTYPE은(는) 포트를 쓰지 않습니다";
        // A line break in the port would put a new section into the settings file, so the value is
        // refused.
        QTest::newRow("port with a line break") << QStringList{"--reader", "MS7120", "--comport", "/dev/ttyS0\n[DBMS]"} << 1
                                                << "카드 리더 포트가 올바르지 않습니다";
        QTest::newRow("empty port") << QStringList{"--reader", "MS7120", "--comport", ""} << 1
                                    << "카드 리더 포트가 올바르지 않습니다";
    }

    // The settings file starts with another section, a reader of a different model and port, and
    // an extra READER key LEFT, all with CR LF line ends.
    void configureReader()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString conf = dir.filePath(QStringLiteral("zelvobrivo.conf"));
        // On refusal the file must stay byte for byte as written here. On success only MODEL and
        // COMPORT change, which is why LEFT and APP TYPE are compared too.
        const QByteArray before = "[APP]\r\nTYPE=0\r\n[READER]\r\nMODEL=CR-100\r\nCOMPORT=ttyS1\r\nLEFT=3\r\n";
        writeFile(conf, before);

        const Run run = brivoctl(QStringList{"configure", "--dir", dir.path()} + options);
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode != 0) {
            QVERIFY2(run.err.startsWith(QStringLiteral("brivoctl: ") + expected), qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
            QCOMPARE(fileContents(conf), before);
            return;
        }
        const IniFile ini(conf);
        // This comparison uses `expected` with its space. The replace() in the QCOMPARE after it
        // changes `expected` in place to use tabs, so the order of the two checks matters.
        QCOMPARE(ini.readString("READER", "MODEL") + u' ' + ini.readString("READER", "COMPORT"), expected);
        QCOMPARE(ini.readString("READER", "LEFT"), QStringLiteral("3"));
        QCOMPARE(ini.readString("APP", "TYPE"), QStringLiteral("0"));
        // Success prints one tab-separated line: "reader", model, port and settings path. For
        // example "MS7120 /dev/ttyUSB0" becomes "reader\tMS7120\t/dev/ttyUSB0\t" followed by the
        // path.
        QCOMPARE(run.out, QStringLiteral("reader\t%1\t%2\n").arg(expected.replace(u' ', u'\t'), conf));
        // writeFile created the file with the process's default mode; configure leaves it at 0600.
        QCOMPARE(fileMode(conf), 0600);
    }

    // The PC/SC reader: its name prefix and UID format written with the model (defaults: empty,
    // HEX), for that model only; a refused value exits 1 and leaves the settings as they were.
    void configurePcscReader_data()
    {
        // Success rows list MODEL, COMPORT, PCSCREADER and UIDFORMAT as read back. Refusal rows
        // hold one string, the start of the message.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("expected"); // MODEL, COMPORT, PCSCREADER, UIDFORMAT, or the message
        // The file starts with UIDFORMAT=DECBE, yet configure without --uidformat writes HEX, so
        // the old format is reset rather than kept.
        QTest::newRow("defaults") << QStringList{"--reader", "PCSC"} << 0 << QStringList{"PCSC", "NONE", "", "HEX"};
        // Unlike the model name, the UID format matches without regard to case: "dec" is written
        // as DEC.
        QTest::newRow("named, decimal") << QStringList{"--reader", "PCSC", "--pcscreader", "ACS ACR122U", "--uidformat", "dec"}
                                        << 0 << QStringList{"PCSC", "NONE", "ACS ACR122U", "DEC"};
        QTest::newRow("big-endian decimal") << QStringList{"--reader", "PCSC", "--uidformat", "DECBE"} << 0
                                            << QStringList{"PCSC", "NONE", "", "DECBE"};
        QTest::newRow("unknown format") << QStringList{"--reader", "PCSC", "--uidformat", "BCD"} << 1
                                        << QStringList{"알 수 없는 카드번호 형식입니다: \"BCD\". HEX, DEC, DECBE 중 하나를 지정하십시오."};
        // Leading blanks in the reader name are refused, as are line breaks.
        QTest::newRow("name with blanks around it") << QStringList{"--reader", "PCSC", "--pcscreader", " ACS"} << 1
                                                    << QStringList{"PC/SC 리더 이름이 올바르지 않습니다"};
        QTest::newRow("name with a line break") << QStringList{"--reader", "PCSC", "--pcscreader", "ACS\n[DBMS]"} << 1
                                                << QStringList{"PC/SC 리더 이름이 올바르지 않습니다"};
        // The PC/SC-only options are refused for any other model, even a serial reader that is
        // otherwise valid.
        QTest::newRow("format for a serial reader")
            << QStringList{"--reader", "MS7120", "--comport", "ttyS0", "--uidformat", "DEC"} << 1
            << QStringList{"--pcscreader와 --uidformat은 PC/SC 리더(--reader PCSC)에만 씁니다."};
        QTest::newRow("PC/SC with a port") << QStringList{"--reader", "PCSC", "--comport", "/dev/ttyS0"} << 1
                                           << QStringList{"카드 리더 PCSC은(는) 포트를 쓰지 않습니다"};
    }

    // Same shape as configureReader: a prepared file that any refusal must leave byte for byte.
    void configurePcscReader()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString conf = dir.filePath(QStringLiteral("zelvobrivo.conf"));
        const QByteArray before = "[READER]\r\nMODEL=CR-100\r\nCOMPORT=ttyS1\r\nUIDFORMAT=DECBE\r\n";
        writeFile(conf, before);

        const Run run = brivoctl(QStringList{"configure", "--dir", dir.path()} + options);
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode != 0) {
            QVERIFY2(run.err.startsWith(QStringLiteral("brivoctl: ") + expected.first()), qPrintable(run.err));
            QCOMPARE(fileContents(conf), before);
            return;
        }
        const IniFile ini(conf);
        QStringList written;
        // The "<missing>" default tells an absent key from an empty one. The "defaults" row
        // expects an empty PCSCREADER, so the key must be written even when no name was given.
        for (const char *key : {"MODEL", "COMPORT", "PCSCREADER", "UIDFORMAT"})
            written << ini.readString("READER", QLatin1String(key), QStringLiteral("<missing>"));
        QCOMPARE(written, expected);
        // A PC/SC configuration prints two lines: the reader line with port NONE, then "pcsc" with
        // the name and the format. In the defaults row the name is empty.
        QCOMPARE(run.out, QStringLiteral("reader\tPCSC\tNONE\t%1\npcsc\t%2\t%3\n").arg(conf, expected.at(2), expected.at(3)));
    }

    // With the server in one command: both written, or (a refused reader) nothing, before the
    // password is even read.
    void configureServerAndReader()
    {
        QTemporaryDir dir;
        const QString conf = dir.filePath(QStringLiteral("zelvobrivo.conf"));
        // The model "KB" is unknown, so the run exits 1 and no settings file appears, although the
        // server and password are valid. The reader is checked before the server settings are
        // written.
        Run run = brivoctl({"configure", "--server", "10.0.0.5", "--password-stdin", "--reader", "KB", "--dir", dir.path()}, "pw\n");
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!QFile::exists(conf));

        run = brivoctl({"configure", "--server", "10.0.0.5", "--password-stdin", "--reader", "KBTYPE", "--dir", dir.path()}, "pw\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // When one run writes both parts, the shared line is printed before the reader line.
        QCOMPARE(run.out, QStringLiteral("shared\t%1\nreader\tKBTYPE\tNONE\t%1\n").arg(conf));
        const IniFile ini(conf);
        QCOMPARE(ini.readString("DBMS", "IP"), QStringLiteral("10.0.0.5"));
        QCOMPARE(ini.readString("READER", "MODEL"), QStringLiteral("KBTYPE"));

        // Stand-alone and reader options combine the same way, with no password read.
        run = brivoctl({"configure", "--standalone", "--reader", "NONE", "--dir", dir.path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(IniFile(conf).readString("APP", "TYPE"), QStringLiteral("1"));
        QCOMPARE(IniFile(conf).readString("READER", "MODEL"), QStringLiteral("NONE"));
    }

    void configureShared_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("user");
        // Every row except "defaults" passes all of these. Without them configure writes port 3050
        // and user SYSDBA and leaves COMNAME empty.
        const QStringList all = {"--port", "3051", "--user", "ADMIN", "--comname", "SERVER-PC"};
        // A quote and a blank inside the password must survive storage and decoding unchanged.
        QTest::newRow("all options") << all << QByteArray("s3cr'et pw\n") << QString("s3cr'et pw") << QString("3051")
                                     << QString("ADMIN");
        // Passwords long enough that the enciphered text cannot hold them by chance.
        QTest::newRow("defaults") << QStringList() << QByteArray("pw-6d1f\n") << QString("pw-6d1f") << QString("3050")
                                  << QString("SYSDBA");
        // Only the first line of standard input is the password. A missing final line break, a
        // trailing CR and a second line all give the same "pw-6d1f".
        QTest::newRow("no final line break") << all << QByteArray("pw-6d1f") << QString("pw-6d1f") << QString("3051") << QString("ADMIN");
        QTest::newRow("CR LF") << all << QByteArray("pw-6d1f\r\n") << QString("pw-6d1f") << QString("3051") << QString("ADMIN");
        QTest::newRow("only the first line") << all << QByteArray("pw-6d1f\nsecond\n") << QString("pw-6d1f") << QString("3051") << QString("ADMIN");
        // A UTF-8 password with a blank in it must round-trip as text.
        QTest::newRow("Korean") << all << QString("비밀 번호\n").toUtf8() << QString("비밀 번호") << QString("3051")
                                 << QString("ADMIN");
    }

    void configureShared()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, input);
        QFETCH(QString, password);
        QFETCH(QString, port);
        QFETCH(QString, user);
        QTemporaryDir dir;
        const QString conf = dir.filePath(QStringLiteral("zelvobrivo.conf"));
        // An installation's own key text and a section of the checker that must survive.
        writeFile(conf, "[SITE]\r\nKEYTEXT=0123456789ABCDEF0123456789ABCDEF\r\n[READER]\r\nPORT=COM3\r\n");

        // --dir follows the fixed options, and the row's options come last.
        const Run run = brivoctl(QStringList{"configure", "--server", "192.168.0.10", "--password-stdin", "--dir",
                                             dir.path()} + options, input);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The plain password must appear nowhere in the program's output.
        QVERIFY(!run.out.contains(password) && !run.err.contains(password));

        const IniFile ini(conf);
        QCOMPARE(ini.readString("APP", "TYPE"), QStringLiteral("0"));
        QCOMPARE(ini.readString("DBMS", "IP"), QStringLiteral("192.168.0.10"));
        QCOMPARE(ini.readString("DBMS", "PORT"), port);
        QCOMPARE(ini.readString("DBMS", "ID"), user);
        // COMNAME is empty only for the "defaults" row, the one row without options.
        QCOMPARE(ini.readString("DBMS", "COMNAME"), options.isEmpty() ? QString() : QStringLiteral("SERVER-PC"));
        QCOMPARE(ini.readString("READER", "PORT"), QStringLiteral("COM3"));
        QCOMPARE(ini.readString("SITE", "KEYTEXT"), QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
        // The stored PW is not empty and does not contain the plain password. Yet TDbInfo reading
        // the same file returns the password exactly, so the stored text can be turned back into
        // it.
        const QString stored = ini.readString("DBMS", "PW");
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains(password));

        TDbInfo info;
        info.GetDatabaseInfo(conf);
        QCOMPARE(info.UserPassword(), password);
        // Written 0644 above; it holds the database password, so it is tightened.
        QCOMPARE(fileMode(conf), 0600);
    }

    void configureStandaloneKeepsTheServer()
    {
        QTemporaryDir dir;
        const QString conf = dir.filePath(QStringLiteral("zelvobrivo.conf"));
        // First comes a shared configuration with a server address; the stand-alone run after it
        // changes only the application type.
        QCOMPARE(brivoctl({"configure", "--server", "10.0.0.5", "--password-stdin", "--dir", dir.path()}, "pw\n").exitCode, 0);
        const Run run = brivoctl({"configure", "--standalone", "--dir", dir.path()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const IniFile ini(conf);
        QCOMPARE(ini.readString("APP", "TYPE"), QStringLiteral("1"));
        // The DBMS address written before survives, and the file keeps mode 0600.
        QCOMPARE(ini.readString("DBMS", "IP"), QStringLiteral("10.0.0.5"));
        QCOMPARE(fileMode(conf), 0600);
    }

    // A settings file too large to read is named on standard error, never read whole and never
    // written over.
    void oversizedSettingsFile_data()
    {
        // One row per command that reads the settings file, including both forms of configure,
        // which would otherwise rewrite it.
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("check") << QStringList{"check", "1000000001", "--period", "lunch", "--no-notice"} << QByteArray();
        QTest::newRow("create-db") << QStringList{"create-db"} << QByteArray();
        QTest::newRow("seed-demo") << QStringList{"seed-demo"} << QByteArray();
        QTest::newRow("configure") << QStringList{"configure", "--server", "127.0.0.1", "--password-stdin"}
                                   << QByteArray("pw\n");
        QTest::newRow("configure stand-alone") << QStringList{"configure", "--standalone"} << QByteArray();
    }

    void oversizedSettingsFile()
    {
        QFETCH(QStringList, command);
        QFETCH(QByteArray, input);
        QTemporaryDir dir;
        const QString conf = dir.filePath(QStringLiteral("zelvobrivo.conf"));
        // A small valid file, which the resize then extends to 150,000,000 bytes.
        writeFile(conf, "[APP]\r\nTYPE=0\r\n[DBMS]\r\nIP=127.0.0.1\r\n");
        {
            QFile file(conf);
            QVERIFY(file.resize(150'000'000)); // sparse: costs no disk
        }
        // Kept so the checks below can show that no command wrote to the file.
        const QDateTime modified = QFileInfo(conf).lastModified();

        // --alias is passed so that the database commands get as far as reading the settings.
        const Run run = brivoctl(command + QStringList{"--dir", dir.path(), "--alias", Alias}, input);
        // Each command exits 1, names the file and its size problem on standard error, and prints
        // nothing on standard output. Afterwards the file's size and modification time are
        // unchanged.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(conf) && run.err.contains(QStringLiteral("너무 커서")), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(QFileInfo(conf).size(), qint64(150'000'000));
        QCOMPARE(QFileInfo(conf).lastModified(), modified);
    }

    // Where create-db creates: only through an alias the server has registered, at the
    // configured address and port. Firebird would create an unknown alias as a file in its
    // working folder.
    void creationTarget_data()
    {
        // Rows give the alias and port to use, and text that standard error must contain.
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("unregistered alias")
            << "zbtest_unregistered" << TestServer::port()
            << "데이터베이스 별칭 \"zbtest_unregistered\"이(가) /etc/firebird/3.0/databases.conf 파일에 등록되어 있지 "
               "않아 데이터베이스를 만들지 않았습니다.";
        // Nothing listens on port 1.
        QTest::newRow("other port") << Alias << "1" << "cannot create the database \"127.0.0.1/1:zbtest_cli\"";
    }

    void creationTarget()
    {
        QFETCH(QString, alias);
        QFETCH(QString, port);
        QFETCH(QString, message);
        // The class alias's database is dropped first, so the final checks see only what this run
        // could have created.
        TestDatabase::drop(Alias);
        QTemporaryDir dir;
        // The server's SYSDBA password plus a line break answers both configure and create-db.
        const QByteArray sysdba = TestServer::sysdbaPassword().toUtf8() + '\n';
        Run run = brivoctl({"configure", "--server", TestServer::host(), "--port", port, "--password-stdin",
                            "--dir", dir.path()}, sysdba);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        // create-db reads its password from standard input and uses the row's alias, not the
        // class's.
        run = brivoctl({"create-db", "--password-stdin", "--dir", dir.path(), "--alias", alias}, sysdba);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        // No database file exists for the class alias after either attempt.
        QVERIFY(!QFile::exists(TestServer::databaseFile(Alias)));
        // Stray files are removed before the comparison, because a failing QCOMPARE returns at
        // once and would leave them for later runs.
        const QStringList stray = TestServer::strayFiles(alias);
        for (const QString &path : stray)
            QFile::remove(path);
        QCOMPARE(stray, QStringList());
    }

    void configureFailures_data()
    {
        // `folder` is joined to the scratch folder; `message` is a piece of the expected standard
        // error.
        QTest::addColumn<QString>("folder"); // relative to a scratch folder
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        // The --dir path names an existing regular file.
        QTest::newRow("folder is a file") << QString("file") << QByteArray("pw\n") << QString("같은 이름의 파일이 있습니다.");
        QTest::newRow("folder below a file") << QString("file/station") << QByteArray("pw\n")
                                             << QString("경로의 일부가 폴더가 아닙니다.");
        // confdir holds a folder named zelvobrivo.conf, so the settings file cannot be written
        // there.
        QTest::newRow("settings file is a folder") << QString("confdir") << QByteArray("pw\n") << QString("zelvobrivo.conf");
        // "." is the scratch folder itself. Both no input and an empty line count as no password.
        QTest::newRow("no password") << QString(".") << QByteArray() << QString("no password");
        QTest::newRow("empty password") << QString(".") << QByteArray("\n") << QString("no password");
    }

    void configureFailures()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        QTemporaryDir scratch;
        // Prepared for every row: the regular file "file" and the folder confdir/zelvobrivo.conf.
        writeFile(scratch.filePath(QStringLiteral("file")), "x");
        QVERIFY(QDir(scratch.path()).mkpath(QStringLiteral("confdir/zelvobrivo.conf")));
        const QString dir = scratch.filePath(folder);

        const QList<QStringList> commands = {{"configure", "--server", "127.0.0.1", "--password-stdin"},
                                             {"configure", "--standalone"}};
        for (const QStringList &command : commands) {
            // Rows without "pw\n" are the password rows. Stand-alone reads no password and would
            // succeed there, so it runs only for the folder rows.
            if (input != "pw\n" && command.contains(QStringLiteral("--standalone")))
                continue; // no password read
            const Run run = brivoctl(command + QStringList{"--dir", dir}, input);
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(message), qPrintable(run.err));
        }
        // Neither command left a settings file in the scratch folder, which matters for the "."
        // rows.
        QVERIFY(!QFile::exists(scratch.filePath(QStringLiteral("zelvobrivo.conf"))));
    }

    void withoutDatabase_data()
    {
        // Each row is the content of a settings file plus a piece of the expected error. An empty
        // value means no file is written at all.
        QTest::addColumn<QByteArray>("settings"); // empty: no settings file
        QTest::addColumn<QString>("message");
        // The settings say stand-alone although a server address is present, and the database
        // commands refuse.
        QTest::newRow("stand-alone") << QByteArray("[APP]\nTYPE=1\n[DBMS]\nIP=127.0.0.1\n") << QString("stand-alone");
        QTest::newRow("no settings file") << QByteArray() << QString("no settings file");
        QTest::newRow("no server") << QByteArray("[APP]\nTYPE=0\n") << QString("no database server");
    }

    void withoutDatabase()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, message);
        QTemporaryDir dir;
        if (!settings.isEmpty())
            writeFile(dir.filePath(QStringLiteral("zelvobrivo.conf")), settings);
        // Every database command (check with and without a period, seed-demo and create-db) must
        // stop with status 1 and the row's message, printing nothing on standard output.
        for (const QStringList &command : QList<QStringList>{{"check", "1000000001", "--period", "lunch"},
                                                            {"check", "1000000001"}, {"seed-demo"}, {"create-db"}}) {
            const Run run = brivoctl(command + QStringList{"--dir", dir.path(), "--alias", Alias});
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(message), qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
        }
    }

    void createAndSeed()
    {
        // m_dbFolder could not be created, and everything below depends on it.
        QVERIFY(m_dbFolder.isValid());
        const QByteArray sysdba = TestServer::sysdbaPassword().toUtf8() + '\n';
        // More than the line break alone, so a real password is configured for the server.
        QVERIFY(sysdba.size() > 1);
        Run run = brivoctl({"configure", "--server", TestServer::host(), "--port", TestServer::port(), "--password-stdin",
                            "--dir", m_dbFolder.path()}, sysdba);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        TestDatabase::drop(Alias);
        // A fresh create prints "created" and the full connection string built from the configured
        // host, port and alias.
        run = brivoctl(dbArgs({"create-db", "--password-stdin"}), sysdba);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("created\t%1\n").arg(TestServer::connectionString(Alias)));

        // A second creation fails with the server's message, naming the statement but not the password.
        run = brivoctl(dbArgs({"create-db", "--password-stdin"}), sysdba);
        // Creating over the existing database exits 1. The message contains the statement and
        // leaves the password out.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("CREATE DATABASE")), qPrintable(run.err));
        QVERIFY(!run.err.contains(TestServer::sysdbaPassword()));

        FbConnection db = TestDatabase::connect(Alias);
        // Starts true so that a call which never sets it cannot pass the check below. The new
        // database has no stored windows, so the built-in ones come back.
        bool fromDatabase = true;
        QCOMPARE(times(LoadMealWindows(db, &fromDatabase)), times(MealWindows::defaults()));
        QVERIFY(!fromDatabase);

        // seed-demo reads no password and uses the configured settings.
        run = brivoctl(dbArgs({"seed-demo"}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Twelve demo students, one line each with two tab-separated fields. The first field is a
        // card number that must exist in TB_CUSTOMER.
        QCOMPARE(lines.size(), 12);
        for (const QString &line : lines) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            QCOMPARE(fields.size(), 2);
            QVERIFY2(!student(db, QStringLiteral("CARDNO = '%1'").arg(fields[0])).isEmpty(), qPrintable(line));
        }
        // After seeding the same times come back, but now read from the database.
        QCOMPARE(times(LoadMealWindows(db, &fromDatabase)), times(MealWindows::defaults()));
        QVERIFY(fromDatabase);

        // The roster shows every case it promises.
        for (const char *condition : {"DORMANCY = 1", "DORMANCY = 0 AND DINYN = 0",
                                      "DORMANCY = 0 AND LUNYN = 1 AND LUNYOIL = '월화수목금'",
                                      "DORMANCY = 0 AND LUNYN = 1 AND LUNYOIL = '토일'",
                                      "DORMANCY = 0 AND LUNYN = 1 AND LUNYOIL IS NULL",
                                      "DORMANCY = 0 AND MONYOIL = '월화수목금토일' AND LUNYOIL = '월화수목금토일'"
                                      " AND DINYOIL = '월화수목금토일' AND MONYN = 1 AND LUNYN = 1 AND DINYN = 1",
                                      "CUSTNAME SIMILAR TO '[가-힣]+'"})
            QVERIFY2(!student(db, QString::fromUtf8(condition)).isEmpty(), condition);

        // A second seed is refused because students exist. m_seeded is set only after this last
        // check.
        run = brivoctl(dbArgs({"seed-demo"}));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("이미 학생이 있습니다")), qPrintable(run.err));
        m_seeded = true;
    }

    void checkCards_data()
    {
        // `expected` is the exact line check prints, without its line break.
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("expected");
        // Without a seeded database no rows are added, and checkCards skips itself in that case
        // too.
        if (!m_seeded)
            return;
        FbConnection db = TestDatabase::connect(Alias);
        // Builds a pair: the card of the first student matching `condition`, and the line expected
        // for it. That line is verdict number, verdict name, student number and name,
        // tab-separated.
        const auto known = [&db](int verdict, const char *condition) {
            const QStringList s = student(db, QString::fromUtf8(condition));
            return QPair<QString, QString>(s.value(0), QStringList{QString::number(verdict), verdictName(verdict),
                                                                   s.value(1), s.value(2)}.join(QLatin1Char('\t')));
        };
        // Each verdict follows from the seeded roster: lunch every day is served, no dinner chosen
        // is not signed up, and lunch with no weekdays is the wrong weekday.
        const auto everyDay = known(ckServed, "DORMANCY = 0 AND LUNYN = 1 AND LUNYOIL = '월화수목금토일'");
        const auto noDinner = known(ckNotSignedUp, "DORMANCY = 0 AND DINYN = 0");
        const auto noDays = known(ckWrongWeekday, "DORMANCY = 0 AND LUNYN = 1 AND LUNYOIL IS NULL");
        // A dormant student's card gives the unknown-card line, with no student fields.
        const QString dormant = student(db, QStringLiteral("DORMANCY = 1")).value(0);
        const QString unknown = QStringLiteral("4\tckUnknownCard");

        QTest::newRow("served") << everyDay.first << QString("lunch") << everyDay.second;
        // Rows run in order, so this row repeats the served card after the "served" row recorded
        // it. Only the verdict part of the line is swapped, for the already-served one.
        QTest::newRow("same again") << everyDay.first << QString("lunch")
                                    << QString(everyDay.second).replace("5\tckServed", "3\tckAlreadyServed");
        QTest::newRow("not signed up for dinner") << noDinner.first << QString("dinner") << noDinner.second;
        QTest::newRow("no weekdays") << noDays.first << QString("lunch") << noDays.second;
        QTest::newRow("unknown card") << QString("9999999999") << QString("lunch") << unknown;
        // Card texts that look like SQL must come back as unknown cards.
        QTest::newRow("quotes") << QString("' OR ''='") << QString("lunch") << unknown;
        QTest::newRow("SQL text") << QString("1; DELETE FROM X") << QString("lunch") << unknown;
        QTest::newRow("dormant") << dormant << QString("lunch") << unknown;
    }

    void checkCards()
    {
        if (!m_seeded)
            QSKIP("no seeded database");
        QFETCH(QString, cardNo);
        QFETCH(QString, period);
        QFETCH(QString, expected);
        // --period fixes the meal so results don't depend on the clock. "--" ends the options, so
        // any card text is taken as the card operand.
        const Run run = brivoctl(dbArgs({"check", "--no-notice", "--period", period}) + QStringList{"--", cardNo});
        // Output is compared before the status so that a failure shows the actual line.
        QCOMPARE(run.out, expected + QLatin1Char('\n'));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }

    // An accepted check sends the station's notice; a refused one sends nothing.
    void mealNotice()
    {
        if (!m_seeded)
            QSKIP("no seeded database");
        // Bound to an unused local port; the target string gives check that port.
        QUdpSocket console;
        QVERIFY(console.bind(QHostAddress::LocalHost, 0));
        const QString target = QStringLiteral("127.0.0.1:%1").arg(console.localPort());

        struct Step
        {
            QStringList arguments;
            bool notice;
        };
        // 1000000010 eats every meal every day.
        const QList<Step> steps = {
            {{"check", "--period", "dinner", "--no-notice", "1000000010"}, false},     // served, left out
            {{"check", "--period", "breakfast", "--notice-to", target, "1000000010"}, true}, // served
            {{"check", "--period", "breakfast", "--notice-to", target, "1000000010"}, false}, // already served
            {{"check", "--period", "breakfast", "--notice-to", target, "9999999999"}, false}, // unknown card
        };
        // Dinner and breakfast are separate meals, so the second step is served although the first
        // served the same card. The repeat in the third step is then already served and sends
        // nothing.
        for (const Step &step : steps) {
            const Run run = brivoctl(dbArgs(step.arguments));
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            // brivoctl has ended: a datagram it sent is already waiting.
            QCOMPARE(console.hasPendingDatagrams(), step.notice);
            // An accepted check sends exactly one datagram, "Data Add", and nothing after it.
            if (step.notice) {
                QCOMPARE(console.receiveDatagram().data(), QByteArray("Data Add"));
                QVERIFY(!console.hasPendingDatagrams());
            }
        }
    }

    // A meal row held by an open transaction: two lock waits, then the row-in-use text on stderr.
    // Interrupted while it waits, brivoctl ends at once with status 1 and records nothing.
    void heldRowAndInterruption()
    {
        if (!m_seeded)
            QSKIP("no seeded database");
        FbConnection db = TestDatabase::connect(Alias);
        // Student 9001 with card HELD0001 takes lunch every day and is not dormant.
        ExecuteStatement(db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, LUNYN, LUNYOIL, DORMANCY)"
                                            " VALUES (9001, '99001', 'HELD0001', '잠금', 1, '월화수목금토일', 0)"));
        // A second connection whose open transaction inserts a meal row for 9001 and keeps it
        // uncommitted until the rollback below.
        FbConnection holder = TestDatabase::connect(Alias);
        FbTransaction holding = holder.startTransaction();
        holder.executeImmediate(holding, QStringLiteral(
            "INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL) VALUES (GEN_ID(GEN_TB_SALES_IDNO, 1), 9001, CURRENT_DATE, '월')"));

        // After the waits give up, the run exits 1 with the row-in-use text on standard error.
        const Run held = brivoctl(dbArgs({"check", "--no-notice", "--period", "lunch", "HELD0001"}));
        QCOMPARE(held.exitCode, 1);
        QVERIFY2(held.err.contains(QStringLiteral("다른 곳에서 사용 중인 자료입니다. 잠시 후 다시 시도하세요.")), qPrintable(held.err));

        // Each signal must end a run that is still waiting for the held row.
        for (const int signal : {SIGTERM, SIGINT}) {
            QProcess process;
            process.start(QStringLiteral(BRIVOCTL_PATH), dbArgs({"check", "--no-notice", "--period", "lunch", "HELD0001"}));
            QVERIFY(process.waitForStarted());
            QTest::qWait(1000); // connected and waiting for the held row
            ::kill(pid_t(process.processId()), signal);
            QVERIFY(process.waitForFinished(5000));
            // A normal exit with status 1 shows the program caught the signal and ended on its
            // own, rather than being killed by it.
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 1);
            QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("중단되었습니다")));
        }
        // Once the holder rolls back, zero sales for 9001 show that none of the three runs
        // recorded a meal.
        holding.rollback();
        QCOMPARE(SelectRows(db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE SCUSTIDNO = 9001")).at(0).at(0).toInt(), 0);
        // The student is removed so later tests see the seeded roster.
        ExecuteStatement(db, QStringLiteral("DELETE FROM TB_CUSTOMER WHERE CUSTOMERIDNO = 9001"));
    }

    void mealWindowsFromTheDatabase()
    {
        if (!m_seeded)
            QSKIP("no seeded database");
        FbConnection db = TestDatabase::connect(Alias);
        // Stored windows unlike the built-in ones must come back from LoadMealWindows, with
        // fromDatabase set.
        ExecuteStatement(db, QStringLiteral("UPDATE TB_SETUPTIME SET MSTIME = '06:00:00', METIME = '09:00:00', LSTIME = '11:30:00',"
                                   " LETIME = '13:00:00', DSTIME = '17:30:00', DETIME = '19:00:00'"));
        bool fromDatabase = false;
        QCOMPARE(times(LoadMealWindows(db, &fromDatabase)),
                 (QList<QTime>{QTime(6, 0), QTime(9, 0), QTime(11, 30), QTime(13, 0), QTime(17, 30), QTime(19, 0)}));
        QVERIFY(fromDatabase);

        // Windows that never open: whatever the time, no meal runs and nothing is checked.
        ExecuteStatement(db, QStringLiteral("UPDATE TB_SETUPTIME SET MSTIME = '00:00:00', METIME = '00:00:00', LSTIME = '00:00:00',"
                                   " LETIME = '00:00:00', DSTIME = '00:00:00', DETIME = '00:00:00'"));
        // A student who takes dinner, so the result below cannot be a signup refusal.
        const QString card = student(db, QStringLiteral("DORMANCY = 0 AND DINYN = 1")).value(0);
        // With no --period, check picks the meal from the current time. With every window empty it
        // prints "0\trest" and checks nothing.
        const Run run = brivoctl(dbArgs({"check", card}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("0\trest\n"));

        // A failing read gives the built-in windows.
        FbConnection closed;
        // A default-constructed connection that was never opened.
        QCOMPARE(times(LoadMealWindows(closed, &fromDatabase)), times(MealWindows::defaults()));
        QVERIFY(!fromDatabase);
        // With TB_SETUPTIME empty the built-in windows come back too. The table stays empty for
        // mealTimes, which inserts its own row.
        ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SETUPTIME"));
        QCOMPARE(times(LoadMealWindows(db, &fromDatabase)), times(MealWindows::defaults()));
        QVERIFY(!fromDatabase);
    }

    // The meal periods as the window shows them, and set by the window's rules.
    void mealTimes()
    {
        if (!m_seeded)
            QSKIP("no seeded database");
        FbConnection db = TestDatabase::connect(Alias);
        // A single row: breakfast 07:00:00 to 07:00:59, lunch to 16:59:59, dinner 17:00:00 to
        // 20:00:00.
        ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SETUPTIME"));
        ExecuteStatement(db, QStringLiteral("INSERT INTO TB_SETUPTIME (TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME)"
                                            " VALUES (1, '07:00:00', '07:00:59', '11:00:00', '16:59:59', '17:00:00', '20:00:00')"));
        // An older save's 07:00:00 ~ 07:00:59 shows as 07:00 ~ 07:00: unused.
        Run run = brivoctl(dbArgs({"meal-times"}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Each period prints its name, start and end as HH:mm, and used or unused, tab-separated.
        // Breakfast shows the same start and end and is unused.
        QCOMPARE(run.out, QStringLiteral("아침\t07:00\t07:00\tunused\n점심\t11:00\t16:59\tused\n저녁\t17:00\t20:00\tused\n"));

        // Touching periods are set, stored as the window stores them; periods not named stay.
        run = brivoctl(dbArgs({"meal-times", "--breakfast", "6:30-10:59", "--lunch", "11:00-13:30"}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("아침\t06:30\t10:59\tused\n점심\t11:00\t13:30\tused\n저녁\t17:00\t20:00\tused\n"));
        // Reads the stored row back as six HH:mm:ss times joined by blanks.
        const auto stored = [&db] {
            QStringList times;
            for (const QVariant &value : SelectRows(db, QStringLiteral("SELECT MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME"
                                                                       " FROM TB_SETUPTIME")).value(0))
                times << value.toTime().toString(QStringLiteral("HH:mm:ss"));
            return times.join(u' ');
        };
        // Starts get :00 and ends :59, so "6:30-10:59" is stored as 06:30:00 and 10:59:59. Dinner
        // was not named, but its stored 20:00:00 becomes 20:00:59: every period is written back in
        // this form.
        QCOMPARE(stored(), QStringLiteral("06:30:00 10:59:59 11:00:00 13:30:59 17:00:00 20:00:59"));

        // Refused as the window refuses, in its words; nothing changes.
        run = brivoctl(dbArgs({"meal-times", "--lunch", "11:00-17:00"}));
        // Lunch ending at 17:00 overlaps dinner starting at 17:00, because the end minute still
        // belongs to the meal. The message is compared whole.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QStringLiteral("brivoctl: 점심(11:00~17:00)과 저녁(17:00~20:00) 시간이 겹칩니다.\n"
                                         "끝 시각의 1분 동안도 급식 시간입니다. 다음 시간은 그다음 분부터 시작하도록 맞추세요. "
                                         "(예: 16:59까지, 17:00부터)\n"));
        // A start after its end is refused; then an hour of 25 is refused with the expected format
        // in the message.
        run = brivoctl(dbArgs({"meal-times", "--dinner", "20:00-17:00"}));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("저녁 시간의 시작이 끝보다 늦습니다")), qPrintable(run.err));
        run = brivoctl(dbArgs({"meal-times", "--dinner", "17:00-25:00"}));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("HH:MM-HH:MM")), qPrintable(run.err));
        // None of the refused runs changed the stored row.
        QCOMPARE(stored(), QStringLiteral("06:30:00 10:59:59 11:00:00 13:30:59 17:00:00 20:00:59"));

        // Unused, the breakfast's stored times are its start twice.
        run = brivoctl(dbArgs({"meal-times", "--breakfast", "07:00-07:00"}));
        // An equal start and end marks breakfast unused. Storage then keeps the start for both
        // times, with no :59.
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(run.out.startsWith(QStringLiteral("아침\t07:00\t07:00\tunused\n")));
        QVERIFY(stored().startsWith(QStringLiteral("07:00:00 07:00:00 ")));

        // A stray operand is a usage error.
        run = brivoctl(dbArgs({"meal-times", "extra"}));
        QCOMPARE(run.exitCode, 2);
        // Restores a complete row of windows for later tests.
        ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SETUPTIME"));
        ExecuteStatement(db, QStringLiteral("INSERT INTO TB_SETUPTIME (TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME)"
                                            " VALUES (1, '07:00:00', '10:59:59', '11:00:00', '16:59:59', '17:00:00', '20:00:00')"));
    }

    // Reports written exactly where --out says, in the format asked for.
    void reports()
    {
        if (!m_seeded)
            QSKIP("no seeded database");
        QTemporaryDir out;
        // Today's date is the upper bound, so every recorded meal falls in the range.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QString csv = out.filePath(QStringLiteral("daily.csv"));
        // Report 2 as CSV, written to exactly the given path.
        Run run = brivoctl(dbArgs({"report", "2", "--from", "2000-01-01", "--to", today, "--format", "csv", "--out", csv}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first three bytes are skipped before decoding, and rows end in CR LF. The first row
        // must be the header and the last the total row.
        const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QStringLiteral("연월일,요일,아침,점심,저녁,소계"));
        QVERIFY2(lines.last().startsWith(QStringLiteral("합계,")), qPrintable(lines.last()));

        // No extension rule: the name stays as given, whatever the format.
        const struct {
            const char *format;
            QByteArray start;
        } formats[] = {{"xls", QByteArray::fromHex("D0CF11E0A1B11AE1")}, {"xlsx", "PK\x03\x04"}, {"pdf", "%PDF"}};
        for (const auto &f : formats) {
            const QString name = out.filePath(QStringLiteral("roster-%1.txt").arg(QLatin1String(f.format)));
            // Report 0 is asked for with no date range here.
            run = brivoctl(dbArgs({"report", "0", "--format", QString::fromLatin1(f.format), "--out", name}));
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QFile written(name);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY2(written.read(8).startsWith(f.start), f.format);
        }

        // The meal list with the columns the window shows: its hidden student key stays out.
        const QString meals = out.filePath(QStringLiteral("meals.txt"));
        run = brivoctl(dbArgs({"report", "1", "--from", "2000-01-01", "--to", today, "--format", "txt", "--out", meals}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QFile mealFile(meals);
        QVERIFY(mealFile.open(QIODevice::ReadOnly));
        // After the same three leading bytes, the header starts with the visible columns and
        // leaves the student key column out.
        const QString header = QString::fromUtf8(mealFile.readLine().mid(3)).trimmed();
        QVERIFY2(header.startsWith(QStringLiteral("일련번호\t연월일\t요일")) && !header.contains(QStringLiteral("SCUSTIDNO")),
                 qPrintable(header));

        // The chart alone, for the reports that have one.
        const QString chart = out.filePath(QStringLiteral("rates.png"));
        run = brivoctl(dbArgs({"report", "6", "--from", "2000-01-01", "--to", today, "--format", "png", "--out", chart}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The chart is one 800×500 image, and its path is the only output line.
        const QImage image(chart);
        QCOMPARE(image.size(), QSize(800, 500));
        QCOMPARE(run.out, chart + u'\n');

        // Thirty classes more, all three meals served on one day: more bars than one image holds
        // with their labels, so the further parts go beside it, each path printed.
        FbConnection db = TestDatabase::connect(Alias);
        // Adds 30 students, 8000 to 8029, each in its own class 1 to 30. Each gets one sale
        // holding all three meals on 2001-01-01, a date no other test uses.
        ExecuteStatement(db, QStringLiteral(
            "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 30) DO BEGIN"
            " INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, MONYN, MONYOIL, LUNYN,"
            " LUNYOIL, DINYN, DINYOIL, DORMANCY) VALUES (8000 + :i, 'R' || :i, 'RATE' || :i, '학급', '9', :i + 1, 1,"
            " '월화수목금토일', 1, '월화수목금토일', 1, '월화수목금토일', 0);"
            " INSERT INTO TB_SALES (SALESIDNO, SCUSTIDNO, SDATE, SYOIL, BREAKFAST, LUNCH, DINNER)"
            " VALUES (80000 + :i, 8000 + :i, DATE '2001-01-01', '월', 1, 1, 1);"
            " i = i + 1; END END"));
        // Report 6 for that single day, into the same chart path as before.
        run = brivoctl(dbArgs({"report", "6", "--from", "2001-01-01", "--to", "2001-01-01", "--format", "png", "--out", chart}));
        // The added rows are deleted before the status check, since a failing QVERIFY returns and
        // would leave them behind.
        ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SALES WHERE SCUSTIDNO >= 8000 AND SCUSTIDNO < 8030"));
        ExecuteStatement(db, QStringLiteral("DELETE FROM TB_CUSTOMER WHERE CUSTOMERIDNO >= 8000 AND CUSTOMERIDNO < 8030"));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QStringList paths = run.out.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(paths.size() >= 2, qPrintable(run.out));
        // Part index 0 is the given path. Each later part is named beside it with its number:
        // index 1 becomes rates-2.png, index 2 rates-3.png, and each is also 800×500.
        for (int part = 0; part < paths.size(); ++part) {
            QCOMPARE(paths.at(part), part == 0 ? chart : out.filePath(QStringLiteral("rates-%1.png").arg(part + 1)));
            QCOMPARE(QImage(paths.at(part)).size(), QSize(800, 500));
        }

        const QString missing = out.filePath(QStringLiteral("missing/daily.csv"));
        // Each of these exits 1 with a message: an unknown report number, a chart for a report
        // without one, a date that doesn't exist, an unknown format, a missing folder, and
        // reversed dates.
        for (const QStringList &arguments : {QStringList{"report", "7", "--format", "csv", "--out", csv},
                                             QStringList{"report", "1", "--format", "png", "--out", chart},
                                             QStringList{"report", "2", "--from", "2026-02-30", "--format", "csv", "--out", csv},
                                             QStringList{"report", "2", "--format", "doc", "--out", csv},
                                             QStringList{"report", "2", "--format", "csv", "--out", missing},
                                             QStringList{"report", "2", "--from", "2026-12-14", "--to", "2026-11-15",
                                                         "--format", "csv", "--out", missing}}) {
            run = brivoctl(dbArgs(arguments));
            QCOMPARE(run.exitCode, 1);
            QVERIFY(!run.err.isEmpty());
        }
        // The last case has both a missing folder and reversed dates, and standard error ends with
        // the date message. No file ever appears at the missing path.
        QVERIFY2(run.err.endsWith(QStringLiteral("brivoctl: 시작일이 종료일보다 늦습니다.\n")), qPrintable(run.err));
        QVERIFY(!QFile::exists(missing));
    }

    // A station's log applied from the command line: the window's loading, engine and verdicts.
    void applyLog()
    {
        if (!m_seeded)
            QSKIP("no seeded database");
        FbConnection db = TestDatabase::connect(Alias);
        // Windows with lunch from 11:00 to 14:00 and dinner from 17:00 to 20:00, replacing the
        // ones left by mealTimes.
        ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SETUPTIME"));
        ExecuteStatement(db, QStringLiteral(
            "INSERT INTO TB_SETUPTIME (TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME)"
            " VALUES (1, '07:00:00', '09:00:00', '11:00:00', '14:00:00', '17:00:00', '20:00:00')"));
        // Student 9200 with card LOG00001 takes lunch every day.
        ExecuteStatement(db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, LUNYN, LUNYOIL, DORMANCY)"
                                            " VALUES (9200, '99200', 'LOG00001', '기록', 1, '월화수목금토일', 0)"));
        const QString everyMealRow = QStringLiteral("SELECT * FROM TB_SALES ORDER BY SALESIDNO");
        QTemporaryDir files;
        // Log lines are "date , time , card", separated by CR LF, and the third line is blank.
        const QString log = files.filePath(QStringLiteral("Cardcheck_261214.log"));
        writeFile(log, "2026-12-14 , 12:00:00 , LOG00001\r\n2026-12-14 , 12:05:00 , LOG00001\r\n\r\n"
                       "2026-12-14 , 12:06:00 , 9999999999\r\n2026-12-14 , 11:00:00 , LOG00001\r\n");
        const QString result = files.filePath(QStringLiteral("result.xlsx"));

        // A result file that cannot be written is refused before anything is applied.
        const QList<QVariantList> before = SelectRows(db, everyMealRow);
        // The result path lies in a missing folder. The run must be refused with no meal applied,
        // which the comparison after it proves against the snapshot.
        Run run = brivoctl(dbArgs({"apply-log", log, "--out", files.filePath(QStringLiteral("missing/result.xls"))}));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("폴더가 없습니다")), qPrintable(run.err));
        QCOMPARE(SelectRows(db, everyMealRow), before);

        run = brivoctl(dbArgs({"apply-log", log, "--out", result}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("1\t2026-12-14\t12:00:00\tLOG00001\t정상 저장\n"
                                         "2\t2026-12-14\t12:05:00\tLOG00001\t중복 이용\n"
                                         "4\t2026-12-14\t12:06:00\t9999999999\t미등록 카드번호\n"
                                         "5\t2026-12-14\t11:00:00\tLOG00001\t미신청자\n"
                                         "합계\t미신청자=1\t이용 요일 위반=0\t중복 이용=1\t미등록 카드번호=1\t정상 저장=1\t오류=0\n"));
        QFile written(result);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The result begins with the same four bytes as the xlsx report above.
        QCOMPARE(written.read(4), QByteArray("PK\x03\x04"));
        written.close();
        // Only the noon line was stored: one lunch row on the logged date, with its weekday and
        // 12:00 as lunch time.
        QCOMPARE(SelectRows(db, QStringLiteral("SELECT SDATE, SYOIL, LUNCH, LUNCHTIME FROM TB_SALES WHERE SCUSTIDNO = 9200")),
                 (QList<QVariantList>{{QDate(2026, 12, 14), QStringLiteral("월"), 1, QTime(12, 0)}}));

        // Again: nothing is counted twice.
        run = brivoctl(dbArgs({"apply-log", log}));
        // The same log again, without --out. The first line is now a duplicate too, giving two
        // duplicates and nothing saved.
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(QStringLiteral("1\t2026-12-14\t12:00:00\tLOG00001\t중복 이용\n")), qPrintable(run.out));
        QVERIFY2(run.out.endsWith(QStringLiteral("\t중복 이용=2\t미등록 카드번호=1\t정상 저장=0\t오류=0\n")), qPrintable(run.out));

        // A line that does not parse stops the run there, naming the line; no results are written.
        writeFile(log, "2026-12-14 , 18:00:00 , LOG00001\n2026-12-14 , 18:00 : 05 , LOG00001\n2026-12-15 , 12:00:00 , LOG00001\n");
        const QString stopped = files.filePath(QStringLiteral("stopped.xls"));
        run = brivoctl(dbArgs({"apply-log", log, "--out", stopped}));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QStringLiteral("1\t2026-12-14\t18:00:00\tLOG00001\t미신청자\n"));
        QVERIFY2(run.err.contains(QStringLiteral("2번째 줄의 시간을 읽을 수 없습니다: '18:00 : 05'")), qPrintable(run.err));
        QVERIFY(!QFile::exists(stopped));

        // A log file that does not exist.
        run = brivoctl(dbArgs({"apply-log", files.filePath(QStringLiteral("none.log"))}));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("파일을 열 수 없습니다")), qPrintable(run.err));

        // A line past 4 KB anywhere in the file stops the command before a meal is recorded.
        const QList<QVariantList> meals = SelectRows(db, everyMealRow);
        // The second line carries a 5000-digit card, longer than the 4 KB limit.
        writeFile(log, "2026-12-15 , 12:00:00 , LOG00001\n2026-12-15 , 12:01:00 , " + QByteArray(5000, '1') + "\n");
        run = brivoctl(dbArgs({"apply-log", log}));
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(QStringLiteral("2번째 줄이 너무 깁니다")), qPrintable(run.err));
        // Nothing printed and no meal stored, not even from the valid first line: line length is
        // checked for the whole file before any line is applied.
        QCOMPARE(SelectRows(db, everyMealRow), meals);

        // Removes the student, its meals and the windows set above.
        ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SALES WHERE SCUSTIDNO = 9200"));
        ExecuteStatement(db, QStringLiteral("DELETE FROM TB_CUSTOMER WHERE CUSTOMERIDNO = 9200"));
        ExecuteStatement(db, QStringLiteral("DELETE FROM TB_SETUPTIME"));
    }

    // A backup written by the server, checked by restoring it, and the same check on the file alone.
    // Quiet, only the file and the verdict are printed; --verbose adds the server's lines on
    // stderr. Damaged files are restored only by the embedded engine or on a private server
    // (test_backupprivate).
    void backupAndVerify()
    {
        if (!m_seeded)
            QSKIP("no seeded database");
        QTemporaryDir folders;
        // A folder the server can write to and this process can read.
        const QString folder = TestServer::reachableFolder(folders.path(), QStringLiteral("backups"));
        // A backup name is the folder, then the alias, two six-digit groups, an optional "_N"
        // suffix, and .fbk.
        const QRegularExpression fileName(QStringLiteral("^%1/zbtest_cli_\\d{6}_\\d{6}(_\\d+)?\\.fbk$")
                                              .arg(QRegularExpression::escape(folder)));
        // The verdict line, with a student count and a meal count.
        const QRegularExpression verdict(QStringLiteral("^검증 완료: 학생 \\d+명, 급식 \\d+건$"));

        // Plain, --verify and --verbose each print the file and the verdict, so every backup run
        // also verifies. Only --verbose adds gbak's lines on standard error; the others leave it
        // empty.
        for (const QStringList &options : {QStringList(), QStringList{"--verify"}, QStringList{"--verbose"}}) {
            const bool verbose = options.contains(QStringLiteral("--verbose"));
            const Run run = brivoctl(dbArgs(QStringList{"backup", folder} + options));
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 2);
            QVERIFY2(fileName.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
            QVERIFY(QFileInfo(lines.at(0)).size() > 0);
            QVERIFY2(verdict.match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
            if (verbose) {
                QVERIFY(run.err.contains(QStringLiteral("gbak:closing file, committing, and finishing")));
                QVERIFY(run.err.contains(QStringLiteral("gbak:finishing, closing, and going home")));
            } else {
                QCOMPARE(run.err, QString());
            }
        }
        // Three runs in one folder, within a second or so: three files, none written over.
        const QStringList written = QDir(folder).entryList({QStringLiteral("*.fbk")}, QDir::Files);
        // The optional suffix lets runs in the same second keep distinct names.
        QCOMPARE(written.size(), 3);

        // Verifying the first file alone prints table counts, exactly one of them for TB_CUSTOMER,
        // and ends with the verdict.
        Run run = brivoctl(dbArgs({"verify-backup", QDir(folder).filePath(written.first())}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.err, QString());
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(verdict.match(lines.last()).hasMatch(), qPrintable(run.out));
        QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^TB_CUSTOMER\\t\\d+$"))).size() == 1, qPrintable(run.out));
        // A file of this computer may be named relative to the working folder.
        QProcess relative;
        // The file name below is given relative to this working folder.
        relative.setWorkingDirectory(folder);
        relative.start(QStringLiteral(BRIVOCTL_PATH), dbArgs({"verify-backup", written.first(), "--verbose"}));
        QVERIFY(relative.waitForFinished(120000));
        QCOMPARE(relative.exitCode(), 0);
        QVERIFY(relative.readAllStandardError().contains("gbak:finishing, closing, and going home"));

        // A named pipe where a backup file is expected. verify-backup refuses it as not a regular
        // file instead of reading from it.
        const QString fifo = folders.filePath(QStringLiteral("pipe.fbk"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const struct {
            QStringList arguments;
            int status;
            QString message;
        } failures[] = {
            {{"verify-backup", folders.filePath(QStringLiteral("none.fbk"))}, 1, QStringLiteral("읽을 수 없습니다")},
            {{"verify-backup", fifo}, 1, QStringLiteral("brivoctl: 검증 실패: 백업 파일이 일반 파일이 아닙니다: %1").arg(fifo)},
            {{"backup", folders.filePath(QStringLiteral("missing/child"))}, 1, QStringLiteral("폴더를 만들 수 없습니다")},
            {{"backup", "relbk"}, 1, QStringLiteral("brivoctl: 서버 컴퓨터의 절대 경로를 입력하세요.")},
            {{"backup"}, 2, QStringLiteral("backup takes one folder")},
            {{"verify-backup"}, 2, QStringLiteral("verify-backup takes one backup file")},
        };
        // Each failure has its status and a piece of its message, and none prints the verdict.
        for (const auto &failure : failures) {
            run = brivoctl(dbArgs(failure.arguments));
            QCOMPARE(run.exitCode, failure.status);
            QVERIFY2(run.err.contains(failure.message), qPrintable(run.err));
            QVERIFY(!run.out.contains(QStringLiteral("검증 완료")));
        }
        // The relative backup folder was refused without being created in the current folder.
        QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("relbk"))));
    }

    // Runs started together into one folder get names of their own and all pass.
    void concurrentBackups()
    {
        if (!m_seeded)
            QSKIP("no seeded database");
        QTemporaryDir folders;
        const QString folder = TestServer::reachableFolder(folders.path(), QStringLiteral("together"));
        // The folder is made here and handed to the firebird user, so the server's backups can be
        // written into it.
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chown(QFile::encodeName(folder).constData(), ::getpwnam("firebird")->pw_uid, gid_t(-1)) == 0);
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 3; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            // All three runs start before any of them is waited for.
            runs.back()->start(QStringLiteral(BRIVOCTL_PATH), dbArgs({"backup", folder}));
        }
        QStringList files;
        for (const auto &run : runs) {
            QVERIFY(run->waitForFinished(180000));
            QVERIFY2(run->exitCode() == 0, run->readAllStandardError().constData());
            // The first output line of each run is the path of its backup file.
            files << QString::fromUtf8(run->readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
        }
        // Three distinct paths and three files in the folder show that no run wrote over another's
        // file.
        files.removeDuplicates();
        QCOMPARE(files.size(), 3);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
    }

    // SIGTERM while the backup is being checked: the restore is ended, nothing of it is left, and
    // brivoctl exits 1. A folder that only looks like one a killed run left (no run recorded it)
    // stays as it is.
    void interruptedVerification()
    {
        if (!m_seeded)
            QSKIP("no seeded database");
        QTemporaryDir folders;
        QTemporaryDir temporary;
        const QString folder = TestServer::reachableFolder(folders.path(), QStringLiteral("backups"));
        // A folder named like a verification folder, with an ended process's id and a lock folder
        // inside. This run must leave it alone.
        const QString stale = temporary.filePath(QStringLiteral("zelvobrivo-verify-%1-x1y2z3").arg(endedProcessId()));
        QVERIFY(QDir().mkpath(stale + QStringLiteral("/lock")));

        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // TMPDIR points the run's temporary work at this folder, where the checks below can see
        // what stays.
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        run.setProcessEnvironment(environment);
        QByteArray err;
        bool signalled = false;
        // Gathers standard error as it arrives. waitForFinished emits this signal while it waits,
        // so the kill happens during the run.
        QObject::connect(&run, &QProcess::readyReadStandardError, &run, [&] {
            err += run.readAllStandardError();
            // The trial restore has begun.
            if (!signalled && err.contains("gbak:created database")) {
                // The flag stops a later chunk of output from sending a second signal.
                signalled = true;
                ::kill(pid_t(run.processId()), SIGTERM);
            }
        });
        run.start(QStringLiteral(BRIVOCTL_PATH), dbArgs({"backup", folder, "--verbose"}));
        QVERIFY(run.waitForFinished(180000));
        // Reads whatever arrived after the last signal was handled.
        err += run.readAllStandardError();
        // Fails, showing the collected output, when the trial restore never started.
        QVERIFY2(signalled, err.constData());
        QCOMPARE(run.exitCode(), 1);
        const QString errText = QString::fromUtf8(err);
        QVERIFY2(errText.endsWith(QStringLiteral("brivoctl: 중단되었습니다.\n")), qPrintable(errText));
        // The stale folder drew no message.
        QVERIFY2(!errText.contains(QStringLiteral("이전 검증")), qPrintable(errText));
        // The temporary folder holds only the stale folder, still with its lock. The run removed
        // its own restore work and nothing else.
        QCOMPARE(folderEntries(temporary.path()), QStringList{QFileInfo(stale).fileName()});
        QCOMPARE(folderEntries(stale), QStringList{QStringLiteral("lock")});
        // The backup written before verification stays, as one .fbk file.
        const QStringList left = folderEntries(folder);
        QCOMPARE(left.size(), 1);
        QVERIFY2(left.first().endsWith(QLatin1String(".fbk")), qPrintable(left.first()));
    }

    // The alias registration of the utility, for the Firebird configuration folder of the
    // program folder's settings (a temporary one here, never the server's own).
    void registerAlias()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("program"));
        const QString config = dir.filePath(QStringLiteral("firebird"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("program")) && QDir(dir.path()).mkpath(QStringLiteral("firebird")));
        const QString conf = QDir(program).filePath(QStringLiteral("zelvobrivo.conf"));
        // FBCONFDIR in the program folder's settings tells register-alias where databases.conf
        // lives.
        QVERIFY(IniFile::writeValue(conf, QStringLiteral("SITE"), QStringLiteral("FBCONFDIR"), config));
        const QString aliases = QDir(config).filePath(QStringLiteral("databases.conf"));
        // An alias and an absolute database path, with --dir naming the program folder.
        const QStringList arguments{"register-alias", "zelvobrivo", "/srv/zelvo/data/zelvobrivo.fdb", "--dir", program};

        // No alias file: status 1, the file named, nothing created.
        Run run = brivoctl(arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(aliases + QStringLiteral("' 파일이 없습니다")), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFileInfo::exists(aliases));

        // Holds an entry for the same alias in upper case, another alias and a comment, with CR LF
        // line ends.
        const QByteArray before = "# Firebird\r\nZELVOBRIVO = /old/zelvobrivo.fdb\r\nemployee = e.fdb\r\n";
        writeFile(aliases, before);
        run = brivoctl(arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, aliases + QStringLiteral("\n"));
        // The old entry is removed, matched without regard to case, and the new lowercase entry is
        // added at the end. The comment, the other alias and the CR LF ends are kept, and the
        // output is the file's path.
        const QByteArray after = "# Firebird\r\nemployee = e.fdb\r\nzelvobrivo = /srv/zelvo/data/zelvobrivo.fdb\r\n";
        QCOMPARE(fileContents(aliases), after);

        // A value the alias file cannot hold is refused with status 1 (2 is for usage); nothing changes.
        const struct {
            QStringList values;
            QString message;
        } refused[] = {
            {{"new{", "/srv/a.fdb"}, QStringLiteral("데이터베이스 별칭 \"new{\"에는 '{'을(를) 쓸 수 없습니다.")},
            {{"q\"1", "/srv/a.fdb"}, QStringLiteral("데이터베이스 별칭 \"q\"1\"에는 '\"'을(를) 쓸 수 없습니다.")},
            {{"zelvobrivo", "/srv/a#h.fdb"}, QStringLiteral("데이터베이스 파일 \"/srv/a#h.fdb\"에는 '#'을(를) 쓸 수 없습니다.")},
            {{"zelvobrivo", "/srv/{}/a.fdb"}, QStringLiteral("데이터베이스 파일 \"/srv/{}/a.fdb\"에는 '{'을(를) 쓸 수 없습니다.")},
            {{"zelvobrivo", "data/a.fdb"}, QStringLiteral("데이터베이스 파일 \"data/a.fdb\"은(는) '/'로 시작하는 절대 경로여야 합니다.")},
        };
        // Each refusal exits 1 with its message, prints nothing, and leaves the file as the
        // successful run wrote it.
        for (const auto &refusal : refused) {
            run = brivoctl(QStringList{"register-alias"} + refusal.values + QStringList{"--dir", program});
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.startsWith(QStringLiteral("brivoctl: ") + refusal.message), qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
            QCOMPARE(fileContents(aliases), after);
        }

        // Without the database file the command is a usage error, with status 2.
        run = brivoctl({"register-alias", "zelvobrivo", "--dir", program});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("register-alias takes an alias and a database file")), qPrintable(run.err));
    }

    // Registrations started together take turns on the alias file: every one lands, the file stays
    // valid and its lock file goes.
    void concurrentAliasRegistrations()
    {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("firebird"));
        QVERIFY(QDir().mkpath(config));
        // Here the settings are written straight into the folder passed as --dir.
        QVERIFY(IniFile::writeValue(dir.filePath(QStringLiteral("zelvobrivo.conf")), QStringLiteral("SITE"),
                                    QStringLiteral("FBCONFDIR"), config));
        const QString aliases = QDir(config).filePath(QStringLiteral("databases.conf"));
        // An existing entry followed by a braced block, which must survive all the rewrites.
        writeFile(aliases, "security.db = $(dir_secDb)/security3.fdb\n{\n\tRemoteAccess = false\n}\n");

        constexpr int count = 20;
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < count; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            // Twenty runs, each registering its own alias zb0 to zb19 with its own path, all
            // started without waiting.
            runs.back()->start(QStringLiteral(BRIVOCTL_PATH),
                               {QStringLiteral("register-alias"), QStringLiteral("zb%1").arg(i),
                                QStringLiteral("/srv/zelvo/zb%1.fdb").arg(i), QStringLiteral("--dir"), dir.path()});
        }
        for (const auto &run : runs) {
            QVERIFY(run->waitForFinished(60000));
            QVERIFY2(run->exitCode() == 0, run->readAllStandardError().constData());
        }
        // FirebirdAliases reads the result: each alias appears once with its own path, and the
        // security entry is still there.
        const FirebirdAliases registered(config);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(registered.registrations(QStringLiteral("zb%1").arg(i)), 1);
            QCOMPARE(registered.databasePath(QStringLiteral("zb%1").arg(i)), QStringLiteral("/srv/zelvo/zb%1.fdb").arg(i));
        }
        QVERIFY(registered.contains(QStringLiteral("security.db")));
        // Only databases.conf remains in the folder; the lock file the runs took turns on is gone.
        QCOMPARE(folderEntries(config), QStringList{QStringLiteral("databases.conf")});
    }

    // The console's import from the command line: the same rules and the one transaction.
    void importRoster()
    {
        if (!m_seeded)
            QSKIP("no seeded database");
        FbConnection db = TestDatabase::connect(Alias);
        const QString everyStudent = QStringLiteral("SELECT * FROM TB_CUSTOMER ORDER BY CUSTOMERIDNO");
        // The whole roster before any import, compared again after the refused runs.
        const QList<QVariantList> before = SelectRows(db, everyStudent);
        const int dormantBefore = SelectRows(db, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER WHERE DORMANCY = 1")).at(0).at(0).toInt();
        const auto fixture = [](const char *name) {
            // Fixture files come from the folder named by ZB_FIXTURES.
            return QDir(qEnvironmentVariable("ZB_FIXTURES")).filePath(QString::fromLatin1(name));
        };
        // The expected summary: four sheet rows, none updated, four added, and every student
        // present before marked dormant, so the dormant count equals the roster size before
        // import.
        const QString counts = QStringLiteral("rows\t4\tupdated\t0\tadded\t4\tdormant\t%1\n").arg(before.size());

        // Nothing of these changes the roster.
        Run run = brivoctl(dbArgs({"import-roster", fixture("roster.xls"), "--dry-run"}));
        // A dry run prints the same summary as a real import but changes nothing.
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, counts);
        // A sheet with a value in its class column that is not an integer fails on that sheet
        // line.
        run = brivoctl(dbArgs({"import-roster", fixture("roster-bad-classno.xlsx")}));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("일련번호 : 7라인 Cell does not contain integer value")), qPrintable(run.err));
        run = brivoctl(dbArgs({"import-roster", fixture("not-a-spreadsheet.xlsx")}));
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!run.err.isEmpty());
        // A weekday cell that is no weekday list, refused as the student editor refuses it, also
        // by a dry run.
        QTemporaryDir sheets;
        const QString anyDay = sheets.filePath(QStringLiteral("anyday.xlsx"));
        {
            // A two-row sheet built here. Row 1's lunch weekdays are comma-separated weekday
            // letters, and row 2's are not a weekday list.
            XlsxWriter sheet(QStringLiteral("명단"));
            const QStringList heading{"일련번호", "카드번호", "학번", "성명", "학년", "학급", "반번호", "아침급식",
                                      "아침요일", "점심급식", "점심요일", "저녁급식", "저녁요일", "전공"};
            const QStringList rows[] = {{"1", "C-W1", "W1", "가", "1", "1", "1", "0", "", "1", "월,화,수,목,금", "0", "", ""},
                                        {"2", "C-W2", "W2", "나", "1", "1", "2", "0", "", "1", "아무때나", "0", "", ""}};
            for (int column = 0; column < heading.size(); ++column)
                sheet.setText(0, column, heading.at(column), {});
            for (int row = 0; row < 2; ++row)
                for (int column = 0; column < rows[row].size(); ++column)
                    sheet.setText(row + 1, column, rows[row].at(column), {});
            QFile file(anyDay);
            QVERIFY(file.open(QIODevice::WriteOnly) && sheet.write(file));
        }
        // Both the import and the dry run stop on row 2 with the same whole message, which shows
        // row 1's comma-separated list was accepted.
        for (const QStringList &arguments : {QStringList{"import-roster", anyDay}, QStringList{"import-roster", anyDay, "--dry-run"}}) {
            run = brivoctl(dbArgs(arguments));
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.err, QStringLiteral("brivoctl: 일련번호 : 2라인 점심요일 '아무때나'을(를) 요일로 읽을 수 없습니다 "
                                             "(요일이 아닌 글자: 아무때나). 월화수목금토일 중에서 쓰고 (예: 월수금), 매일이면 비워 두세요.\n"));
        }
        // The window's validation text, word for word.
        run = brivoctl(dbArgs({"import-roster", fixture("roster-long-card.xlsx")}));
        // A card number stored as a number in the sheet, whose digits may have changed, is refused
        // with the editor's own text.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QStringLiteral("brivoctl: 일련번호 : 1라인 카드번호 '12345678901234600000'은(는) 숫자로 저장되어 "
                                         "자릿수가 바뀌었을 수 있습니다. 카드번호 열은 텍스트 형식으로 저장해 주십시오.\n"));
        // None of the refused runs or dry runs changed the roster.
        QCOMPARE(SelectRows(db, everyStudent), before);

        // A card number a dormant student holds: told in Korean with the sheet row and the holder, the
        // database's own text after it, and everything rolled back.
        ExecuteStatement(db, QStringLiteral("INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, DORMANCY)"
                                            " VALUES (9100, 'OLD-1', 'C-NEW-N2', '졸업생', 1)"));
        // A snapshot that includes dormant student 9100, who holds C-NEW-N2, the card the sheet's
        // fourth entry brings.
        const QList<QVariantList> withGraduate = SelectRows(db, everyStudent);
        run = brivoctl(dbArgs({"import-roster", fixture("roster.xlsx")}));
        QCOMPARE(run.exitCode, 1);
        // The first line names sheet row 5, serial 4, and the student holding the card; the second
        // line carries the database's UNIQUE error.
        const QStringList told = run.err.split(QLatin1Char('\n'));
        QCOMPARE(told.value(0), QStringLiteral("brivoctl: 시트 5행 (일련번호 4): 카드번호 'C-NEW-N2'은(는) 이미 다른 학생이 "
                                              "쓰고 있습니다: 학번 OLD-1, 이름 졸업생"));
        QVERIFY2(told.value(1).contains(QStringLiteral("UNIQUE")), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        // The failed import rolled back entirely: the roster is as it was, the graduate included.
        QCOMPARE(SelectRows(db, everyStudent), withGraduate);
        ExecuteStatement(db, QStringLiteral("DELETE FROM TB_CUSTOMER WHERE CUSTOMERIDNO = 9100"));

        // With the conflict gone, the import succeeds with the dry run's summary.
        run = brivoctl(dbArgs({"import-roster", fixture("roster.xlsx")}));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, counts);
        QCOMPARE(SelectRows(db, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER WHERE DORMANCY = 1")).at(0).at(0).toInt(),
                 before.size());
        // Some students were active before, so marking all of them dormant is a real change.
        QVERIFY(dormantBefore < before.size());
        // One imported row, read back with its card, student number and name.
        QCOMPARE(student(db, QStringLiteral("STDNO = '20301'")),
                 (QStringList{"1000000777", "20301", "이영희"}));
    }

    // The automatic upgrade from the command line, against a local server: the installed number is
    // the one compiled in, a program is replaced only when everything verified.
    void cleanupTestCase()
    {
        // Drops the shared test database after the last slot, so the next run starts again from
        // creation.
        TestDatabase::drop(Alias);
    }
};

// Builds main with a QCoreApplication and no GUI, then runs every private slot of TestBrivoctl in
// order.
QTEST_GUILESS_MAIN(TestBrivoctl)
#include "test_brivoctl.moc"

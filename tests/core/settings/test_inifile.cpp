/*
 * Exercises IniFile, which reads an INI-style file when constructed and answers readString,
 * readInteger, readBool, keys and sections from that copy in memory. The writers and eraseSection
 * change only the copy; save then writes it back, optionally with owner-only access, while the
 * static writeValue changes a single value on disk in one call. Tests compare saved bytes exactly,
 * so untouched lines, comments, line endings and a BOM must survive an edit. Each test function
 * and data row gets a fresh temporary directory from init, and files too large or unreadable are
 * refused rather than overwritten.
 */
#include "IniFile.h"
#include "TestServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void missingFile();
    void listsSectionsAndKeys();
    void readsCp949();
    void readsLargestFile();
    void refusesOversizedFile_data();
    void refusesOversizedFile();
    void readsBinaryGarbage();

    void write_data();
    void write();
    void writeIntegerAndBool();
    void refusesNamesThatBreakTheFile();
    void eraseSectionRemovesEveryCopy();
    void saveConvertsLegacyEncodingAndKeepsBom();
    void saveReportsErrors();
    void writeValue();
    void accessOfSavedFile_data();
    void accessOfSavedFile();
    void ownerOnlyFileGoesToTheFolderOwner();

private:
    // Writes the bytes to name in the temporary directory, replacing any earlier file of that
    // name; qFatal ends the run because QVERIFY needs a void function.
    QString writeFile(const QByteArray &bytes, const QString &name = QStringLiteral("test.ini"));
    // Returns a marker instead of failing, so a file that cannot be opened shows up as a mismatch
    // in the caller's QCOMPARE.
    QByteArray readFile(const QString &path);

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test function and each data row, so no file leaks between rows; the previous
// directory is removed when m_dir is replaced.
void TestIniFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestIniFile::writeFile(const QByteArray &bytes, const QString &name)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray TestIniFile::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void TestIniFile::readString_data()
{
    // The expected value '<default>' marks rows where readString must return the default it was
    // given and keyExists must be false.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QByteArray basic = "[DBMS]\r\nIP=192.168.0.10\r\nPORT=3050\r\n";
    QTest::newRow("plain") << basic << "DBMS" << "IP" << "192.168.0.10";
    QTest::newRow("names ignore case") << basic << "dbms" << "ip" << "192.168.0.10";
    QTest::newRow("missing key") << basic << "DBMS" << "ID" << "<default>";
    QTest::newRow("missing section") << basic << "APP" << "IP" << "<default>";
    // K= holds an empty value, which still counts as present.
    QTest::newRow("empty value is not the default") << QByteArray("[A]\nK=\n") << "A" << "K" << "";
    // Blanks and tabs around the header, key and value are dropped; inner blanks stay.
    QTest::newRow("value and names trimmed")
        << QByteArray("  [ A ]  \n \t K \t=  v a l \t \n") << "A" << "K" << "v a l";
    // Only the first '=' splits key from value.
    QTest::newRow("value holding =") << QByteArray("[A]\nK=a=b\n") << "A" << "K" << "a=b";
    // Quotes are removed after trimming, so blanks inside them stay.
    QTest::newRow("double quotes removed") << QByteArray("[A]\nK=\" x \"\n") << "A" << "K" << " x ";
    QTest::newRow("single quotes removed") << QByteArray("[A]\nK='x'\n") << "A" << "K" << "x";
    QTest::newRow("unmatched quote kept") << QByteArray("[A]\nK=\"x\n") << "A" << "K" << "\"x";
    QTest::newRow("first duplicate key wins") << QByteArray("[A]\nK=1\nk=2\n") << "A" << "K" << "1";
    // The later [a] is not merged into [A]: neither its K nor its new key L is ever read.
    QTest::newRow("first duplicate section wins")
        << QByteArray("[A]\nK=1\n[B]\n[a]\nK=2\nL=3\n") << "A" << "K" << "1";
    QTest::newRow("keys of a later duplicate section are unseen")
        << QByteArray("[A]\nK=1\n[B]\n[a]\nL=3\n") << "A" << "L" << "<default>";
    QTest::newRow("key before any section unseen") << QByteArray("K=0\n[A]\n") << "A" << "K" << "<default>";
    // Trace: '[A' is no header, so K=wrong sits outside any section; 'garbage', '=x' with no key
    // and the ';' comment are skipped; '[broken' does not end the real [A], so K=1 is still found
    // in it.
    QTest::newRow("garbage lines ignored")
        << QByteArray("[A\nK=wrong\n]\n[A]\ngarbage\n=x\n;K=comment\n[broken\nK=1\n") << "A" << "K" << "1";
    // An empty header ends [A], so K=1 belongs to the section with an empty name.
    QTest::newRow("[] starts a section of its own") << QByteArray("[A]\n[]\nK=1\n") << "A" << "K" << "<default>";
    QTest::newRow("no trailing newline") << QByteArray("[A]\r\nK=last") << "A" << "K" << "last";
    // A lone CR also ends a line.
    QTest::newRow("CR line endings") << QByteArray("[A]\rJ=0\rK=1\r") << "A" << "K" << "1";
    // The BOM is skipped, so the first line is still read as a header.
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF[A]\nK=1\n") << "A" << "K" << "1";
    QTest::newRow("UTF-8 Korean") << QByteArray("[A]\nK=홍길동\n") << "A" << "K" << "홍길동";
    QTest::newRow("Korean names") << QByteArray("[섹션]\n이름=값\n") << "섹션" << "이름" << "값";
}

void TestIniFile::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    const IniFile ini(writeFile(content));
    QVERIFY(ini.exists());
    QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")), expected);
    // keyExists must agree with whether the default came back.
    QCOMPARE(ini.keyExists(section, key), expected != QLatin1String("<default>"));
}

void TestIniFile::readInteger_data()
{
    // -99 is the default passed to readInteger, so it marks every rejected value.
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << "42" << 42;
    QTest::newRow("negative") << "-7" << -7;
    QTest::newRow("plus sign") << "+7" << 7;
    // A leading $ or 0x reads hexadecimal: $1F is 31, 0x10 is 16.
    QTest::newRow("Delphi hexadecimal") << "$1F" << 31;
    QTest::newRow("C hexadecimal") << "0x10" << 16;
    // Hexadecimal keeps the low 32 bits, so $FFFFFFFF becomes -1, while a decimal value out of int
    // range, as in the later rows, is rejected.
    QTest::newRow("hexadecimal wraps to 32 bits") << "$FFFFFFFF" << -1;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << int(-2147483648LL);
    QTest::newRow("too large") << "2147483648" << -99;
    QTest::newRow("far too large") << "99999999999999999999999" << -99;
    QTest::newRow("word") << "abc" << -99;
    QTest::newRow("trailing letters") << "12abc" << -99;
    QTest::newRow("fraction") << "1.5" << -99;
    QTest::newRow("inner blank") << "1 2" << -99;
    QTest::newRow("empty") << "" << -99;
    QTest::newRow("sign only") << "-" << -99;
    QTest::newRow("prefix only") << "$" << -99;
    // Only ASCII digits count.
    QTest::newRow("full-width digit") << "１" << -99;
}

void TestIniFile::readInteger()
{
    QFETCH(QString, value);
    QFETCH(int, expected);

    const IniFile ini(writeFile("[A]\nK=" + value.toUtf8() + "\n"));
    QCOMPARE(ini.readInteger(QStringLiteral("A"), QStringLiteral("K"), -99), expected);
    QCOMPARE(ini.readInteger(QStringLiteral("A"), QStringLiteral("missing"), -99), -99);
    // Booleans are integers: non-zero is true, anything else the default.
    QCOMPARE(ini.readBool(QStringLiteral("A"), QStringLiteral("K"), true), expected == -99 || expected != 0);
    // With default false the result is true only when a non-zero integer was read: '0' gives false
    // under both defaults, 'abc' gives each default back.
    QCOMPARE(ini.readBool(QStringLiteral("A"), QStringLiteral("K"), false), expected != -99 && expected != 0);
}

// A missing file is not an error: errorString stays empty and every read falls back to its
// default.
void TestIniFile::missingFile()
{
    const IniFile ini(m_dir->filePath(QStringLiteral("none.ini")));
    QVERIFY(!ini.exists());
    QVERIFY(ini.errorString().isEmpty());
    QCOMPARE(ini.readString(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("d")), QStringLiteral("d"));
    QCOMPARE(ini.readInteger(QStringLiteral("A"), QStringLiteral("K"), 5), 5);
    QVERIFY(!ini.sectionExists(QStringLiteral("A")));
    QVERIFY(ini.sections().isEmpty());
    QVERIFY(ini.keys(QStringLiteral("A")).isEmpty());
}

void TestIniFile::listsSectionsAndKeys()
{
    // Trace: B lists Y and x, but y repeats Y ignoring case and is dropped; [b] repeats [B], so it
    // adds no section and W is no key of b; the comment line is no key, yet Empty still exists.
    const IniFile ini(writeFile("[B]\nY=1\nx=2\ny=3\n[Empty]\n; note\n[A]\nZ=1\n[b]\nW=1\n"));
    QCOMPARE(ini.sections(), QStringList({"B", "Empty", "A"}));
    QCOMPARE(ini.keys(QStringLiteral("b")), QStringList({"Y", "x"}));
    QVERIFY(ini.keys(QStringLiteral("Empty")).isEmpty());
    QVERIFY(ini.sectionExists(QStringLiteral("EMPTY")));
    QVERIFY(!ini.sectionExists(QStringLiteral("C")));
}

void TestIniFile::readsCp949()
{
    // Reads a fixture file named by TestServer; each value must decode to the Unicode text given
    // here.
    const IniFile ini(TestServer::fixture(QStringLiteral("saleinfo_cp949.ini")));
    QVERIFY(ini.exists());
    // "똠" exists only in CP949, not in EUC-KR.
    QCOMPARE(ini.readString(QStringLiteral("SalesInfo"), QStringLiteral("Name")), QStringLiteral("한빛급식 똠방"));
    QCOMPARE(ini.readString(QStringLiteral("SalesInfo"), QStringLiteral("Notice")),
             QStringLiteral("(평일 09:00~18:00)"));
    QCOMPARE(ini.readString(QStringLiteral("SalesInfo"), QStringLiteral("Tel")), QStringLiteral("031-123-4567"));
}

void TestIniFile::readsLargestFile()
{
    // Builds a file of exactly MaxFileSize bytes: the limit itself must still be accepted, with
    // both the first and the last section seen.
    QByteArray content = "[First]\r\nK=first\r\n[Big]\r\n";
    const QByteArray filler(60, 'x');
    const QByteArray last = "[Last]\r\nK=last";
    // Each filler line is about 70 bytes, so stopping while 80 bytes plus room for [Last] remain
    // keeps the final line inside the limit.
    for (int i = 0; content.size() + 80 + last.size() <= IniFile::MaxFileSize; ++i)
        content += "Key" + QByteArray::number(i) + '=' + filler + "\r\n";
    content += last;
    // Blanks pad the rest; they follow K=last on its line and are trimmed from the value.
    content += QByteArray(IniFile::MaxFileSize - content.size(), ' ');
    QCOMPARE(content.size(), IniFile::MaxFileSize);

    const IniFile ini(writeFile(content));
    QVERIFY(!ini.readFailed());
    QCOMPARE(ini.readString(QStringLiteral("First"), QStringLiteral("K")), QStringLiteral("first"));
    QCOMPARE(ini.readString(QStringLiteral("Last"), QStringLiteral("K")), QStringLiteral("last"));
    QCOMPARE(ini.readString(QStringLiteral("Big"), QStringLiteral("Key12345")), QString::fromLatin1(filler));
}

void TestIniFile::refusesOversizedFile_data()
{
    QTest::addColumn<qint64>("size");
    // One byte over the limit is enough to refuse the file.
    QTest::newRow("one byte over") << IniFile::MaxFileSize + 1;
    QTest::newRow("2 MiB") << qint64(2 * 1024 * 1024);
    QTest::newRow("150 MB") << qint64(150'000'000);
}

void TestIniFile::refusesOversizedFile()
{
    QFETCH(qint64, size);
    // Valid settings at the start; the rest is blanks (sparse for the large case).
    const QString path = writeFile("[APP]\r\nTYPE=1\r\n[READER]\r\nLENGTH=6\r\n");
    {
        QFile file(path);
        // resize grows the file past the limit while the valid lines stay at its start.
        QVERIFY(file.resize(size));
    }
    // Taken before any save attempt, to prove later that the file was not touched.
    const QDateTime modified = QFileInfo(path).lastModified();

    IniFile ini(path);
    QVERIFY(ini.exists());
    // The file exists, yet readFailed reports that it was refused.
    QVERIFY(ini.readFailed());
    QVERIFY2(ini.errorString().contains(path) && ini.errorString().contains(QStringLiteral("너무 커서")),
             qPrintable(ini.errorString()));
    // The valid values at the start are not read either: the whole file is rejected, not cut at
    // the limit.
    QCOMPARE(ini.readInteger(QStringLiteral("APP"), QStringLiteral("TYPE"), -1), -1);
    QCOMPARE(ini.readString(QStringLiteral("READER"), QStringLiteral("LENGTH"), QStringLiteral("d")), QStringLiteral("d"));

    // Never written over, in any form.
    QVERIFY(ini.writeString(QStringLiteral("APP"), QStringLiteral("TYPE"), QStringLiteral("0")));
    // The change is accepted in memory, but each way of saving, both access modes and writeValue,
    // must fail and name the path.
    QVERIFY(!ini.save());
    QVERIFY(ini.errorString().contains(path));
    QVERIFY(!ini.save(IniFile::Access::OwnerOnly));
    QString error;
    QVERIFY(!IniFile::writeValue(path, QStringLiteral("APP"), QStringLiteral("TYPE"), QStringLiteral("0"), &error));
    QVERIFY(error.contains(path));
    // Same size and modification time show that not a byte was rewritten.
    QCOMPARE(QFileInfo(path).size(), size);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
}

void TestIniFile::readsBinaryGarbage()
{
    // A fixed seed gives the same bytes every run, so a failure can be repeated.
    QRandomGenerator random(20240301);
    QByteArray garbage(256 * 1024, Qt::Uninitialized);
    for (char &byte : garbage)
        byte = char(random.bounded(256));
    // The newline before [A] makes the header start a line whatever the last random byte is; with
    // garbage on both sides the section must still be found, changed and saved.
    const QString path = writeFile(garbage + "\n[A]\nK=found\n" + garbage);

    IniFile ini(path);
    QVERIFY(ini.exists());
    QCOMPARE(ini.readString(QStringLiteral("A"), QStringLiteral("K")), QStringLiteral("found"));
    QVERIFY(ini.writeString(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("changed")));
    QVERIFY2(ini.save(), qPrintable(ini.errorString()));
    // A new IniFile reads the saved file again, so the change is checked on disk.
    QCOMPARE(IniFile(path).readString(QStringLiteral("A"), QStringLiteral("K")), QStringLiteral("changed"));
}

void TestIniFile::write_data()
{
    QTest::addColumn<QByteArray>("original"); // "<none>": no file
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    // A comment, blank lines, a line without '=' and an inline ';' let each row show what is kept
    // byte for byte.
    const QByteArray conf = "; settings\r\n"
                            "[APP]\r\n"
                            "TYPE=1\r\n"
                            "\r\n"
                            "[DBMS]\r\n"
                            "Ip = 10.0.0.1 ; old\r\n"
                            "garbage line\r\n"
                            "PORT=3050\r\n"
                            "; end of DBMS\r\n"
                            "\r\n"
                            "[READER]\r\n"
                            "PORT=COM1\r\n";

    QTest::newRow("replace a value, keep the key's spelling")
        << conf << "dbms" << "IP" << "10.0.0.2"
        << QByteArray(conf).replace("Ip = 10.0.0.1 ; old", "Ip=10.0.0.2");
    // The new key goes right after PORT=3050, before the section's trailing comment and blank
    // line.
    QTest::newRow("new key after the section's last key")
        << conf << "DBMS" << "ID" << "SYSDBA"
        << QByteArray(conf).replace("PORT=3050\r\n", "PORT=3050\r\nID=SYSDBA\r\n");
    QTest::newRow("new section at the end")
        << conf << "SITE" << "KEYTEXT" << "abc" << conf + "[SITE]\r\nKEYTEXT=abc\r\n";
    QTest::newRow("first of duplicate sections")
        << QByteArray("[A]\nK=1\n[a]\nK=2\n") << "A" << "K" << "3" << QByteArray("[A]\nK=3\n[a]\nK=2\n");
    QTest::newRow("first of duplicate keys")
        << QByteArray("[A]\nK=1\nK=2\n") << "A" << "k" << "3" << QByteArray("[A]\nK=3\nK=2\n");
    // With no key yet, the new one follows the header, ahead of the blank line.
    QTest::newRow("empty section gets its first key")
        << QByteArray("[A]\n\n[B]\nX=1\n") << "A" << "K" << "v" << QByteArray("[A]\nK=v\n\n[B]\nX=1\n");
    // New lines use the ending the file already uses; new or empty files get CR LF.
    QTest::newRow("LF file stays LF")
        << QByteArray("[A]\nK=1\n") << "B" << "K" << "2" << QByteArray("[A]\nK=1\n[B]\nK=2\n");
    QTest::newRow("CR file stays CR")
        << QByteArray("[A]\rK=1\r") << "A" << "L" << "2" << QByteArray("[A]\rK=1\rL=2\r");
    // A replaced last line keeps its missing newline; an appended key first ends that line, then
    // gets its own CR LF.
    QTest::newRow("no trailing newline, replace")
        << QByteArray("[A]\r\nK=1") << "A" << "K" << "2" << QByteArray("[A]\r\nK=2");
    QTest::newRow("no trailing newline, append")
        << QByteArray("[A]\r\nK=1") << "A" << "L" << "2" << QByteArray("[A]\r\nK=1\r\nL=2\r\n");
    QTest::newRow("new file gets CR LF") << QByteArray("<none>") << "APP" << "TYPE" << "0"
                                         << QByteArray("[APP]\r\nTYPE=0\r\n");
    QTest::newRow("empty file") << QByteArray() << "APP" << "TYPE" << "0" << QByteArray("[APP]\r\nTYPE=0\r\n");
    // CR and LF become one blank each, so 'x\r\n[DBMS]' turns into 'x  [DBMS]' on one line and no
    // section or key is added.
    QTest::newRow("line breaks in a value become blanks")
        << QByteArray("<none>") << "A" << "K" << "x\r\n[DBMS]\nIP=evil"
        << QByteArray("[A]\r\nK=x  [DBMS] IP=evil\r\n");
    // The LF ending is kept and the value is written as UTF-8.
    QTest::newRow("Korean value") << QByteArray("[A]\nK=1\n") << "A" << "K" << "홍길동"
                                  << QByteArray("[A]\nK=홍길동\n");
}

void TestIniFile::write()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);

    const QString path = original == "<none>" ? m_dir->filePath(QStringLiteral("new.ini")) : writeFile(original);
    IniFile ini(path);
    QVERIFY(ini.writeString(section, key, value));
    // The copy in memory answers at once, before saving.
    const QString stored = QString(value).replace(u'\r', u' ').replace(u'\n', u' ').trimmed();
    QCOMPARE(ini.readString(section, key), stored);
    QVERIFY2(ini.save(), qPrintable(ini.errorString()));
    QVERIFY(ini.exists());
    // The exact bytes prove that nothing else in the file moved.
    QCOMPARE(readFile(path), expected);
    QCOMPARE(IniFile(path).readString(section, key), stored);
}

void TestIniFile::writeIntegerAndBool()
{
    IniFile ini(m_dir->filePath(QStringLiteral("n.ini")));
    QVERIFY(ini.writeInteger(QStringLiteral("A"), QStringLiteral("N"), -12));
    QVERIFY(ini.writeBool(QStringLiteral("A"), QStringLiteral("T"), true));
    QVERIFY(ini.writeBool(QStringLiteral("A"), QStringLiteral("F"), false));
    QVERIFY(ini.save());
    // Integers in decimal, booleans as 1 and 0, keys in the order written; a new file uses CR LF.
    QCOMPARE(readFile(ini.path()), QByteArray("[A]\r\nN=-12\r\nT=1\r\nF=0\r\n"));
}

void TestIniFile::refusesNamesThatBreakTheFile()
{
    const QByteArray original = "[A]\nK=1\n";
    const QString path = writeFile(original);
    IniFile ini(path);
    // Each pair could break the file's structure: an empty or blank section, ']' or a line break
    // in a name, an empty key, '=' in a key, or a key starting with '[' or ';'.
    const QList<QPair<QString, QString>> bad = {
        {"", "K"}, {" ", "K"}, {"A]", "K"}, {"A\nB", "K"}, {"A", ""}, {"A", "K=1"},
        {"A", "K\nL"}, {"A", "[B]"}, {"A", ";K"},
    };
    for (const auto &[section, key] : bad)
        QVERIFY2(!ini.writeString(section, key, QStringLiteral("x")), qPrintable(section + '/' + key));
    // Saving after the refused writes gives back the original bytes.
    QVERIFY(ini.save());
    QCOMPARE(readFile(path), original);
}

void TestIniFile::eraseSectionRemovesEveryCopy()
{
    // Section A has a later copy [a] and a comment inside A's block; the last line has no newline.
    const QString path = writeFile("; top\n[A]\nK=1\n; about A\n[B]\nK=2\n[a]\nK=3\n[C]\nK=4");
    IniFile ini(path);
    // Erasing ignores case and removes both copies with every line up to the next header,
    // including '; about A', while '; top' before any section stays.
    ini.eraseSection(QStringLiteral("a"));
    QVERIFY(!ini.sectionExists(QStringLiteral("A")));
    QCOMPARE(ini.readString(QStringLiteral("C"), QStringLiteral("K")), QStringLiteral("4"));
    // Erasing a missing section changes nothing.
    ini.eraseSection(QStringLiteral("missing"));
    QVERIFY(ini.save());
    QCOMPARE(readFile(path), QByteArray("; top\n[B]\nK=2\n[C]\nK=4"));
}

void TestIniFile::saveConvertsLegacyEncodingAndKeepsBom()
{
    QVERIFY(QFile::copy(TestServer::fixture(QStringLiteral("saleinfo_cp949.ini")),
                        m_dir->filePath(QStringLiteral("cp.ini"))));
    IniFile legacy(m_dir->filePath(QStringLiteral("cp.ini")));
    // Adding a key makes save rewrite the legacy file.
    QVERIFY(legacy.writeString(QStringLiteral("SalesInfo"), QStringLiteral("Email"), QStringLiteral("a@b.example")));
    QVERIFY(legacy.save());
    const QByteArray saved = readFile(legacy.path());
    // The saved bytes hold the text as in these literals, so the old encoding is converted on
    // save, while CR LF endings stay and Email follows the last key.
    QVERIFY(saved.contains("Name=한빛급식 똠방\r\n"));
    QVERIFY(saved.contains("Notice=(평일 09:00~18:00)\r\nEmail=a@b.example\r\n"));

    // A file starting with a UTF-8 BOM keeps it after saving.
    const QString bomPath = writeFile("\xEF\xBB\xBF[A]\r\nK=1\r\n", QStringLiteral("bom.ini"));
    IniFile bom(bomPath);
    QVERIFY(bom.writeString(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("2")));
    QVERIFY(bom.save());
    QCOMPARE(readFile(bomPath), QByteArray("\xEF\xBB\xBF[A]\r\nK=2\r\n"));
}

void TestIniFile::saveReportsErrors()
{
    IniFile noFolder(m_dir->filePath(QStringLiteral("no/such/folder/x.ini")));
    QVERIFY(noFolder.writeString(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("1")));
    // The write is accepted in memory, but save into a missing folder fails and says why.
    QVERIFY(!noFolder.save());
    QVERIFY(!noFolder.errorString().isEmpty());

    // A path that cannot be read is never replaced by what little was understood.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.ini")));
    // A directory in place of the file: the constructor already reports an error, save refuses,
    // and the directory is left as it was.
    IniFile folder(m_dir->filePath(QStringLiteral("folder.ini")));
    QVERIFY(!folder.errorString().isEmpty());
    QVERIFY(folder.writeString(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("1")));
    QVERIFY(!folder.save());
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("folder.ini"))).isDir());
}

void TestIniFile::writeValue()
{
    const QString path = m_dir->filePath(QStringLiteral("w.ini"));
    QVERIFY(IniFile::writeValue(path, QStringLiteral("APP"), QStringLiteral("TYPE"), QStringLiteral("1")));
    // The second call names the key in lower case, so it replaces TYPE and keeps the spelling from
    // the first call.
    QVERIFY(IniFile::writeValue(path, QStringLiteral("app"), QStringLiteral("type"), QStringLiteral("0")));
    QVERIFY(IniFile::writeValue(path, QStringLiteral("DBMS"), QStringLiteral("IP"), QStringLiteral("1.2.3.4")));
    QCOMPARE(readFile(path), QByteArray("[APP]\r\nTYPE=0\r\n[DBMS]\r\nIP=1.2.3.4\r\n"));

    QString error;
    // Errors come back through the optional QString pointer: a missing folder, and a key with '='
    // that writeValue rejects as writeString does.
    QVERIFY(!IniFile::writeValue(m_dir->filePath(QStringLiteral("none/w.ini")), QStringLiteral("A"),
                                 QStringLiteral("K"), QStringLiteral("1"), &error));
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(!IniFile::writeValue(path, QStringLiteral("A"), QStringLiteral("K=1"), QStringLiteral("1"), &error));
    QVERIFY(!error.isEmpty());
}

void TestIniFile::accessOfSavedFile_data()
{
    QTest::addColumn<int>("before"); // mode of the existing file; 0: no file
    QTest::addColumn<bool>("ownerOnly");
    QTest::addColumn<int>("after");

    // A new file written with owner-only access gets 0600; an existing file is tightened to 0600,
    // and a normal save keeps its mode.
    QTest::newRow("new, owner only") << 0 << true << 0600;
    QTest::newRow("0644 tightened") << 0644 << true << 0600;
    QTest::newRow("0666 tightened") << 0666 << true << 0600;
    QTest::newRow("0600 stays") << 0600 << true << 0600;
    QTest::newRow("normal save keeps 0644") << 0644 << false << 0644;
}

void TestIniFile::accessOfSavedFile()
{
    QFETCH(int, before);
    QFETCH(bool, ownerOnly);
    QFETCH(int, after);

    const QString path = m_dir->filePath(QStringLiteral("zelvobrivo.conf"));
    if (before != 0) {
        writeFile("[A]\r\nK=1\r\n", QStringLiteral("zelvobrivo.conf"));
        // Sets the exact starting mode, independent of the umask.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(before)), 0);
    }
    IniFile ini(path);
    QVERIFY(ini.writeString(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("2")));
    QVERIFY2(ini.save(ownerOnly ? IniFile::Access::OwnerOnly : IniFile::Access::Normal), qPrintable(ini.errorString()));

    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    QCOMPARE(int(status.st_mode & 07777), after);
    QCOMPARE(IniFile(path).readString(QStringLiteral("A"), QStringLiteral("K")), QStringLiteral("2"));
}

void TestIniFile::ownerOnlyFileGoesToTheFolderOwner()
{
    // Needs root to give a folder to another user.
    if (::geteuid() != 0)
        QSKIP("only root writes files for other users");
    const struct passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        QSKIP("no user 'nobody'");

    // A program folder that belongs to another user, with a file root wrote there before.
    const QString folder = m_dir->filePath(QStringLiteral("program"));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("program")));
    // The folder is given to the user 'nobody', while the file below is first written by root.
    QCOMPARE(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    const QString path = folder + QStringLiteral("/zelvobrivo.conf");
    // Root creates the file with a normal save.
    QVERIFY(IniFile::writeValue(path, QStringLiteral("APP"), QStringLiteral("TYPE"), QStringLiteral("0")));

    // An owner-only rewrite gives the file to the folder's owner and sets 0600; nullptr skips the
    // error text.
    QVERIFY(IniFile::writeValue(path, QStringLiteral("APP"), QStringLiteral("TYPE"), QStringLiteral("1"), nullptr,
                                IniFile::Access::OwnerOnly));
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(status.st_uid, nobody->pw_uid);
    QCOMPARE(int(status.st_mode & 07777), 0600);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "test_inifile.moc"

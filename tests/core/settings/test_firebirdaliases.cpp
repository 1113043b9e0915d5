// The aliases of a Firebird server's databases.conf, and what is known of the files they name.
#include "FirebirdAliases.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(FirebirdAliases::FileState)

class TestFirebirdAliases : public QObject
{
    Q_OBJECT

private slots:
    void lookUp_data();
    void lookUp();
    void registrationsCounted();
    void whichFileIsRead_data();
    void whichFileIsRead();
    void fileState_data();
    void fileState();
    void refusalNamesAliasAndFile();

private:
    QTemporaryDir m_dir;
};

namespace {

const QByteArray debianFile =
    "# ------------------------------\n"
    "# List of known databases\n"
    "#\tbig = /databases/bigdb.fdb\n"
    "#\t{\n"
    "#\t\tLockMemSize = 32M\t\t# We know that bigdb needs a lot of locks\n"
    "#\t}\n"
    "security.db = $(dir_secDb)/security3.fdb\n"
    "{\n"
    "\tRemoteAccess = false\n"
    "\tDefaultDbCachePages = 50\n"
    "}\n"
    "#\n"
    "# Live Databases:\n"
    "#\n"
    "zelvobrivo = /var/lib/firebird/3.0/data/DATA_ZELVOBRIVO.FDB\n";

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

void TestFirebirdAliases::lookUp_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("path"); // empty: not registered

    const QString data = QStringLiteral("/var/lib/firebird/3.0/data/DATA_ZELVOBRIVO.FDB");
    QTest::newRow("Debian's file") << debianFile << "zelvobrivo" << data;
    QTest::newRow("other case") << debianFile << "ZelvoBrivo" << data;
    QTest::newRow("not there") << debianFile << "zelvo" << "";
    QTest::newRow("commented out") << debianFile << "big" << "";
    QTest::newRow("per-database setting is no alias") << debianFile << "RemoteAccess" << "";
    QTest::newRow("a server's own name") << debianFile << "security.db" << "$(dir_secDb)/security3.fdb";
    QTest::newRow("empty file") << QByteArray() << "zelvobrivo" << "";
    QTest::newRow("CR LF and blanks") << QByteArray("  zelvobrivo\t=  /data/z.fdb  \r\n") << "zelvobrivo" << "/data/z.fdb";
    QTest::newRow("trailing comment") << QByteArray("zelvobrivo = /data/z.fdb # the meals\n") << "zelvobrivo"
                                      << "/data/z.fdb";
    QTest::newRow("quoted path keeps #") << QByteArray("zelvobrivo = \"/data/#1/z.fdb\" # the meals\n")
                                         << "zelvobrivo" << "/data/#1/z.fdb";
    QTest::newRow("first line counts") << QByteArray("zelvobrivo = /a.fdb\nZELVOBRIVO = /b.fdb\n") << "zelvobrivo"
                                       << "/a.fdb";
    QTest::newRow("block on the alias line")
        << QByteArray("big = /big.fdb {\n LockMemSize = 32M\n}\nzelvobrivo = /z.fdb\n") << "zelvobrivo" << "/z.fdb";
    QTest::newRow("inside a block") << QByteArray("big = /big.fdb\n{\nzelvobrivo = /z.fdb\n}\n") << "zelvobrivo"
                                    << "";
    QTest::newRow("line without =") << QByteArray("zelvobrivo /z.fdb\n") << "zelvobrivo" << "";
    QTest::newRow("empty alias name") << QByteArray("= /z.fdb\n") << "" << "";
}

void TestFirebirdAliases::lookUp()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, alias);
    QFETCH(QString, path);

    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("databases.conf")), content);
    const FirebirdAliases aliases(folder.path());
    QCOMPARE(aliases.errorString(), QString());
    QCOMPARE(aliases.contains(alias), !path.isEmpty());
    QCOMPARE(aliases.databasePath(alias), path);
}

// Every line of a name counts, in any letter case; lines inside a block or a comment do not.
void TestFirebirdAliases::registrationsCounted()
{
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("databases.conf")),
              "zelvobrivo = /a.fdb\nZELVOBRIVO = /b.fdb\n# zelvobrivo = /c.fdb\nbig = /big.fdb\n{\n zelvobrivo = 1\n}\n"
              "other = /o.fdb\n");
    const FirebirdAliases aliases(folder.path());
    QCOMPARE(aliases.registrations(QStringLiteral("ZelvoBrivo")), 2);
    QCOMPARE(aliases.registrations(QStringLiteral("other")), 1);
    QCOMPARE(aliases.registrations(QStringLiteral("missing")), 0);
}

void TestFirebirdAliases::whichFileIsRead_data()
{
    QTest::addColumn<QStringList>("files"); // files present in the folder
    QTest::addColumn<QString>("read");
    QTest::addColumn<bool>("registered");

    QTest::newRow("databases.conf") << QStringList{"databases.conf"} << "databases.conf" << true;
    QTest::newRow("aliases.conf of Firebird 2") << QStringList{"aliases.conf"} << "aliases.conf" << true;
    QTest::newRow("both: databases.conf") << QStringList{"aliases.conf", "databases.conf"} << "databases.conf"
                                          << true;
    QTest::newRow("neither") << QStringList() << "databases.conf" << false;
}

void TestFirebirdAliases::whichFileIsRead()
{
    QFETCH(QStringList, files);
    QFETCH(QString, read);
    QFETCH(bool, registered);

    QTemporaryDir folder;
    for (const QString &name : files)
        writeFile(folder.filePath(name), "zelvobrivo = /z.fdb\n");
    const FirebirdAliases aliases(folder.path());
    QCOMPARE(aliases.fileName(), folder.filePath(read));
    QCOMPARE(aliases.contains(QStringLiteral("zelvobrivo")), registered);
    QCOMPARE(aliases.errorString().isEmpty(), registered);
}

void TestFirebirdAliases::fileState_data()
{
    QTest::addColumn<QString>("path"); // %1: a scratch folder
    QTest::addColumn<FirebirdAliases::FileState>("state");

    using State = FirebirdAliases::FileState;
    QTest::newRow("exists") << "%1/present.fdb" << State::Exists;
    QTest::newRow("missing") << "%1/missing.fdb" << State::Missing;
    QTest::newRow("folder missing") << "%1/nowhere/missing.fdb" << State::Missing;
    QTest::newRow("relative") << "data/z.fdb" << State::Unknown;
    QTest::newRow("server's own name") << "$(dir_secDb)/security3.fdb" << State::Unknown;
    QTest::newRow("empty") << "" << State::Unknown;
}

void TestFirebirdAliases::fileState()
{
    QFETCH(QString, path);
    QFETCH(FirebirdAliases::FileState, state);

    writeFile(m_dir.filePath(QStringLiteral("present.fdb")), "x");
    QCOMPARE(FirebirdAliases::fileState(path.contains(QStringLiteral("%1")) ? path.arg(m_dir.path()) : path), state);
}

void TestFirebirdAliases::refusalNamesAliasAndFile()
{
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("databases.conf")), debianFile);
    const QString text = FirebirdAliases(folder.path()).notRegisteredText(QStringLiteral("zbtest_x"));
    QVERIFY2(text.contains(QStringLiteral("\"zbtest_x\"")) && text.contains(folder.filePath(QStringLiteral("databases.conf"))),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TestFirebirdAliases)
#include "test_firebirdaliases.moc"

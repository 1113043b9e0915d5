// Registering a database alias in a Firebird configuration folder: which lines go, which stay
// byte for byte, and how the file is replaced.
#include "AliasRegistration.h"
#include "OtherUser.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString DatabaseFile = QStringLiteral("/var/lib/zelvo/data/zelvobrivo.fdb");

struct stat statusOf(const QString &path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

} // namespace

class TestAliasRegistration : public QObject
{
    Q_OBJECT

private slots:
    void registers_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QByteArray>("after");

        const QString current = QStringLiteral("databases.conf");
        QTest::newRow("same alias in any case goes, another alias stays")
            << current << QByteArray("zelvobrivo = old.fdb\nZELVOBRIVO = x\nzelvobrivo2 = y\n")
            << QStringLiteral("zelvobrivo")
            << QByteArray("zelvobrivo2 = y\nzelvobrivo = /var/lib/zelvo/data/zelvobrivo.fdb\n");
        QTest::newRow("an alias given with capitals replaces every case")
            << current << QByteArray("zelvobrivo = /old.fdb\nZelvoBrivo = /x.fdb\nother = /y.fdb\n")
            << QStringLiteral("ZELVOBRIVO")
            << QByteArray("other = /y.fdb\nZELVOBRIVO = /var/lib/zelvo/data/zelvobrivo.fdb\n");
        QTest::newRow("blanks around the name, comments and blank lines")
            << current
            << QByteArray("# Databases\n\n  zelvobrivo\t=/old.fdb\n#zelvobrivo = commented\n"
                          "employee = $(dir_sampleDb)/employee.fdb   \n\n")
            << QStringLiteral("zelvobrivo")
            << QByteArray("# Databases\n\n#zelvobrivo = commented\nemployee = $(dir_sampleDb)/employee.fdb   \n\n"
                          "zelvobrivo = /var/lib/zelvo/data/zelvobrivo.fdb\n");
        QTest::newRow("CR LF kept and used")
            << current << QByteArray("# c\r\nzelvobrivo = a\r\nother = b\r\n") << QStringLiteral("zelvobrivo")
            << QByteArray("# c\r\nother = b\r\nzelvobrivo = /var/lib/zelvo/data/zelvobrivo.fdb\r\n");
        QTest::newRow("no final line break")
            << current << QByteArray("a = 1\nb = 2") << QStringLiteral("zelvobrivo")
            << QByteArray("a = 1\nb = 2\nzelvobrivo = /var/lib/zelvo/data/zelvobrivo.fdb\n");
        QTest::newRow("no final line break, CR LF")
            << current << QByteArray("a = 1\r\nb = 2") << QStringLiteral("zelvobrivo")
            << QByteArray("a = 1\r\nb = 2\r\nzelvobrivo = /var/lib/zelvo/data/zelvobrivo.fdb\r\n");
        QTest::newRow("the old line last without a line break")
            << current << QByteArray("a = 1\nzelvobrivo = old") << QStringLiteral("zelvobrivo")
            << QByteArray("a = 1\nzelvobrivo = /var/lib/zelvo/data/zelvobrivo.fdb\n");
        QTest::newRow("empty file") << current << QByteArray() << QStringLiteral("zelvobrivo")
                                    << QByteArray("zelvobrivo = /var/lib/zelvo/data/zelvobrivo.fdb\n");
        QTest::newRow("settings block goes with its alias")
            << current
            << QByteArray("zelvobrivo = old.fdb\n{\n\tRemoteAccess = false\n}\nemployee = e.fdb\n{\n"
                          "\tRemoteAccess = true\n}\n")
            << QStringLiteral("zelvobrivo")
            << QByteArray("employee = e.fdb\n{\n\tRemoteAccess = true\n}\n"
                          "zelvobrivo = /var/lib/zelvo/data/zelvobrivo.fdb\n");
        QTest::newRow("settings block after a comment, and opened on the alias line")
            << current
            << QByteArray("zelvobrivo = old.fdb\n# its settings\n\n  { DefaultDbCachePages = 2048 }\n"
                          "ZELVOBRIVO = other.fdb {\n  RemoteAccess = true\n}\nb = 2\n")
            << QStringLiteral("zelvobrivo")
            << QByteArray("# its settings\n\nb = 2\nzelvobrivo = /var/lib/zelvo/data/zelvobrivo.fdb\n");
        QTest::newRow("a setting named like the alias inside another block stays")
            << current << QByteArray("employee = e.fdb\n{\n  zelvobrivo = 1\n}\n") << QStringLiteral("zelvobrivo")
            << QByteArray("employee = e.fdb\n{\n  zelvobrivo = 1\n}\nzelvobrivo = /var/lib/zelvo/data/zelvobrivo.fdb\n");
        QTest::newRow("bytes that are not UTF-8 kept")
            << current << QByteArray("# \xb1\xde\xbd\xc4 \xff\nzelvobrivo = old\n") << QStringLiteral("zelvobrivo")
            << QByteArray("# \xb1\xde\xbd\xc4 \xff\nzelvobrivo = /var/lib/zelvo/data/zelvobrivo.fdb\n");
        QTest::newRow("aliases.conf where only that exists")
            << QStringLiteral("aliases.conf") << QByteArray("zelvobrivo = old.fdb\r\n") << QStringLiteral("zelvobrivo")
            << QByteArray("zelvobrivo = /var/lib/zelvo/data/zelvobrivo.fdb\r\n");
    }

    void registers()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, before);
        QFETCH(QString, alias);
        QFETCH(QByteArray, after);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(fileName);
        QVERIFY(writeTestFile(path, before));
        QString error;
        QString written;
        QVERIFY2(RegisterAlias(folder.path(), alias, DatabaseFile, &error, &written), qPrintable(error));
        QCOMPARE(written, path);
        QCOMPARE(fileContents(path), after);
        // Exactly the one file: no temporary file left over, no second alias file.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{fileName});
    }

    // The server's own file is often a link: the link stays and its target gets the new text,
    // with the target's owner and mode.
    void followsLinkKeepsOwnerAndMode()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("etc")) && QDir(root.path()).mkpath(QStringLiteral("real")));
        const QString target = root.filePath(QStringLiteral("real/databases.conf"));
        const QString link = root.filePath(QStringLiteral("etc/databases.conf"));
        QVERIFY(writeTestFile(target, "zelvobrivo = old.fdb\n"));
        QVERIFY(QFile::link(QStringLiteral("../real/databases.conf"), link));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
        const bool root0 = ::geteuid() == 0;
        if (root0)
            QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        const struct stat before = statusOf(target);

        QString error;
        QVERIFY2(RegisterAlias(root.filePath(QStringLiteral("etc")), QStringLiteral("zelvobrivo"), DatabaseFile, &error),
                 qPrintable(error));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(target).canonicalFilePath());
        QCOMPARE(fileContents(target), QByteArray("zelvobrivo = /var/lib/zelvo/data/zelvobrivo.fdb\n"));
        const struct stat after = statusOf(target);
        QVERIFY(after.st_ino != before.st_ino); // replaced, not written in place
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(QDir(root.filePath(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("databases.conf")});
    }

    // Whatever refuses the registration changes nothing and names what is wrong.
    void refusals_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("databaseFile");
        QTest::addColumn<QString>("message");

        QTest::newRow("nothing given") << QString() << QString()
                                       << QStringLiteral("등록할 데이터베이스 별칭과 데이터베이스 파일을 지정하십시오.");
        QTest::newRow("no alias") << QString() << DatabaseFile << QStringLiteral("등록할 데이터베이스 별칭을 지정하십시오.");
        QTest::newRow("no file") << QStringLiteral("zelvobrivo") << QStringLiteral(" ")
                                 << QStringLiteral("등록할 데이터베이스 파일을 지정하십시오.");
        const QString aliasRule = QStringLiteral("별칭은 영문자로 시작하고 영문자, 숫자, '_', '$'만 쓸 수 있습니다.");
        QTest::newRow("'{' in the alias") << QStringLiteral("new{") << DatabaseFile
                                          << QStringLiteral("데이터베이스 별칭 \"new{\"에는 '{'을(를) 쓸 수 없습니다. ") + aliasRule;
        QTest::newRow("'\"' in the alias") << QStringLiteral("q\"1") << DatabaseFile
                                           << QStringLiteral("데이터베이스 별칭 \"q\"1\"에는 '\"'을(를) 쓸 수 없습니다. ") + aliasRule;
        QTest::newRow("'=' in the alias") << QStringLiteral("a=b") << DatabaseFile
                                          << QStringLiteral("데이터베이스 별칭 \"a=b\"에는 '='을(를) 쓸 수 없습니다. ") + aliasRule;
        QTest::newRow("line break in the alias")
            << QStringLiteral("zelvobrivo\nother") << DatabaseFile
            << QStringLiteral("데이터베이스 별칭 \"zelvobrivo other\"에는 줄 바꿈을(를) 쓸 수 없습니다. ") + aliasRule;
        QTest::newRow("blank in the alias") << QStringLiteral("zelvo brivo") << DatabaseFile
                                            << QStringLiteral("데이터베이스 별칭 \"zelvo brivo\"에는 공백을(를) 쓸 수 없습니다. ") + aliasRule;
        QTest::newRow("Hangul in the alias") << QStringLiteral("급식") << DatabaseFile
                                             << QStringLiteral("데이터베이스 별칭 \"급식\"에는 '급'을(를) 쓸 수 없습니다. ") + aliasRule;
        QTest::newRow("alias starting with a digit")
            << QStringLiteral("1zelvo") << DatabaseFile
            << QStringLiteral("데이터베이스 별칭 \"1zelvo\"은(는) 영문자로 시작해야 합니다.");
        QTest::newRow("alias of 32 bytes")
            << QStringLiteral("a").repeated(32) << DatabaseFile
            << QStringLiteral("데이터베이스 별칭 \"%1\"이(가) 너무 깁니다. 31바이트까지 쓸 수 있습니다.").arg(QStringLiteral("a").repeated(32));
        const QString fileRule = QStringLiteral("Firebird 설정 파일에서 뜻이 있는 문자({ } \" # =)와 줄 바꿈은 넣을 수 없습니다.");
        for (const char *character : {"}", "{", "\"", "#", "="}) {
            const QString path = QStringLiteral("/srv/a%1b.fdb").arg(QLatin1String(character));
            QTest::addRow("'%s' in the file", character)
                << QStringLiteral("zelvobrivo") << path
                << QStringLiteral("데이터베이스 파일 \"%1\"에는 '%2'을(를) 쓸 수 없습니다. ").arg(path, QLatin1String(character)) + fileRule;
        }
        QTest::newRow("line break in the file")
            << QStringLiteral("zelvobrivo") << QStringLiteral("/a.fdb\r\nx = /b.fdb")
            << QStringLiteral("데이터베이스 파일 \"/a.fdb  x = /b.fdb\"에는 줄 바꿈을(를) 쓸 수 없습니다. ") + fileRule;
        QTest::newRow("tab in the file") << QStringLiteral("zelvobrivo") << QStringLiteral("/a\t.fdb")
                                         << QStringLiteral("데이터베이스 파일 \"/a .fdb\"에는 탭을(를) 쓸 수 없습니다. ") + fileRule;
        QTest::newRow("leading blank") << QStringLiteral("zelvobrivo") << QStringLiteral(" /a.fdb")
                                       << QStringLiteral("데이터베이스 파일 \" /a.fdb\"의 앞이나 뒤에 공백을 둘 수 없습니다.");
        QTest::newRow("trailing blank") << QStringLiteral("zelvobrivo") << QStringLiteral("/a.fdb ")
                                        << QStringLiteral("데이터베이스 파일 \"/a.fdb \"의 앞이나 뒤에 공백을 둘 수 없습니다.");
        QTest::newRow("relative file") << QStringLiteral("zelvobrivo") << QStringLiteral("data/a.fdb")
                                       << QStringLiteral("데이터베이스 파일 \"data/a.fdb\"은(는) '/'로 시작하는 절대 경로여야 합니다.");
    }

    void refusals()
    {
        QFETCH(QString, alias);
        QFETCH(QString, databaseFile);
        QFETCH(QString, message);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("databases.conf"));
        QVERIFY(writeTestFile(path, "zelvobrivo = /old.fdb\n"));
        QString error;
        QVERIFY(!RegisterAlias(folder.path(), alias, databaseFile, &error));
        QCOMPARE(error, message);
        QCOMPARE(fileContents(path), QByteArray("zelvobrivo = /old.fdb\n"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("databases.conf")});
    }

    // Identifiers of up to 31 bytes with every allowed character are taken as given.
    void acceptedNames_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::newRow("31 bytes") << QStringLiteral("z").repeated(31);
        QTest::newRow("digits, '_' and '$'") << QStringLiteral("Zelvo_2$x");
        QTest::newRow("one letter") << QStringLiteral("z");
    }

    void acceptedNames()
    {
        QFETCH(QString, alias);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("databases.conf"));
        QVERIFY(writeTestFile(path, ""));
        QString error;
        QVERIFY2(RegisterAlias(folder.path(), alias, QStringLiteral("/srv/a b/z.fdb"), &error), qPrintable(error));
        QCOMPARE(fileContents(path), (alias + QStringLiteral(" = /srv/a b/z.fdb\n")).toUtf8());
    }

    // A file the text work cannot edit safely (a block left open above): read back, it would not
    // register the alias, so the previous content comes back and the registration fails.
    void misreadFileIsPutBack()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("databases.conf"));
        const QByteArray open = "employee = /e.fdb\n{\n  RemoteAccess = true\n";
        QVERIFY(writeTestFile(path, open));
        QString error;
        QVERIFY(!RegisterAlias(folder.path(), QStringLiteral("zelvobrivo"), DatabaseFile, &error));
        QCOMPARE(error, QStringLiteral("'%1' 파일에 별칭 \"zelvobrivo\"이(가) 올바르게 기록되지 않아 원래 내용으로 되돌렸습니다. "
                                       "파일에 닫히지 않은 {…} 블록이나 따옴표가 있는지 확인하십시오.").arg(path));
        QCOMPARE(fileContents(path), open);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("databases.conf")});
    }

    // No alias file: nothing is created in a folder the server may not use.
    void missingFile()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("gone.conf")), folder.filePath(QStringLiteral("databases.conf"))));
        for (const QString &configFolder : {folder.path(), folder.filePath(QStringLiteral("missing"))}) {
            QString error;
            QVERIFY(!RegisterAlias(configFolder, QStringLiteral("zelvobrivo"), DatabaseFile, &error));
            QVERIFY2(error.contains(QStringLiteral("databases.conf' 파일이 없습니다")), qPrintable(error));
        }
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("gone.conf"))));
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("databases.conf")});
    }

    // A file its user may not change (normally only root may): the message says so, nothing changes.
    void notWritable()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("databases.conf"));
        QVERIFY(writeTestFile(path, "zelvobrivo = old.fdb\n"));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0555), 0);
        QString error;
        bool registered = false;
        bool restricted = false;
        {
            const OtherUser otherUser;
            restricted = otherUser.restricted();
            if (restricted)
                registered = RegisterAlias(folder.path(), QStringLiteral("zelvobrivo"), DatabaseFile, &error);
        }
        QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0700), 0);
        if (!restricted)
            QSKIP("running as root without another user to take on");
        QVERIFY(!registered);
        QVERIFY2(error.contains(QStringLiteral("권한이 없습니다")), qPrintable(error));
        QCOMPARE(fileContents(path), QByteArray("zelvobrivo = old.fdb\n"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("databases.conf")});
    }
};

QTEST_GUILESS_MAIN(TestAliasRegistration)
#include "test_aliasregistration.moc"

// The one writer of every file the programs are told to write: a temporary file beside the target,
// renamed over an absent target or a regular file only; links, devices, FIFOs, sockets and folders
// are refused, never written through or replaced, and nothing is left behind.
#include "TestFiles.h"
#include "WholeFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray NewBytes = "new contents\n";
const QByteArray OldBytes = "old contents\n";

bool writeNew(QIODevice &device, QString *why)
{
    if (device.write(NewBytes) == NewBytes.size())
        return true;
    *why = device.errorString();
    return false;
}

// Qt's flags hold the owner, group and other digits of a mode in hex places of their own.
QFileDevice::Permissions permissionsOf(int mode)
{
    return QFileDevice::Permissions::fromInt(((mode >> 6) & 7) << 12 | ((mode >> 3) & 7) << 4 | (mode & 7));
}

QString linkTarget(const QString &path)
{
    return QFileInfo(path).symLinkTarget();
}

} // namespace

class TestWholeFileWrite : public QObject
{
    Q_OBJECT

private slots:
    void targets_data();
    void targets();
    void options_data();
    void options();
    void writerFailure();
    void targetChangedWhileWriting();

private:
    // What stands at `target` before the write: "absent", "regular", "link", "dangling link",
    // "folder link", "fifo", "folder", "socket", "device". Elsewhere in `dir` stays what a link
    // points to.
    bool makeTarget(const QTemporaryDir &dir, const QString &kind, const QString &target);
};

bool TestWholeFileWrite::makeTarget(const QTemporaryDir &dir, const QString &kind, const QString &target)
{
    const QByteArray path = QFile::encodeName(target);
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    if (kind == QLatin1String("absent"))
        return true;
    if (kind == QLatin1String("regular"))
        return writeTestFile(target, OldBytes);
    if (kind == QLatin1String("link"))
        return writeTestFile(elsewhere, OldBytes) && QFile::link(elsewhere, target);
    if (kind == QLatin1String("dangling link"))
        return QFile::link(elsewhere, target);
    if (kind == QLatin1String("folder link"))
        return QDir(dir.path()).mkdir(QStringLiteral("elsewhere")) && QFile::link(elsewhere, target);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(path.constData(), 0600) == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(target);
    if (kind == QLatin1String("device"))
        // Number 0:0 belongs to no driver: the node is a character device that leads nowhere (opening
        // it fails), so nothing of the system is named even if the writer went wrong.
        return ::mknod(path.constData(), S_IFCHR | 0600, makedev(0, 0)) == 0;
    if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd < 0 || size_t(path.size()) >= sizeof address.sun_path)
            return false;
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    return false;
}

void TestWholeFileWrite::targets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal"); // part of the message; empty: written

    QTest::newRow("absent") << "absent" << QString();
    QTest::newRow("regular file") << "regular" << QString();
    QTest::newRow("link to a file") << "link" << QStringLiteral("심볼릭 링크입니다");
    QTest::newRow("dangling link") << "dangling link" << QStringLiteral("심볼릭 링크입니다");
    QTest::newRow("link to a folder") << "folder link" << QStringLiteral("심볼릭 링크입니다");
    QTest::newRow("FIFO") << "fifo" << QStringLiteral("FIFO");
    QTest::newRow("folder") << "folder" << QStringLiteral("같은 이름의 폴더가 있습니다.");
    QTest::newRow("socket") << "socket" << QStringLiteral("일반 파일이 아닙니다");
    QTest::newRow("device") << "device" << QStringLiteral("장치 파일입니다");
}

void TestWholeFileWrite::targets()
{
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    if (kind == QLatin1String("device") && ::geteuid() != 0)
        QSKIP("only root makes a device node (in a private folder of this test)");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("report.xlsx"));
    QVERIFY(makeTarget(dir, kind, target));
    const QStringList before = folderEntries(dir.path());
    const QString pointsTo = linkTarget(target);

    QString error;
    const bool written = WriteWholeFile(target, writeNew, &error);
    QCOMPARE(written, refusal.isEmpty());
    if (written) {
        QVERIFY(error.isEmpty());
        QVERIFY(WholeFileRefusal(target).isEmpty());
        QCOMPARE(fileContents(target), NewBytes);
        QVERIFY(QFileInfo(target).isFile() && !QFileInfo(target).isSymLink());
        QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("report.xlsx")});
        return;
    }
    // Refused with the path named, and everything as it was.
    QVERIFY2(error.startsWith(QStringLiteral("'%1' 파일을 저장하지 못했습니다. ").arg(target)), qPrintable(error));
    QVERIFY2(error.contains(refusal), qPrintable(error));
    QCOMPARE(WholeFileRefusal(target), error);
    QCOMPARE(folderEntries(dir.path()), before);
    QCOMPARE(linkTarget(target), pointsTo);
    if (kind == QLatin1String("link"))
        QCOMPARE(fileContents(dir.filePath(QStringLiteral("elsewhere"))), OldBytes);
    if (kind == QLatin1String("dangling link"))
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
    if (kind == QLatin1String("folder link"))
        QCOMPARE(folderEntries(dir.filePath(QStringLiteral("elsewhere"))), QStringList());
}

void TestWholeFileWrite::options_data()
{
    QTest::addColumn<QString>("existing");       // "absent", "regular" (mode 0640)
    QTest::addColumn<int>("newMode");            // -1: the default
    QTest::addColumn<bool>("keepExisting");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("folderIsLink");      // the target's folder is a link to a real one
    QTest::addColumn<bool>("folderMustNotBeLink");
    QTest::addColumn<int>("mode");               // of the file afterwards; -1: refused
    QTest::addColumn<QString>("refusal");

    QTest::newRow("new, owner only") << "absent" << 0600 << true << true << false << false << 0600 << QString();
    QTest::newRow("new program") << "absent" << 0755 << true << true << false << false << 0755 << QString();
    QTest::newRow("replaced keeps its mode") << "regular" << 0755 << true << true << false << false << 0640 << QString();
    QTest::newRow("replaced takes the new mode") << "regular" << 0700 << false << true << false << false << 0700 << QString();
    QTest::newRow("never over a file") << "regular" << 0600 << true << false << false << false << -1
                                       << QStringLiteral("파일이 이미 있습니다");
    QTest::newRow("new where nothing is") << "absent" << 0600 << true << false << false << false << 0600 << QString();
    QTest::newRow("into a folder reached by a link") << "absent" << -1 << true << true << true << false << 0644 << QString();
    QTest::newRow("program folder that is a link") << "regular" << 0755 << true << true << true << true << -1
                                                   << QStringLiteral("폴더가 심볼릭 링크입니다");
}

void TestWholeFileWrite::options()
{
    QFETCH(QString, existing);
    QFETCH(int, newMode);
    QFETCH(bool, keepExisting);
    QFETCH(bool, replace);
    QFETCH(bool, folderIsLink);
    QFETCH(bool, folderMustNotBeLink);
    QFETCH(int, mode);
    QFETCH(QString, refusal);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    QString folder = dir.filePath(QStringLiteral("real"));
    if (folderIsLink) {
        QVERIFY(QFile::link(folder, dir.filePath(QStringLiteral("link"))));
        folder = dir.filePath(QStringLiteral("link"));
    }
    const QString target = QDir(folder).filePath(QStringLiteral("BrivoChecker"));
    if (existing == QLatin1String("regular")) {
        QVERIFY(writeTestFile(target, OldBytes));
        QVERIFY(setFileMode(target, 0640));
    }

    WholeFileOptions options;
    if (newMode >= 0)
        options.newFilePermissions = permissionsOf(newMode);
    options.keepExistingPermissions = keepExisting;
    options.replaceExisting = replace;
    options.folderMustNotBeLink = folderMustNotBeLink;
    const mode_t umaskBefore = ::umask(022); // the default mode is what open() gives under it
    QString error;
    const bool written = WriteWholeFile(target, options, writeNew, &error);
    ::umask(umaskBefore);

    QCOMPARE(written, mode >= 0);
    if (written) {
        QCOMPARE(fileContents(target), NewBytes);
        QCOMPARE(fileMode(target), mode);
    } else {
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QCOMPARE(fileContents(target), OldBytes);
        QCOMPARE(fileMode(target), 0640);
    }
    QCOMPARE(folderEntries(dir.filePath(QStringLiteral("real"))), QStringList{QStringLiteral("BrivoChecker")});
}

// A writer that gives up (disk full, a download refused) leaves the old file and no temporary one.
void TestWholeFileWrite::writerFailure()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("result.xls"));
    QVERIFY(writeTestFile(target, OldBytes));
    QString error;
    const bool written = WriteWholeFile(
        target,
        [](QIODevice &device, QString *why) {
            device.write("half of it");
            *why = QStringLiteral("디스크가 가득 찼습니다.");
            return false;
        },
        &error);
    QVERIFY(!written);
    QCOMPARE(error, QStringLiteral("'%1' 파일을 저장하지 못했습니다. 디스크가 가득 찼습니다.").arg(target));
    QCOMPARE(fileContents(target), OldBytes);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("result.xls")});
}

// A link planted while a long write runs (a download) is found again just before the rename.
void TestWholeFileWrite::targetChangedWhileWriting()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("BrivoAdmin"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(writeTestFile(elsewhere, OldBytes));
    QString error;
    const bool written = WriteWholeFile(
        target,
        [&](QIODevice &device, QString *why) {
            if (!QFile::link(elsewhere, target)) {
                *why = QStringLiteral("cannot plant the link");
                return false;
            }
            return writeNew(device, why);
        },
        &error);
    QVERIFY(!written);
    QVERIFY2(error.contains(QStringLiteral("심볼릭 링크입니다")), qPrintable(error));
    QCOMPARE(linkTarget(target), elsewhere);
    QCOMPARE(fileContents(elsewhere), OldBytes);
    QCOMPARE(folderEntries(dir.path()), (QStringList{QStringLiteral("BrivoAdmin"), QStringLiteral("elsewhere")}));
}

QTEST_APPLESS_MAIN(TestWholeFileWrite)
#include "test_wholefilewrite.moc"

// Hostile roster sheets and log files given to brivoctl: every run ends with its message and status
// 1, before any database is needed, and the kernel's count of the child's peak memory stays under
// 512 MiB. The files are made here, at test time.
#include "TestWorkbooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TestWorkbooks;

namespace {

// 512 × 1024 = 524,288 KiB, which is 512 MiB, in the unit that ru_maxrss reports on Linux.
constexpr long PeakLimitKib = 512 * 1024;

// The outcome of one child run. Its defaults mean "did not end by itself", so a failed fork or a
// failed wait returns it unchanged and the test stops at its `ended` check.
struct ChildRun
{
    // False when a signal ended the child, including the SIGKILL sent after ten minutes.
    bool ended = false; // by itself, with an exit status
    int exitCode = -1;
    // Holds the child's stderr and stdout together, read back from the file once the child is
    // gone.
    QString err;
    long peakKib = 0; // the child's largest resident set
};

// Runs brivoctl as a child of its own and collects its peak memory with wait4(). A run that does
// not end at all is stopped after a generous while, so a hang fails the test instead of blocking it.
ChildRun runMeasured(const QStringList &arguments, const QString &errFile)
{
    // argv[0] is the BRIVOCTL_PATH macro. The arguments are encoded with the file-name encoding so
    // that non-ASCII paths reach the child byte for byte.
    QList<QByteArray> encoded{QByteArrayLiteral(BRIVOCTL_PATH)};
    for (const QString &argument : arguments)
        encoded << QFile::encodeName(argument);
    // These pointers point into the buffers of `encoded`, so nothing may change `encoded` before
    // execv runs.
    QList<char *> argv;
    for (QByteArray &argument : encoded)
        argv << argument.data();
    // execv needs an argv that ends in a null pointer.
    argv << nullptr;
    // Everything the child uses is prepared before fork. Between fork and execv the child calls
    // only open, dup2, execv and _exit.
    const QByteArray errPath = QFile::encodeName(errFile);

    ChildRun run;
    const pid_t child = ::fork();
    if (child == 0) {
        // O_TRUNC matters because every data row writes the same stderr.txt. Without it, output
        // from an earlier row could satisfy this row's message check.
        const int err = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Both streams go to one file, so the message is found whichever stream the program writes
        // it to. Exit 126 (redirect failed) and exit 127 (exec failed) both differ from the
        // expected 1, so the test fails on the exit code.
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0 || ::dup2(err, STDOUT_FILENO) < 0)
            ::_exit(126);
        ::execv(argv.first(), argv.data());
        ::_exit(127);
    }
    if (child < 0)
        return run;
    int status = 0;
    rusage usage{};
    // The loop polls with WNOHANG every 100 ms rather than blocking, so the parent can count time
    // and kill the child. wait4 fills `usage` with the reaped child's resource use.
    for (int waited = 0;; ++waited) {
        // While the child is still running, wait4 returns 0 and the loop sleeps again.
        const pid_t done = ::wait4(child, &status, WNOHANG, &usage);
        if (done == child)
            break;
        // An interrupted wait is retried. Any other error gives up and leaves `ended` false.
        if (done < 0 && errno != EINTR)
            return run;
        // 6000 polls × 100 ms = 600 s. The kill is sent once, at exactly that count, and the loop
        // goes on until wait4 reaps the killed child.
        if (waited == 6000) // ten minutes
            ::kill(child, SIGKILL);
        QTest::qSleep(100);
    }
    run.ended = WIFEXITED(status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // ru_maxrss is the largest resident set of the reaped child, in kilobytes on Linux.
    run.peakKib = usage.ru_maxrss;
    QFile err(errFile);
    if (err.open(QIODevice::ReadOnly))
        run.err = QString::fromUtf8(err.readAll());
    return run;
}

// Writes `count` copies of `piece` in batches.
bool repeat(QIODevice &part, const QByteArray &piece, qint64 count)
{
    // A batch holds about 1 MiB of whole copies. For "<a>" (3 bytes) that is 1,048,576 / 3 =
    // 349,525 copies. A piece larger than 1 MiB gets one copy per batch. The piece must not be
    // empty, since its size is a divisor.
    const QByteArray batch = piece.repeated(int(std::max<qint64>(1, (1 << 20) / piece.size())));
    const qint64 perBatch = batch.size() / piece.size();
    // Only whole copies are written. For 25,000,000 copies of "<a>", that is 71 full batches
    // (24,816,275 copies) and then one write of 183,725 copies.
    for (qint64 done = 0; done < count;) {
        const qint64 take = std::min(perBatch, count - done);
        // A short write stops the loop at once and reports false to the caller.
        if (part.write(batch.constData(), take * piece.size()) != take * piece.size())
            return false;
        done += take;
    }
    return true;
}

// One value at column XFD on each of `rows` rows under a heading row, then a row without a name,
// which the import refuses once the sheet is read.
PartWriter valueAtXfdPerRow(int rows)
{
    return sheetXml([rows](QIODevice &part) {
        // Row 1 holds a single inline-string heading in A1.
        QByteArray xml = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>일련번호</t></is></c></row>";
        // Data rows run from 2 to rows + 1. With 5000 that is rows 2…5001, each holding only the
        // cell XFD<n>, the last column a sheet allows.
        for (int row = 2; row < rows + 2; ++row)
            xml += "<row r=\"" + QByteArray::number(row) + "\"><c r=\"XFD" + QByteArray::number(row) + "\"><v>1</v></c></row>";
        const QByteArray last = QByteArray::number(rows + 2);
        // The final row (5002 for 5000 rows) fills A, B and C with a number and two strings. That
        // is the nameless row the test expects the import to refuse with its message.
        xml += "<row r=\"" + last + "\"><c r=\"A" + last + "\"><v>1</v></c><c r=\"B" + last
               + "\" t=\"inlineStr\"><is><t>C1</t></is></c><c r=\"C" + last + "\" t=\"inlineStr\"><is><t>S1</t></is></c></row>";
        // True only when the whole buffer was written.
        return part.write(xml) == xml.size();
    });
}

} // namespace

class TestHostileFiles : public QObject
{
    Q_OBJECT

private:
    // One temporary directory for every data row. Each row uses its own input name, but stderr.txt
    // and the program folder are shared.
    QTemporaryDir m_dir;

private slots:
    // Each row gives the brivoctl command, the input's file name inside m_dir, and a substring
    // that the child's output must contain.
    void hostile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");

        QTest::newRow("a value at column XFD on 5,000 rows") << "import-roster" << "xfd-5000.xlsx" << "성명이 비어 있습니다";
        QTest::newRow("a value at column XFD on 10,000 rows") << "import-roster" << "xfd-10000.xlsx" << "성명이 비어 있습니다";
        QTest::newRow("20 million shared strings") << "import-roster" << "strings.xlsx" << "공유 문자열이 너무 많습니다";
        QTest::newRow("25 million nested elements") << "import-roster" << "nested.xlsx" << "너무 깊게 중첩";
        QTest::newRow(".xls dimensions claiming 600,000 rows") << "import-roster" << "dimensions.xls" << "손상";
        QTest::newRow("a log of 20 MB of junk") << "apply-log" << "junk.log" << "1번째 줄이 너무 깁니다";
        QTest::newRow("a log of 80 MB") << "apply-log" << "big.log" << "파일이 너무 큽니다";
        QTest::newRow("a FIFO for a log") << "apply-log" << "fifo.log" << "일반 파일이 아닙니다";
        QTest::newRow("a folder for a log") << "apply-log" << "folder.log" << "일반 파일이 아닙니다";
    }

    void hostile()
    {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(QString, message);

        const QString path = m_dir.filePath(name);
        // The row count is taken from the name: "xfd-10000.xlsx" gives 10,000, and any other
        // "xfd-" name gives 5,000.
        if (name.startsWith(QLatin1String("xfd-"))) {
            XlsxParts parts;
            parts.sheet = valueAtXfdPerRow(name.contains(QLatin1String("10000")) ? 10000 : 5000);
            QVERIFY(writeXlsx(path, parts));
        } else if (name == QLatin1String("strings.xlsx")) {
            XlsxParts parts;
            // The sheet's single cell refers to shared string 0. Reading that cell requires the
            // shared-string table.
            parts.sheet = sheetXml([](QIODevice &part) { return part.write("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>") > 0; });
            parts.sharedStrings = [](QIODevice &part) {
                // 20,000,000 empty items of 13 bytes each make 260,000,000 bytes of uncompressed
                // XML.
                return part.write("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">") > 0
                       && repeat(part, "<si><t/></si>", 20000000) && part.write("</sst>") > 0;
            };
            QVERIFY(writeXlsx(path, parts));
        } else if (name == QLatin1String("nested.xlsx")) {
            XlsxParts parts;
            parts.sheet = sheetXml([](QIODevice &part) {
                // 25,000,000 opening tags, then as many closing tags, reach a depth of 25 million.
                // That is 175,000,000 bytes of sheet XML.
                return repeat(part, "<a>", 25000000) && repeat(part, "</a>", 25000000);
            });
            QVERIFY(writeXlsx(path, parts));
        } else if (name == QLatin1String("dimensions.xls")) {
            Biff8Workbook workbook;
            // The first record carries 600,000 among its fields, which the row name calls the
            // claimed rows. The second places the number 1 at cell (0, 0).
            workbook.sheets.first().records = {{0x0200, u32(0) + u32(600000) + u16(0) + u16(14) + u16(0)},
                                               {0x0203, cellAt(0, 0) + f64(1)}};
            QVERIFY(writeXls(path, workbook));
        } else if (name == QLatin1String("junk.log")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray(20 << 20, 'j')) == 20 << 20);
        } else if (name == QLatin1String("big.log")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Resizing reaches 83,886,080 bytes (80 MiB) of zeros without writing them.
            QVERIFY(file.resize(qint64(80) << 20));
        } else if (name == QLatin1String("fifo.log")) {
            // No process ever opens the FIFO for writing. A reader that opened it with a plain
            // read-only open would block, and runMeasured's ten-minute kill turns that into a
            // failure.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            // The remaining row, "folder.log", is a directory that carries a log's name.
            QVERIFY(QDir().mkpath(path));
        }

        const QString program = m_dir.filePath(QStringLiteral("program"));
        // mkpath also succeeds when the folder already exists, so later rows reuse it.
        QVERIFY(QDir().mkpath(program));
        const ChildRun run = runMeasured({command, path, QStringLiteral("--dir"), program},
                                         m_dir.filePath(QStringLiteral("stderr.txt")));
        QVERIFY2(run.ended, qPrintable(run.err));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Memory is checked even though the run fails, because exit status 1 is the expected
        // outcome.
        QVERIFY2(run.peakKib < PeakLimitKib, qPrintable(QStringLiteral("peak %1 KiB").arg(run.peakKib)));
        // The peak is logged for every row, passing or not.
        qInfo("%s: peak %ld KiB", qPrintable(name), run.peakKib);
    }
};

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "test_hostilefiles.moc"

// Reading a checker's daily log: line ends, byte order mark, blanks, blank lines and the fields;
// the date and time of a line and the messages that name it; the verdict texts.
#include "MealRules.h"
#include "VisitLog.h"
#include "VisitLogReader.h"
#include "VisitLogResults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Lines = QList<VisitLogLine>;
// Registers VisitLogLine with Qt's meta-type system, so that QFETCH can carry the Lines column (a
// QList of it) through the data rows.
Q_DECLARE_METATYPE(VisitLogLine)

namespace {
// Builds the line by brace order: line number, date, time and card number. Every expected row
// below depends on that field order.
VisitLogLine line(int number, const QString &date, const QString &time, const QString &cardNo)
{
    return VisitLogLine{number, date, time, cardNo};
}
} // namespace

class TestVisitLog : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs raw file bytes with the lines parse() must return. Line numbers are 1-based
    // and count every line end, so blank lines still advance the number.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Lines>("lines");

        const Lines two = {line(1, "2015-11-06", "12:30:05", "00375860"), line(2, "2015-11-06", "12:31:00", "00375861")};
        QTest::newRow("station's format, CR LF")
            << QByteArray("2015-11-06 , 12:30:05 , 00375860\r\n2015-11-06 , 12:31:00 , 00375861\r\n") << two;
        QTest::newRow("LF only") << QByteArray("2015-11-06 , 12:30:05 , 00375860\n2015-11-06 , 12:31:00 , 00375861\n")
                                 << two;
        // A lone CR ends a line, and a last line with no line end is still returned.
        QTest::newRow("CR only") << QByteArray("2015-11-06 , 12:30:05 , 00375860\r2015-11-06 , 12:31:00 , 00375861")
                                 << two;
        // The three bytes of the UTF-8 byte order mark are dropped before the first field and do
        // not count as a line.
        QTest::newRow("UTF-8 byte order mark")
            << QByteArray("\xEF\xBB\xBF" "2015-11-06 , 12:30:05 , 00375860\n2015-11-06 , 12:31:00 , 00375861") << two;
        QTest::newRow("no blanks around the commas")
            << QByteArray("2015-11-06,12:30:05,00375860\r\n2015-11-06,12:31:00,00375861") << two;
        // Tabs and blanks are trimmed from both ends of each field, including before the first
        // field and after the last.
        QTest::newRow("tabs and extra blanks")
            << QByteArray("\t2015-11-06   ,\t12:30:05 ,   00375860  \n 2015-11-06,12:31:00 ,00375861\t\n") << two;
        QTest::newRow("blank lines keep the line numbers")
            << QByteArray("\r\n2015-11-06 , 12:30:05 , 00375860\r\n   \r\n\r\n2015-11-06 , 12:31:00 , 00375861\r\n\r\n")
            << Lines{line(2, "2015-11-06", "12:30:05", "00375860"), line(5, "2015-11-06", "12:31:00", "00375861")};
        QTest::newRow("one line without line end") << QByteArray("2015-11-06 , 12:30:05 , 00375860")
                                                   << Lines{line(1, "2015-11-06", "12:30:05", "00375860")};
        QTest::newRow("empty file") << QByteArray() << Lines{};
        // A file of only a BOM and blank lines gives no lines at all, not an error.
        QTest::newRow("only a byte order mark and blank lines") << QByteArray("\xEF\xBB\xBF\r\n\r\n") << Lines{};
        // Missing fields come back empty rather than failing. A line with no comma lands whole in
        // the date field, and an empty middle field stays empty.
        QTest::newRow("missing fields are empty")
            << QByteArray("2015-11-06 , 12:30:05\nnot a log line\n2015-11-06 , , 0001\n")
            << Lines{line(1, "2015-11-06", "12:30:05", ""), line(2, "not a log line", "", ""),
                     line(3, "2015-11-06", "", "0001")};
        // Only the first two commas split fields; everything after the second comma, inner commas
        // and blanks included, is the card number, trimmed only at its ends.
        QTest::newRow("a card number is kept whole") << QByteArray("2015-11-06 , 12:30:05 , 12,34 , 5\n")
                                                     << Lines{line(1, "2015-11-06", "12:30:05", "12,34 , 5")};
        // The bytes are decoded as UTF-8, so the Hangul card text compares equal to the QString
        // literal.
        QTest::newRow("UTF-8 text") << QByteArray("2015-11-06 , 12:30:05 , \xEC\xB9\xB4\xEB\x93\x9C\n")
                                    << Lines{line(1, "2015-11-06", "12:30:05", QStringLiteral("카드"))};
    }

    void parse()
    {
        QFETCH(QByteArray, content);
        QFETCH(Lines, lines);
        QCOMPARE(VisitLog::parse(content), lines);
    }

    void readFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Cardcheck_151106.log"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("2015-11-06 , 12:30:05 , 00375860\r\n");
        file.close();
        Lines lines;
        QString error;
        QVERIFY(VisitLog::readFile(path, lines, &error));
        QCOMPARE(lines, Lines{line(1, "2015-11-06", "12:30:05", "00375860")});
    }

    // Only a regular file within the bounds is read; anything else is refused at once, naming the
    // file, and the lines read before stay as they were.
    void readFileBounds_data()
    {
        // The error text holds "%1" where the file's path goes, filled in at the comparison. An
        // empty text means the read must succeed.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error"); // "%1": the path; empty: read

        QTest::newRow("missing") << "none.log" << "'%1' 파일을 열 수 없습니다. 파일이 없습니다.";
        QTest::newRow("a folder") << "folder" << "'%1'은(는) 일반 파일이 아닙니다. 로그 파일을 골라 주십시오.";
        QTest::newRow("a FIFO, never waited on") << "fifo" << "'%1'은(는) 일반 파일이 아닙니다. 로그 파일을 골라 주십시오.";
        // The 64 MB limit is inclusive: a file of exactly 64 << 20 bytes is read.
        QTest::newRow("64 MB") << "64mb.log" << "";
        QTest::newRow("past 64 MB") << "80mb.log" << "'%1' 파일이 너무 큽니다. 로그 파일은 64MB까지 읽을 수 있습니다.";
        QTest::newRow("a line of 4 KB") << "4kb-line.log" << "";
        // The third line is 24 bytes of date, time and separators plus 4073 digits, 4097 bytes
        // before its CR LF, so it is refused. The 4 KB row's line of exactly 4096 bytes passes, so
        // the line end is not counted.
        QTest::newRow("a line past 4 KB") << "long-line.log" << "'%1' 파일의 3번째 줄이 너무 깁니다. 한 줄은 4KB까지 읽을 수 있습니다.";
        // 20 MB of 'x' is under the size limit, but with no line end the first line alone passes 4
        // KB.
        QTest::newRow("junk without line ends") << "junk.log" << "'%1' 파일의 1번째 줄이 너무 깁니다. 한 줄은 4KB까지 읽을 수 있습니다.";
        QTest::newRow("100,000 lines") << "100000.log" << "";
        // 100,001 lines of 33 bytes is about 3.3 MB, well under 64 MB, so only the line count
        // refuses it. The message prints the count with a comma.
        QTest::newRow("100,001 lines")
            << "100001.log" << "'%1' 파일은 100,001줄입니다. 한 번에 100,000줄까지 불러올 수 있으니 파일을 나누어 적용해 주십시오.";
    }

    void readFileBounds()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);

        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        const QByteArray cardLine = "2015-11-06 , 12:30:05 , 00375860\n";
        QFile file(path);
        if (name == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (name == QLatin1String("fifo")) {
            // A FIFO opened for reading blocks until a writer appears, so this row hangs unless
            // the file type is refused before any open.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (name != QLatin1String("none.log")) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (name == QLatin1String("64mb.log")) {
                // Lines padded with blanks to 4,000 bytes, the last one shorter: 64 MB exactly.
                const QByteArray padded = cardLine.chopped(1) + QByteArray(4000 - cardLine.size(), ' ') + "\n";
                // cardLine is 33 bytes; padded is its 32 bytes without the LF, 3967 blanks and an
                // LF, 4000 bytes in all.
                const qint64 size = qint64(64) << 20;
                // 67,108,864 / 4000 = 16,777 padded lines, 67,108,000 bytes.
                QVERIFY(file.write(padded.repeated(int(size / padded.size()))) > 0);
                // The remainder of 864 bytes becomes one last line: 32 bytes, 831 blanks and an
                // LF.
                QVERIFY(file.write(cardLine.chopped(1) + QByteArray(int(size % padded.size()) - cardLine.size(), ' ') + "\n") > 0);
                QCOMPARE(file.size(), size);
            } else if (name == QLatin1String("80mb.log")) {
                QVERIFY(file.write(cardLine));
                // Resize extends the file to 83,886,080 bytes after the single card line.
                QVERIFY(file.resize(qint64(80) << 20)); // the rest a hole of zeros
            } else if (name == QLatin1String("4kb-line.log")) {
                // The 24-byte prefix plus 4072 sevens makes a line of exactly 4096 bytes.
                file.write(cardLine + "2015-11-06 , 12:30:05 , " + QByteArray(4096 - 24, '7') + "\r\n");
            } else if (name == QLatin1String("long-line.log")) {
                file.write(cardLine + cardLine + "2015-11-06 , 12:30:05 , " + QByteArray(4096 - 23, '7') + "\r\n" + cardLine);
            } else if (name == QLatin1String("junk.log")) {
                // 20 << 20 is 20,971,520 bytes.
                file.write(QByteArray(20 << 20, 'x'));
            } else {
                file.write(cardLine.repeated(name.startsWith(QLatin1String("100000.")) ? 100000 : 100001));
            }
            file.close();
        }

        // A line already in the list before the call shows that a refused read leaves the caller's
        // list untouched.
        Lines lines{line(1, "earlier", "", "")};
        QString message;
        const bool read = VisitLog::readFile(path, lines, &message);
        // On success the message must stay empty; on failure it must match exactly, with the path
        // filled in.
        QCOMPARE(message, error.isEmpty() ? QString() : error.arg(path));
        QCOMPARE(read, error.isEmpty());
        if (!read)
            QCOMPARE(lines, Lines{line(1, "earlier", "", "")});
        else
            QVERIFY(!lines.isEmpty() && lines.first().date == QLatin1String("2015-11-06"));
    }

    // A log read line by line holds one line at a time: the lines come as parse() gives them, and
    // a too long line stops the reading where it stands.
    void readerGoesLineByLine()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("stream.log"));
        QByteArray content = "\xEF\xBB\xBF";
        // 30,000 lines alternate LF and CR LF endings, with undashed dates and distinct card
        // numbers, so dropped or reordered lines would show.
        for (int i = 0; i < 30000; ++i)
            content += QByteArray::number(i % 3 == 0 ? 20151106 : 20151107) + " , 12:30:05 , " + QByteArray::number(i)
                       + (i % 2 ? "\r\n" : "\n");
        content += "2015-11-06 , 12:30:05 , " + QByteArray(5000, '9') + "\n2015-11-06 , 12:30:05 , 1\n";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        VisitLogReader reader;
        QVERIFY(reader.open(path));
        Lines lines;
        VisitLogLine read;
        // next() returns false both at the end and on an error; failed() tells the two apart.
        while (reader.next(&read))
            lines << read;
        QVERIFY(reader.failed());
        QCOMPARE(reader.errorString(), QStringLiteral("'%1' 파일의 30001번째 줄이 너무 깁니다. 한 줄은 4KB까지 읽을 수 있습니다.").arg(path));
        // parse() keeps the over-long line, so only its first 30,000 lines must equal what the
        // reader gave before stopping.
        QCOMPARE(lines, VisitLog::parse(content).mid(0, 30000));
    }

    void parseMoment_data()
    {
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<QString>("timeText");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("error");

        // Dates are year-month-day and times hour:minute with optional seconds. One-digit month,
        // day and hour are accepted.
        QTest::newRow("station's format") << "2015-11-06" << "12:30:05" << QDate(2015, 11, 6) << QTime(12, 30, 5) << "";
        QTest::newRow("one-digit month, day and hour") << "2015-1-6" << "7:05:09" << QDate(2015, 1, 6) << QTime(7, 5, 9)
                                                        << "";
        QTest::newRow("no seconds") << "2015-11-06" << "12:30" << QDate(2015, 11, 6) << QTime(12, 30) << "";
        QTest::newRow("midnight") << "2016-02-29" << "00:00:00" << QDate(2016, 2, 29) << QTime(0, 0) << "";
        // 2015 is not a leap year, so February 29 is refused, while 2016-02-29 in the row above
        // passes.
        QTest::newRow("no such day") << "2015-02-29" << "12:30:05" << QDate() << QTime()
                                     << "7번째 줄의 날짜를 읽을 수 없습니다: '2015-02-29'";
        QTest::newRow("other date order") << "06.11.2015" << "12:30:05" << QDate() << QTime()
                                          << "7번째 줄의 날짜를 읽을 수 없습니다: '06.11.2015'";
        QTest::newRow("empty date") << "" << "12:30:05" << QDate() << QTime() << "7번째 줄의 날짜를 읽을 수 없습니다: ''";
        QTest::newRow("hour 24") << "2015-11-06" << "24:00:00" << QDate() << QTime()
                                 << "7번째 줄의 시간을 읽을 수 없습니다: '24:00:00'";
        QTest::newRow("12-hour clock") << "2015-11-06" << "12:30:05 PM" << QDate() << QTime()
                                       << "7번째 줄의 시간을 읽을 수 없습니다: '12:30:05 PM'";
        QTest::newRow("missing time") << "2015-11-06" << "" << QDate() << QTime() << "7번째 줄의 시간을 읽을 수 없습니다: ''";
        // Quoted text longer than 40 characters is cut to its first 40 and followed by "...".
        QTest::newRow("long text is cut") << QString(100, QLatin1Char('x')) << "12:30:05" << QDate() << QTime()
                                          << "7번째 줄의 날짜를 읽을 수 없습니다: '" + QString(40, QLatin1Char('x')) + "...'";
    }

    void parseMoment()
    {
        QFETCH(QString, dateText);
        QFETCH(QString, timeText);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QString, error);
        QDate parsedDate;
        QTime parsedTime;
        QString message;
        // Line number 7 is what every error message must name.
        const bool parsed = VisitLog::parseMoment(line(7, dateText, timeText, "0001"), &parsedDate, &parsedTime, &message);
        QCOMPARE(parsed, error.isEmpty());
        QCOMPARE(message, error);
        // The parsed date and time are checked only on success; on failure only the result and the
        // message count.
        if (parsed) {
            QCOMPARE(parsedDate, date);
            QCOMPARE(parsedTime, time);
        }
    }

    void verdictTexts_data()
    {
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("text");
        QTest::newRow("not signed up") << int(ckNotSignedUp) << "미신청자";
        QTest::newRow("wrong weekday") << int(ckWrongWeekday) << "이용 요일 위반";
        QTest::newRow("already served") << int(ckAlreadyServed) << "중복 이용";
        QTest::newRow("unknown card") << int(ckUnknownCard) << "미등록 카드번호";
        QTest::newRow("served") << int(ckServed) << "정상 저장";
        // Only the database-error verdict appends the detail text, after "오류 ".
        QTest::newRow("database error") << int(ckDbError) << "오류 lock conflict";
    }

    void verdictTexts()
    {
        QFETCH(int, verdict);
        QFETCH(QString, text);
        // The detail text is passed only for ckDbError; every other verdict gets an empty one and
        // must ignore it.
        QCOMPARE(VisitLog::verdictText(verdict, verdict == ckDbError ? QStringLiteral("lock conflict") : QString()), text);
    }

    void resultFileNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("fileName");
        // The enum is stored as int because the data columns carry plain types.
        constexpr int Xls = int(VisitLogResults::Format::Xls);
        constexpr int Xlsx = int(VisitLogResults::Format::Xlsx);
        QTest::newRow("xls as chosen") << "/tmp/r.xls" << Xls << "/tmp/r.xls";
        // An existing extension is recognised in any letter case and kept as typed.
        QTest::newRow("upper case kept") << "/tmp/r.XLS" << Xls << "/tmp/r.XLS";
        // When the chosen name has no extension, the one for the format is appended.
        QTest::newRow("xls added") << "/tmp/result" << Xls << "/tmp/result.xls";
        QTest::newRow("xlsx as chosen") << "/tmp/r.xlsx" << Xlsx << "/tmp/r.xlsx";
    }

    void resultFileNames()
    {
        QFETCH(QString, chosen);
        QFETCH(int, format);
        QFETCH(QString, fileName);
        QCOMPARE(VisitLogResults::fileNameFor(chosen, VisitLogResults::Format(format)), fileName);
        // formatOf must map each resulting name back to the same format, the upper-case ".XLS"
        // included.
        QCOMPARE(VisitLogResults::formatOf(fileName), std::optional(VisitLogResults::Format(format)));
    }
};

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestVisitLog)
#include "test_visitlog.moc"

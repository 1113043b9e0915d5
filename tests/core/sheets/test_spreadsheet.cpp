/*
 * Checks that the .xls and .xlsx readers turn a workbook's first sheet into rows of cell texts as
 * a spreadsheet would show them. It uses both fixture files and workbooks built at run time with
 * TestWorkbooks. SpreadsheetReader::readFile picks a reader by file content, fills a Sheet's rows
 * and lostDigits, and reports progress through an optional callback. On any failure it returns
 * false with a message naming the file. Number texts, format codes and date conversion are tested
 * directly, and the memory bounds through SheetBuilder.
 */
#include "SheetBuilder.h"
#include "SheetNumberFormat.h"
#include "SpreadsheetReader.h"
#include "TestWorkbooks.h"
#include "XlsReader.h"
#include "XlsxReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Registered so XlsxParts can serve as a QTest data column in xlsxBounds_data.
Q_DECLARE_METATYPE(TestWorkbooks::XlsxParts)

class TestSpreadsheet : public QObject
{
    Q_OBJECT

private slots:
    void numberText_data();
    void numberText();
    void roster_data();
    void roster();
    void asTheOfficeSuiteShowsIt_data();
    void asTheOfficeSuiteShowsIt();
    void lostDigits_data();
    void lostDigits();
    void formatCodes_data();
    void formatCodes();
    void dateTexts_data();
    void dateTexts();
    void xlsxStylesAndDateSystem();
    void xlsxBounds_data();
    void xlsxBounds();
    void keptCellsAreBounded();
    void readerFollowsContentNotName();
    void cellForms_data();
    void cellForms();
    void formsShape();
    void progressReachesTheEnd_data();
    void progressReachesTheEnd();
    void unreadableFiles_data();
    void unreadableFiles();

private:
    // Fixtures are looked up in the folder named by the ZB_FIXTURES environment variable.
    static QString fixture(const QString &name)
    {
        return QDir(qEnvironmentVariable("ZB_FIXTURES")).filePath(name);
    }
};

void TestSpreadsheet::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // The rows cover whole numbers written without ".0", 1e20 and 1e-7 spelled out in digits with
    // no exponent, and -0.0 shown as plain 0.
    QTest::newRow("student number") << 10101.0 << QStringLiteral("10101");
    QTest::newRow("tenth") << 0.1 << QStringLiteral("0.1");
    QTest::newRow("half") << 2.5 << QStringLiteral("2.5");
    QTest::newRow("1e20 in plain digits") << 1e20 << QStringLiteral("100000000000000000000");
    QTest::newRow("negative whole") << -3.0 << QStringLiteral("-3");
    QTest::newRow("negative zero") << -0.0 << QStringLiteral("0");
    QTest::newRow("small, no exponent") << 1e-7 << QStringLiteral("0.0000001");
    QTest::newRow("many decimals") << 123456.789 << QStringLiteral("123456.789");
}

void TestSpreadsheet::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);

    QCOMPARE(SpreadsheetNumberText(value), text);
}

void TestSpreadsheet::roster_data()
{
    QTest::addColumn<QString>("file");

    QTest::newRow("Excel 97-2003") << QStringLiteral("roster.xls");
    QTest::newRow("Office Open XML") << QStringLiteral("roster.xlsx");
}

// Both formats give the sheet exactly as typed: numbers as plain digits, text as stored (spaces and
// "1.0" kept), empty cells as gaps, trailing empty cells dropped, the second sheet never read.
void TestSpreadsheet::roster()
{
    QFETCH(QString, file);

    const SheetRows expected = {
        {"일련번호", "카드번호", "학번", "성명", "학년", "학급", "반번호", "아침급식", "아침요일", "점심급식",
         "점심요일", "저녁급식", "저녁요일", "전공", "비고"},
        {"1", "  C-NEW-A  ", "s12", "김철수", "1", "2", "3", "1.0", "", "2", "월수금", "-", "월화수목금토일", "인문",
         "무시"},
        {"2", "1000000777", "20301", "이영희", "2", "", "", "1", "월화", "", "", "1", "토일"},
        {"3", "C-NEW-N", "N77", "박민수", "3", "1.5", "13.5", "0", "", "1", "", "0", "", "이과"},
        {"4", "C-NEW-N2", "N78", "박민수", "3", "1", "12.5", "1", "", "1", "", "1", "", "이과"},
    };

    // Starts from a Sheet that already holds a row and a lost-digit mark, so the compares prove
    // that readFile replaces both rather than appending.
    Sheet sheet(SheetRows{{"left over from an earlier read"}}, {{0, 0}});
    QString error;
    QVERIFY2(SpreadsheetReader::readFile(fixture(file), sheet, &error), qPrintable(error));
    QCOMPARE(sheet.rows.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(sheet.rows.at(i), expected.at(i));
    // Every roster number fits a double exactly, so no cell may be marked.
    QVERIFY(sheet.lostDigits.isEmpty());
}

void TestSpreadsheet::asTheOfficeSuiteShowsIt_data()
{
    QTest::addColumn<QString>("file");

    QTest::newRow("Excel 97-2003") << QStringLiteral("roster-office.xls");
    QTest::newRow("Office Open XML") << QStringLiteral("roster-office.xlsx");
}

// A roster saved by LibreOffice Calc in both formats reads as the sheet shows it, cell for cell:
// formulas give their results (texts, numbers, TRUE as 1), the merged 학년 fills both rows, dates
// read as dates, numbers keep their plain text whatever their display format (1,234.50, 007, 50%),
// the empty middle row and the template's numbers are there as they stand.
void TestSpreadsheet::asTheOfficeSuiteShowsIt()
{
    QFETCH(QString, file);

    const SheetRows expected = {
        {"일련번호", "카드번호", "학번", "성명", "학년", "학급", "반번호", "아침급식", "아침요일", "점심급식", "점심요일",
         "저녁급식", "저녁요일", "전공", "회비", "입학일", "기록"},
        {"1", "0012345", "10101", "김철수", "1", "2", "3", "1", "월화수목금", "1", "", "0", "", "인문", "1234.5",
         "2026-03-02", "2026-03-02 08:30:00"},
        {"2", "0012346", "10102", "이영희", "1", "2", "4", "0", "", "1", "월수금", "1", "", "이과", "7", "2026-03-03",
         "#DIV/0!"},
        {},
        {"3", "A00077", "10103", "박민수", "2", "1", "5", "1", "", "1", "", "1", "", "이과", "0.5",
         "1899-12-30 12:30:00", "3"},
        {"4"},
        {"5"},
    };
    Sheet sheet;
    QString error;
    QVERIFY2(SpreadsheetReader::readFile(fixture(file), sheet, &error), qPrintable(error));
    QCOMPARE(sheet.rows.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(sheet.rows.at(i), expected.at(i));
}

void TestSpreadsheet::lostDigits_data()
{
    // Reuses the two office rows, which add the file column and must show no lost digits, then
    // adds the two 20-digit files.
    asTheOfficeSuiteShowsIt_data();
    QTest::newRow("Excel 97-2003, 20 digits") << QStringLiteral("roster-long-card.xls");
    QTest::newRow("Office Open XML, 20 digits") << QStringLiteral("roster-long-card.xlsx");
}

// A 20-digit card number typed into a number cell is marked, whatever digits the file kept; a text
// in scientific notation stays a text.
void TestSpreadsheet::lostDigits()
{
    QFETCH(QString, file);

    Sheet sheet;
    QString error;
    QVERIFY2(SpreadsheetReader::readFile(fixture(file), sheet, &error), qPrintable(error));
    if (!file.contains(QLatin1String("long-card"))) {
        QVERIFY(sheet.lostDigits.isEmpty());
        return;
    }
    // Row 1, column 1 holds the card number. Row 2, column 1 is text that looks like scientific
    // notation, so it must stay unmarked.
    QCOMPARE(sheet.lostDigits, (SheetCells{{1, 1}}));
    // Only the leading 14 digits are checked, since the file may keep more or fewer digits after
    // them.
    QVERIFY(sheet.rows.at(1).at(1).startsWith(QLatin1String("12345678901234")));
    QCOMPARE(sheet.rows.at(2).at(1), QStringLiteral("3.000000015E+09"));
    // belowHeadings drops the heading row, so the mark moves from row 1 to row 0.
    QCOMPARE(sheet.belowHeadings().lostDigits, (SheetCells{{0, 1}}));
}

void TestSpreadsheet::formatCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("kind");

    constexpr int Number = int(SheetNumberFormat::Kind::Number);
    constexpr int Date = int(SheetNumberFormat::Kind::Date);
    constexpr int DateTime = int(SheetNumberFormat::Kind::DateTime);
    // General, in either spelling, is a number, and so is a grouped format; bracketed colours and
    // locales never make a date.
    QTest::newRow("general") << "General" << Number;
    QTest::newRow("Korean general") << "G/표준" << Number;
    QTest::newRow("grouped") << "#,##0.00" << Number;
    // \d is escaped, yd is quoted, _m leaves the width of an m and *s repeats s as filler; none of
    // these letters counts as a date part.
    QTest::newRow("escaped and quoted letters") << "0\\d \"yd\"_m*s" << Number;
    QTest::newRow("colour and locale in brackets") << "[Red][$-412]0.00" << Number;
    QTest::newRow("iso date") << "yyyy-mm-dd" << Date;
    QTest::newRow("upper case, Korean words quoted") << "YYYY\"년\" MM\"월\" DD\"일\"" << Date;
    QTest::newRow("locale then date") << "[$-412]yyyy/m/d" << Date;
    // Any time part, even one standing alone or given as elapsed hours in [h], gives DateTime.
    QTest::newRow("date and time") << "yyyy-mm-dd hh:mm:ss" << DateTime;
    QTest::newRow("time alone") << "h:mm AM/PM" << DateTime;
    QTest::newRow("elapsed hours") << "[h]:mm:ss" << DateTime;
}

void TestSpreadsheet::formatCodes()
{
    QFETCH(QString, code);
    QFETCH(int, kind);

    QCOMPARE(int(SheetNumberFormat::ofCode(code)), kind);
}

void TestSpreadsheet::dateTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("text");

    constexpr int Number = int(SheetNumberFormat::Kind::Number);
    constexpr int Date = int(SheetNumberFormat::Kind::Date);
    constexpr int DateTime = int(SheetNumberFormat::Kind::DateTime);
    // 46083 is 2026-03-02 counted in the 1900 system; 46083 minus 1462 is 44621, which is the same
    // day in the 1904 system.
    QTest::newRow("a school day") << 46083.0 << Date << false << "2026-03-02";
    QTest::newRow("time of day dropped by a date format") << 46083.99 << Date << false << "2026-03-02";
    QTest::newRow("with its time") << 46083.5 << DateTime << false << "2026-03-02 12:00:00";
    // 0.999999999 of a day is 86.4 microseconds short of midnight, which rounds to the next whole
    // second and so to the next day.
    QTest::newRow("a second before midnight rounds up") << 46083.999999999 << DateTime << false << "2026-03-03 00:00:00";
    QTest::newRow("1904 system") << 44621.0 << Date << true << "2026-03-02";
    QTest::newRow("first day of 1900") << 1.0 << Date << false << "1900-01-01";
    // Serial 60 is 1900-02-29, a day the calendar never had, so serial 61 is still the first of
    // March.
    QTest::newRow("the day 1900 did not have") << 60.0 << Date << false << "1900-02-29";
    QTest::newRow("first of March 1900") << 61.0 << Date << false << "1900-03-01";
    // A time below one day shows on 1899-12-30, not on the day before 1900-01-01.
    QTest::newRow("time alone on day 0") << 0.25 << DateTime << false << "1899-12-30 06:00:00";
    // Values outside the dates that can be shown, below zero or past the year 9999, keep their
    // number text.
    QTest::newRow("negative keeps its number") << -1.0 << Date << false << "-1";
    QTest::newRow("past 9999 keeps its number") << 3000000.0 << Date << false << "3000000";
    QTest::newRow("a number stays a number") << 46083.5 << Number << false << "46083.5";
}

void TestSpreadsheet::dateTexts()
{
    QFETCH(double, value);
    QFETCH(int, kind);
    QFETCH(bool, date1904);
    QFETCH(QString, text);

    QCOMPARE(SheetNumberFormat::text(value, SheetNumberFormat::Kind(kind), date1904), text);
}

// Styles make a number a date: a built-in date index, the workbook's own code, a general cell; the
// workbook's 1904 date system counts from 1904-01-01. Merged ranges fill in .xlsx too.
void TestSpreadsheet::xlsxStylesAndDateSystem()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("styles.xlsx"));
    TestWorkbooks::XlsxParts parts;
    parts.date1904 = true;
    // The style index s picks an entry from cellXfs: 0 is general, 1 is built-in date 14, 2 is the
    // workbook's own code 170, and 3 is built-in date-time 22.
    parts.styles = [](QIODevice &part) {
        return part.write("<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                          "<numFmts count=\"1\"><numFmt numFmtId=\"170\" formatCode=\"yyyy&quot;년&quot; m&quot;월&quot;\"/></numFmts>"
                          "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
                          "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"170\"/>"
                          "<xf numFmtId=\"22\"/></cellXfs></styleSheet>") > 0;
    };
    parts.sheet = TestWorkbooks::sheetXml([](QIODevice &part) {
        // A1 has no style and stays the number 44621. In the 1904 system, 44621 is 2026-03-02, and
        // 44621.25 adds 06:00. E1's s=9 points past the four cellXfs entries and reads as the
        // plain number 5.
        return part.write("<row r=\"1\"><c r=\"A1\"><v>44621</v></c><c r=\"B1\" s=\"1\"><v>44621</v></c>"
                          "<c r=\"C1\" s=\"2\"><v>44621</v></c><c r=\"D1\" s=\"3\"><v>44621.25</v></c>"
                          "<c r=\"E1\" s=\"9\"><v>5</v></c></row>"
                          "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>합친 칸</t></is></c></row>") > 0;
    });
    // Merged cells follow the sheet data.
    const TestWorkbooks::PartWriter sheetData = parts.sheet;
    // sheetXml writes the whole part, so its output is buffered and the merge element is spliced
    // in after </sheetData>.
    parts.sheet = [sheetData](QIODevice &part) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        if (!sheetData(buffer))
            return false;
        QByteArray xml = buffer.data();
        xml.replace("</sheetData>", "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A2:B3\"/></mergeCells>");
        return part.write(xml) == xml.size();
    };
    QVERIFY(TestWorkbooks::writeXlsx(path, parts));

    Sheet sheet;
    QString error;
    QVERIFY2(SpreadsheetReader::readFile(path, sheet, &error), qPrintable(error));
    // The merge A2:B3 copies A2's text into all four cells of rows 2 and 3.
    QCOMPARE(sheet.rows, (SheetRows{{"44621", "2026-03-02", "2026-03-02", "2026-03-02 06:00:00", "5"},
                                    {"합친 칸", "합친 칸"},
                                    {"합친 칸", "합친 칸"}}));
}

void TestSpreadsheet::xlsxBounds_data()
{
    QTest::addColumn<TestWorkbooks::XlsxParts>("parts");
    QTest::addColumn<QString>("because"); // empty: read

    // Helpers that build parts: rows wraps sheet data in sheetXml, text writes fixed XML, nested
    // opens and closes depth <x> elements, and sharedStrings writes count items of length letters.
    const auto rows = [](const std::function<bool(QIODevice &)> &writer) {
        TestWorkbooks::XlsxParts parts;
        parts.sheet = TestWorkbooks::sheetXml(writer);
        return parts;
    };
    const auto text = [](const QByteArray &xml) {
        return [xml](QIODevice &part) { return part.write(xml) == xml.size(); };
    };
    const auto nested = [](int depth) {
        return [depth](QIODevice &part) {
            return part.write(QByteArray("<x>").repeated(depth)) > 0 && part.write(QByteArray("</x>").repeated(depth)) > 0;
        };
    };
    const auto sharedStrings = [](int count, int length) {
        TestWorkbooks::XlsxParts parts;
        parts.sheet = TestWorkbooks::sheetXml([](QIODevice &part) {
            return part.write("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>") > 0;
        });
        parts.sharedStrings = [count, length](QIODevice &part) {
            const QByteArray item = "<si><t>" + QByteArray(length, 'a') + "</t></si>";
            if (part.write("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">") <= 0)
                return false;
            // Written in batches of at most 10,000 items, so a million items never sit in one
            // buffer.
            for (int written = 0; written < count;) {
                const int batch = std::min(count - written, 10000);
                if (part.write(item.repeated(batch)) <= 0)
                    return false;
                written += batch;
            }
            return part.write("</sst>") > 0;
        };
        return parts;
    };

    // Row 100,000 is the last one accepted. A value one row later is refused, while an empty
    // styled row far past it holds nothing and is ignored.
    QTest::newRow("row 100,000 is read") << rows(text("<row r=\"100000\"><c r=\"A100000\"><v>1</v></c></row>")) << "";
    QTest::newRow("a value in row 100,001")
        << rows(text("<row r=\"100001\"><c r=\"A100001\"><v>1</v></c></row>")) << "100,000행";
    QTest::newRow("an empty styled row past 100,000 is nothing")
        << rows(text("<row r=\"200000\"><c r=\"A200000\" s=\"1\"/></row>")) << "";
    // 32,767 characters is the longest text kept. One character more is refused, and so are two
    // MiB in one text and two rich runs of 20,000 characters that add up to 40,000.
    QTest::newRow("a text of 32,767 characters")
        << rows(text("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + QByteArray(32767, 'a') + "</t></is></c></row>"))
        << "";
    QTest::newRow("a text of 32,768 characters")
        << rows(text("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + QByteArray(32768, 'a') + "</t></is></c></row>"))
        << "32,767자";
    QTest::newRow("a text of two megabytes, never held")
        << rows(text("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + QByteArray(2 << 20, 'a') + "</t></is></c></row>"))
        << "32,767자";
    QTest::newRow("rich runs together past 32,767 characters")
        << rows(text("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>" + QByteArray(20000, 'a') + "</t></r><r><t>"
                     + QByteArray(20000, 'b') + "</t></r></is></c></row>"))
        << "32,767자";
    // The row names count 57 and 65 levels for 55 and 63 <x> elements, two more than the <x>
    // alone; 65 is one past the 64 allowed.
    QTest::newRow("elements nested 57 levels deep") << rows(nested(55)) << "";
    QTest::newRow("elements nested 65 levels deep") << rows(nested(63)) << "64단계";
    // Empty items test the count alone: 1,000,000 is accepted and one more is refused.
    QTest::newRow("1,000,000 shared strings") << sharedStrings(1000000, 0) << "";
    QTest::newRow("1,000,001 shared strings") << sharedStrings(1000001, 0) << "1,000,000개";
    // 2,100 items of 16,000 letters make 33,600,000 characters. They pass 64 MB only when each
    // character counts as two bytes, which gives 67,200,000 bytes.
    QTest::newRow("shared strings past 64 MB of text") << sharedStrings(2100, 16000) << "64MB";
    QTest::newRow("parts unpacking past 256 MB")
        << rows([](QIODevice &part) {
               // 1,100 comments of 256 KiB each unpack to about 288 MB, which is past the 256 MB
               // bound on unpacked parts.
               const QByteArray comment = "<!--" + QByteArray(256 * 1024, 'x') + "-->";
               for (int i = 0; i < 1100; ++i) {
                   if (part.write(comment) != comment.size())
                       return false;
               }
               return true;
           })
        << "256MB";
}

// Past any bound a file is refused with its message, naming the file.
void TestSpreadsheet::xlsxBounds()
{
    QFETCH(TestWorkbooks::XlsxParts, parts);
    QFETCH(QString, because);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bounds.xlsx"));
    QVERIFY(TestWorkbooks::writeXlsx(path, parts));
    Sheet sheet;
    QString error;
    // An empty because means the file must be read; otherwise the message must name the file and
    // contain the bound.
    const bool read = SpreadsheetReader::readFile(path, sheet, &error);
    if (because.isEmpty()) {
        QVERIFY2(read, qPrintable(error));
        return;
    }
    QVERIFY(!read);
    QVERIFY2(error.contains(path) && error.contains(because), qPrintable(error));
}

void TestSpreadsheet::readerFollowsContentNotName()
{
    QString error;
    const auto xls = SpreadsheetReader::forFile(fixture(QStringLiteral("roster.xls")), &error);
    // forFile picks XlsReader or XlsxReader; dynamic_cast gives null for the wrong type, which
    // fails the check.
    QVERIFY(dynamic_cast<XlsReader *>(xls.get()));
    const auto xlsx = SpreadsheetReader::forFile(fixture(QStringLiteral("roster.xlsx")), &error);
    QVERIFY(dynamic_cast<XlsxReader *>(xlsx.get()));

    // A workbook saved under the other format's name is still read.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString renamed = dir.filePath(QStringLiteral("명단.xlsx"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("roster.xls")), renamed));
    Sheet sheet;
    QVERIFY2(SpreadsheetReader::readFile(renamed, sheet, &error), qPrintable(error));
    // Row 2, column 2 is the roster's student number 20301. value() returns an empty default on a
    // short sheet, so a bad read fails the compare instead of crashing.
    QCOMPARE(sheet.rows.value(2).value(2), QStringLiteral("20301"));
}

void TestSpreadsheet::cellForms_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    // Each row names one cell of forms.xlsx by zero-based row and column, together with the text
    // expected there.
    QTest::newRow("rich shared string, phonetic run left out") << 0 << 0 << QStringLiteral("굵게 보통");
    QTest::newRow("inline string") << 0 << 1 << QStringLiteral("인라인");
    QTest::newRow("rich inline string") << 0 << 2 << QStringLiteral("리치 인라인");
    QTest::newRow("boolean true") << 0 << 3 << QStringLiteral("1");
    QTest::newRow("boolean false") << 0 << 4 << QStringLiteral("0");
    QTest::newRow("error cell") << 0 << 5 << QStringLiteral("#DIV/0!");
    QTest::newRow("formula's cached number") << 0 << 6 << QStringLiteral("2");
    QTest::newRow("formula's cached string") << 0 << 7 << QStringLiteral("가나");
    QTest::newRow("cell without r follows the one before") << 0 << 8 << QStringLiteral("2.5");
    QTest::newRow("xml:space preserve keeps spaces") << 0 << 9 << QStringLiteral("  공백 유지  ");
    QTest::newRow("spaces without preserve are layout") << 0 << 10 << QStringLiteral("공백 버림");
    QTest::newRow("escaped characters") << 0 << 11 << QStringLiteral("줄\r바꿈_x0041_");
    QTest::newRow("exponent number in plain digits") << 2 << 1 << QStringLiteral("100000000000000000000");
    QTest::newRow("styled empty cell stays a gap") << 2 << 2 << QString();
    QTest::newRow("fraction") << 2 << 3 << QStringLiteral("0.1");
    // Column Z is index 25.
    QTest::newRow("far right Z3") << 2 << 25 << QStringLiteral("먼 열");
    QTest::newRow("row without r follows the one before") << 3 << 0 << QStringLiteral("번호 없는 행");
}

void TestSpreadsheet::cellForms()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);

    Sheet sheet;
    QString error;
    QVERIFY2(SpreadsheetReader::readFile(fixture(QStringLiteral("forms.xlsx")), sheet, &error), qPrintable(error));
    // The bounds are checked first, because at() on a missing cell would assert instead of failing
    // the test.
    QVERIFY(row < sheet.rows.size());
    QVERIFY(column < sheet.rows.at(row).size());
    QCOMPARE(sheet.rows.at(row).at(column), text);
}

// Skipped rows stay empty rows; cells and rows that are only formatted add nothing at the end; the
// decoy sheet1.xml (second sheet) is never read.
void TestSpreadsheet::formsShape()
{
    Sheet sheet;
    QString error;
    QVERIFY2(SpreadsheetReader::readFile(fixture(QStringLiteral("forms.xlsx")), sheet, &error), qPrintable(error));

    QList<qsizetype> widths;
    for (const QStringList &cells : std::as_const(sheet.rows))
        widths << cells.size();
    // The widths are 12, 0, 26 and 1: the skipped row stays empty, row 2 reaches column Z, and
    // formatted-only cells at the end add no width.
    QCOMPARE(widths, (QList<qsizetype>{12, 0, 26, 1}));
    QVERIFY(!sheet.rows.at(0).contains(QStringLiteral("X")));
    // The only mark is the 1E+20 number cell at row 2, column 1.
    QCOMPARE(sheet.lostDigits, (SheetCells{{2, 1}})); // 1E+20
}

void TestSpreadsheet::progressReachesTheEnd_data()
{
    QTest::addColumn<QString>("file");

    QTest::newRow("Excel 97-2003") << QStringLiteral("roster.xls");
    QTest::newRow("Office Open XML") << QStringLiteral("roster.xlsx");
}

void TestSpreadsheet::progressReachesTheEnd()
{
    QFETCH(QString, file);

    QList<QPair<int, int>> calls;
    Sheet sheet;
    QString error;
    // The callback receives the row just done and the total number of rows; every call is
    // recorded.
    QVERIFY2(SpreadsheetReader::readFile(fixture(file), sheet, &error,
                                         [&calls](int row, int rowCount) { calls.append({row, rowCount}); }),
             qPrintable(error));
    QVERIFY(!calls.isEmpty());
    // The roster has 5 rows, so the last call must report 5 of 5, and no call may go past the
    // total.
    QCOMPARE(calls.last(), (QPair<int, int>(5, 5)));
    for (const auto &[row, rowCount] : std::as_const(calls))
        QVERIFY(row <= rowCount);
}

void TestSpreadsheet::unreadableFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("because");

    // Each row pairs a fixture with a fragment that the message must contain besides the file
    // name.
    QTest::newRow("text file named .xlsx") << QStringLiteral("not-a-spreadsheet.xlsx") << QStringLiteral("엑셀 파일");
    QTest::newRow("empty file") << QStringLiteral("empty.xlsx") << QStringLiteral("비어");
    QTest::newRow("missing file") << QStringLiteral("no-such-roster.xls") << QStringLiteral("없습니다");
    QTest::newRow("truncated .xls") << QStringLiteral("truncated.xls") << QStringLiteral("손상");
    QTest::newRow("truncated .xlsx") << QStringLiteral("truncated.xlsx") << QStringLiteral("손상");
    QTest::newRow("password protected .xls") << QStringLiteral("password.xls") << QStringLiteral("암호");
    QTest::newRow("zip without a workbook") << QStringLiteral("no-workbook.xlsx") << QStringLiteral("통합 문서");
    QTest::newRow("malformed sheet XML, line named") << QStringLiteral("malformed.xlsx") << QStringLiteral("4번째 줄");
    // XFE is one column past XFD, and 1048577 is one row past 1,048,576.
    QTest::newRow("column beyond XFD") << QStringLiteral("column-beyond-xfd.xlsx") << QStringLiteral("XFE1");
    QTest::newRow("row beyond 1048576") << QStringLiteral("row-beyond-limit.xlsx") << QStringLiteral("1048577");
    // Found by fuzzing: a directory name longer than its field.
    QTest::newRow("directory entry name longer than its field") << QStringLiteral("long-directory-name.xls")
                                                                << QStringLiteral("손상");
    // Found by fuzzing: a zip entry breaking off inside the workbook part once kept the reader looping.
    QTest::newRow("zip entry breaking off mid-part") << QStringLiteral("broken-zip-entry.xlsx") << QStringLiteral("손상");
    // Found by fuzzing an earlier reader, which crashed on these damaged workbook records.
    QTest::newRow("damaged workbook records") << QStringLiteral("damaged-records.xls") << QStringLiteral("손상");
}

// Each refusal names the file and says why in Korean.
void TestSpreadsheet::unreadableFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, because);

    Sheet sheet;
    QString error;
    QVERIFY(!SpreadsheetReader::readFile(fixture(file), sheet, &error));
    // file holds only the fixture's name, so this checks that the message names the file even
    // though a full path was passed.
    QVERIFY2(error.contains(file), qPrintable(error));
    QVERIFY2(error.contains(because), qPrintable(error));
}

// Every reader puts its cells through one builder: columns past the 64th are not kept, not even
// counted against the rows; kept cells' texts are bounded in memory, a shared text counted once.
void TestSpreadsheet::keptCellsAreBounded()
{
    // The path is only compared through tooManyCellsError below, so it need not exist.
    const QString path = QStringLiteral("/tmp/명단.xlsx");
    const QString longText(SpreadsheetReader::MaxTextLength, u'가');
    Sheet shared;
    SheetBuilder sharing(shared, path);
    for (int row = 0; row < 5000; ++row)
        QVERIFY(sharing.setText(row, 0, longText, true));
    // A cell at row MaxRows and column MaxColumns is accepted without error and adds no row, as
    // the row count of 5000 below shows.
    QVERIFY(sharing.setText(SpreadsheetReader::MaxRows, SpreadsheetReader::MaxColumns, QStringLiteral("먼 칸")));
    QVERIFY(sharing.finish());
    QCOMPARE(shared.rows.size(), 5000);

    Sheet own;
    SheetBuilder owning(own, path);
    int row = 0;
    // Unshared copies each count, and the loop stops at the first refusal. Taking MaxTextLength as
    // the 32,767 of xlsxBounds, a text is 65,534 bytes, and 268,435,456 divided by that is about
    // 4,096 texts.
    while (row < 5000 && owning.setText(row, 0, longText))
        ++row;
    QVERIFY(row > 4000 && row < 4200); // 256 MB of two-byte characters
    // After the refusal, the builder's error equals the too-many-cells message for this path.
    QCOMPARE(owning.error(), SpreadsheetReader::tooManyCellsError(path));
}

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "test_spreadsheet.moc"

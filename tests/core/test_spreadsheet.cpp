/*
 * Spreadsheet reading is tested for both the older binary workbook and the zipped XML workbook.
 * Each file becomes rows of cell texts, and the reader is chosen by the file's content rather than
 * its name. The tests also cover progress reports and Korean refusal messages for damaged or
 * unusual files. Fixtures are found through the ZB_FIXTURES environment variable, and most slots
 * go through SpreadsheetReader::readFile, which fills a SheetRows and an error string. The number
 * formatter SpreadsheetNumberText is checked on its own.
 */
#include "SpreadsheetReader.h"
#include "XlsReader.h"
#include "XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSpreadsheet : public QObject
{
    Q_OBJECT

private slots:
    void numberText_data();
    void numberText();
    void roster_data();
    void roster();
    void readerFollowsContentNotName();
    void cellForms_data();
    void cellForms();
    void formsShape();
    void progressReachesTheEnd_data();
    void progressReachesTheEnd();
    void unreadableFiles_data();
    void unreadableFiles();

private:
    // Joins a fixture name onto the ZB_FIXTURES directory. When the variable is unset, the empty
    // path makes QDir use the current directory.
    static QString fixture(const QString &name)
    {
        return QDir(qEnvironmentVariable("ZB_FIXTURES")).filePath(name);
    }
};

// A double becomes plain decimal text with no exponent and no trailing ".0". 1e20 is spelled out
// as twenty-one digits, 1e-7 as six zeros after the point, and negative zero as "0".
void TestSpreadsheet::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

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

// Both fixtures must yield the same expected sheet, so the two formats are held to one output.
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

    // Row 2 stops after "토일" because its trailing empty cells are dropped, while its empty class
    // cells in the middle stay as empty strings. "1.5", "13.5" and "12.5" are kept as written, not
    // rounded.
    const SheetRows expected = {
        {"일련번호", "카드번호", "학번", "성명", "학년", "학급", "반번호", "아침급식", "아침요일", "점심급식",
         "점심요일", "저녁급식", "저녁요일", "전공", "비고"},
        {"1", "  C-NEW-A  ", "s12", "김철수", "1", "2", "3", "1.0", "", "2", "월수금", "-", "월화수목금토일", "인문",
         "무시"},
        {"2", "1000000777", "20301", "이영희", "2", "", "", "1", "월화", "", "", "1", "토일"},
        {"3", "C-NEW-N", "N77", "박민수", "3", "1.5", "13.5", "0", "", "1", "", "0", "", "이과"},
        {"4", "C-NEW-N2", "n77", "박민수", "3", "1", "12.5", "1", "", "1", "", "1", "", "이과"},
    };

    // The stale row makes the size check prove that readFile replaces the rows rather than
    // appending to them.
    SheetRows rows = {{"left over from an earlier read"}};
    QString error;
    QVERIFY2(SpreadsheetReader::readFile(fixture(file), rows, &error), qPrintable(error));
    QCOMPARE(rows.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(rows.at(i), expected.at(i));
}

// forFile picks the reader from the content; the dynamic_cast checks which concrete reader came
// back.
void TestSpreadsheet::readerFollowsContentNotName()
{
    QString error;
    const auto xls = SpreadsheetReader::forFile(fixture(QStringLiteral("roster.xls")), &error);
    QVERIFY(dynamic_cast<XlsReader *>(xls.get()));
    const auto xlsx = SpreadsheetReader::forFile(fixture(QStringLiteral("roster.xlsx")), &error);
    QVERIFY(dynamic_cast<XlsxReader *>(xlsx.get()));

    // A workbook saved under the other format's name is still read.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString renamed = dir.filePath(QStringLiteral("명단.xlsx"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("roster.xls")), renamed));
    SheetRows rows;
    QVERIFY2(SpreadsheetReader::readFile(renamed, rows, &error), qPrintable(error));
    // Row 2, column 2 is the second data row's student number. Getting it shows the binary
    // workbook was read despite its .xlsx name.
    QCOMPARE(rows.value(2).value(2), QStringLiteral("20301"));
}

// Each row names one cell of forms.xlsx by zero-based row and column, with the text expected
// there. Sheet row 1 is a skipped row, and row 2 runs out to column Z.
void TestSpreadsheet::cellForms_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    // Only the visible runs are joined into the cell text; the phonetic run is left out.
    QTest::newRow("rich shared string, phonetic run left out") << 0 << 0 << QStringLiteral("굵게 보통");
    QTest::newRow("inline string") << 0 << 1 << QStringLiteral("인라인");
    QTest::newRow("rich inline string") << 0 << 2 << QStringLiteral("리치 인라인");
    // Boolean cells come out as "1" and "0", and error cells as their error text.
    QTest::newRow("boolean true") << 0 << 3 << QStringLiteral("1");
    QTest::newRow("boolean false") << 0 << 4 << QStringLiteral("0");
    QTest::newRow("error cell") << 0 << 5 << QStringLiteral("#DIV/0!");
    QTest::newRow("formula's cached number") << 0 << 6 << QStringLiteral("2");
    QTest::newRow("formula's cached string") << 0 << 7 << QStringLiteral("가나");
    // A cell with no reference takes the column after the previous cell, so it lands at index 8.
    QTest::newRow("cell without r follows the one before") << 0 << 8 << QStringLiteral("2.5");
    QTest::newRow("xml:space preserve keeps spaces") << 0 << 9 << QStringLiteral("  공백 유지  ");
    QTest::newRow("spaces without preserve are layout") << 0 << 10 << QStringLiteral("공백 버림");
    QTest::newRow("escaped characters") << 0 << 11 << QStringLiteral("줄\r바꿈_x0041_");
    QTest::newRow("exponent number in plain digits") << 2 << 1 << QStringLiteral("100000000000000000000");
    QTest::newRow("styled empty cell stays a gap") << 2 << 2 << QString();
    QTest::newRow("fraction") << 2 << 3 << QStringLiteral("0.1");
    // Column Z is index 25, so row 2 must be 26 cells wide, with the gaps filled by empty strings.
    QTest::newRow("far right Z3") << 2 << 25 << QStringLiteral("먼 열");
    QTest::newRow("row without r follows the one before") << 3 << 0 << QStringLiteral("번호 없는 행");
}

void TestSpreadsheet::cellForms()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);

    SheetRows rows;
    QString error;
    QVERIFY2(SpreadsheetReader::readFile(fixture(QStringLiteral("forms.xlsx")), rows, &error), qPrintable(error));
    // Bounds are checked first, so a short row fails the test instead of indexing past the list.
    QVERIFY(row < rows.size());
    QVERIFY(column < rows.at(row).size());
    QCOMPARE(rows.at(row).at(column), text);
}

// Skipped rows stay empty rows; cells and rows that are only formatted add nothing at the end; the
// decoy sheet1.xml (second sheet) is never read.
void TestSpreadsheet::formsShape()
{
    SheetRows rows;
    QString error;
    QVERIFY2(SpreadsheetReader::readFile(fixture(QStringLiteral("forms.xlsx")), rows, &error), qPrintable(error));

    // Expected widths: 12 cells in row 0, an empty row 1 for the skipped row, 26 in row 2 reaching
    // Z, and 1 in row 3.
    QList<qsizetype> widths;
    for (const QStringList &cells : std::as_const(rows))
        widths << cells.size();
    QCOMPARE(widths, (QList<qsizetype>{12, 0, 26, 1}));
    QVERIFY(!rows.at(0).contains(QStringLiteral("X")));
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

    // Each call records the row reached and the total. The last call must be (5, 5), the roster's
    // five rows, and no call may report a row past the total.
    QList<QPair<int, int>> calls;
    SheetRows rows;
    QString error;
    QVERIFY2(SpreadsheetReader::readFile(fixture(file), rows, &error,
                                         [&calls](int row, int rowCount) { calls.append({row, rowCount}); }),
             qPrintable(error));
    QVERIFY(!calls.isEmpty());
    QCOMPARE(calls.last(), (QPair<int, int>(5, 5)));
    for (const auto &[row, rowCount] : std::as_const(calls))
        QVERIFY(row <= rowCount);
}

// Each row names a fixture and a fragment the error must contain. The fragment is a reason word,
// such as "손상" for damaged or "암호" for password, or the offending reference; XFE1 is one column
// past the last allowed column, XFD.
void TestSpreadsheet::unreadableFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("because");

    QTest::newRow("text file named .xlsx") << QStringLiteral("not-a-spreadsheet.xlsx") << QStringLiteral("엑셀 파일");
    QTest::newRow("empty file") << QStringLiteral("empty.xlsx") << QStringLiteral("비어");
    QTest::newRow("missing file") << QStringLiteral("no-such-roster.xls") << QStringLiteral("없습니다");
    QTest::newRow("truncated .xls") << QStringLiteral("truncated.xls") << QStringLiteral("손상");
    QTest::newRow("truncated .xlsx") << QStringLiteral("truncated.xlsx") << QStringLiteral("손상");
    QTest::newRow("password protected .xls") << QStringLiteral("password.xls") << QStringLiteral("암호");
    QTest::newRow("zip without a workbook") << QStringLiteral("no-workbook.xlsx") << QStringLiteral("통합 문서");
    // For malformed XML the message has to name the line, here the fourth.
    QTest::newRow("malformed sheet XML, line named") << QStringLiteral("malformed.xlsx") << QStringLiteral("4번째 줄");
    QTest::newRow("column beyond XFD") << QStringLiteral("column-beyond-xfd.xlsx") << QStringLiteral("XFE1");
    QTest::newRow("row beyond 1048576") << QStringLiteral("row-beyond-limit.xlsx") << QStringLiteral("1048577");
    // Found by fuzzing: freexl would read past its buffer for a directory name longer than its field.
    QTest::newRow("directory entry name longer than its field") << QStringLiteral("long-directory-name.xls")
                                                                << QStringLiteral("손상");
    // Found by fuzzing: a zip entry breaking off inside the workbook part once kept the reader looping.
    QTest::newRow("zip entry breaking off mid-part") << QStringLiteral("broken-zip-entry.xlsx") << QStringLiteral("손상");
    // Found by fuzzing: freexl crashed inside freexl_open on these damaged workbook records; it now
    // reads in a process of its own, whose crash makes the file "damaged".
    QTest::newRow("workbook records crashing freexl") << QStringLiteral("damaged-records.xls") << QStringLiteral("손상");
}

// Each refusal names the file and says why in Korean.
void TestSpreadsheet::unreadableFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, because);

    SheetRows rows;
    QString error;
    // Each refusal must return false and the error must mention the fixture's file name as well as
    // the reason fragment.
    QVERIFY(!SpreadsheetReader::readFile(fixture(file), rows, &error));
    QVERIFY2(error.contains(file), qPrintable(error));
    QVERIFY2(error.contains(because), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "test_spreadsheet.moc"

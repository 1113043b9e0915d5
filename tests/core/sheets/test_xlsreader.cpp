// The .xls reader on workbooks made record by record: every cell record and string form it reads,
// and the damaged, encrypted, older and oversized workbooks it refuses, and compound files whose
// claimed sizes overflow.
#include "Biff8Records.h"
#include "HostileCompoundFiles.h"
#include "TestWorkbooks.h"
#include "XlsReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace TestWorkbooks;

using Streams = QList<std::pair<QString, QByteArray>>; // name and bytes of each stream

Q_DECLARE_METATYPE(TestWorkbooks::Biff8Workbook)
Q_DECLARE_METATYPE(Streams)

namespace {

using namespace Biff8;

// Shared formulas, which may stand between a FORMULA and its STRING.
constexpr quint16 RecShrFmla = 0x04BC;

// Replaces the records of the first sheet that a default Biff8Workbook already holds, so it relies
// on that sheet existing. The globals list supplies workbook-level records such as shared strings,
// formats and the date mode.
Biff8Workbook sheetOf(const QList<Record> &records, const QList<Record> &globals = {})
{
    Biff8Workbook workbook;
    workbook.globals = globals;
    workbook.sheets.first().records = records;
    return workbook;
}

// A LABELSST cell refers to a shared string by its position in the SST. An index past the table's
// end is refused as damaged, as the refused rows show.
Record labelSst(int row, int column, quint32 index)
{
    return {RecLabelSst, cellAt(row, column) + u32(index)};
}

// Plain numbers use xf 15. The date rows pass 16 together with cellFormats(), and the same serial
// under xf 15 stays a bare number ("46083").
Record number(int row, int column, double value, int xf = 15)
{
    return {RecNumber, cellAt(row, column, xf) + f64(value)};
}

// A FORMULA record: its cell, the 8 bytes of its last value, flags, and a formula of one token.
Record formula(int row, int column, const QByteArray &value)
{
    // The u16(3) formula length must match the three token bytes appended after it. Otherwise the
    // reader would misjudge where the record ends.
    return {RecFormula, cellAt(row, column) + value + u16(0) + u32(0) + u16(3) + QByteArray("\x1E\x01\x00", 3)};
}

// The two 0xFF bytes at the end make the 8-byte value a non-number marker, with the kind in byte 0
// and its value in byte 2. As the FORMULA row shows, kind 1 with 1 gives "1", kind 2 with 0x0F
// gives "#VALUE!", kind 3 gives an empty cell, and kind 0 takes its text from the following STRING
// record.
QByteArray specialResult(quint8 kind, quint8 value = 0)
{
    QByteArray bytes(8, '\0');
    bytes[0] = char(kind);
    bytes[2] = char(value);
    bytes[6] = char(0xFF);
    bytes[7] = char(0xFF);
    return bytes;
}

// RK: a 30-bit integer (flag 2) or a double's upper 30 bits, either possibly in hundredths (flag 1).
quint32 rkInteger(qint32 value, bool hundredths = false)
{
    // Example: rkInteger(1234, true) is (1234 << 2) | 2 | 1 = 4939, which the reader turns back
    // into 12.34. A negative value keeps its two's-complement high bits, so -7 survives the shift.
    return (quint32(value) << 2) | 2 | (hundredths ? 1 : 0);
}

quint32 rkDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Only the upper 32 bits are kept, with the two flag bits cleared, so only doubles with zero
    // low bits round-trip. For 1.5 the bits are 0x3FF8000000000000, so the RK is 0x3FF80000 and
    // nothing is lost.
    return quint32(bits >> 32) & 0xFFFFFFFC;
}

Record mergedCells(const QList<std::array<int, 4>> &ranges)
{
    // A count comes first, then four u16 values per range: first row, last row, first column, last
    // column. In the merged row, {0, 2, 0, 0} spans rows 0 to 2 of column 0.
    QByteArray data = u16(quint16(ranges.size()));
    for (const auto &range : ranges) {
        for (int value : range)
            data += u16(quint16(value));
    }
    return {RecMergedCells, data};
}

QByteArray utf16(const QString &text)
{
    // Bare two-byte characters with no length or flag byte. This lets the FORMULA row hand-build a
    // STRING body and its CONTINUE with their own headers.
    QByteArray bytes;
    for (QChar c : text)
        bytes += u16(c.unicode());
    return bytes;
}

QString repeated(const QString &pattern, int length)
{
    QString text;
    // Appends whole copies until the text is long enough, then trims the excess. For example, a
    // 10-character pattern repeated to 9000 is 900 copies, trimmed to nothing.
    while (text.size() < length)
        text += pattern;
    return text.left(length);
}

} // namespace

class TestXlsReader : public QObject
{
    Q_OBJECT

private:
    // Every written file lands here and is removed with the directory. Fixed names such as
    // "cells.xls" are overwritten on each data row.
    QTemporaryDir m_dir;

    // qFatal stops the whole run if the container cannot be written. Any later failure therefore
    // belongs to the reader, not to the test's file writer.
    QString write(const QString &name, const Streams &streams)
    {
        const QString path = m_dir.filePath(name);
        if (!writeCompoundFile(path, streams))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void cells_data()
    {
        QTest::addColumn<Biff8Workbook>("workbook");
        QTest::addColumn<SheetRows>("rows");

        // At 9000 one-byte characters and 5000 two-byte characters (10000 bytes), each string is
        // too long for one record. The SST must therefore carry on through CONTINUE records.
        const QString longLatin = repeated(QStringLiteral("abcdefghij"), 9000);
        const QString longKorean = repeated(QStringLiteral("가나다라마바사"), 5000);
        QList<Record> strings = sharedStrings({QStringLiteral("가나다"), QStringLiteral("Zoë"), longLatin, longKorean});
        // Row 2's cell sits in column 3, so the expected row is padded with three empty strings
        // before it.
        QTest::newRow("shared strings, one byte and two, continued past records")
            << sheetOf({labelSst(0, 0, 0), labelSst(0, 1, 1), labelSst(1, 0, 2), labelSst(2, 3, 3)}, strings)
            << SheetRows{{"가나다", "Zoë"}, {longLatin}, {"", "", "", longKorean}};

        // Rich-text runs and phonetic data follow the characters and are not text.
        const QByteArray richString = u16(2) + char(0x0C) + u16(1) + u32(6) + QByteArray("AB") + u32(0) + QByteArray(6, 'x');
        // The header's run count of 1 and phonetic size of 6 match the four-byte run and the six
        // 'x' bytes after "AB". The reader must skip exactly those 10 bytes to reach "CD".
        QTest::newRow("rich text and phonetic data left out")
            << sheetOf({labelSst(0, 0, 0), labelSst(0, 1, 1)},
                       {{RecSst, u32(2) + u32(2) + richString + unicodeString(QStringLiteral("CD"))}})
            << SheetRows{{"AB", "CD"}};

        // Characters cut between two CONTINUE records change from one byte to two.
        QTest::newRow("a string's characters switching width in a CONTINUE record")
            << sheetOf({labelSst(0, 0, 0)}, {{RecSst, u32(1) + u32(1) + u16(4) + char(0) + QByteArray("ab")},
                                              {RecContinue, QByteArray(1, 1) + u16(u'가') + u16(u'나')}})
            << SheetRows{{"ab가나"}};

        // The trailing u16(1) + u32(0) after the RSTRING text is run data. It must not end up in
        // the cell.
        QTest::newRow("LABEL and RSTRING")
            << sheetOf({{RecLabel, cellAt(0, 0) + unicodeString(QStringLiteral("라벨"))},
                        {RecRString, cellAt(0, 1) + unicodeString(QStringLiteral("굵게")) + u16(1) + u32(0)}})
            << SheetRows{{"라벨", "굵게"}};

        // The expected texts show how numbers print: 1e20 is written out in full with no exponent,
        // and 0.1 prints as "0.1", not as its longer binary expansion.
        QTest::newRow("NUMBER and every RK form")
            << sheetOf({number(0, 0, 2.5), {RecRk, cellAt(0, 1) + u32(rkInteger(10101))},
                        {RecRk, cellAt(0, 2) + u32(rkInteger(1234, true))}, {RecRk, cellAt(0, 3) + u32(rkDouble(1.5))},
                        {RecRk, cellAt(0, 4) + u32(rkInteger(-7))}, number(0, 5, 1e20), number(0, 6, 0.1)})
            << SheetRows{{"2.5", "10101", "12.34", "1.5", "-7", "100000000000000000000", "0.1"}};

        // The body is row 1, first column 2, three (xf, RK) pairs and last column 4. So row 0
        // appears empty and row 1 starts with two blanks.
        QTest::newRow("MULRK over three columns")
            << sheetOf({{RecMulRk, u16(1) + u16(2) + u16(15) + u32(rkInteger(1)) + u16(15) + u32(rkInteger(2)) + u16(15)
                                       + u32(rkInteger(3)) + u16(4)}})
            << SheetRows{{}, {"", "", "1", "2", "3"}};

        // The first byte is the value and the second tells a boolean (0) from an error (1). The
        // expected texts give 0x07 as "#DIV/0!" and 0x2A as "#N/A".
        QTest::newRow("BOOLERR booleans and errors")
            << sheetOf({{RecBoolErr, cellAt(0, 0) + char(1) + char(0)}, {RecBoolErr, cellAt(0, 1) + char(0) + char(0)},
                        {RecBoolErr, cellAt(0, 2) + char(0x07) + char(1)}, {RecBoolErr, cellAt(0, 3) + char(0x2A) + char(1)}})
            << SheetRows{{"1", "0", "#DIV/0!", "#N/A"}};

        // Stored as 4000 characters in the STRING and 1000 in a CONTINUE. The STRING's length
        // field still counts all 5000, and the CONTINUE starts with its own width byte.
        const QString longResult = repeated(QStringLiteral("결과"), 5000);
        // The SHRFMLA record between the first string-kind FORMULA and its STRING must be passed
        // over, not taken as the awaited text.
        QTest::newRow("FORMULA with each kind of last value")
            << sheetOf({formula(0, 0, f64(3)), formula(0, 1, specialResult(1, 1)), formula(0, 2, specialResult(2, 0x0F)),
                        formula(0, 3, specialResult(3)), formula(0, 4, specialResult(0)),
                        {RecShrFmla, QByteArray(10, '\0')}, {RecString, unicodeString(QStringLiteral("텍스트"))},
                        formula(1, 0, specialResult(0)),
                        {RecString, u16(quint16(longResult.size())) + char(1) + utf16(longResult.left(4000))},
                        {RecContinue, char(1) + utf16(longResult.mid(4000))}})
            << SheetRows{{"3", "1", "#VALUE!", "", "텍스트"}, {longResult}};

        // A STRING that follows a NUMBER instead of a string-kind FORMULA is dropped, so no second
        // cell appears.
        QTest::newRow("a STRING record without its formula is no cell")
            << sheetOf({number(0, 0, 1), {RecString, unicodeString(QStringLiteral("떠돌이"))}}) << SheetRows{{"1"}};

        QList<Record> dateFormats = cellFormats(14);
        // Built-in format 14 shows a date only, so 46083.75 loses its time and prints like 46083.
        QTest::newRow("a number in a built-in date format")
            << sheetOf({number(0, 0, 46083, 16), number(0, 1, 46083, 15), number(0, 2, 46083.75, 16)}, dateFormats)
            << SheetRows{{"2026-03-02", "46083", "2026-03-02"}};

        // The expected output ignores the format's Korean literal text and uses a fixed
        // date-and-time form. The .5 fraction shows as 12:00:00.
        QList<Record> ownFormat = {{RecFormat, u16(164) + unicodeString(QStringLiteral("yyyy\"년\" mm\"월\" dd\"일\" hh:mm"))}};
        ownFormat += cellFormats(164);
        QTest::newRow("a number in the workbook's own date and time format")
            << sheetOf({number(0, 0, 46083.5, 16)}, ownFormat) << SheetRows{{"2026-03-02 12:00:00"}};

        QList<Record> ownNumber = {{RecFormat, u16(14) + unicodeString(QStringLiteral("0.00"))}};
        ownNumber += cellFormats(14);
        // Once the workbook defines index 14 as "0.00", it no longer counts as a date. The value
        // then prints plainly as "46083", without two decimals.
        QTest::newRow("a FORMAT record redefining a built-in index")
            << sheetOf({number(0, 0, 46083, 16)}, ownNumber) << SheetRows{{"46083"}};

        // With DATEMODE set to 1, serials count from 1904. 44621 is 46083 − 1462 and gives the
        // same day as the 1900 row, and serial 0 gives 1904-01-01.
        QList<Record> date1904 = {{RecDateMode, u16(1)}};
        date1904 += cellFormats(14);
        QTest::newRow("the 1904 date system")
            << sheetOf({number(0, 0, 44621, 16), {RecRk, cellAt(0, 1, 16) + u32(rkInteger(0))}}, date1904)
            << SheetRows{{"2026-03-02", "1904-01-01"}};

        // The third range starts at (5, 5), which holds no value, so it adds no rows. The first
        // two spread "1학년" down column 0 and 7 into column 3.
        QTest::newRow("merged ranges give their top-left value")
            << sheetOf({{RecLabel, cellAt(0, 0) + unicodeString(QStringLiteral("1학년"))}, number(0, 2, 7),
                        mergedCells({{0, 2, 0, 0}, {0, 0, 2, 3}, {5, 6, 5, 5}})})
            << SheetRows{{"1학년", "", "7", "7"}, {"1학년"}, {"1학년"}};

        // BLANK at column 4 and MULBLANK over row 3 neither lengthen row 0 nor create row 3.
        QTest::newRow("blank cells add nothing")
            << sheetOf({number(0, 0, 1), {RecBlank, cellAt(0, 4)}, {RecMulBlank, u16(3) + u16(0) + u16(15) + u16(15) + u16(1)}})
            << SheetRows{{"1"}};

        // Column 63, the 64th, is kept, while columns 64 and 200 are silently dropped, so row 1
        // never appears. Contrast this with column 256, which is refused as damaged.
        QTest::newRow("columns past the 64th are left out")
            << sheetOf({number(0, 63, 1), number(0, 64, 2), number(1, 200, 3)})
            << SheetRows{QStringList(63, QString()) << "1"};

        // A chart inside the sheet brings a BOF ... EOF of its own, with records that are no cells.
        QTest::newRow("an embedded chart's substream")
            << sheetOf({number(0, 0, 1), {RecBof, u16(0x0600) + u16(0x0020) + QByteArray(12, '\0')}, number(5, 5, 99),
                        {RecEof, {}}, number(1, 0, 2)})
            << SheetRows{{"1"}, {"2"}};

        Biff8Workbook sheets;
        // The kind-1 sheet and the second kind-0 sheet are both passed over. Only the first kind-0
        // sheet, "명단", is read.
        sheets.sheets = {SheetPart{1, QStringLiteral("매크로"), {number(0, 0, 1)}},
                         SheetPart{0, QStringLiteral("명단"), {number(0, 0, 2)}},
                         SheetPart{0, QStringLiteral("둘째"), {number(0, 0, 3)}}};
        QTest::newRow("the first worksheet, after a macro sheet") << sheets << SheetRows{{"2"}};
    }

    void cells()
    {
        QFETCH(Biff8Workbook, workbook);
        QFETCH(SheetRows, rows);

        // The workbook travels as the only stream, named "Workbook", inside a compound file. On
        // failure the reader's own error text is printed.
        const QString path = write(QStringLiteral("cells.xls"), {{QStringLiteral("Workbook"), workbook.stream()}});
        XlsReader reader;
        Sheet sheet;
        QVERIFY2(reader.readFirstSheet(path, sheet), qPrintable(reader.errorString()));
        QCOMPARE(sheet.rows, rows);
    }

    // A small workbook lives in the mini stream, a large one in sectors of its own: both read alike.
    void smallAndLargeStreams()
    {
        for (int strings : {1, 800}) {
            QStringList texts;
            QList<Record> cells;
            for (int i = 0; i < strings; ++i) {
                texts << QStringLiteral("학생%1").arg(i);
                cells << labelSst(i, 1, quint32(i));
            }
            const Biff8Workbook workbook = sheetOf(cells, sharedStrings(texts));
            // The 4096-byte cutoff for the compound file's mini stream is checked here. This
            // confirms that the one-string and 800-string runs really take the two different
            // storage paths.
            QCOMPARE(workbook.stream().size() < 4096, strings == 1);
            const QString path = write(QStringLiteral("stream.xls"), {{QStringLiteral("Workbook"), workbook.stream()}});
            XlsReader reader;
            Sheet sheet;
            QVERIFY2(reader.readFirstSheet(path, sheet), qPrintable(reader.errorString()));
            QCOMPARE(sheet.rows.size(), strings);
            // Each label sits in column 1, so every row starts with one empty string.
            QCOMPARE(sheet.rows.last(), (QStringList{QString(), texts.last()}));
        }
    }

    // A number with more than 15 significant digits is marked: its digits need not be the typed ones.
    void lostDigits()
    {
        // 12345678901234567890 has 20 significant digits, 1234567890123456 has 16 and
        // 0.30000000000000004 has 17, so all three are marked. 123456789012345 has exactly 15 and
        // is not.
        const QString path = write(QStringLiteral("digits.xls"),
                                   {{QStringLiteral("Workbook"),
                                     sheetOf({number(0, 0, 12345678901234567890.0), number(0, 1, 123456789012345.0),
                                              number(0, 2, 1234567890123456.0), number(0, 3, 0.30000000000000004)})
                                         .stream()}});
        XlsReader reader;
        Sheet sheet;
        QVERIFY2(reader.readFirstSheet(path, sheet), qPrintable(reader.errorString()));
        QCOMPARE(sheet.lostDigits, (SheetCells{{0, 0}, {0, 2}, {0, 3}}));
    }

    void refused_data()
    {
        QTest::addColumn<Streams>("streams");
        QTest::addColumn<QString>("because");

        const auto workbook = [](const Biff8Workbook &w) {
            return Streams{{QStringLiteral("Workbook"), w.stream()}};
        };
        Biff8Workbook biff5;
        biff5.version = 0x0500;
        Biff8Workbook chartOnly;
        chartOnly.sheets.first().kind = 2;
        QByteArray outside = sheetOf({number(0, 0, 1)}).stream();
        // Finds the first "\x85\x00" record header, skips its four header bytes and overwrites the
        // next four. Those bytes are the sheet's position, which becomes 0x7FFFFFF0, far past the
        // stream's end.
        qToLittleEndian(quint32(0x7FFFFFF0), outside.data() + outside.indexOf(QByteArray("\x85\x00", 2)) + 4);
        // 120 ranges, each spanning all 65536 × 256 cells. Rather than filling that many cells,
        // the reader must refuse the sheet as damaged.
        QList<std::array<int, 4>> wholeSheets(120, std::array<int, 4>{0, 65535, 0, 255});

        QTest::newRow("encrypted (FILEPASS)") << workbook(sheetOf({number(0, 0, 1)}, {{RecFilePass, u16(1) + QByteArray(52, 'k')}}))
                                              << QStringLiteral("암호로 보호되어");
        // Encryption is recognised from these two stream names alone. The file then gets the
        // password message even though it has no Workbook stream.
        QTest::newRow("encrypted .xlsx in a compound file")
            << Streams{{QStringLiteral("EncryptedInfo"), QByteArray(200, 'i')},
                                                      {QStringLiteral("EncryptedPackage"), QByteArray(5000, 'p')}}
            << QStringLiteral("암호로 보호되어");
        QTest::newRow("Excel 5.0/95 in a Workbook stream") << workbook(biff5) << QStringLiteral("엑셀 5.0/95 통합 문서(BIFF5)");
        QTest::newRow("Excel 5.0/95 in a Book stream")
            << Streams{{QStringLiteral("Book"), biff5.stream()}}
            << QStringLiteral("엑셀 5.0/95 통합 문서(BIFF5)");
        QTest::newRow("Excel 4.0")
            << Streams{{QStringLiteral("Workbook"),
                                                      QByteArray("\x09\x04\x06\x00\x00\x00\x10\x00\x00\x00", 10)}}
            << QStringLiteral("엑셀 4.0(BIFF4)");
        QTest::newRow("no workbook stream")
            << Streams{{QStringLiteral("WordDocument"), QByteArray(5000, 'w')}}
            << QStringLiteral("엑셀 97-2003 통합 문서(.xls)가 아닙니다");
        QTest::newRow("no worksheet") << workbook(chartOnly) << QStringLiteral("워크시트가 없습니다");
        // The last row of 600000 exceeds the 65,536 rows a sheet can have.
        QTest::newRow("DIMENSIONS past 65,536 rows")
            << workbook(sheetOf({{RecDimensions, u32(0) + u32(600000) + u16(0) + u16(14) + u16(0)}})) << QStringLiteral("손상");
        QTest::newRow("DIMENSIONS past 256 columns")
            << workbook(sheetOf({{RecDimensions, u32(0) + u32(10) + u16(0) + u16(300) + u16(0)}})) << QStringLiteral("손상");
        // Column 256 is the 257th column and exceeds the 256 a sheet can have.
        QTest::newRow("a cell past column 256") << workbook(sheetOf({number(0, 256, 1)})) << QStringLiteral("손상");
        QTest::newRow("a shared string that is not there")
            << workbook(sheetOf({labelSst(0, 0, 1)}, sharedStrings({QStringLiteral("하나")}))) << QStringLiteral("손상");
        // The NUMBER body gives only 4 of the 8 bytes its double needs.
        QTest::newRow("a record shorter than its values")
            << workbook(sheetOf({{RecNumber, cellAt(0, 0) + u32(0)}})) << QStringLiteral("손상");
        // The LABEL claims 50 characters but holds only the 5 of "short".
        QTest::newRow("a string running past its records")
            << workbook(sheetOf({{RecLabel, cellAt(0, 0) + u16(50) + char(0) + QByteArray("short")}})) << QStringLiteral("손상");
        // chopped(4) removes the final four bytes, the sheet's EOF record, which has no body.
        QTest::newRow("a sheet without its EOF")
            << Streams{{QStringLiteral("Workbook"),
                                                      sheetOf({number(0, 0, 1)}).stream().chopped(4)}}
            << QStringLiteral("손상");
        QTest::newRow("a sheet offset outside the stream")
            << Streams{{QStringLiteral("Workbook"), outside}} << QStringLiteral("손상");
        QTest::newRow("more than 1,000,000 shared strings")
            << workbook(sheetOf({}, {{RecSst, u32(1000001) + u32(1000001)}})) << QStringLiteral("1,000,000개");
        // A string of 32,768 characters is one more than the 32,767 allowed.
        QTest::newRow("a text of 32,768 characters")
            << workbook(sheetOf({}, sharedStrings({QString(32768, u'a')}))) << QStringLiteral("32,767자");
        QTest::newRow("merged ranges covering the sheet many times")
            << workbook(sheetOf({number(0, 0, 1), mergedCells(wholeSheets)})) << QStringLiteral("손상");
    }

    void refused()
    {
        QFETCH(Streams, streams);
        QFETCH(QString, because);

        const QString path = write(QStringLiteral("refused.xls"), streams);
        XlsReader reader;
        Sheet sheet;
        QVERIFY(!reader.readFirstSheet(path, sheet));
        // Each refusal must name the file as well as the reason. Otherwise a user could not tell
        // which of several files failed.
        QVERIFY2(reader.errorString().contains(path), qPrintable(reader.errorString()));
        QVERIFY2(reader.errorString().contains(because), qPrintable(reader.errorString()));
        // A failed read must leave the sheet without rows, not half filled.
        QVERIFY(sheet.rows.isEmpty());
        // The password message is for encrypted workbooks alone.
        QCOMPARE(reader.errorString().contains(QStringLiteral("암호")), because.contains(QStringLiteral("암호")));
    }

    // The container itself damaged: fields of a sound file's header changed, or the file cut short.
    void damagedCompoundFile_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        // A keep of -1 leaves the file's length as written.
        QTest::addColumn<int>("keep"); // bytes of the file kept; -1 all

        QTest::newRow("sector size 2^10") << 30 << QByteArray("\x0A\x00", 2) << -1;
        QTest::newRow("byte order mark") << 28 << QByteArray("\xFF\xFF", 2) << -1;
        QTest::newRow("directory beyond the file") << 48 << QByteArray("\x00\x00\x01\x00", 4) << -1;
        QTest::newRow("FAT sector beyond the file") << 76 << QByteArray("\x00\x10\x00\x00", 4) << -1;
        QTest::newRow("more FAT sectors than the file has") << 44 << QByteArray("\xFF\xFF\x00\x00", 4) << -1;
        // The empty patch at offset 0 writes nothing. Only the cut to 3000 bytes damages the file.
        QTest::newRow("cut inside the stream") << 0 << QByteArray() << 3000;
    }

    void damagedCompoundFile()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(int, keep);

        QStringList texts;
        QList<Record> cells;
        // With 800 strings the stream takes sectors of its own, as smallAndLargeStreams shows. The
        // header fields patched here therefore all play a part in reading it.
        for (int i = 0; i < 800; ++i) {
            texts << QStringLiteral("학생%1").arg(i);
            cells << labelSst(i, 0, quint32(i));
        }
        const QString path = write(QStringLiteral("damaged.xls"),
                                   {{QStringLiteral("Workbook"), sheetOf(cells, sharedStrings(texts)).stream()}});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The file is cut before the patch is written. Patch rows keep the full length, so the
        // patch only changes bytes inside the file.
        if (keep >= 0)
            QVERIFY(file.resize(keep));
        QVERIFY(file.seek(offset));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        XlsReader reader;
        Sheet sheet;
        QVERIFY(!reader.readFirstSheet(path, sheet));
        QVERIFY2(reader.errorString().contains(QStringLiteral("손상")), qPrintable(reader.errorString()));
    }

    // Containers claiming sizes near 2^63 or sector counts whose products overflow: refused as
    // damaged, in Korean, before anything is read from where they point.
    void hostileCompoundFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // One data row per prepared hostile file, named by that file's own name.
        for (const HostileCompoundFiles::File &file : HostileCompoundFiles::all())
            QTest::newRow(qPrintable(file.name)) << file.bytes;
    }

    void hostileCompoundFile()
    {
        QFETCH(QByteArray, bytes);
        // Naming each file after its data tag keeps the rows apart. Removing it at the end keeps
        // them out of the shared directory.
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        XlsReader reader;
        Sheet sheet;
        QVERIFY(!reader.readFirstSheet(path, sheet));
        // Here the message must equal damagedError(path) exactly, not merely contain a word.
        QCOMPARE(reader.errorString(), SpreadsheetReader::damagedError(path));
        QVERIFY(sheet.rows.isEmpty());
        QFile::remove(path);
    }
};

QTEST_GUILESS_MAIN(TestXlsReader)
#include "test_xlsreader.moc"

// The roster import's cell rules: whole numbers, trimming, widths and the validation texts.
#include "RosterStaging.h"

#include <QTest>

#include <limits>

// Data-driven QTest slots pin down how RosterStaging reads cells, trims text, maps columns, cuts
// widths and stops at the first bad row; each slot stands alone and reads no fixture files.
class TestRosterStaging : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a raw cell with whether it reads as a whole number and the value expected.
    // Decimals round half to even, so "12.5" gives 12, "13.5" gives 14 and "-2.5" gives -2. Empty,
    // blank-only and a lone dash read as 0, while a unit, letters, an inner blank, hex or a second
    // point are refused.
    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");

        QTest::newRow("empty") << "" << true << qint64(0);
        QTest::newRow("blanks") << " \t " << true << qint64(0);
        QTest::newRow("dash") << " - " << true << qint64(0);
        QTest::newRow("digits") << "12" << true << qint64(12);
        QTest::newRow("signed") << "-7" << true << qint64(-7);
        QTest::newRow("plus") << "+7" << true << qint64(7);
        QTest::newRow("one point zero") << "1.0" << true << qint64(1);
        QTest::newRow("half to even down") << "12.5" << true << qint64(12);
        QTest::newRow("half to even up") << "13.5" << true << qint64(14);
        QTest::newRow("below half") << "2.49" << true << qint64(2);
        QTest::newRow("negative half") << "-2.5" << true << qint64(-2);
        QTest::newRow("point first") << ".6" << true << qint64(1);
        // Commas are taken as thousands separators: "1,234.5" reads as 1234.5, which rounds half
        // to even to 1234.
        QTest::newRow("thousands") << "1,234" << true << qint64(1234);
        QTest::newRow("thousands and decimals") << "1,234.5" << true << qint64(1234);
        QTest::newRow("exponent") << "1.5e3" << true << qint64(1500);
        QTest::newRow("with unit") << "3반" << false << qint64(0);
        QTest::newRow("letters") << "abc" << false << qint64(0);
        QTest::newRow("two points") << "1.2.3" << false << qint64(0);
        QTest::newRow("decimal word") << "nan.0" << false << qint64(0);
        QTest::newRow("inner blank") << "1 2" << false << qint64(0);
        QTest::newRow("two dashes") << "--" << false << qint64(0);
        QTest::newRow("hex") << "0x10" << false << qint64(0);
    }

    // A failure here must give exactly notIntegerText. The bounds are wide enough that no row
    // trips the range message, which outOfRangeIsAnErrorToo covers.
    void wholeNumbers()
    {
        QFETCH(QString, cell);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        QString error;
        const std::optional<qint64> number = RosterStaging::readWholeNumber(cell, -1000000, 1000000, &error);
        QCOMPARE(number.has_value(), ok);
        if (ok)
            QCOMPARE(*number, value);
        else
            QCOMPARE(error, RosterStaging::notIntegerText());
    }

    // Range is checked on the rounded value. "32767.4" rounds to 32767 and passes, while "32768"
    // fails with a message that quotes the value instead of the not-an-integer text. Values past
    // qint64 or past a double's reach, such as "1e300", are refused rather than wrapped.
    void outOfRangeIsAnErrorToo()
    {
        QString error;
        QVERIFY(!RosterStaging::readWholeNumber(QStringLiteral("32768"), -32768, 32767, &error));
        QVERIFY(error.contains(QLatin1String("32768")));
        QVERIFY(error != RosterStaging::notIntegerText());
        QVERIFY(!RosterStaging::readWholeNumber(QStringLiteral("99999999999999999999"), 0, 10, &error));
        QVERIFY(!RosterStaging::readWholeNumber(QStringLiteral("1e300"), 0, 10, &error));
        QVERIFY(RosterStaging::readWholeNumber(QStringLiteral("32767.4"), -32768, 32767, &error));
    }

    void trimmingTakesSpacesAndControlCharacters()
    {
        // Carriage return, newline, tab, space and the \x01 control character all go from both
        // ends, while the inner space of "A B" stays.
        QCOMPARE(RosterStaging::trimmed(QStringLiteral("\r\n\t A B \x01")), QStringLiteral("A B"));
        // Only spaces and control characters: an ideographic space is text.
        QCOMPARE(RosterStaging::trimmed(QStringLiteral("\u3000가")), QStringLiteral("\u3000가"));
    }

    // Cells are taken by position: 0 serial, 1 card, 2 student number, 3 name, 4 year, 5 class, 6
    // class number, then three meal pairs of flag and weekdays at 7 to 12, and the major at 13.
    // Later cells are ignored. Card, student number and weekday cells are trimmed, a "1.0" flag
    // reads as 1 and "-" reads as 0.
    void aRowIsStagedByPosition()
    {
        const SheetRows rows{{"7", "  C-1 \t", " s12 ", " 김 철수 ", " 1", "2 ", "3", "1.0", "", "2", " 월수금 ", "-",
                              "월화수목금토일", " 인문 ", "ignored", "ignored too"},
                             {"8", "C-2", "S13"}}; // missing columns read as empty
        const RosterStaging::Result result = RosterStaging::stage(rows);
        QVERIFY(!result.failure);
        QCOMPARE(result.rows.size(), 2);
        const StagedStudent &a = result.rows.at(0);
        // Num counts staged rows from 1, while serial is the number read from column 0.
        QCOMPARE(a.Num, 1);
        QCOMPARE(a.serial, 7);
        QCOMPARE(a.CARDNO, QStringLiteral("C-1"));
        QCOMPARE(a.STDNO, QStringLiteral("s12"));
        QCOMPARE(a.CUSTNAME, QStringLiteral(" 김 철수 ")); // name, year, class and major are not trimmed
        QCOMPARE(a.GRADE, QStringLiteral(" 1"));
        QCOMPARE(a.CLASSROOM, QStringLiteral("2 "));
        QCOMPARE(a.MAJOR, QStringLiteral(" 인문 "));
        QCOMPARE(a.CLASSNO, 3);
        QCOMPARE(a.MONYN, qint16(1));
        QCOMPARE(a.LUNYN, qint16(2));
        QCOMPARE(a.DINYN, qint16(0));
        QCOMPARE(a.MONYOIL, QString());
        QCOMPARE(a.LUNYOIL, QStringLiteral("월수금"));
        QCOMPARE(a.DINYOIL, QStringLiteral("월화수목금토일"));
        const StagedStudent &b = result.rows.at(1);
        QCOMPARE(b.Num, 2);
        QCOMPARE(b.CUSTNAME, QString());
        QCOMPARE(b.CLASSNO, 0);
        // The three-cell second row still stages, with every missing text empty and every missing
        // number 0.
        QCOMPARE(b.MONYN, qint16(0));

        // subscribes is true for a flag of 1 and false for 2, so only 1 counts as taking the meal.
        QVERIFY(RosterStaging::subscribes(a.MONYN));
        QVERIFY(!RosterStaging::subscribes(a.LUNYN));
        // An empty weekday cell stands for all seven days; a non-empty one comes back unchanged.
        QCOMPARE(RosterStaging::weekdaysOrEveryDay(a.MONYOIL), QStringLiteral("월화수목금토일"));
        QCOMPARE(RosterStaging::weekdaysOrEveryDay(a.LUNYOIL), QStringLiteral("월수금"));
    }

    // Each text is cut to its own width: card 20, student number 14, name and major 50, and year,
    // class and weekdays 10.
    void textsAreCutToTheirColumns()
    {
        const QString longText = QString(60, QLatin1Char('x'));
        // A character outside the basic plane counts as one and is never split.
        const QString emoji = QString(9, QLatin1Char('y')) + QStringLiteral("\U0001F600") + QStringLiteral("z");
        const SheetRows rows{{"1", longText, longText, longText, longText, longText, "0", "0", emoji, "0", longText,
                              "0", longText, longText}};
        const RosterStaging::Result result = RosterStaging::stage(rows);
        QVERIFY(!result.failure);
        const StagedStudent &row = result.rows.at(0);
        QCOMPARE(row.CARDNO.size(), 20);
        QCOMPARE(row.STDNO.size(), 14);
        QCOMPARE(row.CUSTNAME.size(), 50);
        QCOMPARE(row.GRADE.size(), 10);
        QCOMPARE(row.CLASSROOM.size(), 10);
        QCOMPARE(row.MAJOR.size(), 50);
        // Nine y's plus one supplementary character make ten characters, so the trailing z is
        // dropped even though the kept QString is eleven UTF-16 units long.
        QCOMPARE(row.MONYOIL, QString(9, QLatin1Char('y')) + QStringLiteral("\U0001F600"));
        QCOMPARE(row.LUNYOIL.size(), 10);
    }

    // Each row gives the sheet, whether the failure lies in the serial cell itself, the exact
    // failure text and how many rows staged before it.
    void theFirstBadRowStopsStaging_data()
    {
        QTest::addColumn<SheetRows>("rows");
        QTest::addColumn<bool>("serialCell");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("staged");

        const QStringList good{"1", "C-1", "S1", "가"};
        // The bad class number "3반" in the second row stops staging, so the third row is never
        // read. The message carries the serial label, that row's serial 7 and the not-an-integer
        // text.
        QTest::newRow("class number with a unit")
            << SheetRows{good, {"7", "C-7", "B7", "나", "1", "1", "3반"}, {"8", "C-8", "B8"}} << false
            << QStringLiteral("일련번호 : 7라인 Cell does not contain integer value") << 1;
        // Column 9 is a meal flag held in a qint16, so 40000 fails against -32768 to 32767 and the
        // range text names both bounds.
        QTest::newRow("subscription out of range")
            << SheetRows{{"12", "C", "S", "가", "", "", "", "", "", "40000"}} << false
            << QStringLiteral("일련번호 : 12라인 40000은(는) 허용 범위(-32768 ~ 32767)를 벗어난 값입니다.") << 0;
        // The serial "9.0" reads as 9 and names the row; the failure comes from the "x" in column
        // 11.
        QTest::newRow("decimal serial written as digits")
            << SheetRows{{"9.0", "C", "S", "가", "", "", "", "", "", "", "", "x"}} << false
            << QStringLiteral("일련번호 : 9라인 Cell does not contain integer value") << 0;
        QTest::newRow("empty serial counts as 0")
            << SheetRows{{"", "C", "S", "가", "", "", "x"}} << false
            << QStringLiteral("일련번호 : 0라인 Cell does not contain integer value") << 0;
        // When the serial cell itself cannot be read there is no serial for a prefix, so
        // serialCell is true and the text is the bare not-an-integer message.
        QTest::newRow("serial not a number")
            << SheetRows{good, {"일곱", "C-7", "B7", "나", "", "", "3반"}} << true
            << QStringLiteral("Cell does not contain integer value") << 1;
    }

    void theFirstBadRowStopsStaging()
    {
        QFETCH(SheetRows, rows);
        QFETCH(bool, serialCell);
        QFETCH(QString, text);
        QFETCH(int, staged);
        QList<int> progress;
        // The callback runs once for each row that stages, so its count must equal the rows kept
        // before the failure.
        const RosterStaging::Result result = RosterStaging::stage(rows, [&](int row) { progress << row; });
        QVERIFY(result.failure);
        QCOMPARE(result.failure->serialCell, serialCell);
        QCOMPARE(result.failure->text, text);
        QCOMPARE(result.rows.size(), staged);
        QCOMPARE(progress.size(), staged);
    }
};

QTEST_GUILESS_MAIN(TestRosterStaging)
#include "test_rosterstaging.moc"

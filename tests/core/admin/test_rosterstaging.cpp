// The roster import's cell rules: whole numbers, trimming, widths and the validation texts.
#include "RosterStaging.h"

#include <QTest>

#include <limits>

// Checks how roster sheet rows become staged students: cell number parsing, trimming, column
// positions and widths, weekday cells, duplicate and numeric-cell checks, and the first failure
// that stops staging.
class TestRosterStaging : public QObject
{
    Q_OBJECT

private slots:
    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");

        // Empty cells, cells of blanks and a lone dash all read as 0 and succeed.
        QTest::newRow("empty") << "" << true << qint64(0);
        QTest::newRow("blanks") << " \t " << true << qint64(0);
        QTest::newRow("dash") << " - " << true << qint64(0);
        QTest::newRow("digits") << "12" << true << qint64(12);
        QTest::newRow("signed") << "-7" << true << qint64(-7);
        QTest::newRow("plus") << "+7" << true << qint64(7);
        // Decimals are rounded to a whole number rather than refused.
        QTest::newRow("one point zero") << "1.0" << true << qint64(1);
        // Halves round to the even neighbour: 12.5 gives 12, 13.5 gives 14 and -2.5 gives -2,
        // while .6 gives 1.
        QTest::newRow("half to even down") << "12.5" << true << qint64(12);
        QTest::newRow("half to even up") << "13.5" << true << qint64(14);
        QTest::newRow("below half") << "2.49" << true << qint64(2);
        QTest::newRow("negative half") << "-2.5" << true << qint64(-2);
        QTest::newRow("point first") << ".6" << true << qint64(1);
        QTest::newRow("thousands") << "1,234" << true << qint64(1234);
        // Separators and decimals combine: 1,234.5 reads as 1234.5 and then rounds half to even to
        // 1234.
        QTest::newRow("thousands and decimals") << "1,234.5" << true << qint64(1234);
        // Exponent notation is accepted: 1.5e3 gives 1500.
        QTest::newRow("exponent") << "1.5e3" << true << qint64(1500);
        // Trailing text makes the whole cell fail, and each failing row here must report exactly
        // notIntegerText().
        QTest::newRow("with unit") << "3반" << false << qint64(0);
        QTest::newRow("letters") << "abc" << false << qint64(0);
        QTest::newRow("two points") << "1.2.3" << false << qint64(0);
        QTest::newRow("decimal word") << "nan.0" << false << qint64(0);
        QTest::newRow("inner blank") << "1 2" << false << qint64(0);
        QTest::newRow("two dashes") << "--" << false << qint64(0);
        // Hexadecimal is not read as a number.
        QTest::newRow("hex") << "0x10" << false << qint64(0);
    }

    void wholeNumbers()
    {
        QFETCH(QString, cell);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        QString error;
        // The bounds are wide enough that no row above hits the range check, so every failure must
        // be the not-integer text.
        const std::optional<qint64> number = RosterStaging::readWholeNumber(cell, -1000000, 1000000, &error);
        QCOMPARE(number.has_value(), ok);
        if (ok)
            QCOMPARE(*number, value);
        else
            QCOMPARE(error, RosterStaging::notIntegerText());
    }

    void outOfRangeIsAnErrorToo()
    {
        QString error;
        // A value past the range gives a different message that quotes the value.
        QVERIFY(!RosterStaging::readWholeNumber(QStringLiteral("32768"), -32768, 32767, &error));
        QVERIFY(error.contains(QLatin1String("32768")));
        QVERIFY(error != RosterStaging::notIntegerText());
        // Twenty digits and 1e300 lie beyond qint64 and are refused as well, rather than wrapping
        // around.
        QVERIFY(!RosterStaging::readWholeNumber(QStringLiteral("99999999999999999999"), 0, 10, &error));
        QVERIFY(!RosterStaging::readWholeNumber(QStringLiteral("1e300"), 0, 10, &error));
        // The range is checked after rounding: 32767.4 becomes 32767, which lies inside the range.
        QVERIFY(RosterStaging::readWholeNumber(QStringLiteral("32767.4"), -32768, 32767, &error));
    }

    void trimmingTakesSpacesAndControlCharacters()
    {
        // Line breaks, tabs, spaces and the control character 0x01 are removed from both ends,
        // while the inner space stays.
        QCOMPARE(RosterStaging::trimmed(QStringLiteral("\r\n\t A B \x01")), QStringLiteral("A B"));
        // Only spaces and control characters: an ideographic space is text.
        QCOMPARE(RosterStaging::trimmed(QStringLiteral("\u3000가")), QStringLiteral("\u3000가"));
    }

    void aRowIsStagedByPosition()
    {
        // Columns by position: 0 serial, 1 card number, 2 student number, 3 name, 4 year, 5 class,
        // 6 class number, 7 breakfast subscription, 8 breakfast weekdays, 9 lunch subscription, 10
        // lunch weekdays, 11 dinner subscription, 12 dinner weekdays, 13 major; columns past 13
        // are not read.
        const SheetRows rows{{"7", "  C-1 \t", " s12 ", " 김 철수 ", " 1", "2 ", "3", "1.0", "", "2", " 월수금 ", "-",
                              "월화수목금토일", " 인문 ", "ignored", "ignored too"},
                             {"8", "C-2", "S13", "이"}}; // missing columns read as empty
        const RosterStaging::Result result = RosterStaging::stage(rows);
        QVERIFY(!result.failure);
        QCOMPARE(result.rows.size(), 2);
        const StagedStudent &a = result.rows.at(0);
        // Num counts the staged rows from 1, apart from the serial read from column 0.
        QCOMPARE(a.Num, 1);
        QCOMPARE(a.serial, 7);
        // Card and student numbers are trimmed, and their letter case is kept.
        QCOMPARE(a.CARDNO, QStringLiteral("C-1"));
        QCOMPARE(a.STDNO, QStringLiteral("s12"));
        QCOMPARE(a.CUSTNAME, QStringLiteral(" 김 철수 ")); // name, year, class and major are not trimmed
        QCOMPARE(a.GRADE, QStringLiteral(" 1"));
        QCOMPARE(a.CLASSROOM, QStringLiteral("2 "));
        QCOMPARE(a.MAJOR, QStringLiteral(" 인문 "));
        QCOMPARE(a.CLASSNO, 3);
        // "1.0" in a subscription cell is rounded to 1, and the dash in the dinner cell reads as
        // 0.
        QCOMPARE(a.MONYN, qint16(1));
        QCOMPARE(a.LUNYN, qint16(2));
        QCOMPARE(a.DINYN, qint16(0));
        QCOMPARE(a.MONYOIL, QString());
        QCOMPARE(a.LUNYOIL, QStringLiteral("월수금"));
        QCOMPARE(a.DINYOIL, QStringLiteral("월화수목금토일"));
        const StagedStudent &b = result.rows.at(1);
        QCOMPARE(b.Num, 2);
        QCOMPARE(b.CUSTNAME, QStringLiteral("이"));
        QCOMPARE(b.MAJOR, QString());
        QCOMPARE(b.CLASSNO, 0);
        QCOMPARE(b.MONYN, qint16(0));

        // subscribes is true for the value 1 and false for the value 2.
        QVERIFY(RosterStaging::subscribes(a.MONYN));
        QVERIFY(!RosterStaging::subscribes(a.LUNYN));
        // An empty weekday string stands for every day, and weekdaysOrEveryDay spells that out as
        // all seven days.
        QCOMPARE(RosterStaging::weekdaysOrEveryDay(a.MONYOIL), QStringLiteral("월화수목금토일"));
        QCOMPARE(RosterStaging::weekdaysOrEveryDay(a.LUNYOIL), QStringLiteral("월수금"));
    }

    void textsAreCutToTheirColumns()
    {
        // Sixty characters is longer than every text column, so each column is cut to its own
        // width.
        const QString longText = QString(60, QLatin1Char('x'));
        // A character outside the basic plane counts as one and is never split.
        const QString emoji = QString(9, QLatin1Char('y')) + QStringLiteral("\U0001F600") + QStringLiteral("z");
        // The 60-character text goes into the card number, student number, name, class and major;
        // the year gets 9 letters, an emoji and a z.
        const SheetRows rows{{"1", longText, longText, longText, emoji, longText, "0", "0", "", "0", "", "0", "", longText}};
        const RosterStaging::Result result = RosterStaging::stage(rows);
        QVERIFY(!result.failure);
        const StagedStudent &row = result.rows.at(0);
        // Widths: card number 20, student number 14, name 50, class 10, major 50.
        QCOMPARE(row.CARDNO.size(), 20);
        QCOMPARE(row.STDNO.size(), 14);
        QCOMPARE(row.CUSTNAME.size(), 50);
        // The year is 10 characters wide: 9 y's and the emoji fill it and the z is dropped,
        // although the emoji takes two UTF-16 units.
        QCOMPARE(row.GRADE, QString(9, QLatin1Char('y')) + QStringLiteral("\U0001F600"));
        QCOMPARE(row.CLASSROOM.size(), 10);
        QCOMPARE(row.MAJOR.size(), 50);
    }

    // Weekday cells are read as the student editor reads its boxes: blanks and commas dropped, each
    // syllable once, in the order 월화수목금토일; an empty cell stays empty (every day); any other
    // text refuses the sheet, naming the row, the column and the text.
    void weekdayCellsAsTheEditorTakesThem_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("stored"); // staged lunch weekdays
        QTest::addColumn<QString>("refusal");
        // Commas are dropped.
        QTest::newRow("commas") << "월,화,수,목,금" << "월화수목금" << QString();
        // Blanks are dropped and the days are reordered: 금 월 , 수 is stored as 월수금.
        QTest::newRow("blanks and another order") << " 금 월 , 수" << "월수금" << QString();
        // A full-width comma is dropped like an ordinary one.
        QTest::newRow("full-width comma") << "토，일" << "토일" << QString();
        QTest::newRow("empty: every day") << "" << "" << QString();
        // A cell that is empty once blanks and commas go is stored empty, that is, every day.
        QTest::newRow("only commas: every day") << " , " << "" << QString();
        // The refusal names the row by its serial (4) and the column as 점심요일, and quotes the cell.
        QTest::newRow("free text") << "아무때나" << ""
                                   << QStringLiteral("일련번호 : 4라인 점심요일 '아무때나'을(를) 요일로 읽을 수 없습니다 "
                                                     "(요일이 아닌 글자: 아무때나). 월화수목금토일 중에서 쓰고 (예: 월수금), "
                                                     "매일이면 비워 두세요.");
        // Only the characters that are not weekdays are listed, each once: 요 appears twice in the
        // cell but once in the text, and 일 is a weekday.
        QTest::newRow("full weekday names") << "월요일,수요일" << ""
                                            << QStringLiteral("일련번호 : 4라인 점심요일 '월요일,수요일'을(를) 요일로 읽을 수 "
                                                              "없습니다 (요일이 아닌 글자: 요). 월화수목금토일 중에서 쓰고 "
                                                              "(예: 월수금), 매일이면 비워 두세요.");
        // A repeated day refuses the sheet and names the day that repeats.
        QTest::newRow("a day twice") << "월수월" << ""
                                     << QStringLiteral("일련번호 : 4라인 점심요일 '월수월'에 같은 요일이 두 번 있습니다: 월");
    }

    void weekdayCellsAsTheEditorTakesThem()
    {
        QFETCH(QString, cell);
        QFETCH(QString, stored);
        QFETCH(QString, refusal);
        // Row 3 is valid and is staged before row 4, which puts the case's cell in the lunch
        // weekday column; so a refusal still leaves one staged row.
        const SheetRows rows{{"3", "C-3", "S3", "가", "1", "1", "1", "1", "", "1", "화", "0", ""},
                             {"4", "C-4", "S4", "나", "1", "1", "2", "1", "월", "1", cell, "1", "금"}};
        const RosterStaging::Result result = RosterStaging::stage(rows);
        if (!refusal.isEmpty()) {
            QVERIFY(result.failure);
            // The failure lies in a weekday cell, not the serial cell, so serialCell is false.
            QVERIFY(!result.failure->serialCell);
            QCOMPARE(result.failure->text, refusal);
            QCOMPARE(result.rows.size(), 1);
            return;
        }
        QVERIFY(!result.failure);
        QCOMPARE(result.rows.size(), 2);
        const StagedStudent &row = result.rows.at(1);
        QCOMPARE(row.MONYOIL, QStringLiteral("월"));
        QCOMPARE(row.LUNYOIL, stored);
        QCOMPARE(row.DINYOIL, QStringLiteral("금"));
        QCOMPARE(RosterStaging::weekdaysOrEveryDay(row.LUNYOIL), stored.isEmpty() ? QStringLiteral("월화수목금토일") : stored);
    }

    void theFirstBadRowStopsStaging_data()
    {
        QTest::addColumn<SheetRows>("rows");
        QTest::addColumn<bool>("serialCell");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("staged");

        // This row has only the four required cells; every other column reads as empty.
        const QStringList good{"1", "C-1", "S1", "가"};
        // The class number 3반 fails in the row with serial 7, and the row after it is never
        // reached, so only the first row is staged.
        QTest::newRow("class number with a unit")
            << SheetRows{good, {"7", "C-7", "B7", "나", "1", "1", "3반"}, {"8", "C-8", "B8"}} << false
            << QStringLiteral("일련번호 : 7라인 Cell does not contain integer value") << 1;
        // Subscription cells hold 16-bit values, so 40000 is refused with the bounds -32768 and
        // 32767.
        QTest::newRow("subscription out of range")
            << SheetRows{{"12", "C", "S", "가", "", "", "", "", "", "40000"}} << false
            << QStringLiteral("일련번호 : 12라인 40000은(는) 허용 범위(-32768 ~ 32767)를 벗어난 값입니다.") << 0;
        // The serial 9.0 rounds to 9, and the message names that row; the failing cell is the
        // dinner subscription x.
        QTest::newRow("decimal serial written as digits")
            << SheetRows{{"9.0", "C", "S", "가", "", "", "", "", "", "", "", "x"}} << false
            << QStringLiteral("일련번호 : 9라인 Cell does not contain integer value") << 0;
        // An empty serial reads as 0, so the message says 0라인.
        QTest::newRow("empty serial counts as 0")
            << SheetRows{{"", "C", "S", "가", "", "", "x"}} << false
            << QStringLiteral("일련번호 : 0라인 Cell does not contain integer value") << 0;
        // When the serial itself fails, serialCell is set and the text has no row prefix.
        QTest::newRow("serial not a number")
            << SheetRows{good, {"일곱", "C-7", "B7", "나", "", "", "3반"}} << true
            << QStringLiteral("Cell does not contain integer value") << 1;
        // A card number of blanks counts as empty once trimmed.
        QTest::newRow("empty card number")
            << SheetRows{good, {"2", " ", "S2", "나"}} << false << QStringLiteral("일련번호 : 2라인 카드번호가 비어 있습니다.") << 1;
        QTest::newRow("empty student number")
            << SheetRows{{"3", "C-3", "", "다", "1"}} << false << QStringLiteral("일련번호 : 3라인 학번이 비어 있습니다.") << 0;
        QTest::newRow("name of blanks only")
            << SheetRows{{"4", "C-4", "S4", "  \t"}} << false << QStringLiteral("일련번호 : 4라인 성명이 비어 있습니다.") << 0;
        // A card number in exponent form is refused, since a spreadsheet may have changed its
        // digits.
        QTest::newRow("card number in scientific notation")
            << SheetRows{good, {"5", "3.000000015E+09", "S5", "마"}} << false
            << QStringLiteral("일련번호 : 5라인 카드번호 '3.000000015E+09'은(는) 숫자로 저장되어 자릿수가 바뀌었을 수 있습니다. "
                              "카드번호 열은 텍스트 형식으로 저장해 주십시오.")
            << 1;
        // A lower-case e is caught too, and the quoted number is the trimmed text.
        QTest::newRow("student number in scientific notation, lower case")
            << SheetRows{{"6", "C-6", " 2.0201e+4 ", "바"}} << false
            << QStringLiteral("일련번호 : 6라인 학번 '2.0201e+4'은(는) 숫자로 저장되어 자릿수가 바뀌었을 수 있습니다. "
                              "학번 열은 텍스트 형식으로 저장해 주십시오.")
            << 0;
        // The empty row between them is skipped; the comparison ignores letter case, and the
        // message quotes the later text and the serial of the earlier row.
        QTest::newRow("student number twice, letter case ignored")
            << SheetRows{good, {"8", "C-8", "ab1", "사"}, {}, {"9", "C-9", "AB1", "아"}} << false
            << QStringLiteral("일련번호 : 9라인 학번 'AB1'이(가) 일련번호 8라인의 학번과 같습니다. 학번은 학생마다 달라야 합니다.")
            << 2;
        QTest::newRow("card number twice, letter case ignored")
            << SheetRows{{"10", "c-x1", "S10", "자"}, {"11", "C-X1", "S11", "차"}} << false
            << QStringLiteral("일련번호 : 11라인 카드번호 'C-X1'이(가) 일련번호 10라인의 카드번호와 같습니다. "
                              "카드번호는 학생마다 달라야 합니다.")
            << 1;
        // Student numbers are compared after being cut to 14 characters, so two 15-digit numbers
        // that differ only in the last digit collide.
        QTest::newRow("student numbers equal once cut to 14 characters")
            << SheetRows{{"12", "C-12", "123456789012345", "카"}, {"13", "C-13", "123456789012346", "타"}} << false
            << QStringLiteral("일련번호 : 13라인 학번 '12345678901234'이(가) 일련번호 12라인의 학번과 같습니다. "
                              "학번은 학생마다 달라야 합니다.")
            << 1;
    }

    void theFirstBadRowStopsStaging()
    {
        QFETCH(SheetRows, rows);
        QFETCH(bool, serialCell);
        QFETCH(QString, text);
        QFETCH(int, staged);
        QList<int> progress;
        // The callback receives the 1-based position of each row in the sheet as it is handled.
        const RosterStaging::Result result = RosterStaging::stage(rows, [&](int row) { progress << row; });
        QVERIFY(result.failure);
        QCOMPARE(result.failure->serialCell, serialCell);
        QCOMPARE(result.failure->text, text);
        QCOMPARE(result.rows.size(), staged);
        // Rows before the bad one are reported, the bad one is not.
        QVERIFY(progress.size() >= staged && !progress.contains(int(rows.size())));
    }

    // A card or student number kept as a number of more than 15 digits is refused, whatever its text.
    void numbersThatLostDigits()
    {
        // The second argument of Sheet lists cells as (row, column) pairs marked as stored
        // numbers; here row 0's card number.
        const SheetRows rows{{"1", "12345678901234567000", "S1", "가"}, {"2", "C-2", "10203", "나"}};
        const RosterStaging::Result card = RosterStaging::stage(Sheet(rows, {{0, 1}}));
        QVERIFY(card.failure);
        QCOMPARE(card.failure->text,
                 QStringLiteral("일련번호 : 1라인 카드번호 '12345678901234567000'은(는) 숫자로 저장되어 자릿수가 바뀌었을 수 "
                                "있습니다. 카드번호 열은 텍스트 형식으로 저장해 주십시오."));
        // With row 1's student number marked, 10203 is refused as well, though it has only five
        // digits.
        const RosterStaging::Result student = RosterStaging::stage(Sheet(rows, {{1, 2}}));
        QVERIFY(student.failure);
        QVERIFY(student.failure->text.startsWith(QStringLiteral("일련번호 : 2라인 학번 '10203'")));
        // Another column's long number is no matter, nor is a hexadecimal card with an E in it.
        QVERIFY(!RosterStaging::stage(Sheet(rows, {{0, 13}, {1, 0}})).failure);
        // 0012E456 is not taken as exponent notation, so the card is accepted.
        QVERIFY(!RosterStaging::stage(SheetRows{{"3", "0012E456", "S3", "다"}}).failure);
    }

    // Empty rows and rows holding only their serial number are skipped wherever they stand, also
    // when they hold something in a column the import does not use.
    void emptyAndNumberedRowsAreSkipped()
    {
        // The rows hold: nothing; a student; only blanks; only a serial; a student; only the
        // unused column 14; the text 합계 as a serial; only a serial.
        const SheetRows rows{{},
                             {"1", "C-1", "S1", "가"},
                             {"", "", " ", "\t"},
                             {"2"},
                             {"3", "C-3", "S3", "다"},
                             {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "비고만"},
                             {"합계"},
                             {"4"}};
        QList<int> progress;
        const RosterStaging::Result result = RosterStaging::stage(rows, [&](int row) { progress << row; });
        QVERIFY(!result.failure);
        // 합계 alone in the serial cell is skipped, not refused as a non-number.
        QCOMPARE(result.rows.size(), 2);
        QCOMPARE(result.rows.at(0).serial, 1);
        QCOMPARE(result.rows.at(1).serial, 3);
        // Skipped rows take no Num, so the student with serial 3 is the second staged row.
        QCOMPARE(result.rows.at(1).Num, 2);
        // Every position is reported, skipped rows included.
        QCOMPARE(progress, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
};

QTEST_GUILESS_MAIN(TestRosterStaging)
#include "test_rosterstaging.moc"

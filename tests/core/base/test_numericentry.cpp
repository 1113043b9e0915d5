// Rules of the numeric entry box: conversion, formats, key filter, value and limit changes.
#include "NumericEntry.h"

#include <QTest>

namespace {

// Builds a limits value from positional arguments so each data row fits on one line. The defaults
// mean no decimals, no error message, and '.' as the decimal separator.
NumericEntryLimits limits(qint64 min, qint64 max, int digits = 0,
                          const QString &errorMessage = NumericNoMessage, QChar separator = u'.')
{
    NumericEntryLimits result;
    result.min = min;
    result.max = max;
    result.digits = digits;
    result.errorMessage = errorMessage;
    result.decimalSeparator = separator;
    return result;
}

// Default-constructed limits, used by rows whose outcome does not depend on the range.
const NumericEntryLimits defaults;

} // namespace

// Registering the struct lets it serve as a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(NumericEntryLimits)

class TestNumericEntry : public QObject
{
    Q_OBJECT

private slots:
    void textToInt64_data();
    void textToInt64();
    void formats_data();
    void formats();
    void keyPress_data();
    void keyPress();
    void readValue_data();
    void readValue();
    void writeValue_data();
    void writeValue();
    void focusSwitchesFormats();
    void limitChanges_data();
    void limitChanges();
};

void TestNumericEntry::textToInt64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");

    QTest::newRow("plain") << "1500" << qint64(1500);
    // Commas and blanks anywhere in the text are skipped before parsing, so " 1,5 00 " reads as
    // 1500.
    QTest::newRow("separators and blanks skipped") << " 1,5 00 " << qint64(1500);
    QTest::newRow("negative") << "-42" << qint64(-42);
    // Text that is not a whole number yields 0, not a partial value: "1.5" gives 0 rather than 1.
    QTest::newRow("decimal fails") << "1.5" << qint64(0);
    QTest::newRow("doubled minus") << "--1" << qint64(0);
    QTest::newRow("minus inside") << "1-2" << qint64(0);
    QTest::newRow("lone minus") << "-" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("letter") << "12a" << qint64(0);
    QTest::newRow("plus sign") << "+5" << qint64(0);
    // Only ASCII 0-9 count as digits; a digit from another script makes the whole text read as 0.
    QTest::newRow("non-ASCII digit") << QStringLiteral("1\u0663") << qint64(0);
    QTest::newRow("largest") << "9223372036854775807" << std::numeric_limits<qint64>::max();
    // The smallest qint64 parses even though its magnitude is one more than the largest, while the
    // largest plus one, on the next row, overflows to 0.
    QTest::newRow("smallest") << "-9223372036854775808" << std::numeric_limits<qint64>::min();
    QTest::newRow("overflow") << "9223372036854775808" << qint64(0);
}

void TestNumericEntry::textToInt64()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(TextToInt64(text), value);
}

void TestNumericEntry::formats_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("separated");
    QTest::addColumn<QString>("plain");

    // The separated form groups the whole part in threes with ','. The plain form has no grouping;
    // focusSwitchesFormats shows it is the one used while editing.
    QTest::newRow("1500") << qint64(1500) << 0 << "1,500" << "1500";
    QTest::newRow("three digits") << qint64(999) << 0 << "999" << "999";
    QTest::newRow("zero") << qint64(0) << 0 << "0" << "0";
    QTest::newRow("negative") << qint64(-1234567) << 0 << "-1,234,567" << "-1234567";
    // Digits only appends that many zeros after '.'. The value is the whole part, so 1500 with 2
    // digits is "1500.00", not "15.00".
    QTest::newRow("two decimals") << qint64(1500) << 2 << "1,500.00" << "1500.00";
    // A digit count of 25 is capped at 18, so 1 formats as "1." followed by eighteen zeros in both
    // forms.
    QTest::newRow("digits capped at 18")
        << qint64(1) << 25 << "1." + QString(18, u'0') << "1." + QString(18, u'0');
    // The smallest qint64 must come out with every digit and every group, with no overflow.
    QTest::newRow("smallest")
        << std::numeric_limits<qint64>::min() << 0 << "-9,223,372,036,854,775,808"
        << "-9223372036854775808";
}

void TestNumericEntry::formats()
{
    QFETCH(qint64, value);
    QFETCH(int, digits);
    QFETCH(QString, separated);
    QFETCH(QString, plain);
    QCOMPARE(formatWithSeparators(value, digits), separated);
    QCOMPARE(formatPlain(value, digits), plain);
}

void TestNumericEntry::keyPress_data()
{
    QTest::addColumn<QString>("text");
    // Together with the length below, this gives the current selection; a negative length is a
    // backward selection, as in the "backward selection" row.
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QChar>("key");
    QTest::addColumn<NumericEntryLimits>("limits");
    // Whether the key itself is let through to the box; a refused key may still come with a
    // replacement text.
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("replacement"); // null: the text stays
    QTest::addColumn<int>("replacementStart");
    QTest::addColumn<int>("replacementLength");
    // The message to show the user; empty means no message.
    QTest::addColumn<QString>("message");

    // A null QString in the replacement column means the text must stay as it is.
    const QString none;
    const NumericEntryLimits leftBox = limits(4, 20);
    // Typing '1' over the selected "8" would give 1, below Min 4. The key is refused, and the text
    // becomes "4" with all of it selected (start 0, length 1). No message appears because the
    // limits hold none.
    QTest::newRow("below Min over a selection: Min, selected, no message")
        << "8" << 0 << 1 << QChar(u'1') << leftBox << false << "4" << 0 << 1 << none;
    QTest::newRow("below Min with a message")
        << "8" << 0 << 1 << QChar(u'1') << limits(4, 20, 0, "Out of range") << false << "4" << 0
        << 1 << "Out of range";
    // With the caret after "15", '0' would make 150, above Max 20. The box is set to "20" with
    // both characters selected.
    QTest::newRow("above Max: Max, selected")
        << "15" << 2 << 0 << QChar(u'0') << leftBox << false << "20" << 0 << 2 << none;
    // 99999 exceeds Max 10000, so the replacement is the Max written with separators, "10,000",
    // and the selection covers all six characters.
    QTest::newRow("Max with separators")
        << "9999" << 4 << 0 << QChar(u'9') << limits(1000, 10000) << false << "10,000" << 0 << 6
        << none;
    QTest::newRow("within limits") << "1" << 1 << 0 << QChar(u'5') << leftBox << true << none
                                   << 0 << 0 << none;
    QTest::newRow("typed into the middle")
        << "15" << 1 << 0 << QChar(u'0') << limits(0, 200) << true << none << 0 << 0 << none;
    // Start 4 with length -4 selects all of "1500" backwards. Typing '7' replaces it, giving 7,
    // which is within 0..9.
    QTest::newRow("backward selection")
        << "1500" << 4 << -4 << QChar(u'7') << limits(0, 9) << true << none << 0 << 0 << none;
    // A control character such as backspace is let through without any range check.
    QTest::newRow("control character") << "15" << 2 << 0 << QChar(u'\b') << leftBox << true
                                       << none << 0 << 0 << none;
    QTest::newRow("letter") << "15" << 2 << 0 << QChar(u'a') << defaults << false << none << 0
                            << 0 << none;
    // With a positive Min no negative value is allowed, so '-' is simply refused.
    QTest::newRow("minus while Min is 1")
        << "5" << 0 << 0 << QChar(u'-') << limits(1, 20) << false << none << 0 << 0 << none;
    // In an empty box '-' is refused, but the text becomes "-0" with the 0 selected (start 1,
    // length 1), so the next digit replaces it.
    QTest::newRow("minus into an empty box: -0, 0 selected")
        << "" << 0 << 0 << QChar(u'-') << limits(-10, 20) << false << "-0" << 1 << 1 << none;
    QTest::newRow("minus in front") << "5" << 0 << 0 << QChar(u'-') << limits(-10, 20) << true
                                    << none << 0 << 0 << none;
    QTest::newRow("minus not in front")
        << "5" << 1 << 0 << QChar(u'-') << limits(-10, 20) << false << none << 0 << 0 << none;
    QTest::newRow("second minus") << "-5" << 0 << 0 << QChar(u'-') << limits(-10, 20) << false
                                  << none << 0 << 0 << none;
    // A '-' typed over a selected '-' replaces it, so it is not counted as a second minus.
    QTest::newRow("minus over the selected minus")
        << "-5" << 0 << 1 << QChar(u'-') << limits(-10, 20) << true << none << 0 << 0 << none;
    // A '-' in front of "50" would give -50, below Min -10. The text becomes "-10" with all three
    // characters selected.
    QTest::newRow("minus below Min")
        << "50" << 0 << 0 << QChar(u'-') << limits(-10, 100) << false << "-10" << 0 << 3 << none;
    // The separator is accepted only when Digits is above 0 and no separator is present yet.
    // Decimals are limited to Digits, so a third one after "5.25" is refused.
    QTest::newRow("separator with Digits 0")
        << "5" << 1 << 0 << QChar(u'.') << defaults << false << none << 0 << 0 << none;
    QTest::newRow("separator with Digits 2") << "5" << 1 << 0 << QChar(u'.')
                                             << limits(-100, 100, 2) << true << none << 0 << 0
                                             << none;
    QTest::newRow("second separator") << "5.2" << 3 << 0 << QChar(u'.') << limits(-100, 100, 2)
                                      << false << none << 0 << 0 << none;
    QTest::newRow("second decimal") << "5.2" << 3 << 0 << QChar(u'5') << limits(-100, 100, 2)
                                    << true << none << 0 << 0 << none;
    QTest::newRow("third decimal") << "5.25" << 4 << 0 << QChar(u'1') << limits(-100, 100, 2)
                                   << false << none << 0 << 0 << none;
    // A lone separator, whether typed into an empty box or over the whole text, is refused and
    // replaced by "0.0" with the last 0 selected (start 2, length 1).
    QTest::newRow("separator alone: 0.0, last 0 selected")
        << "" << 0 << 0 << QChar(u'.') << limits(-100, 100, 2) << false << "0.0" << 2 << 1
        << none;
    QTest::newRow("separator over the whole text")
        << "12" << 0 << 2 << QChar(u'.') << limits(-100, 100, 2) << false << "0.0" << 2 << 1
        << none;
    // Only the separator named in the limits counts: with ',' set, ',' is accepted and '.' is
    // refused on the next row.
    QTest::newRow("locale separator")
        << "5" << 1 << 0 << QChar(u',') << limits(-100, 100, 2, NumericNoMessage, u',') << true
        << none << 0 << 0 << none;
    QTest::newRow("dot is not the locale separator")
        << "5" << 1 << 0 << QChar(u'.') << limits(-100, 100, 2, NumericNoMessage, u',') << false
        << none << 0 << 0 << none;
}

void TestNumericEntry::keyPress()
{
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QChar, key);
    QFETCH(NumericEntryLimits, limits);
    QFETCH(bool, accept);
    QFETCH(QString, replacement);
    QFETCH(int, replacementStart);
    QFETCH(int, replacementLength);
    QFETCH(QString, message);

    // The key is judged against the text and selection given here; the box's current text is
    // passed as it is, without being read or clamped first.
    const KeyOutcome outcome =
        numericKeyPress(NumericEntryState{text, selectionStart, selectionLength}, key, limits);
    QCOMPARE(outcome.accept, accept);
    // A replacement must exist exactly when the row's expected replacement is not null.
    QCOMPARE(outcome.replacement.has_value(), !replacement.isNull());
    if (outcome.replacement) {
        QCOMPARE(outcome.replacement->text, replacement);
        QCOMPARE(outcome.replacement->selectionStart, replacementStart);
        QCOMPARE(outcome.replacement->selectionLength, replacementLength);
    }
    QCOMPARE(outcome.message, message);
}

void TestNumericEntry::readValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<NumericEntryLimits>("limits");
    QTest::addColumn<qint64>("value");

    // Empty text, a lone minus, or a lone separator all read as 0 before the range is applied.
    QTest::newRow("empty") << "" << defaults << qint64(0);
    QTest::newRow("lone minus") << "-" << defaults << qint64(0);
    QTest::newRow("separator alone") << "." << limits(-10, 10, 2) << qint64(0);
    // Reading clamps into [Min, Max]: empty text reads 0, which rises to Min 4.
    QTest::newRow("empty clamped to Min") << "" << limits(4, 20) << qint64(4);
    QTest::newRow("with separators") << "1,500" << limits(1000, 10000) << qint64(1500);
    // Unparseable text reads as 0 and is then clamped, so "12a" with 4..20 gives 4.
    QTest::newRow("letter reads 0, clamped") << "12a" << limits(4, 20) << qint64(4);
    QTest::newRow("below Min") << "-50" << limits(-10, 10) << qint64(-10);
    QTest::newRow("above Max") << "99999" << limits(4, 20) << qint64(20);
    // The box's own decimal display must read back as its whole part: "1,500.00" gives 1500, not
    // 0.
    QTest::newRow("own text with decimals") << "1,500.00" << limits(0, 10000, 2) << qint64(1500);
    // Overflowing text reads as 0; with the default limits it stays 0.
    QTest::newRow("overflow reads 0") << "9223372036854775808" << defaults << qint64(0);
}

void TestNumericEntry::readValue()
{
    QFETCH(QString, text);
    QFETCH(NumericEntryLimits, limits);
    QFETCH(qint64, value);
    QCOMPARE(readNumericValue(text, limits), value);
}

void TestNumericEntry::writeValue_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<NumericEntryLimits>("limits");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // Writing clamps the value, stores it, and produces the text with separators. The message is
    // the limits' error message only when the value was out of range and a message is set, so
    // "above Max" stays silent.
    QTest::newRow("within") << qint64(1500) << limits(1000, 10000) << qint64(1500) << "1,500"
                            << QString();
    QTest::newRow("above Max, silent") << qint64(20000) << limits(1000, 10000) << qint64(10000)
                                       << "10,000" << QString();
    QTest::newRow("below Min, with message")
        << qint64(5) << limits(1000, 10000, 0, "Range!") << qint64(1000) << "1,000" << "Range!";
    QTest::newRow("two decimals") << qint64(-7) << limits(-10, 10, 2) << qint64(-7) << "-7.00"
                                  << QString();
}

void TestNumericEntry::writeValue()
{
    QFETCH(qint64, value);
    QFETCH(NumericEntryLimits, limits);
    QFETCH(qint64, stored);
    QFETCH(QString, text);
    QFETCH(QString, message);

    const NumericValueWrite write = writeNumericValue(value, limits);
    QCOMPARE(write.value, stored);
    QCOMPARE(write.text, text);
    QCOMPARE(write.message, message);
    // Round trip: reading back the written text must give the stored value, including the "-7.00"
    // decimal form.
    QCOMPARE(readNumericValue(write.text, limits), stored);
}

void TestNumericEntry::focusSwitchesFormats()
{
    const NumericEntryLimits secBox = limits(1000, 10000);
    // The value is first shown with separators, as when the box does not have focus.
    const QString shown = writeNumericValue(1500, secBox).text;
    QCOMPARE(shown, QStringLiteral("1,500"));
    // Gaining focus turns the shown text into the plain form and selects all of it, here start 0
    // and length 4 for "1500".
    const NumericEntryState editing = numericFocusIn(shown, secBox);
    QCOMPARE(editing.text, QStringLiteral("1500"));
    QCOMPARE(editing.selectionStart, 0);
    QCOMPARE(editing.selectionLength, 4);
    QCOMPARE(numericFocusOut(editing.text, secBox), QStringLiteral("1,500"));
    // Whatever was left in the box is read, clamped and shown again.
    QCOMPARE(numericFocusOut(QStringLiteral("abc"), secBox), QStringLiteral("1,000"));
    // Gaining focus clamps as well: 123456 becomes the Max, written plain as "10000".
    QCOMPARE(numericFocusIn(QStringLiteral("123456"), secBox).text, QStringLiteral("10000"));
}

// Chooses which limit setter limitChanges calls; it is stored in an int column.
enum LimitChange { ChangeMin, ChangeMax, ChangeDigits };

void TestNumericEntry::limitChanges_data()
{
    QTest::addColumn<NumericEntryLimits>("limits");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("change");
    QTest::addColumn<qint64>("argument");
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("message");

    const NumericEntryLimits box = limits(5, 20, 0, "Range!");
    // A Max of 3 below Min 5 makes Max equal Min. The text is re-clamped to "5", and the fixed
    // max-below-min message replaces the box's own "Range!".
    QTest::newRow("Max below Min becomes Min")
        << box << "7" << int(ChangeMax) << qint64(3) << qint64(5) << qint64(5) << 0 << "5"
        << NumericMaxBelowMinMessage;
    // In the mirror case, a Min of 30 above Max 20 makes Min equal Max, and the text becomes "20"
    // with the min-above-max message.
    QTest::newRow("Min above Max becomes Max")
        << box << "7" << int(ChangeMin) << qint64(30) << qint64(20) << qint64(20) << 0 << "20"
        << NumericMinAboveMaxMessage;
    // Raising Min above the current value re-clamps the text to "10" without a message, even
    // though the limits carry one.
    QTest::newRow("new Min re-clamps silently")
        << box << "7" << int(ChangeMin) << qint64(10) << qint64(10) << qint64(20) << 0 << "10"
        << QString();
    // A larger Max leaves the value in range, so the text is only re-formatted and stays "7".
    QTest::newRow("new Max re-formats")
        << box << "7" << int(ChangeMax) << qint64(2000) << qint64(5) << qint64(2000) << 0 << "7"
        << QString();
    // Setting Min to its current value leaves even unreadable text such as "abc" untouched.
    QTest::newRow("same Min changes nothing")
        << box << "abc" << int(ChangeMin) << qint64(5) << qint64(5) << qint64(20) << 0 << "abc"
        << QString();
    // Digits above 18 are stored as 18, and the text is rewritten with that many zeros after the
    // separator.
    QTest::newRow("Digits 25 stored as 18")
        << limits(0, 10000) << "1,500" << int(ChangeDigits) << qint64(25) << qint64(0)
        << qint64(10000) << 18 << "1,500." + QString(18, u'0') << QString();
    QTest::newRow("Digits 2") << limits(0, 10000) << "1,500" << int(ChangeDigits) << qint64(2)
                              << qint64(0) << qint64(10000) << 2 << "1,500.00" << QString();
    // Going back to Digits 0 drops the decimals from the text while keeping the grouping.
    QTest::newRow("Digits back to 0")
        << limits(0, 10000, 2) << "1,500.00" << int(ChangeDigits) << qint64(0) << qint64(0)
        << qint64(10000) << 0 << "1,500" << QString();
    // A negative digit count is stored as 0, so "3.00" becomes "3".
    QTest::newRow("negative Digits is 0")
        << limits(0, 10000, 2) << "3.00" << int(ChangeDigits) << qint64(-1) << qint64(0)
        << qint64(10000) << 0 << "3" << QString();
}

void TestNumericEntry::limitChanges()
{
    QFETCH(NumericEntryLimits, limits);
    QFETCH(QString, text);
    QFETCH(int, change);
    QFETCH(qint64, argument);
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(int, digits);
    QFETCH(QString, newText);
    QFETCH(QString, message);

    // numericSetDigits takes an int, so the qint64 argument column is narrowed for that case only.
    const NumericLimitsChange result =
        change == ChangeMin   ? numericSetMin(limits, text, argument)
        : change == ChangeMax ? numericSetMax(limits, text, argument)
                              : numericSetDigits(limits, text, int(argument));
    QCOMPARE(result.limits.min, min);
    QCOMPARE(result.limits.max, max);
    QCOMPARE(result.limits.digits, digits);
    // Every setter must carry the error message over unchanged.
    QCOMPARE(result.limits.errorMessage, limits.errorMessage);
    QCOMPARE(result.text, newText);
    QCOMPARE(result.message, message);
}

QTEST_GUILESS_MAIN(TestNumericEntry)
#include "test_numericentry.moc"

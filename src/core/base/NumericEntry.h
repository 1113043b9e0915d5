#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>

#include <optional>

// Rules of the numeric entry box, a single-line box for whole numbers between two limits.
// The box keeps its text and selection; these functions decide what happens to them, so the
// widget only forwards its events and applies the outcome.

// ErrorMessage value that means "correct silently".
inline const QString NumericNoMessage = QStringLiteral("[No Text]");
inline const QString NumericMinAboveMaxMessage =
    QStringLiteral("Min-Value has to be less than or equal to Max-Value !");
inline const QString NumericMaxBelowMinMessage =
    QStringLiteral("Max-Value has to be greater than or equal to Min-Value !");

constexpr int NumericMaxDigits = 18;

struct NumericEntryState
{
    QString text;
    int selectionStart = 0; // 0-based
    int selectionLength = 0;
};

struct NumericEntryLimits
{
    qint64 min = -2147483647;
    qint64 max = 2147483647;
    int digits = 0; // decimals shown, 0..18
    QString errorMessage = NumericNoMessage; // shown when a value is corrected
    QChar decimalSeparator = u'.'; // the locale's, taken when the box is made
};

// Keeps digits, "-" and "."; skips "," and blanks; any other character gives 0. The kept
// text is read as a signed 64-bit integer; 0 when that fails ("1.5", "--1", "-", "").
qint64 TextToInt64(const QString &text);

// 1500 -> "1,500" / "1500"; with digits 2: "1,500.00" / "1500.00". Digits are capped to 0..18.
QString formatWithSeparators(qint64 value, int digits, QChar decimalSeparator = u'.');
QString formatPlain(qint64 value, int digits, QChar decimalSeparator = u'.');

// A typed character: accept it (the box inserts it as usual) or reject it, possibly with a
// replacement text and selection and a message to show.
struct KeyOutcome
{
    bool accept = false;
    std::optional<NumericEntryState> replacement;
    QString message; // empty: show nothing
};

KeyOutcome numericKeyPress(const NumericEntryState &state, QChar key,
                           const NumericEntryLimits &limits);

// Above max gives max, then below min gives min; no message.
qint64 clampValue(qint64 value, const NumericEntryLimits &limits);

// The box's value: "", "-" and the decimal separator alone read 0; otherwise the whole part
// (the text before the decimal separator) through TextToInt64; then clamped, no message.
qint64 readNumericValue(const QString &text, const NumericEntryLimits &limits);

struct NumericValueWrite
{
    qint64 value = 0; // the value after correction
    QString text; // the value with separators
    QString message; // errorMessage when the value was corrected and a message is set
};

NumericValueWrite writeNumericValue(qint64 value, const NumericEntryLimits &limits);

// Entering the box: the value in plain form, all of it selected.
NumericEntryState numericFocusIn(const QString &text, const NumericEntryLimits &limits);
// Leaving the box: the value with separators.
QString numericFocusOut(const QString &text, const NumericEntryLimits &limits);

// A changed limit or decimal count: the corrected limits, the box's new text (its value
// written again, re-clamped and re-formatted) and the message to show, if any. Setting the
// current value again changes nothing.
struct NumericLimitsChange
{
    NumericEntryLimits limits;
    QString text;
    QString message;
};

// A Min above Max becomes Max, with NumericMinAboveMaxMessage.
NumericLimitsChange numericSetMin(const NumericEntryLimits &limits, const QString &text, qint64 min);
// A Max below Min becomes Min, with NumericMaxBelowMinMessage.
NumericLimitsChange numericSetMax(const NumericEntryLimits &limits, const QString &text, qint64 max);
// Capped to 0..18.
NumericLimitsChange numericSetDigits(const NumericEntryLimits &limits, const QString &text,
                                     int digits);

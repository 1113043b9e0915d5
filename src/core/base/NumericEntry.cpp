/*
 * Rules for the numeric entry box, working on strings and limits without a widget. TextToInt64
 * reads text and formatValue writes it. readNumericValue and writeNumericValue pair the two with
 * clamping to the limits. numericKeyPress judges each typed character, focus changes switch
 * between the plain and separated forms, and the limit setters rewrite the current text under the
 * new limits.
 */
#include "NumericEntry.h"

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString messageFor(const NumericEntryLimits &limits)
{
    // The NumericNoMessage marker becomes an empty message, which KeyOutcome treats as showing
    // nothing.
    return limits.errorMessage == NumericNoMessage ? QString() : limits.errorMessage;
}

QString formatValue(qint64 value, int digits, QChar decimalSeparator, bool separators)
{
    // Through the unsigned magnitude, so the smallest qint64 formats too.
    const quint64 magnitude = value < 0 ? 0 - static_cast<quint64>(value)
                                        : static_cast<quint64>(value);
    const QString plain = QString::number(magnitude);
    QString text;
    for (int i = 0; i < plain.size(); ++i) {
        // A comma goes before every digit that has a multiple of three digits after it: for
        // 1234567 that is before 2 and before 5, giving 1,234,567.
        if (separators && i > 0 && (plain.size() - i) % 3 == 0)
            text += u',';
        text += plain.at(i);
    }
    if (value < 0)
        text.prepend(u'-');
    digits = qBound(0, digits, NumericMaxDigits);
    // The value is whole, so the decimals are always zeros: 1500 with 2 digits becomes 1,500.00.
    if (digits > 0)
        text += decimalSeparator + QString(digits, u'0');
    return text;
}

NumericEntryState allSelected(const QString &text)
{
    return NumericEntryState{text, 0, int(text.size())};
}

NumericLimitsChange rewrite(const NumericEntryLimits &limits, const QString &text,
                            const QString &message)
{
    // The text is read under the new limits, so it is clamped to them, then written back with
    // separators and the new decimal count.
    return NumericLimitsChange{limits,
                               writeNumericValue(readNumericValue(text, limits), limits).text,
                               message};
}

} // namespace

qint64 TextToInt64(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        // Dots are kept so that toLongLong fails on them: "1.5" gives 0, while "1,500" becomes
        // 1500.
        if (isAsciiDigit(c) || c == u'-' || c == u'.')
            kept += c;
        else if (c != u',' && c != u' ')
            return 0;
    }
    bool ok = false;
    const qint64 value = kept.toLongLong(&ok, 10);
    return ok ? value : 0;
}

QString formatWithSeparators(qint64 value, int digits, QChar decimalSeparator)
{
    return formatValue(value, digits, decimalSeparator, true);
}

QString formatPlain(qint64 value, int digits, QChar decimalSeparator)
{
    return formatValue(value, digits, decimalSeparator, false);
}

KeyOutcome numericKeyPress(const NumericEntryState &state, QChar key,
                           const NumericEntryLimits &limits)
{
    KeyOutcome outcome;
    // Control characters such as backspace are passed through without any check.
    if (key.unicode() < 32) {
        outcome.accept = true;
        return outcome;
    }

    // The selection as a forward range inside the text.
    const int size = int(state.text.size());
    int start = state.selectionStart;
    int length = state.selectionLength;
    // A negative length means the selection runs backwards from selectionStart, so it is flipped;
    // then both ends are clamped to the text.
    if (length < 0) {
        start += length;
        length = -length;
    }
    start = qBound(0, start, size);
    length = qBound(0, length, size - start);
    const QString before = state.text.left(start);
    const QString after = state.text.mid(start + length);
    const QString rest = before + after;
    const QChar separator = limits.decimalSeparator;

    // The duplicate checks use rest, the text with the selection removed, so typing can replace a
    // selected "-" or separator.
    if (!isAsciiDigit(key) && key != separator && key != u'-')
        return outcome;
    if (key == separator && rest.contains(separator))
        return outcome;
    if (key == u'-' && rest.contains(u'-'))
        return outcome;
    if (key == u'-' && limits.min >= 0)
        return outcome;
    if (key == separator && limits.digits <= 0)
        return outcome;

    const QString typed = before + key + after;
    const int separatorAt = int(typed.indexOf(separator));
    // More characters after the separator than limits.digits allow are refused: with 2 digits,
    // "1.23" is accepted but "1.234" is not.
    if (separatorAt >= 0 && typed.size() - separatorAt - 1 > limits.digits)
        return outcome;
    if (key == u'-' && !typed.startsWith(u'-'))
        return outcome;
    // A lone "-" or separator becomes "-0" or "0.0" with its last 0 selected, so the next digit
    // typed replaces it.
    if (typed == u"-") {
        outcome.replacement = NumericEntryState{QStringLiteral("-0"), 1, 1};
        return outcome;
    }
    if (typed == QString(separator)) {
        outcome.replacement = NumericEntryState{QStringLiteral("0") + separator + u'0', 2, 1};
        return outcome;
    }

    const qint64 value = TextToInt64(typed);
    if (value < limits.min || value > limits.max) {
        // Out of range, the keystroke is refused and the box shows the nearer limit, all selected:
        // with max 99 and text "10", typing 0 gives "99".
        const qint64 limit = value < limits.min ? limits.min : limits.max;
        outcome.replacement =
            allSelected(formatWithSeparators(limit, limits.digits, separator));
        outcome.message = messageFor(limits);
        return outcome;
    }
    outcome.accept = true;
    return outcome;
}

qint64 clampValue(qint64 value, const NumericEntryLimits &limits)
{
    if (value > limits.max)
        value = limits.max;
    if (value < limits.min)
        value = limits.min;
    return value;
}

qint64 readNumericValue(const QString &text, const NumericEntryLimits &limits)
{
    // Texts with no digits of their own read as 0, which is then clamped, so with min 5 an empty
    // box reads 5.
    if (text.isEmpty() || text == u"-" || text == QString(limits.decimalSeparator))
        return clampValue(0, limits);
    // The box shows decimals but holds a whole number: its own text "1,500.00" reads 1500.
    const qsizetype separatorAt = text.indexOf(limits.decimalSeparator);
    // Only the part before the separator is read, so "12.7" gives 12, with no rounding.
    return clampValue(TextToInt64(separatorAt < 0 ? text : text.left(separatorAt)), limits);
}

NumericValueWrite writeNumericValue(qint64 value, const NumericEntryLimits &limits)
{
    NumericValueWrite write;
    if (value > limits.max) {
        write.message = messageFor(limits);
        value = limits.max;
    }
    if (value < limits.min) {
        write.message = messageFor(limits);
        value = limits.min;
    }
    write.value = value;
    write.text = formatWithSeparators(value, limits.digits, limits.decimalSeparator);
    return write;
}

NumericEntryState numericFocusIn(const QString &text, const NumericEntryLimits &limits)
{
    // The plain form is shown all selected, so typing replaces the whole value.
    return allSelected(
        formatPlain(readNumericValue(text, limits), limits.digits, limits.decimalSeparator));
}

QString numericFocusOut(const QString &text, const NumericEntryLimits &limits)
{
    return formatWithSeparators(readNumericValue(text, limits), limits.digits,
                                limits.decimalSeparator);
}

NumericLimitsChange numericSetMin(const NumericEntryLimits &limits, const QString &text, qint64 min)
{
    if (min == limits.min)
        return NumericLimitsChange{limits, text, QString()};
    QString message;
    // A new min above max is pulled down to max and reported, so min never exceeds max.
    if (min > limits.max) {
        message = NumericMinAboveMaxMessage;
        min = limits.max;
    }
    NumericEntryLimits changed = limits;
    changed.min = min;
    return rewrite(changed, text, message);
}

NumericLimitsChange numericSetMax(const NumericEntryLimits &limits, const QString &text, qint64 max)
{
    if (max == limits.max)
        return NumericLimitsChange{limits, text, QString()};
    QString message;
    if (max < limits.min) {
        message = NumericMaxBelowMinMessage;
        max = limits.min;
    }
    NumericEntryLimits changed = limits;
    changed.max = max;
    return rewrite(changed, text, message);
}

NumericLimitsChange numericSetDigits(const NumericEntryLimits &limits, const QString &text,
                                     int digits)
{
    if (digits == limits.digits)
        return NumericLimitsChange{limits, text, QString()};
    NumericEntryLimits changed = limits;
    // Clamped to 0..18 before rewriting, so the text gains or loses decimal zeros to match.
    changed.digits = qBound(0, digits, NumericMaxDigits);
    return rewrite(changed, text, QString());
}

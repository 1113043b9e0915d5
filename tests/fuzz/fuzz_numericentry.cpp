// The numeric entry box's rules: limits, a text with its selection and a typed character from the
// input, then every rule the box applies to them.
#include "FuzzInput.h"
#include "NumericEntry.h"

#include <cstdlib>

// Reads the input in a fixed order: limits, the key, a later bound, the selection and the text,
// and finally, after the text's zero byte, the value to write.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    NumericEntryLimits limits;
    limits.min = input.take<int64_t>();
    limits.max = input.take<int64_t>();
    limits.digits = input.take<int8_t>();
    limits.decimalSeparator = QChar(input.take<char16_t>());
    if (input.takeBool())
        limits.errorMessage = QStringLiteral("값을 고쳤습니다.");
    const QChar key(input.take<char16_t>());
    const qint64 newLimit = input.take<int64_t>();
    NumericEntryState state;
    state.selectionStart = input.take<int8_t>();
    state.selectionLength = input.take<int8_t>();
    // The text runs to the first zero byte; with none it takes the rest, so every later take gives
    // 0.
    state.text = input.takeTextUntil('\0');

    // The box only ever holds limits its setters made: from the defaults through each setter.
    NumericEntryLimits start;
    start.errorMessage = limits.errorMessage;
    start.decimalSeparator = limits.decimalSeparator;
    // Digits, then max, then min: each setter gets the limits and text the previous one returned.
    NumericLimitsChange change = numericSetDigits(start, state.text, limits.digits);
    change = numericSetMax(change.limits, change.text, limits.max);
    change = numericSetMin(change.limits, change.text, limits.min);
    const NumericEntryLimits &set = change.limits;
    if (set.min > set.max || set.digits < 0 || set.digits > NumericMaxDigits)
        std::abort();

    const KeyOutcome outcome = numericKeyPress(state, key, set);
    if (outcome.replacement) {
        const NumericEntryState &next = *outcome.replacement;
        if (next.selectionStart < 0 || next.selectionLength < 0
            || next.selectionStart + next.selectionLength > next.text.size())
            std::abort();
    }

    TextToInt64(state.text);
    // Whatever the text holds, the value read must sit inside the set limits: text "999" with max
    // 10 must read as at most 10.
    const qint64 value = readNumericValue(state.text, set);
    if (value < set.min || value > set.max)
        std::abort();
    const NumericValueWrite written = writeNumericValue(input.take<int64_t>(), set);
    if (written.value < set.min || written.value > set.max)
        std::abort();
    numericFocusIn(state.text, set);
    numericFocusOut(state.text, set);
    // The raw, unclamped digit count and separator go to the formatters, which are only required
    // not to crash.
    formatWithSeparators(value, limits.digits, limits.decimalSeparator);
    formatPlain(value, limits.digits, limits.decimalSeparator);
    // These results are dropped; the calls only have to return.
    numericSetMin(set, state.text, newLimit);
    numericSetMax(set, state.text, newLimit);
    return 0;
}

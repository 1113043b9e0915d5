// The keyboard reader's cut: the valid-digits settings from the first bytes, the typed text after.
#include "FuzzInput.h"
#include "KeyboardCardNumber.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const bool dataCheck = input.takeBool();
    // Settings are clamped when read; the wider range here also covers values beyond the clamp.
    const int left = input.take<int8_t>();
    const int length = input.take<int8_t>();
    const QString typed = input.takeTextUntil('\0');

    const QString number = KeyboardCardNumber(typed, dataCheck, left, length);
    // With the option on the number is exactly `length` characters long (none when below 1).
    if (dataCheck && number.size() != qMax(length, 0))
        std::abort();
    if (!dataCheck && number != typed)
        std::abort();
    return 0;
}

#pragma once

#include <QString>

// The card number a keyboard-type reader typed into the card-number box. With the
// valid-digits option on, the text is cut to `length` characters from position `left`
// (1-based; below 1 counts as 1) and padded on the left with "0" up to `length`; without
// it the text is taken as typed.
QString KeyboardCardNumber(const QString &typed, bool dataCheck, int left, int length);

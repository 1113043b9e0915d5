/*
 * Cuts keyboard-typed card text to the configured valid digits and left-pads it with zeros.
 */
#include "KeyboardCardNumber.h"

#include <QtGlobal>

QString KeyboardCardNumber(const QString &typed, bool dataCheck, int left, int length)
{
    if (!dataCheck)
        return typed;
    if (length < 1)
        return QString();
    return typed.mid(qMax(left, 1) - 1, length).rightJustified(length, u'0');
}

/*
 * Arithmetic on sizes read from files. Each operator returns invalid() when either operand is
 * already invalid, or when the exact result would overflow qint64, fall below zero or divide by
 * zero; otherwise it returns the plain result. Results go back through the integral constructor,
 * which keeps a non-negative qint64 valid, so checks chain across steps.
 */
#include "CheckedSize.h"

CheckedSize CheckedSize::invalid()
{
    // A default CheckedSize is a valid 0; clearing m_valid here is the only way to make one
    // invalid.
    CheckedSize size;
    size.m_valid = false;
    return size;
}

CheckedSize CheckedSize::operator+(CheckedSize other) const
{
    // The builtin reports overflow instead of wrapping, so the largest qint64 plus 1 gives
    // invalid, not a negative number.
    qint64 sum = 0;
    if (!m_valid || !other.m_valid || __builtin_add_overflow(m_value, other.m_value, &sum))
        return invalid();
    return sum;
}

CheckedSize CheckedSize::operator-(CheckedSize other) const
{
    // Both are at least 0, so the difference cannot overflow; it may fall below zero.
    if (!m_valid || !other.m_valid || m_value < other.m_value)
        return invalid();
    return m_value - other.m_value;
}

CheckedSize CheckedSize::operator*(CheckedSize other) const
{
    qint64 product = 0;
    if (!m_valid || !other.m_valid || __builtin_mul_overflow(m_value, other.m_value, &product))
        return invalid();
    return product;
}

CheckedSize CheckedSize::operator/(CheckedSize divisor) const
{
    if (!m_valid || !divisor.m_valid || divisor.m_value == 0)
        return invalid();
    return m_value / divisor.m_value;
}

CheckedSize CheckedSize::operator%(CheckedSize divisor) const
{
    if (!m_valid || !divisor.m_valid || divisor.m_value == 0)
        return invalid();
    return m_value % divisor.m_value;
}

CheckedSize CheckedSize::dividedRoundingUp(CheckedSize divisor) const
{
    // Not (value + divisor - 1) / divisor, whose sum overflows near the top of the range.
    if (!m_valid || !divisor.m_valid || divisor.m_value == 0)
        return invalid();
    // Example: 10 by 4 gives 2 plus 1 for the remainder 2, so 3; 8 by 4 gives exactly 2.
    return m_value / divisor.m_value + (m_value % divisor.m_value != 0 ? 1 : 0);
}

CheckedSize &CheckedSize::operator+=(CheckedSize other)
{
    *this = *this + other;
    return *this;
}

bool CheckedSize::operator==(CheckedSize other) const
{
    return m_valid && other.m_valid && m_value == other.m_value;
}

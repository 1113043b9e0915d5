#pragma once

#include <QtGlobal>

#include <type_traits>
#include <utility>

// A size, offset or count read from a file, and everything worked out from it. A value that is
// negative or does not fit in 64 signed bits, or a step whose exact result would not, makes the
// result invalid, and an invalid value stays invalid through every later step. A reader works
// with these and checks once, where it uses the result, so no wrapped-around number is ever
// compared, allocated or used to seek.
class CheckedSize
{
public:
    CheckedSize() = default; // 0

    template<typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    CheckedSize(T value) // NOLINT: converts like the number it holds
        : m_value(std::in_range<qint64>(value) && std::cmp_greater_equal(value, 0) ? qint64(value) : 0)
        , m_valid(std::in_range<qint64>(value) && std::cmp_greater_equal(value, 0))
    {
    }

    static CheckedSize invalid();

    bool isValid() const { return m_valid; }
    // The value; -1 when invalid.
    qint64 value() const { return m_valid ? m_value : -1; }
    // Valid and not above `limit`: the one question a reader asks before using the value.
    bool atMost(qint64 limit) const { return m_valid && m_value <= limit; }

    CheckedSize operator+(CheckedSize other) const;
    CheckedSize operator-(CheckedSize other) const; // invalid below zero
    CheckedSize operator*(CheckedSize other) const;
    CheckedSize operator/(CheckedSize divisor) const;  // rounded down; invalid for 0
    CheckedSize operator%(CheckedSize divisor) const;  // invalid for 0
    // How many units of `divisor` hold this value: sectors for a size, records for a length.
    CheckedSize dividedRoundingUp(CheckedSize divisor) const;
    CheckedSize &operator+=(CheckedSize other);
    // Equal values, both valid: an invalid value equals nothing, not even itself.
    bool operator==(CheckedSize other) const;

private:
    qint64 m_value = 0;
    bool m_valid = true;
};

// Sizes read from files worked out with overflow checks: every way a claimed size, offset or count
// can overflow or fall below zero ends invalid, and stays invalid through later steps.
#include "CheckedSize.h"

#include <QTest>

#include <limits>

// This registers CheckedSize as a metatype so it can be a QTest data column in
// fromFileFields_data.
Q_DECLARE_METATYPE(CheckedSize)

namespace {
constexpr qint64 Max = std::numeric_limits<qint64>::max();
// -1 can never be a valid result, because every valid size is zero or more.
constexpr qint64 Invalid = -1; // what value() answers for an invalid result
} // namespace

// Checks CheckedSize arithmetic, its construction from file fields and the rule that an invalid
// value stays invalid.
class TestCheckedSize : public QObject
{
    Q_OBJECT

private slots:
    void arithmetic_data();
    void arithmetic();
    void fromFileFields_data();
    void fromFileFields();
    void invalidStaysInvalid();
};

void TestCheckedSize::arithmetic_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("expected"); // -1: invalid

    QTest::newRow("sum") << "+" << qint64(4096) << qint64(512) << qint64(4608);
    // The largest qint64 itself is still valid.
    QTest::newRow("sum at the top") << "+" << Max - 1 << qint64(1) << Max;
    QTest::newRow("sum one past the top") << "+" << Max << qint64(1) << Invalid;
    // Rounding the largest size up to a 4096-byte sector by adding 4095 overflows, and the result
    // must be invalid.
    QTest::newRow("2^63-1 + sector size - 1") << "+" << Max << qint64(4095) << Invalid;
    QTest::newRow("two halves past the top") << "+" << qint64(1) << Max << Invalid;
    QTest::newRow("difference") << "-" << qint64(10) << qint64(3) << qint64(7);
    QTest::newRow("difference to zero") << "-" << Max << Max << qint64(0);
    // A difference below zero is invalid rather than negative.
    QTest::newRow("difference below zero") << "-" << qint64(511) << qint64(512) << Invalid;
    QTest::newRow("product") << "*" << qint64(0xFFFFFFFF) << qint64(4096) << qint64(0xFFFFFFFF) * 4096;
    QTest::newRow("product at 2^62") << "*" << (qint64(1) << 50) << qint64(4096) << (qint64(1) << 62);
    // 2^51 × 4096 = 2^63 does not fit in qint64.
    QTest::newRow("product at 2^63") << "*" << (qint64(1) << 51) << qint64(4096) << Invalid;
    QTest::newRow("product far past the top") << "*" << Max << Max << Invalid;
    // Zero times the largest value is a valid 0.
    QTest::newRow("product with zero") << "*" << Max << qint64(0) << qint64(0);
    QTest::newRow("quotient") << "/" << qint64(4097) << qint64(4096) << qint64(1);
    // Division and remainder by zero give an invalid value rather than crashing.
    QTest::newRow("quotient by zero") << "/" << qint64(1) << qint64(0) << Invalid;
    QTest::newRow("remainder") << "%" << qint64(4097) << qint64(4096) << qint64(1);
    QTest::newRow("remainder by zero") << "%" << qint64(1) << qint64(0) << Invalid;
    QTest::newRow("rounded up, exact") << "ceil" << qint64(8192) << qint64(4096) << qint64(2);
    QTest::newRow("rounded up, one over") << "ceil" << qint64(8193) << qint64(4096) << qint64(3);
    QTest::newRow("rounded up, zero") << "ceil" << qint64(0) << qint64(64) << qint64(0);
    // dividedRoundingUp must not add b-1 first: (2^63-1)/4096 is just under 2^51 and rounds up to
    // 2^51 without overflow; the same holds for 64 bytes, giving 2^57.
    QTest::newRow("2^63-1 in sectors of 4096") << "ceil" << Max << qint64(4096) << (qint64(1) << 51);
    QTest::newRow("2^63-1 in mini sectors") << "ceil" << Max << qint64(64) << (qint64(1) << 57);
    QTest::newRow("rounded up by zero") << "ceil" << qint64(5) << qint64(0) << Invalid;
    // A negative operand is invalid from the start, so the sum is invalid too, not 0.
    QTest::newRow("negative operand") << "+" << qint64(-1) << qint64(1) << Invalid;
    QTest::newRow("negative second operand") << "*" << qint64(2) << qint64(-4) << Invalid;
}

void TestCheckedSize::arithmetic()
{
    QFETCH(QString, op);
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, expected);

    const CheckedSize x(a);
    const CheckedSize y(b);
    // A default-constructed CheckedSize is a valid zero.
    CheckedSize result;
    if (op == QLatin1String("+"))
        result = x + y;
    else if (op == QLatin1String("-"))
        result = x - y;
    else if (op == QLatin1String("*"))
        result = x * y;
    else if (op == QLatin1String("/"))
        result = x / y;
    else if (op == QLatin1String("%"))
        result = x % y;
    else
        result = x.dividedRoundingUp(y);
    QCOMPARE(result.isValid(), expected != Invalid);
    QCOMPARE(result.value(), expected);
    // The question a reader asks: never yes for an invalid value, whatever the limit.
    QCOMPARE(result.atMost(Max), expected != Invalid);
}

// Fields as a file gives them: unsigned and signed, 16 to 64 bits.
void TestCheckedSize::fromFileFields_data()
{
    QTest::addColumn<CheckedSize>("size");
    QTest::addColumn<qint64>("expected");

    // Every unsigned 16-bit and 32-bit value fits.
    QTest::newRow("u16") << CheckedSize(quint16(0xFFFF)) << qint64(0xFFFF);
    QTest::newRow("u32") << CheckedSize(quint32(0xFFFFFFFF)) << qint64(0xFFFFFFFF);
    QTest::newRow("u64 2^63-1") << CheckedSize(quint64(Max)) << Max;
    // Unsigned 64-bit values from 2^63 upward exceed qint64, so they are invalid.
    QTest::newRow("u64 2^63") << CheckedSize(quint64(1) << 63) << Invalid;
    QTest::newRow("u64 all ones") << CheckedSize(~quint64(0)) << Invalid;
    // Negative signed fields are invalid, down to the lowest qint64.
    QTest::newRow("i32 negative") << CheckedSize(qint32(-1)) << Invalid;
    QTest::newRow("i64 lowest") << CheckedSize(std::numeric_limits<qint64>::min()) << Invalid;
}

void TestCheckedSize::fromFileFields()
{
    QFETCH(CheckedSize, size);
    QFETCH(qint64, expected);
    QCOMPARE(size.isValid(), expected != Invalid);
    QCOMPARE(size.value(), expected);
}

// Once a step overflows, later steps cannot bring the value back into range.
void TestCheckedSize::invalidStaysInvalid()
{
    // Max + 1 overflows, and the plain 1 is turned into a CheckedSize.
    const CheckedSize overflowed = CheckedSize(Max) + 1;
    QVERIFY(!(overflowed - CheckedSize(Max)).isValid());
    // Even multiplying by zero does not make an overflowed value valid.
    QVERIFY(!(overflowed * 0).isValid());
    QVERIFY(!(overflowed % 2).isValid());
    QVERIFY(!overflowed.dividedRoundingUp(Max).isValid());
    QVERIFY(!overflowed.atMost(Max));
    CheckedSize total;
    // Max/2 added twice gives Max - 1, and the third addition overflows.
    for (int i = 0; i < 3; ++i)
        total += CheckedSize(Max / 2);
    QVERIFY(!total.isValid());
    QVERIFY(!(overflowed == overflowed)); // an overflow equals no size, not even another overflow
    // Values built from different field types compare equal when the numbers match.
    QVERIFY(CheckedSize(quint16(5)) == CheckedSize(qint64(5)));
    QVERIFY(!CheckedSize::invalid().atMost(0));
    // A default value counts as zero, so it passes atMost(0), which invalid() does not.
    QVERIFY(CheckedSize().atMost(0));
}

QTEST_GUILESS_MAIN(TestCheckedSize)
#include "test_checkedsize.moc"

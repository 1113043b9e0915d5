/*
 * Stores report rows column by column, with each cell a 64-bit slot, so a large result costs eight
 * bytes a cell plus one copy of each distinct text. A column takes its kind from its first
 * non-null value, and values of that kind are packed into the slot. Nulls get NullSlot. Anything
 * else (another type, an invalid date or time, a non-local date-time, or a number whose bits match
 * a reserved slot) is kept whole in m_apart, keyed by row and column. append() encodes, while
 * value(), at() and isNull() decode.
 */
#include "ReportRows.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <bit>
#include <cmath>

namespace {

// Reserved slot values; an integer or double whose bits equal one of them is stored apart, so a
// packed value is never read as null or apart.
constexpr quint64 NullSlot = 0x8000000000000000ULL;
constexpr quint64 ApartSlot = 0x8000000000000001ULL;
constexpr qint64 MsecsPerDay = 86400000;

quint64 apartKey(qsizetype row, int column)
{
    // The row goes in the high bits and the column in the low 16; append() refuses wider rows, so
    // columns never collide. Example: row 3, column 5 gives 0x30005.
    return (quint64(row) << 16) | quint64(column & 0xFFFF);
}

} // namespace

ReportRows::ReportRows(std::initializer_list<QVariantList> rows)
{
    for (const QVariantList &row : rows)
        append(row);
}

void ReportRows::clear()
{
    m_columns.clear();
    m_size = 0;
    m_texts.clear();
    // Kinds go too; the next append() starts the columns afresh.
    m_textIndex.clear();
    m_apart.clear();
}

void ReportRows::reserve(qsizetype rows)
{
    for (Column &column : m_columns)
        column.cells.reserve(size_t(rows));
}

void ReportRows::squeeze()
{
    for (Column &column : m_columns)
        column.cells.shrink_to_fit();
    m_texts.squeeze();
    m_textIndex.squeeze();
}

ReportRows::Kind ReportRows::kindOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        // Bool counts as Integer, so a bool comes back as a qint64 0 or 1.
        return Kind::Integer;
    case QMetaType::Double:
        return Kind::Number;
    case QMetaType::QDate:
        return Kind::Date;
    case QMetaType::QTime:
        return Kind::Time;
    case QMetaType::QDateTime:
        return Kind::DateTime;
    case QMetaType::QString:
        return Kind::Text;
    // A column of Unknown kind stores each non-null value apart.
    default:
        return Kind::Unknown;
    }
}

quint64 ReportRows::textIndex(const QString &text)
{
    auto found = m_textIndex.constFind(text);
    if (found == m_textIndex.constEnd()) {
        // The index is the text's position in m_texts; equal texts share one entry.
        found = m_textIndex.insert(text, quint32(m_texts.size()));
        m_texts.append(text);
    }
    return found.value();
}

quint64 ReportRows::encode(const Column &column, const QVariant &value, qsizetype row, int columnIndex)
{
    if (!value.isValid() || value.isNull())
        return NullSlot;
    const auto apart = [&] {
        m_apart.insert(apartKey(row, columnIndex), value);
        return ApartSlot;
    };
    // Example: a string in an Integer column is kept apart whole and comes back exactly as given.
    if (kindOf(value) != column.kind)
        return apart();
    switch (column.kind) {
    case Kind::Integer: {
        const qint64 number = value.toLongLong();
        return quint64(number) == NullSlot || quint64(number) == ApartSlot ? apart() : quint64(number);
    }
    case Kind::Number: {
        const quint64 bits = std::bit_cast<quint64>(value.toDouble());
        return bits == NullSlot || bits == ApartSlot ? apart() : bits;
    }
    case Kind::Date:
        return value.toDate().isValid() ? quint64(value.toDate().toJulianDay()) : apart();
    case Kind::Time:
        return value.toTime().isValid() ? quint64(value.toTime().msecsSinceStartOfDay()) : apart();
    case Kind::DateTime: {
        // A moment as the day and the time of day it shows, independent of time zones.
        const QDateTime moment = value.toDateTime();
        // Only local-time moments are packed; others are kept apart so their time spec survives.
        if (!moment.isValid() || moment.timeSpec() != Qt::LocalTime)
            return apart();
        // Example: Julian day J at 12:00 packs to J*86400000 + 43200000.
        return quint64(moment.date().toJulianDay() * MsecsPerDay + moment.time().msecsSinceStartOfDay());
    }
    case Kind::Text:
        return textIndex(value.toString());
    case Kind::Unknown:
        break;
    }
    return apart();
}

QVariant ReportRows::decode(const Column &column, quint64 slot, qsizetype row, int columnIndex) const
{
    if (slot == NullSlot)
        return {};
    if (slot == ApartSlot)
        return m_apart.value(apartKey(row, columnIndex));
    switch (column.kind) {
    case Kind::Integer:
        return QVariant(qint64(slot));
    case Kind::Number:
        return QVariant(std::bit_cast<double>(slot));
    case Kind::Date:
        return QVariant(QDate::fromJulianDay(qint64(slot)));
    case Kind::Time:
        return QVariant(QTime::fromMSecsSinceStartOfDay(int(slot)));
    case Kind::DateTime: {
        const qint64 value = qint64(slot);
        // Floor division keeps the time of day non-negative: a value of -1 gives day -1 and
        // 86399999 ms, which is 23:59:59.999.
        const qint64 day = value >= 0 ? value / MsecsPerDay : (value - MsecsPerDay + 1) / MsecsPerDay;
        return QVariant(QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(value - day * MsecsPerDay))));
    }
    case Kind::Text:
        return QVariant(m_texts.at(qsizetype(slot)));
    case Kind::Unknown:
        break;
    }
    return {};
}

void ReportRows::append(const QVariantList &row)
{
    if (row.size() > 0xFFFF)
        return; // no report has that many columns
    while (m_columns.size() < size_t(row.size())) {
        Column column;
        // A new column is backfilled with NullSlot for earlier rows, so every column holds m_size
        // cells.
        column.cells.assign(size_t(m_size), NullSlot);
        m_columns.push_back(std::move(column));
    }
    for (int c = 0; c < int(m_columns.size()); ++c) {
        Column &column = m_columns[size_t(c)];
        // A row shorter than the existing columns gets nulls in the rest.
        const QVariant value = c < row.size() ? row.at(c) : QVariant();
        // A column's kind is fixed by its first non-null value and never changes afterwards.
        if (column.kind == Kind::Unknown && value.isValid() && !value.isNull())
            column.kind = kindOf(value);
        column.cells.push_back(encode(column, value, m_size, c));
    }
    ++m_size;
}

ReportRows &ReportRows::operator<<(const QVariantList &row)
{
    append(row);
    return *this;
}

QVariant ReportRows::value(qsizetype row, int column) const
{
    // Out-of-range positions read as an invalid QVariant.
    if (row < 0 || row >= m_size || column < 0 || column >= int(m_columns.size()))
        return {};
    const Column &c = m_columns[size_t(column)];
    return decode(c, c.cells[size_t(row)], row, column);
}

bool ReportRows::isNull(qsizetype row, int column) const
{
    if (row < 0 || row >= m_size || column < 0 || column >= int(m_columns.size()))
        return true;
    const quint64 slot = m_columns[size_t(column)].cells[size_t(row)];
    if (slot == ApartSlot) {
        // An apart slot is null only if the value stored for it is.
        const QVariant value = m_apart.value(apartKey(row, column));
        return !value.isValid() || value.isNull();
    }
    return slot == NullSlot;
}

QVariantList ReportRows::at(qsizetype row) const
{
    QVariantList values;
    values.reserve(qsizetype(m_columns.size()));
    for (int column = 0; column < int(m_columns.size()); ++column)
        values.append(value(row, column));
    return values;
}

qsizetype ReportRows::memoryBytes() const
{
    qsizetype bytes = 0;
    for (const Column &column : m_columns)
        bytes += qsizetype(column.cells.capacity() * sizeof(quint64));
    for (const QString &text : m_texts)
        bytes += 2 * (text.capacity() + 1) + 48; // the string, its list slot and its hash entry
    bytes += m_apart.size() * 64;
    return bytes;
}

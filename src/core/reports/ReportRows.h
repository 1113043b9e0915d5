#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <vector>

// A report's loaded rows, kept compactly: every cell is one 64-bit slot of its column (a whole
// number, a number, a day, a time of day, a moment, or the index of a text that is stored once for
// all its repetitions). A column's kind comes from its first value that is not NULL; a value of
// another kind in that column is kept apart as it is. So a school year of meals costs a few dozen
// bytes a row instead of a QVariant (and often a string) per cell.
class ReportRows
{
public:
    ReportRows() = default;
    ReportRows(std::initializer_list<QVariantList> rows);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void clear();
    void reserve(qsizetype rows);
    // Gives back the room kept for rows to come (once all rows are in).
    void squeeze();

    // A row shorter than others has NULL in the columns it lacks.
    void append(const QVariantList &row);
    ReportRows &operator<<(const QVariantList &row);

    // NULL (a null QVariant) outside the rows or columns.
    QVariant value(qsizetype row, int column) const;
    bool isNull(qsizetype row, int column) const;
    QVariantList at(qsizetype row) const;

    // Bytes held, roughly: the cells, the distinct texts and the values kept apart.
    qsizetype memoryBytes() const;

    // Rows one by one, as value lists.
    class const_iterator
    {
    public:
        const_iterator(const ReportRows *rows, qsizetype row) : m_rows(rows), m_row(row) {}
        QVariantList operator*() const { return m_rows->at(m_row); }
        const_iterator &operator++() { ++m_row; return *this; }
        bool operator!=(const const_iterator &other) const { return m_row != other.m_row; }

    private:
        const ReportRows *m_rows;
        qsizetype m_row;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

private:
    enum class Kind : quint8 { Unknown, Integer, Number, Date, Time, DateTime, Text };
    struct Column
    {
        Kind kind = Kind::Unknown;
        std::vector<quint64> cells;
    };

    static Kind kindOf(const QVariant &value);
    quint64 encode(const Column &column, const QVariant &value, qsizetype row, int columnIndex);
    QVariant decode(const Column &column, quint64 slot, qsizetype row, int columnIndex) const;
    quint64 textIndex(const QString &text);

    std::vector<Column> m_columns;
    qsizetype m_size = 0;
    QStringList m_texts;
    QHash<QString, quint32> m_textIndex;
    QHash<quint64, QVariant> m_apart; // (row << 16 | column) -> a value its column's kind cannot hold
};

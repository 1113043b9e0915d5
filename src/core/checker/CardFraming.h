#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Framing of the serial card reader: cuts the characters the reader sends into card numbers.
// ASCII letters and digits are collected, every carriage return ends one card number (two
// numbers in one chunk come out as two, in order; a lone carriage return gives an empty one),
// everything else is dropped. Pending characters survive between chunks.
class CardFraming
{
public:
    // Most characters kept for a number without its carriage return. Serial noise beyond
    // that drops the oldest characters, so the newest (those of the card being sent) remain.
    static constexpr int MaxPending = 256;
    // A diagnostics line shows at most this many characters of a chunk.
    static constexpr int MaxDiagnosticLength = 1000;

    struct Result
    {
        QStringList cardNumbers; // completed card numbers, in order; may hold empty ones
        QStringList diagnostics; // "읽은 데이터 : ..." and "REV : ..." lines, when asked for
    };

    // Valid-digits option: when dataCheck is on, a card number is cut to `length` characters
    // from position `left` (1-based; below 1 counts as 1; fewer when shorter; no padding).
    void setValidDigits(bool dataCheck, int left, int length);

    Result processChunk(const QByteArray &chunk, bool diagnosticsVisible);

    // Characters received since the last completed card number.
    QString pending() const { return m_pending.right(MaxPending); }
    void clear();

private:
    QString cut(const QString &received) const;

    QString m_pending;
    bool m_dataCheck = false;
    int m_left = 1;
    int m_length = 8;
};

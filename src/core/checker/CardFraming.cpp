/*
 * Turns the reader's bytes into card numbers: processChunk gathers letters and digits in m_pending
 * across calls and emits one number per carriage return through cut, whose trimming setValidDigits
 * sets.
 */
#include "CardFraming.h"

#include <QtGlobal>

namespace {

bool isCardCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

void CardFraming::setValidDigits(bool dataCheck, int left, int length)
{
    m_dataCheck = dataCheck;
    m_left = left;
    m_length = length;
}

CardFraming::Result CardFraming::processChunk(const QByteArray &chunk, bool diagnosticsVisible)
{
    Result result;
    if (diagnosticsVisible)
        result.diagnostics << QStringLiteral("읽은 데이터 : ") + QString::fromLatin1(chunk.left(MaxDiagnosticLength));

    for (const char c : chunk) {
        if (isCardCharacter(c)) {
            m_pending += QLatin1Char(c);
            // Trimmed in bulk, so a long stream of noise costs linear time.
            if (m_pending.size() >= 2 * MaxPending)
                m_pending.remove(0, m_pending.size() - MaxPending);
        } else if (c == '\r') {
            if (diagnosticsVisible)
                result.diagnostics << QStringLiteral("REV : ") + m_pending.right(MaxPending);
            result.cardNumbers << cut(m_pending.right(MaxPending));
            m_pending.clear();
        }
    }
    return result;
}

void CardFraming::clear()
{
    m_pending.clear();
}

QString CardFraming::cut(const QString &received) const
{
    if (!m_dataCheck)
        return received;
    // Example: left 3 and length 4 on "ABCDEFGH" give "CDEF"; left 0 counts as 1; a length of 0 or
    // less gives an empty number.
    if (m_length < 1)
        return QString();
    return received.mid(qMax(m_left, 1) - 1, m_length);
}

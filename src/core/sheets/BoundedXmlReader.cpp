/*
 * Wraps QXmlStreamReader so that input arrives only on demand. readNext pulls 64 KiB pieces from
 * the device only when the parser reports a premature end. Each piece is charged to the shared
 * budget and to a count of bytes since the last token. Element depth is tracked here rather than
 * taken from the parser, and the navigation helpers decide where to stop by comparing against it.
 * The first error is kept, and it makes every later read return false.
 */
#include "BoundedXmlReader.h"

#include "SpreadsheetReader.h"

#include <QIODevice>

namespace {

constexpr qint64 Piece = 64 * 1024;
// The longest token a sheet needs is a text of MaxTextLength characters, each at most 10 bytes
// even when written as a character reference ("&#x1F600;"); input this long without a token is
// one that nothing here would keep.
constexpr qint64 MaxBytesPerToken = qint64(SpreadsheetReader::MaxTextLength) * 10 + Piece;

} // namespace

BoundedXmlReader::BoundedXmlReader(QIODevice &device, qint64 &budget)
    : m_device(device)
    , m_budget(budget)
{
}

bool BoundedXmlReader::fail(Error error)
{
    if (m_error == Error::None)
        m_error = error;
    return false;
}

bool BoundedXmlReader::feed()
{
    const QByteArray piece = m_device.read(Piece);
    // An empty read marks the end of the device; readNext then turns the next premature-end report
    // into an Xml error instead of reading again.
    if (piece.isEmpty()) {
        m_deviceEnded = true;
        return true;
    }
    m_budget -= piece.size();
    if (m_budget < 0)
        return fail(Error::TooLarge);
    m_bytesSinceToken += piece.size();
    if (m_bytesSinceToken > MaxBytesPerToken)
        return fail(Error::TooLong);
    m_xml.addData(piece);
    return true;
}

bool BoundedXmlReader::readNext()
{
    if (m_error != Error::None)
        return false;
    for (;;) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            // Any parse error other than running out of input is final; running out only asks for
            // the next piece, after which the same token is tried again.
            if (m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || m_deviceEnded)
                return fail(Error::Xml);
            if (!feed())
                return false;
            continue;
        }
        // Any token, even whitespace, resets the count, so TooLong limits the stretch between two
        // tokens, not the size of the whole part.
        m_bytesSinceToken = 0;
        switch (token) {
        case QXmlStreamReader::StartElement:
            if (++m_depth > SpreadsheetReader::MaxXmlDepth)
                return fail(Error::TooDeep);
            break;
        case QXmlStreamReader::EndElement:
            --m_depth;
            break;
        case QXmlStreamReader::Characters:
            if (m_xml.text().size() > SpreadsheetReader::MaxTextLength)
                return fail(Error::TooLong);
            break;
        // A clean end returns false with error() still None, which is how callers tell a finished
        // document from a failed one.
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            break;
        }
        return true;
    }
}

bool BoundedXmlReader::readNextStartElement()
{
    // Called at a start element of depth d, that element's children start at d + 1, and its own
    // end tag brings the count below d.
    const int depth = m_depth;
    while (readNext()) {
        if (m_xml.isStartElement() && m_depth == depth + 1)
            return true;
        if (m_xml.isEndElement() && m_depth < depth)
            return false;
    }
    return false;
}

bool BoundedXmlReader::nextStartElement()
{
    while (readNext()) {
        if (m_xml.isStartElement())
            return true;
    }
    return false;
}

bool BoundedXmlReader::skipCurrentElement()
{
    const int depth = m_depth;
    while (m_depth >= depth) {
        if (!readNext())
            return false;
    }
    return true;
}

QString BoundedXmlReader::readElementText()
{
    const int depth = m_depth;
    QString text;
    while (readNext()) {
        if (m_depth < depth)
            return text; // the element's own end
        // Only text lying directly in the element counts; text inside its children, at greater
        // depth, is passed over.
        if (m_depth == depth && (m_xml.isCharacters() || m_xml.isEntityReference())) {
            text += m_xml.text();
            if (text.size() > SpreadsheetReader::MaxTextLength) {
                fail(Error::TooLong);
                break;
            }
        }
    }
    return QString();
}

#pragma once

#include <QString>
#include <QXmlStreamReader>

class QIODevice;

// Reads one XML part of a package within the spreadsheet readers' bounds. The part is fed to
// QXmlStreamReader in pieces, each counted against a budget of unpacked bytes that all parts of a
// file share; elements nested deeper than SpreadsheetReader::MaxXmlDepth, a text longer than
// MaxTextLength characters, or input that brings no token for far longer than any such text
// stops the reading before it takes memory.
class BoundedXmlReader
{
public:
    enum class Error { None, Xml, Device, TooLarge, TooDeep, TooLong };

    // `budget` is decreased by every byte read from `device`.
    BoundedXmlReader(QIODevice &device, qint64 &budget);

    // The next token; false at the document's end or on an error.
    bool readNext();
    // The next start element inside the current element; false at the current element's end.
    bool readNextStartElement();
    // The next start element at any depth; false at the document's end.
    bool nextStartElement();
    // Reads to the end of the current element.
    bool skipCurrentElement();
    // The text of the current element (its children skipped); empty after an error.
    QString readElementText();

    QStringView name() const { return m_xml.name(); }
    QXmlStreamAttributes attributes() const { return m_xml.attributes(); }

    Error error() const { return m_error; }
    qint64 lineNumber() const { return m_xml.lineNumber(); }

private:
    bool fail(Error error);
    bool feed();

    QIODevice &m_device;
    qint64 &m_budget;
    QXmlStreamReader m_xml;
    int m_depth = 0;
    qint64 m_bytesSinceToken = 0;
    bool m_deviceEnded = false;
    Error m_error = Error::None;
};

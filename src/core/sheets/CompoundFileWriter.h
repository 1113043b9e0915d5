#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// Writes an OLE2 compound file (version 3, 512-byte sectors) holding streams in its root storage.
// A stream of 4096 bytes or more takes whole sectors of its own; a smaller one goes into the mini
// stream, as the format requires.
class CompoundFileWriter
{
public:
    // Names have at most 31 characters; streams are written in the order added.
    void addStream(const QString &name, const QByteArray &data);

    // False with *error (the device's own message) when the device refuses a write.
    bool write(QIODevice &device, QString *error) const;

private:
    struct Stream
    {
        QString name;
        QByteArray data;
    };
    QList<Stream> m_streams;
};

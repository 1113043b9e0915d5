#pragma once

#include "VisitLog.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

// Reads the card lines of a checker's daily log one by one, so a file is never held whole. A file
// opened by path must be a regular file (a device, FIFO or folder is refused without reading from
// it) of at most MaxFileSize bytes, and no line may be longer than MaxLineLength bytes; a log of a
// school day is a few hundred kilobytes. Lines are split as VisitLog::parse() says.
class VisitLogReader
{
public:
    static constexpr qint64 MaxFileSize = qint64(64) << 20;
    static constexpr qsizetype MaxLineLength = 4096;

    VisitLogReader();
    ~VisitLogReader();

    // False with errorString() naming the file when it cannot be read.
    bool open(const QString &path);
    // Reads from a device that is already open, without the bounds (a log already in memory).
    void read(QIODevice *device);

    // The next card line; false at the end or, with failed(), when the file breaks a bound or
    // cannot be read.
    bool next(VisitLogLine *line);

    bool failed() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

private:
    bool fail(const QString &error);
    bool fillBuffer();

    std::unique_ptr<QIODevice> m_file;
    QIODevice *m_device = nullptr;
    QString m_shown;
    bool m_bounded = false;
    QByteArray m_buffer;
    qsizetype m_at = 0;      // the next line's start in m_buffer
    qsizetype m_scanned = 0; // m_buffer holds no line end from m_at up to here
    qint64 m_bytesRead = 0;
    bool m_ended = false;
    int m_lineNumber = 0;
    QString m_error;
};

#pragma once

#include <QString>

#include <functional>

class QIODevice;

// Writes a file through a temporary file beside it that replaces the named file only once `write`
// has written everything: a failure (no such folder, a folder of that name, disk full, a write the
// writer refuses) leaves an existing file as it was and no partial file. `write` returns false
// with *why set when it cannot write; `device` is the temporary QFileDevice, so the writer may also
// set its permissions. False with *error (for the user: "'<file>' 파일을 저장하지 못했습니다. <why>").
bool WriteWholeFile(const QString &fileName, const std::function<bool(QIODevice &device, QString *why)> &write,
                    QString *error);

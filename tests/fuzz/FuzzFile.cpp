#include "FuzzFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

QString fuzzInputFile(const QString &name, const uint8_t *data, size_t size)
{
    // Made on first use; the folder goes when the process ends normally.
    static const std::unique_ptr<QTemporaryDir> folder =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zb-fuzz-XXXXXX"));
    if (!folder->isValid())
        std::abort(); // nothing to fuzz with: stop loudly rather than report every input as passing
    const QString path = folder->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

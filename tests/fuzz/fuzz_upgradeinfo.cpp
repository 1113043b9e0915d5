// The upgrade information file as downloaded.
#include "UpgradeInfo.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    UpgradeInfo info;
    QString error;
    if (UpgradeInfo::parse(text, &info, &error)) {
        // What it accepts is a usable number, a bare file name, a size and a whole SHA-256.
        if (info.number < 1 || info.size < 1 || info.sha256.size() != 32 || info.fileName.isEmpty()
            || info.fileName.contains(QLatin1Char('/'))
            || info.fileName.contains(QLatin1Char('\\')) || info.fileName == QLatin1String("..")
            || info.fileName == QLatin1String("."))
            std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}

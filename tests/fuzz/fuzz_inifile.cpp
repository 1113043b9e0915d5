// The INI reader: the input is a settings file as found on disk (UTF-8, UTF-16 or CP949). Every
// section and key is read back in each way the programs read them, then one key is written and the
// file saved and loaded again, which must keep the written value.
#include "FuzzFile.h"
#include "IniFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzInputFile(QStringLiteral("settings.ini"), data, size);

    IniFile ini(path);
    const QStringList sections = ini.sections();
    for (const QString &section : sections) {
        if (!ini.sectionExists(section))
            std::abort();
        for (const QString &key : ini.keys(section)) {
            if (!ini.keyExists(section, key))
                std::abort();
            ini.readString(section, key);
            ini.readInteger(section, key, -1);
            ini.readBool(section, key, false);
        }
    }

    const QString section = sections.isEmpty() ? QStringLiteral("SITE") : sections.constFirst();
    const QString value = QStringLiteral("값 1");
    if (ini.writeString(section, QStringLiteral("FUZZKEY"), value) && ini.save()) {
        const IniFile reread(path);
        if (reread.readString(section, QStringLiteral("FUZZKEY")) != value)
            std::abort();
    }
    return 0;
}

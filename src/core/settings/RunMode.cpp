/*
 * Reads and writes the run mode, key TYPE under [APP], loading the settings file afresh on each
 * call.
 */
#include "RunMode.h"

#include "IniFile.h"

namespace {

const QString section = QStringLiteral("APP");
const QString key = QStringLiteral("TYPE");

} // namespace

int ReadRunMode(const QString &confFileName)
{
    return IniFile(confFileName).readInteger(section, key, -1);
}

bool WriteRunMode(const QString &confFileName, bool standAlone, QString *errorString)
{
    // Other keys and lines of the file are kept; only TYPE is replaced.
    return IniFile::writeValue(confFileName, section, key,
                               standAlone ? QStringLiteral("1") : QStringLiteral("0"), errorString,
                               IniFile::Access::OwnerOnly);
}

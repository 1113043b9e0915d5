// The alias-file rewriter: the alias and the database file from the first two lines of the input,
// the alias file's content after them.
#include "AliasRegistration.h"
#include "FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QString alias = input.takeTextUntil('\n');
    const QString databaseFile = input.takeTextUntil('\n');
    const QByteArray content = input.rest();

    const QByteArray result = AliasFileWithAlias(content, alias, databaseFile);
    // The registration is always the last line, ending with one of the file's line breaks.
    const QByteArray added = (alias + QStringLiteral(" = ") + databaseFile).toUtf8();
    if (!result.endsWith(added + "\n") && !result.endsWith(added + "\r\n"))
        std::abort();
    return 0;
}

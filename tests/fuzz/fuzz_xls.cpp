// Excel 97-2003 workbooks through our BIFF8 reader: the input is the file.
#include "FuzzFile.h"
#include "XlsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzInputFile(QStringLiteral("roster.xls"), data, size);
    XlsReader reader;
    Sheet sheet;
    reader.readFirstSheet(path, sheet);
    return 0;
}

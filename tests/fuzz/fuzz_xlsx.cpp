// Office Open XML workbooks through QuaZip and the bounded XML reader: the input is the file.
#include "FuzzFile.h"
#include "XlsxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzInputFile(QStringLiteral("roster.xlsx"), data, size);
    XlsxReader reader;
    Sheet sheet;
    reader.readFirstSheet(path, sheet);
    return 0;
}

// The checker's daily log: split into card lines, each line's date and time read, its verdict text.
#include "FuzzInput.h"
#include "VisitLog.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const int verdict = input.take<int8_t>();
    const QByteArray content = input.rest();

    const QList<VisitLogLine> lines = VisitLog::parse(content);
    int previous = 0;
    for (const VisitLogLine &line : lines) {
        // Line numbers rise and never pass the number of line ends plus one.
        if (line.lineNumber <= previous || line.lineNumber > content.size() + 1)
            std::abort();
        previous = line.lineNumber;
        QDate date;
        QTime time;
        QString error;
        if (VisitLog::parseMoment(line, &date, &time, &error)) {
            if (!date.isValid() || !time.isValid())
                std::abort();
        } else if (error.isEmpty()) {
            std::abort();
        }
        VisitLog::verdictText(verdict, line.cardNo);
    }
    return 0;
}

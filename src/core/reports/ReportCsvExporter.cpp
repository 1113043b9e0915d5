/*
 * Writes a report as CSV through the shared Output buffer. It starts with the UTF-8 byte order
 * mark, then writes one CRLF-ended line for the captions, each body row and the footer, in the
 * order forEachShownRow gives them.
 */
#include "ReportCsvExporter.h"

#include <algorithm>

namespace {

// RFC 4180: a field with a comma, a quote or a line break is quoted, its quotes doubled.
void appendField(QString &line, const QString &value)
{
    static const QStringView needsQuotes = u",\"\r\n";
    // A field with no special character goes out unchanged. `a"b` goes out as `"a""b"`.
    if (std::none_of(value.begin(), value.end(), [](QChar c) { return needsQuotes.contains(c); })) {
        line += value;
        return;
    }
    QString quoted = value;
    quoted.replace(u'"', QLatin1String("\"\""));
    line += u'"';
    line += quoted;
    line += u'"';
}

} // namespace

bool ReportCsvExporter::write(QIODevice &device, ReportSource &source)
{
    Output out(*this, device);
    out += "\xEF\xBB\xBF";
    QString line;
    const bool passed = forEachShownRow(source, [&](RowKind, const QStringList &row) {
        line.clear();
        for (qsizetype column = 0; column < row.size(); ++column) {
            if (column > 0)
                line += u',';
            appendField(line, row.at(column));
        }
        line += QLatin1String("\r\n");
        out += line.toUtf8();
        // A failed write stops the row walk, instead of formatting rows that can no longer be
        // written.
        return out.ok();
    });
    // finish() writes what is still buffered. Both the walk and the writes must succeed.
    return out.finish() && passed;
}

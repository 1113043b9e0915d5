/*
 * Writes a UTF-8 byte order mark, then every row forEachShownRow gives, whatever its kind, as
 * tab-joined text ending in CRLF.
 */
#include "ReportTextExporter.h"

bool ReportTextExporter::write(QIODevice &device, ReportSource &source)
{
    Output out(*this, device);
    out += "\xEF\xBB\xBF";
    QString line;
    const bool passed = forEachShownRow(source, [&](RowKind, const QStringList &row) {
        line.clear();
        for (qsizetype column = 0; column < row.size(); ++column) {
            if (column > 0)
                line += u'\t';
            // A tab or line break inside a text would start a new field or record.
            QString value = row.at(column);
            // CR LF is replaced first, so it becomes one space rather than two.
            value.replace(QLatin1String("\r\n"), QLatin1String(" "));
            for (QChar &c : value) {
                if (c == u'\t' || c == u'\r' || c == u'\n')
                    c = u' ';
            }
            line += value;
        }
        line += QLatin1String("\r\n");
        out += line.toUtf8();
        // A false out.ok() stops the pass at the first failed write.
        return out.ok();
    });
    return out.finish() && passed;
}

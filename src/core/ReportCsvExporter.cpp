/*
 * Writes the shown rows as comma-separated lines ending in CR LF. They are built as one UTF-8 text
 * and written in a single call after three prefix bytes.
 */
#include "ReportCsvExporter.h"

#include <algorithm>

namespace {

QString csvField(const QString &value)
{
    static const QStringView needsQuotes = u",\"\r\n";
    // A field is quoted only when it holds a comma, quote, CR or LF, and quotes inside it are
    // doubled, so a"b becomes "a""b".
    if (std::none_of(value.begin(), value.end(), [](QChar c) { return needsQuotes.contains(c); }))
        return value;
    QString quoted = value;
    quoted.replace(u'"', QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

bool ReportCsvExporter::exportTo(QIODevice &device, const ReportTable &table)
{
    setErrorString({});
    QString text;
    for (const QStringList &row : shownRows(table)) {
        QStringList fields;
        fields.reserve(row.size());
        for (const QString &value : row)
            fields << csvField(value);
        text += fields.join(u',') + QLatin1String("\r\n");
    }
    return writeData(device, QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8());
}

#include "ReportTextExporter.h"

bool ReportTextExporter::exportTo(QIODevice &device, const ReportTable &table)
{
    setErrorString({});
    QString text;
    for (QStringList row : shownRows(table)) {
        for (QString &value : row) {
            value.replace(QLatin1String("\r\n"), QLatin1String(" "));
            for (QChar &c : value) {
                if (c == u'\t' || c == u'\r' || c == u'\n')
                    c = u' ';
            }
        }
        text += row.join(u'\t') + QLatin1String("\r\n");
    }
    return writeData(device, QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8());
}

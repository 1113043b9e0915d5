#include "ReportHtmlExporter.h"

bool ReportHtmlExporter::exportTo(QIODevice &device, const ReportTable &table)
{
    setErrorString({});
    const QList<QStringList> rows = shownRows(table);

    // One table row; header cells stay centred, numbers in data cells go right.
    auto tableRow = [&table](const QStringList &texts, bool header, const QString &rowStyle = {}) {
        QString line = rowStyle.isEmpty() ? QStringLiteral("<tr>")
                                          : QStringLiteral("<tr style=\"%1\">").arg(rowStyle);
        const QLatin1String tag = header ? QLatin1String("th") : QLatin1String("td");
        for (int column = 0; column < table.columns.size(); ++column) {
            const bool right = !header && isNumeric(table.columns.at(column).type);
            line += QStringLiteral("<%1%2>%3</%1>")
                        .arg(tag, right ? QStringLiteral(" style=\"text-align:right\"") : QString(),
                             texts.value(column).toHtmlEscaped());
        }
        return line + QStringLiteral("</tr>\n");
    };

    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"ko\">\n<head>\n<meta charset=\"utf-8\">\n"
                                  "<title>%1</title>\n</head>\n<body>\n"
                                  "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                                  "style=\"border-collapse:collapse\">\n")
                       .arg(table.title.toHtmlEscaped());
    html += QStringLiteral("<thead>\n") + tableRow(rows.first(), true) + QStringLiteral("</thead>\n<tbody>\n");
    const qsizetype bodyEnd = table.hasFooter ? rows.size() - 1 : rows.size();
    for (qsizetype row = 1; row < bodyEnd; ++row)
        html += tableRow(rows.at(row), false);
    html += QStringLiteral("</tbody>\n");
    if (table.hasFooter) {
        const QString colour = QStringLiteral("#%1").arg(FooterColour, 6, 16, QLatin1Char('0')).toUpper();
        html += QStringLiteral("<tfoot>\n")
              + tableRow(rows.last(), false, QStringLiteral("background-color:") + colour)
              + QStringLiteral("</tfoot>\n");
    }
    html += QStringLiteral("</table>\n</body>\n</html>\n");
    return writeData(device, html.toUtf8());
}

/*
 * Writes the report as a single HTML page through the buffered Output. A fixed head carrying the
 * escaped title comes first. forEachShownRow then supplies the captions, each body row and the
 * footer row as texts, and each is built into one table row and appended. The closing tags come
 * last. The result is false when either the row pass or any device write failed.
 */
#include "ReportHtmlExporter.h"

bool ReportHtmlExporter::write(QIODevice &device, ReportSource &source)
{
    const ReportHeading &heading = source.heading();
    Output out(*this, device);
    out += QStringLiteral("<!DOCTYPE html>\n<html lang=\"ko\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<title>%1</title>\n</head>\n<body>\n"
                          "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                          "style=\"border-collapse:collapse\">\n")
               .arg(heading.title.toHtmlEscaped())
               .toUtf8();

    // The opening tag of each column's data cells: numbers go right, header cells stay centred.
    QStringList dataCell;
    // dataCell is built from heading.columns in their order, so it is indexed by the same position
    // as each row's texts.
    for (const ReportColumn &column : heading.columns)
        dataCell << (isNumeric(column.type) ? QStringLiteral("<td style=\"text-align:right\">") : QStringLiteral("<td>"));
    // The footer is the table's last ordinary row: spreadsheets drop a <tfoot> when they open the file.
    const QString footerRow = QStringLiteral("<tr style=\"background-color:#%1\">")
                                  .arg(QString::number(FooterColour, 16).rightJustified(6, QLatin1Char('0')).toUpper());

    // A single string is reused for every row, and each row goes to Output in one piece once it is
    // complete.
    QString line;
    // Returning out.ok() ends the pass at the first failed write, so no further rows are
    // formatted; passed is then false.
    const bool passed = forEachShownRow(source, [&](RowKind kind, const QStringList &row) {
        line.clear();
        if (kind == RowKind::Captions)
            line += QLatin1String("<thead>\n<tr>");
        else if (kind == RowKind::Footer)
            line += footerRow;
        else
            line += QLatin1String("<tr>");
        for (qsizetype column = 0; column < row.size(); ++column) {
            const bool header = kind == RowKind::Captions;
            // Captions become <th> cells and every other row uses its column's prepared <td>, so
            // the footer's numbers are right-aligned like the body's.
            line += header ? QStringLiteral("<th>") : dataCell.at(column);
            line += row.at(column).toHtmlEscaped();
            line += header ? QLatin1String("</th>") : QLatin1String("</td>");
        }
        line += QLatin1String("</tr>\n");
        // The body opens right after the caption row, so every body row and the footer fall inside
        // <tbody>.
        if (kind == RowKind::Captions)
            line += QLatin1String("</thead>\n<tbody>\n");
        out += line.toUtf8();
        return out.ok();
    });
    out += "</tbody>\n</table>\n</body>\n</html>\n";
    // finish() flushes whatever is still buffered; the export succeeds only when both the pass and
    // all writes did.
    return out.finish() && passed;
}

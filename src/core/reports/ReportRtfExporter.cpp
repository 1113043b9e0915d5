#include "ReportRtfExporter.h"

#include "ReportPageFit.h"
#include "ReportTextMeasure.h"

#include <algorithm>

namespace {

// A4 in twips, with 10 mm margins.
constexpr int PaperShort = 11906;
constexpr int PaperLong = 16838;
constexpr int Margin = 567;
constexpr int TwipsPerPoint = 20;
constexpr qreal CellPaddingPoints = 2.5; // on either side of a cell's text
// The font the file names: installed with the programs here, and a Korean fallback for a PC
// without it. Widths are measured in it with 15 % to spare for a font put in its place.
const QString FontFamily = QStringLiteral("NanumGothic");
constexpr qreal Spare = 1.15;
// The body's rows per table (see write()).
constexpr int TableRows = 50;

// Text for an RTF body: the three special characters escaped, tabs and line breaks as RTF's
// own, everything beyond ASCII as \uN? with N the signed 16-bit UTF-16 unit (so a character
// outside the basic plane becomes its two surrogates), other control characters dropped.
QByteArray rtfText(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'\\':
            out += "\\\\";
            break;
        case u'{':
            out += "\\{";
            break;
        case u'}':
            out += "\\}";
            break;
        case u'\t':
            out += "\\tab ";
            break;
        case u'\r':
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                break; // CR LF is one line break
            out += "\\line ";
            break;
        case u'\n':
            out += "\\line ";
            break;
        default:
            if (c < 0x20)
                break;
            if (c < 0x80)
                out += char(c);
            else
                out += "\\u" + QByteArray::number(qint16(c)) + '?';
        }
    }
    return out;
}

} // namespace

bool ReportRtfExporter::write(QIODevice &device, ReportSource &source)
{
    const ReportHeading &heading = source.heading();
    const int columns = int(heading.columns.size());

    // Measuring pass: each column's widest text, captions in bold.
    const ReportTextMeasure plain({FontFamily, QStringLiteral("Noto Sans CJK KR")});
    const ReportTextMeasure bold({FontFamily, QStringLiteral("Noto Sans CJK KR")}, true);
    ReportPageFitRequest request;
    request.textEms.fill(0, columns);
    for (const ReportColumn &column : heading.columns)
        request.mayWrap << column.wraps;
    const bool measured = forEachShownRow(source, [&](RowKind kind, const QStringList &row) {
        const ReportTextMeasure &measure = kind == RowKind::Captions ? bold : plain;
        for (int column = 0; column < columns; ++column)
            request.textEms[column] = std::max(request.textEms.at(column), measure.em(row.value(column)));
        return true;
    });
    if (!measured)
        return false;
    request.printable = QSizeF(qreal(PaperShort - 2 * Margin) / TwipsPerPoint, qreal(PaperLong - 2 * Margin) / TwipsPerPoint);
    request.padding = CellPaddingPoints;
    request.spare = Spare;
    const ReportPageFit fit = FitReportPage(request);
    const QByteArray fontSize = QByteArray::number(qRound(fit.points * 2)); // half-points

    // Page furniture: the title, the period and the caption row stand in the first page's header,
    // the caption row alone in every other page's; the body starts right under them (the header
    // pushes it down), so the grid reads as one table on every page.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg949\\deff0\\uc1\n"
                     "{\\fonttbl{\\f0\\fswiss\\fcharset129 " + rtfText(FontFamily)
                   + "{\\*\\falt Malgun Gothic};}}\n"
                     "{\\colortbl;\\red"
                   + QByteArray::number((FooterColour >> 16) & 0xFF) + "\\green"
                   + QByteArray::number((FooterColour >> 8) & 0xFF) + "\\blue"
                   + QByteArray::number(FooterColour & 0xFF) + ";}\n";
    rtf += "{\\info{\\title " + rtfText(heading.title) + "}}\n";
    if (fit.landscape)
        rtf += "\\landscape\\paperw" + QByteArray::number(PaperLong) + "\\paperh" + QByteArray::number(PaperShort);
    else
        rtf += "\\paperw" + QByteArray::number(PaperShort) + "\\paperh" + QByteArray::number(PaperLong);
    rtf += "\\margl" + QByteArray::number(Margin) + "\\margr" + QByteArray::number(Margin) + "\\margt"
         + QByteArray::number(Margin + 20) + "\\margb" + QByteArray::number(Margin) + "\\headery"
         + QByteArray::number(Margin) + "\\titlepg\n";

    // Every row of a kind starts alike, so its definition is made once. Each cell draws its right
    // and bottom lines, the first column its left one and the caption row its top one: the grid
    // is whole with half the border words.
    const auto rowStart = [&](RowKind kind) {
        QByteArray start = "\\trowd\\trgaph" + QByteArray::number(qRound(CellPaddingPoints * TwipsPerPoint)) + "\\trleft0";
        qreal right = 0;
        for (int column = 0; column < columns; ++column) {
            right += fit.widths.at(column);
            if (column == 0)
                start += "\\clbrdrl\\brdrs\\brdrw10";
            if (kind == RowKind::Captions)
                start += "\\clbrdrt\\brdrs\\brdrw10";
            start += "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
            if (kind == RowKind::Footer)
                start += "\\clcbpat1";
            start += "\\cellx" + QByteArray::number(qRound(right * TwipsPerPoint));
        }
        start += "\n\\pard\\intbl\\plain\\f0\\fs" + fontSize;
        start += kind == RowKind::Captions ? "\\b " : " ";
        return start;
    };
    const QByteArray starts[] = {rowStart(RowKind::Captions), rowStart(RowKind::Body), rowStart(RowKind::Footer)};
    // Each data cell's alignment, with the blank that ends the word; the footer's cells read as
    // their footer does ("합계" as text, a count as a number).
    QList<QByteArray> alignments;
    QList<QByteArray> footerAlignments;
    for (const ReportColumn &column : heading.columns) {
        alignments << (isNumeric(column.type) ? QByteArray("\\qr ") : QByteArray("\\ql "));
        footerAlignments << (isNumeric(ReportFooterColumn(column).type) ? QByteArray("\\qr ") : QByteArray("\\ql "));
    }
    // A paragraph one twip high: it ends a table without a gap to see.
    const QByteArray tableEnd = "\\pard\\plain\\fs2\\sl-1\\slmult0\\par\n";

    Output out(*this, device);
    out += rtf;
    QByteArray line;
    int rowsInTable = 0;
    const bool passed = forEachShownRow(source, [&](RowKind kind, const QStringList &row) {
        line = starts[int(kind)];
        for (int column = 0; column < columns; ++column) {
            line += kind == RowKind::Captions ? QByteArray("\\qc ")
                    : kind == RowKind::Footer ? footerAlignments.at(column)
                                              : alignments.at(column);
            line += rtfText(row.value(column));
            line += "\\cell ";
        }
        line += "\\row\n";
        if (kind == RowKind::Captions) {
            QByteArray first = "{\\headerf\\pard\\plain\\f0\\fs28\\b\\qc " + rtfText(heading.title) + "\\par\n";
            if (!heading.period.isEmpty())
                first += "\\pard\\plain\\f0\\fs20 " + rtfText(heading.period) + "\\par\n";
            out += first + line + tableEnd + "}\n{\\header " + line + tableEnd + "}\n";
            return out.ok();
        }
        // Writer lays a table out in a time that grows far faster than its rows; tables of
        // TableRows rows, one under the other, take a time that grows with the rows alone.
        if (rowsInTable == TableRows) {
            out += tableEnd;
            rowsInTable = 0;
        }
        ++rowsInTable;
        out += line;
        return out.ok();
    });
    out += tableEnd;
    out += "}\n";
    return out.finish() && passed;
}

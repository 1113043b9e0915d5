#include "ReportRtfExporter.h"

#include <algorithm>

namespace {

// A4 in twips, with half-inch margins.
constexpr int PaperShort = 11906;
constexpr int PaperLong = 16838;
constexpr int Margin = 720;
constexpr int TwipsPerCharacter = 110; // 10-point text, a Korean character counting twice
constexpr int CellPadding = 60;        // twips on either side of a cell's text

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

bool ReportRtfExporter::exportTo(QIODevice &device, const ReportTable &table)
{
    setErrorString({});

    // Columns as wide as their widest text; a table too wide for a portrait page turns the page,
    // and one too wide even then is narrowed to fit (its texts wrap).
    QList<int> widths;
    int total = 0;
    for (int width : textWidths(table)) {
        widths << std::max(width, 2) * TwipsPerCharacter + 2 * CellPadding;
        total += widths.last();
    }
    const bool landscape = total > PaperShort - 2 * Margin;
    const int available = (landscape ? PaperLong : PaperShort) - 2 * Margin;
    if (total > available) {
        for (int &width : widths)
            width = std::max(width * available / total, 2 * CellPadding + TwipsPerCharacter);
    }

    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg949\\deff0\\uc1\n"
                     "{\\fonttbl{\\f0\\fswiss\\fcharset129 Malgun Gothic;}}\n"
                     "{\\colortbl;\\red"
                   + QByteArray::number((FooterColour >> 16) & 0xFF) + "\\green"
                   + QByteArray::number((FooterColour >> 8) & 0xFF) + "\\blue"
                   + QByteArray::number(FooterColour & 0xFF) + ";}\n";
    rtf += "{\\info{\\title " + rtfText(table.title) + "}}\n";
    if (landscape)
        rtf += "\\landscape\\paperw" + QByteArray::number(PaperLong) + "\\paperh" + QByteArray::number(PaperShort);
    else
        rtf += "\\paperw" + QByteArray::number(PaperShort) + "\\paperh" + QByteArray::number(PaperLong);
    rtf += "\\margl" + QByteArray::number(Margin) + "\\margr" + QByteArray::number(Margin) + "\\margt"
         + QByteArray::number(Margin) + "\\margb" + QByteArray::number(Margin) + "\n";

    // Every row of a kind starts alike: its cell definitions are made once.
    const auto rowStart = [&](RowKind kind) {
        QByteArray start = "\\trowd\\trgaph" + QByteArray::number(CellPadding) + "\\trleft0";
        if (kind == RowKind::Captions)
            start += "\\trhdr"; // repeated at the top of every page
        start += '\n';
        int right = 0;
        for (int width : widths) {
            right += width;
            start += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                     "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
            if (kind == RowKind::Footer)
                start += "\\clcbpat1";
            start += "\\cellx" + QByteArray::number(right) + '\n';
        }
        return start;
    };
    const QByteArray starts[] = {rowStart(RowKind::Captions), rowStart(RowKind::Body), rowStart(RowKind::Footer)};
    QList<QByteArray> captionCell;
    QList<QByteArray> dataCell;
    for (const ReportColumn &column : table.columns) {
        captionCell << QByteArray("\\pard\\intbl\\plain\\f0\\fs20\\qc\\b ");
        dataCell << (isNumeric(column.type) ? QByteArray("\\pard\\intbl\\plain\\f0\\fs20\\qr ")
                                            : QByteArray("\\pard\\intbl\\plain\\f0\\fs20 "));
    }

    Output out(*this, device);
    out += rtf;
    QByteArray line;
    forEachShownRow(table, [&](RowKind kind, const QStringList &row) {
        line = starts[int(kind)];
        const QList<QByteArray> &cells = kind == RowKind::Captions ? captionCell : dataCell;
        for (int column = 0; column < table.columns.size(); ++column) {
            line += cells.at(column);
            line += rtfText(row.value(column));
            line += "\\cell\n";
        }
        line += "\\row\n";
        out += line;
    });
    out += "\\pard\\plain\\par\n}\n";
    return out.finish();
}

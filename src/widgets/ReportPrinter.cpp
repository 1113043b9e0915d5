#include "ReportPrinter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

constexpr qreal MarginMillimetres = 0.5;
constexpr qreal MinScale = 0.75; // a wide table's texts stay at 6.75 points or more
const QColor FooterColor(171, 216, 109);
const QColor HeaderColor(240, 240, 240);
const QColor LineColor(96, 96, 96);

// The Windows fonts the printout was designed with, then the Korean fonts installed here.
QFont koreanFont(const QString &family, qreal points, bool bold = false)
{
    QFont font;
    font.setFamilies({family, QStringLiteral("굴림"), QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

bool isNumber(ReportColumn::Type type)
{
    return type == ReportColumn::Type::Integer || type == ReportColumn::Type::Number;
}

// A cell's text as one paragraph: line breaks inside a value stay line breaks.
QString cellText(const QVariant &value, ReportColumn::Type type)
{
    QString text = ReportCellText(value, type);
    text.remove(QLatin1Char('\r'));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Measures and draws the texts of the table's cells in one font on one device.
class CellText
{
public:
    CellText(const QFont &font, QPaintDevice *device)
        : m_font(font)
        , m_device(device)
        , m_metrics(font, device)
    {
    }

    qreal lineHeight() const { return m_metrics.height(); }

    // The width the text needs on one line (each of its lines, when it has several).
    qreal naturalWidth(const QString &text) const
    {
        qreal widest = 0;
        for (const QStringView line : QStringView(text).split(QChar::LineSeparator))
            widest = std::max(widest, m_metrics.horizontalAdvance(line.toString()));
        return widest;
    }

    // Whole lines only, so a cell never cuts a line in half. `natural` is naturalWidth(text).
    qreal height(const QString &text, qreal natural, qreal width) const
    {
        if (fitsOnOneLine(text, natural, width))
            return lineHeight();
        QTextLayout layout(text, m_font, m_device);
        return lay(layout, width, Qt::AlignLeft);
    }

    void draw(QPainter &painter, const QRectF &area, const QString &text, qreal natural, Qt::Alignment alignment) const
    {
        if (text.isEmpty())
            return;
        if (fitsOnOneLine(text, natural, area.width())) {
            painter.drawText(area, int(alignment) | Qt::AlignVCenter | Qt::TextSingleLine, text);
            return;
        }
        QTextLayout layout(text, m_font, m_device);
        const qreal height = lay(layout, area.width(), alignment);
        const qreal top = area.top() + std::max<qreal>(0, (area.height() - height) / 2);
        painter.save();
        painter.setClipRect(area, Qt::IntersectClip);
        layout.draw(&painter, QPointF(area.left(), top));
        painter.restore();
    }

private:
    static bool fitsOnOneLine(const QString &text, qreal natural, qreal width)
    {
        return !text.contains(QChar::LineSeparator) && natural <= width;
    }

    // Breaks the text into lines of the width, at word boundaries where it can and anywhere
    // where a word is wider than the line (numbers, long names); returns the height.
    static qreal lay(QTextLayout &layout, qreal width, Qt::Alignment alignment)
    {
        QTextOption option(alignment);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return y;
    }

    QFont m_font;
    QPaintDevice *m_device;
    QFontMetricsF m_metrics;
};

// Fits columns of the widths they need into `available`: the widest columns give up width first,
// down to the width of the others, and no column becomes narrower than its floor (one wide
// character). Returns the sum of the widths, more than `available` only when the floors are.
qreal fitWidths(QList<qreal> &widths, const QList<qreal> &floors, qreal available)
{
    const auto sum = [](const QList<qreal> &values) { return std::accumulate(values.cbegin(), values.cend(), qreal(0)); };
    if (sum(widths) <= available)
        return sum(widths);
    if (sum(floors) >= available) {
        widths = floors;
        return sum(floors);
    }
    // Every column cut to at most `cap`: the largest cap that fits, found by halving.
    const auto cut = [&widths, &floors](qreal cap) {
        QList<qreal> cutWidths = widths;
        for (int i = 0; i < cutWidths.size(); ++i)
            cutWidths[i] = std::max(floors.at(i), std::min(widths.at(i), cap));
        return cutWidths;
    };
    qreal fits = 0;
    qreal tooWide = *std::max_element(widths.cbegin(), widths.cend());
    for (int step = 0; step < 50; ++step) {
        const qreal cap = (fits + tooWide) / 2;
        (sum(cut(cap)) <= available ? fits : tooWide) = cap;
    }
    widths = cut(fits);
    return sum(widths);
}

} // namespace

ReportPrinter::ReportPrinter(const ReportTable &table, QDate printDate)
    : m_table(table)
    , m_printDate(printDate)
{
}

void ReportPrinter::preparePage(QPagedPaintDevice &device)
{
    device.setPageOrientation(QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(MarginMillimetres, MarginMillimetres, MarginMillimetres, MarginMillimetres),
                          QPageLayout::Millimeter);
}

int ReportPrinter::print(QPagedPaintDevice &device) const
{
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    // Painting starts at the top left corner of the printable area, which is the device's size.
    const QSizeF page(device.width(), device.height());
    const int pages = paint(painter, page, [&device] { return device.newPage(); });
    if (!painter.end())
        return 0;
    return pages;
}

int ReportPrinter::paint(QPainter &painter, const QSizeF &pageSize, const std::function<bool()> &newPage) const
{
    QPaintDevice *device = painter.device();
    const qreal point = device->logicalDpiY() / 72.0; // device units per typographic point
    const qreal padX = 2 * point;
    const qreal padY = 1 * point;
    const qreal gap = 4 * point;
    // Room for the rounding of text widths, so a text measured to fit is never wrapped.
    const qreal slack = 0.5 * point;

    const QFont gridFont = koreanFont(QStringLiteral("새굴림"), 9);
    const QFont titleFont = koreanFont(QStringLiteral("굴림"), 14, true);
    const QFont dateFont = koreanFont(QStringLiteral("굴림"), 10, true);
    const QFont pageFont = koreanFont(QStringLiteral("굴림"), 9);
    const CellText cells(gridFont, device);

    // Every cell's text with the width it needs on one line, each measured once; and what each
    // column needs to show its texts on one line.
    const QList<ReportColumn> &columns = m_table.columns;
    const int columnCount = int(columns.size());
    struct Row
    {
        QStringList texts;
        QList<qreal> natural;
    };
    const auto measured = [&cells](QStringList texts) {
        Row row{std::move(texts), {}};
        row.natural.reserve(row.texts.size());
        for (const QString &text : std::as_const(row.texts))
            row.natural << cells.naturalWidth(text);
        return row;
    };
    QStringList captions;
    for (const ReportColumn &column : columns)
        captions << cellText(column.caption, ReportColumn::Type::Text);
    const Row header = measured(captions);
    QList<Row> body;
    body.reserve(m_table.rows.size() + 1);
    const auto addRow = [&](const QVariantList &values) {
        QStringList texts;
        for (int c = 0; c < columnCount; ++c)
            texts << cellText(values.value(c), columns.at(c).type);
        body << measured(std::move(texts));
    };
    for (const QVariantList &row : m_table.rows)
        addRow(row);
    if (m_table.hasFooter)
        addRow(m_table.footerValues());
    const bool hasFooterRow = m_table.hasFooter;

    QList<qreal> widths(columnCount, 0);
    QList<qreal> floors(columnCount, 0);
    const qreal wideCharacter = cells.naturalWidth(QStringLiteral("가"));
    for (int c = 0; c < columnCount; ++c) {
        qreal widest = header.natural.at(c);
        for (const Row &row : std::as_const(body))
            widest = std::max(widest, row.natural.at(c));
        widths[c] = widest + slack + 2 * padX;
        floors[c] = std::min(widths.at(c), wideCharacter + 2 * padX);
    }

    // A table wider than the page is printed smaller as a whole, down to MinScale; what is still
    // too wide comes off the widest columns, whose texts then wrap. Only a table that does not fit
    // even with every column at its floor is made smaller still.
    const qreal natural = std::accumulate(widths.cbegin(), widths.cend(), qreal(0));
    qreal scale = natural > pageSize.width() ? std::max(MinScale, pageSize.width() / natural) : 1.0;
    const qreal tableWidth = fitWidths(widths, floors, pageSize.width() / scale);
    if (tableWidth * scale > pageSize.width())
        scale = pageSize.width() / tableWidth;
    const QSizeF page = pageSize / scale;
    const QTransform base = painter.worldTransform();
    const auto setUpPage = [&] {
        QTransform transform = base;
        transform.scale(scale, scale);
        painter.setWorldTransform(transform);
    };

    const auto rowHeight = [&](const Row &row) {
        qreal tallest = cells.lineHeight();
        for (int c = 0; c < columnCount; ++c)
            tallest = std::max(tallest, cells.height(row.texts.at(c), row.natural.at(c), widths.at(c) - 2 * padX));
        return tallest + 2 * padY;
    };

    const QFontMetricsF pageMetrics(pageFont, device);
    const qreal pageFootTop = page.height() - pageMetrics.height();
    const qreal bottom = pageFootTop - gap; // rows end above the page number

    QPen line(LineColor);
    line.setWidthF(0.5 * point);
    const auto drawRow = [&](qreal top, qreal height, const Row &row, const QColor &fill, bool isHeader) {
        qreal left = 0;
        for (int c = 0; c < columnCount; ++c) {
            const QRectF cell(left, top, widths.at(c), height);
            if (fill.isValid())
                painter.fillRect(cell, fill);
            painter.setPen(Qt::black);
            const Qt::Alignment alignment = isHeader ? Qt::AlignHCenter
                                                     : isNumber(columns.at(c).type) ? Qt::AlignRight : Qt::AlignLeft;
            cells.draw(painter, cell.adjusted(padX, padY, -padX, -padY), row.texts.at(c), row.natural.at(c), alignment);
            painter.setPen(line);
            painter.drawRect(cell);
            left += widths.at(c);
        }
    };

    int pageNumber = 1;
    const auto drawPageFoot = [&] {
        painter.setFont(pageFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, pageFootTop, page.width(), pageMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("Page. %1").arg(pageNumber));
        painter.setFont(gridFont);
    };

    setUpPage();
    painter.setRenderHint(QPainter::Antialiasing, false);
    qreal y = 0;
    painter.setPen(Qt::black);
    painter.setFont(titleFont);
    const qreal titleHeight = QFontMetricsF(titleFont, device).height();
    painter.drawText(QRectF(0, y, page.width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter, m_table.title);
    y += titleHeight + gap;
    painter.setFont(dateFont);
    const qreal dateHeight = QFontMetricsF(dateFont, device).height();
    painter.drawText(QRectF(0, y, page.width(), dateHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("출력일 : ") + m_printDate.toString(QStringLiteral("yyyy-MM-dd")));
    y += dateHeight + gap;
    painter.setFont(gridFont);

    if (columnCount > 0) {
        const qreal headerHeight = rowHeight(header);
        drawRow(y, headerHeight, header, HeaderColor, true);
        y += headerHeight;
        bool pageHasRows = false;
        for (int r = 0; r < body.size(); ++r) {
            const Row &row = body.at(r);
            const qreal height = rowHeight(row);
            if (y + height > bottom && pageHasRows) {
                drawPageFoot();
                if (!newPage())
                    return 0;
                ++pageNumber;
                setUpPage();
                y = 0;
                drawRow(y, headerHeight, header, HeaderColor, true);
                y += headerHeight;
                pageHasRows = false;
            }
            const bool isFooter = hasFooterRow && r == body.size() - 1;
            // A row taller than a whole page is cut at its foot.
            drawRow(y, std::min(height, std::max(bottom - y, cells.lineHeight())), row, isFooter ? FooterColor : QColor(), false);
            y += height;
            pageHasRows = true;
        }
    }
    drawPageFoot();
    return pageNumber;
}

bool ExportReportPdf(const QString &fileName, const ReportTable &table, QDate printDate, QString *error)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("'%1' 파일을 만들 수 없습니다: %2").arg(shown, file.errorString()));
    int pages = 0;
    {
        QPdfWriter writer(&file);
        writer.setTitle(table.title);
        writer.setCreator(QCoreApplication::applicationName());
        writer.setPageSize(QPageSize(QPageSize::A4));
        ReportPrinter::preparePage(writer);
        pages = ReportPrinter(table, printDate).print(writer);
    }
    if (pages == 0) {
        file.cancelWriting();
        return fail(QStringLiteral("'%1' 파일에 보고서를 쓸 수 없습니다.").arg(shown));
    }
    if (!file.commit())
        return fail(QStringLiteral("'%1' 파일을 저장할 수 없습니다: %2").arg(shown, file.errorString()));
    if (error)
        error->clear();
    return true;
}

void ShowReportPrintPreview(QWidget *parent, const ReportTable &table)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(table.title);
    ReportPrinter::preparePage(printer);
    const ReportPrinter report(table, QDate::currentDate());
    QPrintPreviewDialog preview(&printer, parent);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [report](QPrinter *target) {
        report.print(*target);
    });
    preview.exec();
}

/*
 * Prints a ReportSource as paged table pages on a paged paint device, into a PDF file or in a
 * print preview. measure() reads every row once and records in m_textEms the widest text of each
 * column in ems. fitTo() passes those widths to FitReportPage, which chooses the orientation, type
 * size and column widths. paintPages() then runs layOutPages() twice: first a pass that only
 * counts the pages, then a pass that reads the rows again and draws them. Once measure() succeeds
 * the source is not measured again, but each print() or paint() overwrites m_fit.
 */
#include "ReportPrinter.h"

#include "ReportFooterTotals.h"
#include "ReportTableSource.h"
#include "ReportTextMeasure.h"
#include "WholeFileWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <numeric>

namespace {

// The lower bound used by preparePage; a device whose own minimum is larger keeps its minimum,
// e.g. a 12 mm minimum stays 12 mm.
constexpr qreal MarginMillimetres = 10;
// Padding inside each cell, in points. It goes into the fit request, and once converted to device
// units it is taken off both sides of a wrapping column's width.
constexpr qreal PaddingPoints = 2;
constexpr qreal Spare = 1.03;          // rounding and kerning of the measured widths
// With 600 device units between the title lines and the bottom of the rows, each chart part is 240
// units high.
constexpr qreal ChartShare = 0.4;      // of the first page's height, under the title lines
// FooterColor also marks the footer row: drawRow compares a row's fill with it to choose the
// footer column types, so it must stay distinct from HeaderColor.
const QColor FooterColor(171, 216, 109);
const QColor HeaderColor(240, 240, 240);
const QColor LineColor(96, 96, 96);

// The Windows fonts the printout was designed with, then the Korean fonts installed here.
QStringList families(const QString &first)
{
    // QFont tries the families in this order, so when the first family is missing the next one
    // installed is used.
    return {first, QStringLiteral("굴림"), QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")};
}

// Every report font is built here, so each one gets the same fallback list.
QFont koreanFont(const QString &family, qreal points, bool bold = false)
{
    QFont font;
    font.setFamilies(families(family));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The same family is used to measure widths in ems and to draw the cells, so the measured widths
// match the drawn text.
const QString GridFamily = QStringLiteral("새굴림");

// Number columns are right-aligned in drawRow; every other type is left-aligned.
bool isNumber(ReportColumn::Type type)
{
    return type == ReportColumn::Type::Integer || type == ReportColumn::Type::Number;
}

// A cell's text as one paragraph: line breaks inside a value stay line breaks.
QString paragraph(QString text)
{
    // Dropping '\r' first makes a "\r\n" pair become a single separator rather than leaving a
    // stray '\r'.
    text.remove(QLatin1Char('\r'));
    // LineSeparator keeps the text one paragraph for QTextLayout; measure(), cellHeight() and
    // drawRow() look for this character.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// A value missing past the end of values is read by QVariantList::value as an invalid QVariant.
// Footer cells are formatted as ReportFooterColumn describes the column, so totals use the
// footer's type.
QStringList rowTexts(const QList<ReportColumn> &columns, const QVariantList &values, bool footer)
{
    QStringList texts;
    for (int c = 0; c < columns.size(); ++c) {
        texts << paragraph(ReportCellText(values.value(c), footer ? ReportFooterColumn(columns.at(c)) : columns.at(c)));
    }
    return texts;
}

// Breaks a text into lines of the width at word boundaries, or anywhere in a word wider than the
// line; returns the height. Only columns that may wrap are laid out this way.
qreal layText(QTextLayout &layout, qreal width, Qt::Alignment alignment)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Each line is placed directly below the previous one, so the sum of line heights is the
    // paragraph height. The layout keeps these positions for a later draw().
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

} // namespace

// The source is held by reference and must outlive the printer.
ReportPrinter::ReportPrinter(ReportSource &source, QDate printDate)
    : m_source(source)
    , m_printDate(printDate)
{
}

void ReportPrinter::setChart(const ReportChart &chart)
{
    m_chart = chart;
}

// The orientation is set before the layout is read, so minimumMargins are the portrait ones. Each
// side is chosen on its own: a 4 mm left minimum gives 10 mm, a 15 mm bottom minimum gives 15 mm.
void ReportPrinter::preparePage(QPagedPaintDevice &device)
{
    device.setPageOrientation(QPageLayout::Portrait);
    QPageLayout layout = device.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    const QMarginsF least = layout.minimumMargins();
    device.setPageMargins(QMarginsF(std::max(MarginMillimetres, least.left()), std::max(MarginMillimetres, least.top()),
                                    std::max(MarginMillimetres, least.right()),
                                    std::max(MarginMillimetres, least.bottom())),
                          QPageLayout::Millimeter);
}

// A text over several lines counts by its widest line: "AB" over "ABCDE" measures as "ABCDE". The
// footer can only be measured after all rows, because its totals are summed as the rows go by.
// When the source fails, m_measured stays false and the next call reads the rows again.
bool ReportPrinter::measure()
{
    if (m_measured)
        return true;
    const ReportHeading &heading = m_source.heading();
    const ReportTextMeasure measure(families(GridFamily));
    // Resizes to the column count and sets every width to zero.
    m_textEms.fill(0, heading.columns.size());
    const auto take = [this, &measure](const QStringList &texts) {
        // The loop runs over the columns of m_textEms; a shorter texts list gives empty strings
        // through value().
        for (int c = 0; c < m_textEms.size(); ++c) {
            for (const QString &line : texts.value(c).split(QChar::LineSeparator))
                m_textEms[c] = std::max(m_textEms.at(c), measure.em(line));
        }
    };
    QStringList captions;
    for (const ReportColumn &column : heading.columns)
        captions << paragraph(column.caption);
    take(captions);
    ReportFooterTotals totals(heading.columns);
    const bool passed = m_source.forEachRow([&](const QVariantList &row) {
        take(rowTexts(heading.columns, row, false));
        totals.add(row);
        // Returning true lets the iteration go on; this callback never stops it early.
        return true;
    });
    if (!passed)
        return false;
    if (heading.hasFooter)
        take(rowTexts(heading.columns, totals.values(), true));
    m_measured = true;
    return true;
}

ReportPageFit ReportPrinter::fitTo(const QSizeF &portraitPoints, const QSizeF &landscapePoints) const
{
    ReportPageFitRequest request;
    request.textEms = m_textEms;
    for (const ReportColumn &column : m_source.heading().columns)
        request.mayWrap << column.wraps;
    // Only widths are passed: the size holds (portrait width, landscape width), not a width and a
    // height.
    request.printable = QSizeF(portraitPoints.width(), landscapePoints.width());
    request.padding = PaddingPoints;
    request.spare = Spare;
    return FitReportPage(request);
}

int ReportPrinter::print(QPagedPaintDevice &device)
{
    if (!measure())
        return 0;
    // The printable widths of both orientations, in points.
    QPageLayout layout = device.pageLayout();
    // The layout is a copy, so turning it only to ask for its paint rect leaves the device's
    // orientation untouched.
    layout.setOrientation(QPageLayout::Portrait);
    const QSizeF portrait = layout.paintRect(QPageLayout::Point).size();
    layout.setOrientation(QPageLayout::Landscape);
    const QSizeF landscape = layout.paintRect(QPageLayout::Point).size();
    m_fit = fitTo(portrait, landscape);
    // The orientation is set before painting begins, so the device's width and height read below
    // already reflect it.
    device.setPageOrientation(m_fit.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);

    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    // Painting starts at the top left corner of the printable area, which is the device's size.
    const QSizeF page(device.width(), device.height());
    // Each page turn calls the device's newPage(); a false result stops the layout.
    const int pages = paintPages(painter, page, [&device] { return device.newPage(); });
    // A painter that fails to end discards the page count, and the caller sees 0.
    if (!painter.end())
        return 0;
    return pages;
}

int ReportPrinter::paint(QPainter &painter, const QSizeF &pageSize, const std::function<bool()> &newPage)
{
    if (!measure())
        return 0;
    // Device units per point come from the vertical logical DPI. At 600 dpi that is about 8.33, so
    // a page 4960 units wide is about 595 points.
    const qreal point = painter.device()->logicalDpiY() / 72.0;
    const QSizeF points = pageSize / point;
    // Both orientations get the same size, so the fit has nothing to gain from landscape;
    // landscape is forced false whatever the fit returned.
    m_fit = fitTo(points, points); // this page does not turn
    m_fit.landscape = false;
    return paintPages(painter, pageSize, newPage);
}

int ReportPrinter::paintPages(QPainter &painter, const QSizeF &pageSize, const std::function<bool()> &newPage)
{
    // "쪽 N / M" needs M first: a pass that lays every page out without drawing counts them.
    const int pages = layOutPages(painter, pageSize, nullptr, 0);
    // A counting pass that yields no pages, such as when the source fails, means nothing is drawn.
    if (pages <= 0)
        return 0;
    // The rows are read from the source a second time here. "N / M" is right only if the source
    // yields the same rows both times.
    return layOutPages(painter, pageSize, &newPage, pages);
}

int ReportPrinter::layOutPages(QPainter &painter, const QSizeF &pageSize, const std::function<bool()> *newPage,
                               int pageCount)
{
    // The counting pass only advances y and pageNumber. Every page-turn decision below is the same
    // in both passes; only the painter calls depend on drawing.
    const bool drawing = newPage != nullptr;
    QPaintDevice *device = painter.device();
    const qreal point = device->logicalDpiY() / 72.0; // device units per typographic point
    // The space between blocks: 4 points in device units.
    const qreal gap = 4 * point;
    const ReportHeading &heading = m_source.heading();
    const QList<ReportColumn> &columns = heading.columns;
    const int columnCount = int(columns.size());

    const QFont gridFont = koreanFont(GridFamily, m_fit.points);
    const QFont titleFont = koreanFont(QStringLiteral("굴림"), 14, true);
    const QFont lineFont = koreanFont(QStringLiteral("굴림"), 10, true);
    const QFont pageFont = koreanFont(QStringLiteral("굴림"), 9);
    const QFont chartFont = koreanFont(QStringLiteral("굴림"), 9);
    const QFontMetricsF gridMetrics(gridFont, device);
    const qreal lineHeight = gridMetrics.height();
    const qreal padX = PaddingPoints * point;
    const qreal padY = 1 * point;

    QList<qreal> widths;
    for (qreal width : m_fit.widths)
        widths << width * point;
    // A table that does not fit even in the smallest type with its padding is drawn smaller as a
    // whole: it never runs past the page.
    const qreal tableWidth = std::accumulate(widths.cbegin(), widths.cend(), qreal(0));
    // A table 1200 units wide on a 1000-unit page gives a scale of about 0.833 and a page of 1200
    // units. Everything is laid out on the larger page and shrunk by the world transform, so more
    // rows also fit per page.
    const qreal scale = tableWidth > pageSize.width() ? pageSize.width() / tableWidth : 1.0;
    const QSizeF page = pageSize / scale;
    // Each page's scale is applied to the transform held at entry, so the scales never compound
    // from one page to the next.
    const QTransform base = painter.worldTransform();
    const auto setUpPage = [&] {
        if (drawing)
            painter.setWorldTransform(QTransform(base).scale(scale, scale));
    };
    setUpPage();

    // A one-line text in a column the fit did not mark as wrapped takes one line height without
    // any layout. Any other text is wrapped by QTextLayout in the column width less the padding.
    const auto cellHeight = [&](int column, const QString &text) {
        if (text.isEmpty())
            return lineHeight;
        const int lines = int(text.count(QChar::LineSeparator)) + 1;
        if (!m_fit.wrapped.value(column) && lines == 1)
            return lineHeight;
        QTextLayout layout(text, gridFont, device);
        return layText(layout, widths.at(column) - 2 * padX, Qt::AlignLeft);
    };
    // The tallest cell plus the padding above and below; a row of empty texts still gets one line
    // height.
    const auto rowHeight = [&](const QStringList &texts) {
        qreal tallest = lineHeight;
        for (int c = 0; c < columnCount; ++c)
            tallest = std::max(tallest, cellHeight(c, texts.at(c)));
        return tallest + 2 * padY;
    };

    const QFontMetricsF pageMetrics(pageFont, device);
    // In the coordinates of the scaled page, so the page number sits at the foot of the enlarged
    // page.
    const qreal pageFootTop = page.height() - pageMetrics.height();
    const qreal bottom = pageFootTop - gap; // rows end above the page number

    QPen line(LineColor);
    line.setWidthF(0.5 * point);
    // In the counting pass this returns at once; callers advance y themselves.
    const auto drawRow = [&](qreal top, qreal height, const QStringList &texts, const QColor &fill, bool isHeader) {
        if (!drawing)
            return;
        qreal left = 0;
        painter.setFont(gridFont);
        for (int c = 0; c < columnCount; ++c) {
            const QRectF cell(left, top, widths.at(c), height);
            if (fill.isValid())
                painter.fillRect(cell, fill);
            painter.setPen(Qt::black);
            // The footer row takes its cells' types from ReportFooterColumn, so that alignment
            // follows the totals' type.
            const ReportColumn::Type type = fill == FooterColor ? ReportFooterColumn(columns.at(c)).type : columns.at(c).type;
            const Qt::Alignment alignment = isHeader ? Qt::AlignHCenter : isNumber(type) ? Qt::AlignRight : Qt::AlignLeft;
            const QRectF area = cell.adjusted(padX, padY, -padX, -padY);
            const QString &text = texts.at(c);
            // Single-line texts in columns that do not wrap are drawn on one line without
            // clipping, since the fit sized the column to its widest text. All other texts go
            // through layText and are clipped to the cell, which also cuts a row shortened at the
            // page foot.
            if (!text.contains(QChar::LineSeparator) && !m_fit.wrapped.value(c)) {
                painter.drawText(area, int(alignment) | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
            } else if (!text.isEmpty()) {
                QTextLayout layout(text, gridFont, device);
                const qreal height = layText(layout, area.width(), alignment);
                painter.save();
                painter.setClipRect(cell, Qt::IntersectClip);
                // A text shorter than its cell is centred vertically; a taller one starts at the
                // top of the cell.
                layout.draw(&painter, QPointF(area.left(), area.top() + std::max<qreal>(0, (area.height() - height) / 2)));
                painter.restore();
            }
            painter.setPen(line);
            painter.drawRect(cell);
            left += widths.at(c);
        }
    };

    // Shared with drawPageFoot, drawPageHead and turnPage. The page foot prints it, and the head
    // adds the print date only while it is 1.
    int pageNumber = 1;
    const auto drawPageFoot = [&] {
        if (!drawing)
            return;
        painter.setFont(pageFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, pageFootTop, page.width(), pageMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("쪽 %1 / %2").arg(pageNumber).arg(pageCount));
    };
    const qreal titleHeight = QFontMetricsF(titleFont, device).height();
    const qreal lineFontHeight = QFontMetricsF(lineFont, device).height();
    // Every page opens with the report's title and period; the first adds the print date.
    qreal y = 0;
    const auto drawPageHead = [&] {
        // Every head restarts y at the top of the page; the counting pass advances y by the same
        // amounts.
        y = 0;
        if (drawing) {
            painter.setPen(Qt::black);
            painter.setFont(titleFont);
            painter.drawText(QRectF(0, y, page.width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter, heading.title);
        }
        y += titleHeight + gap;
        if (drawing)
            painter.setFont(lineFont);
        if (!heading.period.isEmpty()) {
            if (drawing)
                painter.drawText(QRectF(0, y, page.width(), lineFontHeight), Qt::AlignLeft | Qt::AlignVCenter, heading.period);
            y += lineFontHeight + gap / 2;
        }
        if (pageNumber == 1) {
            if (drawing)
                painter.drawText(QRectF(0, y, page.width(), lineFontHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                 QStringLiteral("출력일 : ") + m_printDate.toString(QStringLiteral("yyyy-MM-dd")));
            y += lineFontHeight + gap;
        } else {
            y += gap / 2;
        }
    };
    // Records that newPage() refused while inside the row callback, so the outcome can still be
    // seen after forEachRow returns.
    bool stopped = false;
    const auto turnPage = [&] {
        // The foot is drawn before newPage(), which leaves the current page. The number is raised
        // only after a successful turn.
        drawPageFoot();
        if (drawing && !(*newPage)()) {
            stopped = true;
            return false;
        }
        ++pageNumber;
        setUpPage();
        drawPageHead();
        return true;
    };

    if (drawing)
        painter.setRenderHint(QPainter::Antialiasing, false);
    drawPageHead();
    if (!m_chart.isEmpty()) {
        // Each part of the chart as high as a share of the first page; as many parts as its bars
        // need for their whole labels, a new page where the next one does not fit.
        const qreal height = (bottom - y) * ChartShare;
        for (const ReportChart &part : m_chart.partsFor(chartFont, device, QSizeF(page.width(), height))) {
            // A part that fits on the current page goes there. Otherwise a new page starts, and y
            // restarts under its head.
            if (y + height > bottom && !turnPage())
                return 0;
            if (drawing) {
                painter.save();
                painter.setFont(chartFont);
                part.paint(painter, QRectF(0, y, page.width(), height));
                painter.restore();
                painter.setPen(LineColor);
                painter.drawRect(QRectF(0, y, page.width(), height));
            }
            y += height + gap;
        }
    }
    if (columnCount == 0) {
        // A report without columns still has its head, chart and page number, and counts its
        // pages.
        drawPageFoot();
        return pageNumber;
    }

    QStringList captions;
    for (const ReportColumn &column : columns)
        captions << paragraph(column.caption);
    // Measured once and reused for the header repeated on every later page.
    const qreal headerHeight = rowHeight(captions);
    // The header row never stands alone at the foot of a page.
    if (y + headerHeight + lineHeight + 2 * padY > bottom && !turnPage())
        return 0;
    drawRow(y, headerHeight, captions, HeaderColor, true);
    y += headerHeight;
    bool pageHasRows = false;
    // The page turns only when it already holds a row, so a row taller than an empty page is drawn
    // there anyway.
    const auto printRow = [&](const QStringList &texts, bool isFooter) {
        const qreal height = rowHeight(texts);
        if (y + height > bottom && pageHasRows) {
            if (!turnPage())
                return false;
            drawRow(y, headerHeight, captions, HeaderColor, true);
            y += headerHeight;
            pageHasRows = false;
        }
        // A row taller than a whole page is cut at its foot.
        drawRow(y, std::min(height, std::max(bottom - y, lineHeight)), texts, isFooter ? FooterColor : QColor(), false);
        // y advances by the full height, so after a cut row the next row turns the page.
        y += height;
        pageHasRows = true;
        return true;
    };
    ReportFooterTotals totals(columns);
    // The totals are summed again in this pass, so the footer matches the rows actually printed.
    const bool passed = m_source.forEachRow([&](const QVariantList &row) {
        totals.add(row);
        return printRow(rowTexts(columns, row, false), false);
    });
    // Either the source failed or a new page was refused; both report 0 pages.
    if (!passed || stopped)
        return 0;
    if (heading.hasFooter && !printRow(rowTexts(columns, totals.values(), true), true))
        return 0;
    drawPageFoot();
    return pageNumber;
}

bool ExportReportPdf(const QString &fileName, ReportSource &source, QDate printDate, QString *error,
                     const ReportChart &chart)
{
    // The error is cleared first, so a stale message never survives a success.
    if (error)
        error->clear();
    return WriteWholeFile(
        fileName,
        [&](QIODevice &device, QString *why) {
            int pages = 0;
            {
                // The writer's scope ends inside this block, so it is gone before the callback
                // returns the device to WriteWholeFile.
                QPdfWriter writer(&device);
                writer.setTitle(source.heading().title);
                writer.setCreator(QCoreApplication::applicationName());
                writer.setPageSize(QPageSize(QPageSize::A4));
                ReportPrinter::preparePage(writer);
                ReportPrinter printer(source, printDate);
                printer.setChart(chart);
                pages = printer.print(writer);
            }
            if (pages > 0)
                return true;
            *why = source.errorString().isEmpty() ? QStringLiteral("보고서를 쓸 수 없습니다.") : source.errorString();
            return false;
        },
        error);
}

bool ExportReportPdf(const QString &fileName, const ReportTable &table, QDate printDate, QString *error)
{
    // This overload passes no chart.
    ReportTableSource source(table);
    return ExportReportPdf(fileName, source, printDate, error);
}

void ShowReportPrintPreview(QWidget *parent, ReportSource &source, const ReportChart &chart)
{
    // The printer and the dialog live on the stack for the modal exec(). The source and chart are
    // captured by reference and must live as long.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(source.heading().title);
    ReportPrinter::preparePage(printer);
    QPrintPreviewDialog preview(&printer, parent);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&source, &chart](QPrinter *target) {
        // Each repaint builds a new ReportPrinter, so the source is measured again and today's
        // date is read again.
        ReportPrinter report(source, QDate::currentDate());
        report.setChart(chart);
        report.print(*target);
    });
    preview.exec();
}

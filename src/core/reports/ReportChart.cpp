/*
 * Turns a report source's rows into bar labels and per-meal or rate series, then lays them out and
 * paints them with QPainter. fromSource reads the rows once. layout() places the plot, one slice
 * per bar and the labels, trying label sizes from largest to smallest. paint() draws from that
 * layout. barsThatFit(), split() and partsFor() cut a chart into parts that keep the whole chart's
 * axis top. writePng() renders each part into its own file through WriteWholeFile.
 */
#include "ReportChart.h"

#include "ReportSource.h"
#include "WholeFileWrite.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

const QColor MealColours[] = {QColor(242, 169, 59), QColor(76, 145, 65), QColor(63, 110, 178)};
const QColor RateColour(63, 110, 178);
const QColor AxisColour(90, 90, 90);
const QColor GridColour(220, 220, 220);

// MealFields, MealNames and MealColours share one meal order, and fromSource indexes all three by
// the same meal number.
const QStringList MealFields = {QStringLiteral("BREAKFAST"), QStringLiteral("LUNCH"), QStringLiteral("DINNER")};
const QStringList MealNames = {QStringLiteral("아침"), QStringLiteral("점심"), QStringLiteral("저녁")};

// A round step for the value axis: 1, 2 or 5 times a power of ten, about five steps to the top.
double axisStep(double largest)
{
    // A chart with no positive value still gets a step of 1, so the axis has a height.
    if (largest <= 0)
        return 1;
    // Example: largest 73 gives rough 14.6 and power 10. Factor 1 gives 10, which is too small, so
    // factor 2 gives 20. Small data is held at 1: largest 3 gives rough 0.6, and the first match,
    // 1.0, is returned.
    const double rough = largest / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough)
            return std::max(factor * power, 1.0);
    }
    return 10 * power;
}

// Labels may be set smaller than the chart's other texts, down to this share of their size.
constexpr qreal SmallestLabel = 0.8;
// layout() tries these scales in this order. The first scale at which some label mode fits is
// kept.
const qreal LabelScales[] = {1.0, 0.9, SmallestLabel};
// A label on one or two lines keeps this share of its bar's slice, so neighbours stay apart.
constexpr qreal LabelRoom = 0.92;

QFont scaled(const QFont &font, qreal scale)
{
    QFont result = font;
    // Pixel-sized fonts, as pngFont() makes, scale in whole pixels and never drop below 1.
    // Point-sized fonts scale in points.
    if (font.pixelSize() > 0)
        result.setPixelSize(std::max(1, qRound(font.pixelSize() * scale)));
    else
        result.setPointSizeF(font.pointSizeF() * scale);
    return result;
}

// "1-1반 아침" on two lines: up to the first blank, and the rest.
QStringList twoLines(const QString &label)
{
    // Only the first blank splits the label: "1-2 점심" becomes "1-2" and "점심", and any further
    // blanks stay in the second line.
    const qsizetype blank = label.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {label};
    return {label.left(blank), label.mid(blank + 1)};
}

QString figure(double value)
{
    QLocale c = QLocale::c();
    // The C locale omits group separators by default. Resetting the options turns them on, so 1500
    // prints as "1,500".
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    // Whole values print with no decimals (80 gives "80"). Others print with one decimal (12.34
    // gives "12.3").
    return value == std::floor(value) ? c.toString(qint64(value)) : c.toString(value, 'f', 1);
}

} // namespace

ReportChart ReportChart::fromSource(ReportSource &source)
{
    const ReportHeading &heading = source.heading();
    ReportChart chart;
    QList<int> valueColumns;
    int labelColumn = -1;
    switch (heading.chart) {
    case ReportChartKind::DailyMeals:
    case ReportChartKind::MonthlyMeals:
        // Daily charts take their labels from SDATE and monthly charts from MON. A negative column
        // index is treated as absent later: the label is left empty, or the value is 0.
        labelColumn = heading.columnOf(heading.chart == ReportChartKind::DailyMeals ? QStringLiteral("SDATE")
                                                                                      : QStringLiteral("MON"));
        for (int meal = 0; meal < MealFields.size(); ++meal) {
            valueColumns << heading.columnOf(MealFields.at(meal));
            // Series are appended in the same order as valueColumns, so m_series[s] pairs with
            // valueColumns[s] in the row loop below.
            chart.m_series.append({MealNames.at(meal), MealColours[meal], {}});
        }
        break;
    case ReportChartKind::ClassRates:
        valueColumns << heading.columnOf(QStringLiteral("RATE"));
        chart.m_series.append({QStringLiteral("이용률"), RateColour, {}});
        break;
    case ReportChartKind::None:
        return chart;
    }
    const int grade = heading.columnOf(QStringLiteral("GRADE"));
    const int classroom = heading.columnOf(QStringLiteral("CLASSROOM"));
    const int meal = heading.columnOf(QStringLiteral("MEAL"));
    // Each row adds one category and one value to every series, so all lists keep the same length,
    // one entry per bar.
    const bool passed = source.forEachRow([&](const QVariantList &row) {
        QString label;
        if (heading.chart == ReportChartKind::ClassRates) {
            // A class-rate label reads "grade-class meal", for example "1-2 점심". twoLines()
            // therefore breaks it after the class.
            label = QStringLiteral("%1-%2 %3").arg(row.value(grade).toString(), row.value(classroom).toString(),
                                                   row.value(meal).toString());
        } else if (labelColumn >= 0) {
            label = ReportCellText(row.value(labelColumn), heading.columns.at(labelColumn));
        }
        chart.m_categories << label;
        for (int s = 0; s < valueColumns.size(); ++s)
            chart.m_series[s].values << (valueColumns.at(s) >= 0 ? row.value(valueColumns.at(s)).toDouble() : 0.0);
        return true;
    });
    // A failed read gives a default chart of kind None, never a partial one. m_kind is set only
    // after every row was read.
    if (!passed)
        return {};
    chart.m_kind = heading.chart;
    return chart;
}

QString ReportChart::title() const
{
    QString text;
    switch (m_kind) {
    case ReportChartKind::DailyMeals:
        text = QStringLiteral("일별 식수");
        break;
    case ReportChartKind::MonthlyMeals:
        text = QStringLiteral("월별 식수");
        break;
    case ReportChartKind::ClassRates:
        text = QStringLiteral("학급별 이용률 (%)");
        break;
    case ReportChartKind::None:
        break;
    }
    if (m_parts > 1)
        text += QStringLiteral(" (%1/%2)").arg(m_part).arg(m_parts);
    return text;
}

double ReportChart::largest() const
{
    double top = 0;
    // Daily bars stack the meals, so the top is the largest column sum, with negative values
    // counted as zero. The other kinds compare single values.
    if (m_kind == ReportChartKind::DailyMeals) {
        for (int c = 0; c < m_categories.size(); ++c) {
            double stacked = 0;
            for (const Series &s : m_series)
                stacked += std::max(0.0, s.values.value(c));
            top = std::max(top, stacked);
        }
    } else {
        for (const Series &s : m_series) {
            for (double value : s.values)
                top = std::max(top, value);
        }
    }
    // The rate axis reaches at least 100, so a full rate meets the top line.
    return m_kind == ReportChartKind::ClassRates ? std::max(top, 100.0) : top;
}

double ReportChart::axisTop() const
{
    // A part uses the scale that split() copied from its whole chart.
    if (m_axisTop > 0)
        return m_axisTop;
    const double step = axisStep(largest());
    // The top is rounded up to a whole step: largest 73 with step 20 gives 80. An all-zero chart
    // gets step 1, and the max keeps the top at 1.
    return std::max(step, std::ceil(largest() / step) * step);
}

ReportChart::Layout ReportChart::layout(const QFont &font, const QPaintDevice *device, const QRectF &area) const
{
    Layout layout;
    const QFontMetricsF metrics(font, device);
    const qreal line = metrics.height();
    const qreal unit = line * 0.55;

    // Title, legend, then the plot; the value axis's figures at its left.
    qreal top = area.top() + unit + line * 1.3;
    if (m_series.size() > 1)
        top += line * 1.3;
    top += line * 0.5; // half of the top figure stands above the plot
    // The width is taken from the top figure's text, with at least one digit's width even when the
    // top is small.
    const qreal figureWidth = std::max(metrics.horizontalAdvance(figure(axisTop())), metrics.horizontalAdvance(QStringLiteral("0")));
    layout.plot = QRectF(QPointF(area.left() + unit * 1.5 + figureWidth + unit * 0.5, top),
                         QPointF(area.right() - unit * 1.5, area.bottom()));
    const int count = int(m_categories.size());
    // With no bars or no width, `bands` stays empty and `fits` false. paint() then stops after the
    // title and legend.
    if (count == 0 || layout.plot.width() <= 0)
        return layout;
    const qreal band = layout.plot.width() / count;

    // The largest type and the flattest setting in which every label fits its slice.
    qreal labelHeight = 0;
    bool placed = false;
    // Each scale tries one line, then two lines, then upright. The next, smaller scale is tried
    // only when even an upright label, one line high, is wider than the slice.
    for (qreal scale : LabelScales) {
        const QFont labelFont = scaled(font, scale);
        const QFontMetricsF labelMetrics(labelFont, device);
        qreal widest = 0;
        qreal widestLine = 0;
        bool broken = false;
        for (const QString &category : m_categories) {
            widest = std::max(widest, labelMetrics.horizontalAdvance(category));
            const QStringList lines = twoLines(category);
            broken = broken || lines.size() > 1;
            for (const QString &part : lines)
                widestLine = std::max(widestLine, labelMetrics.horizontalAdvance(part));
        }
        layout.labelFont = labelFont;
        if (widest <= band * LabelRoom) {
            layout.mode = LabelMode::OneLine;
            labelHeight = labelMetrics.height();
        } else if (broken && widestLine <= band * LabelRoom) {
            layout.mode = LabelMode::TwoLines;
            labelHeight = 2 * labelMetrics.height();
        } else if (labelMetrics.height() <= band) {
            layout.mode = LabelMode::Upright;
            // Upright labels stand as tall as the longest label is wide.
            labelHeight = widest;
        } else {
            continue;
        }
        placed = true;
        break;
    }
    // When no scale fits, labelHeight stays 0, so the plot takes the full height. labelFont is
    // then the smallest scale and `fits` stays false.
    layout.plot.setBottom(area.bottom() - unit * 0.8 - labelHeight - unit * 0.4);
    if (layout.plot.height() <= line)
        return layout; // too low for bars and labels: nothing fits

    const QFontMetricsF labelMetrics(layout.labelFont, device);
    // Labels start a small gap under the plot's bottom, inside the room reserved just above.
    const qreal labelTop = layout.plot.bottom() + unit * 0.4;
    for (int c = 0; c < count; ++c) {
        const QRectF slice(layout.plot.left() + c * band, layout.plot.top(), band, layout.plot.height());
        layout.bands << slice;
        const qreal centre = slice.center().x();
        const QString &category = m_categories.at(c);
        qreal width = 0;
        switch (layout.mode) {
        case LabelMode::OneLine:
            width = labelMetrics.horizontalAdvance(category);
            layout.labels << QRectF(centre - width / 2, labelTop, width, labelMetrics.height());
            break;
        case LabelMode::TwoLines:
            for (const QString &part : twoLines(category))
                width = std::max(width, labelMetrics.horizontalAdvance(part));
            layout.labels << QRectF(centre - width / 2, labelTop, width, 2 * labelMetrics.height());
            break;
        case LabelMode::Upright:
            width = labelMetrics.horizontalAdvance(category);
            // An upright label's box is one line wide, centred on the slice, and as tall as its
            // text is long.
            layout.labels << QRectF(centre - labelMetrics.height() / 2, labelTop, labelMetrics.height(), width);
            break;
        }
    }
    // `fits` is true only when a label mode was found and the plot kept more than a line of
    // height.
    layout.fits = placed;
    return layout;
}

void ReportChart::paint(QPainter &painter, const QRectF &area) const
{
    painter.save();
    painter.fillRect(area, Qt::white);
    const QFont font = painter.font();
    const QFontMetricsF metrics(font, painter.device());
    const qreal line = metrics.height();
    const qreal unit = line * 0.55;
    // The layout is measured with the painter's own font and device, so its sizes match the texts
    // drawn here.
    const Layout layout = this->layout(font, painter.device(), area);

    // Title and legend.
    QFont titleFont = font;
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left(), area.top() + unit, area.width(), line), Qt::AlignHCenter | Qt::TextDontClip,
                     title());
    painter.setFont(font);
    if (m_series.size() > 1) {
        qreal legendX = area.left() + 2 * unit;
        // This is the same height that layout() reserved for the legend line under the title.
        const qreal legendY = area.top() + unit + line * 1.3;
        for (const Series &s : m_series) {
            painter.fillRect(QRectF(legendX, legendY + line * 0.2, line * 0.6, line * 0.6), s.colour);
            legendX += line * 0.8;
            painter.drawText(QPointF(legendX, legendY + metrics.ascent()), s.name);
            legendX += metrics.horizontalAdvance(s.name) + line;
        }
    }
    const QRectF plot = layout.plot;
    // Without bands, layout() gave up. Only the title and legend are drawn.
    if (layout.bands.isEmpty()) {
        painter.restore();
        return;
    }

    // Grid lines and figures along the value axis.
    const double top = axisTop();
    // The step is recomputed from the top. For a top of 80 this gives 20 again, so the grid reads
    // 0, 20, 40, 60, 80.
    const double step = axisStep(top);
    // Half a step of slack keeps the top line from being lost to floating-point sums of the step.
    for (double value = 0; value <= top + step / 2; value += step) {
        const qreal y = plot.bottom() - value / top * plot.height();
        painter.setPen(GridColour);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(AxisColour);
        painter.drawText(QRectF(area.left(), y - line / 2, plot.left() - area.left() - unit * 0.5, line),
                         Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, figure(value));
    }

    // Bars, and each one's label under it.
    const bool sideBySide = m_kind == ReportChartKind::MonthlyMeals;
    const QFontMetricsF labelMetrics(layout.labelFont, painter.device());
    painter.setFont(layout.labelFont);
    for (int c = 0; c < layout.bands.size(); ++c) {
        const QRectF &slice = layout.bands.at(c);
        // Few bars stay bars: no wider than a few lines of text.
        const qreal barRoom = std::min(slice.width() * 0.75, line * (sideBySide ? 2.0 * m_series.size() : 3.0));
        const qreal start = slice.left() + (slice.width() - barRoom) / 2;
        qreal stacked = 0;
        for (int s = 0; s < m_series.size(); ++s) {
            // Negative values draw with no height, as largest() counts them.
            const double value = std::max(0.0, m_series.at(s).values.value(c));
            const qreal length = value / top * plot.height();
            QRectF bar;
            if (sideBySide) {
                const qreal width = barRoom / m_series.size();
                bar = QRectF(start + s * width, plot.bottom() - length, width, length);
            } else {
                // Stacked bars grow upward, each series on top of the ones before it.
                bar = QRectF(start, plot.bottom() - stacked - length, barRoom, length);
                stacked += length;
            }
            painter.fillRect(bar, m_series.at(s).colour);
        }
        // When the layout does not fit, the bars are still drawn, but no label is.
        if (!layout.fits)
            continue;
        painter.setPen(Qt::black);
        const QRectF &label = layout.labels.at(c);
        const QString &category = m_categories.at(c);
        switch (layout.mode) {
        case LabelMode::OneLine:
            painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, category);
            break;
        case LabelMode::TwoLines:
            painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                             twoLines(category).join(QLatin1Char('\n')));
            break;
        case LabelMode::Upright:
            // Read from the bottom up, ending right under the bar.
            painter.save();
            // After the -90 degree turn, local x points up the page and local y to the right. The
            // box from x = -height to 0 therefore lies under the origin at the label's top.
            painter.translate(label.center().x(), label.top());
            painter.rotate(-90);
            painter.drawText(QRectF(-label.height(), -label.width() / 2, label.height(), label.width()),
                             Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, category);
            painter.restore();
            break;
        }
    }
    painter.setPen(AxisColour);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.restore();
}

int ReportChart::barsThatFit(const QFont &font, const QPaintDevice *device, const QSizeF &area) const
{
    const int count = int(m_categories.size());
    // An empty chart counts as one bar, so split() hands it back whole.
    if (count == 0)
        return 1;
    const Layout whole = layout(font, device, QRectF(QPointF(0, 0), area));
    if (whole.fits)
        return count;
    // Upright labels in the smallest type need the narrowest slices.
    const qreal narrowest = QFontMetricsF(scaled(font, SmallestLabel), device).height();
    // Every slice is assumed at its narrowest, one line of the smallest label type. The count is
    // held between 1 and the number of bars.
    return std::clamp(int(whole.plot.width() / narrowest), 1, count);
}

qreal ReportChart::widthForAllBars(const QFont &font, const QPaintDevice *device, qreal height) const
{
    // The margins beside the plot do not depend on the width; upright labels in the chart's own
    // type need a slice as wide as a line.
    const qreal probe = 1000;
    const Layout sample = layout(font, device, QRectF(0, 0, probe, height));
    // The margins are whatever a 1000-wide area leaves beside its plot. They only depend on the
    // height and the font.
    const qreal margins = probe - sample.plot.width();
    // A little over one line, so that the upright test (line height not above the slice) passes at
    // full size.
    const qreal slice = QFontMetricsF(font, device).height() * 1.05;
    return margins + slice * m_categories.size();
}

QList<ReportChart> ReportChart::split(int bars) const
{
    const int count = int(m_categories.size());
    if (bars <= 0 || count <= bars)
        return {*this};
    // `parts` is the fewest parts of at most `bars` bars, and `each` spreads the bars evenly. For
    // example, 23 bars at 10 each give 3 parts of 8, 8 and 7.
    const int parts = (count + bars - 1) / bars;
    const int each = (count + parts - 1) / parts;
    QList<ReportChart> result;
    for (int part = 0; part < parts; ++part) {
        ReportChart piece;
        piece.m_kind = m_kind;
        // Pinning the whole chart's axis top makes every part draw on one scale, so bars in
        // different parts compare directly.
        piece.m_axisTop = axisTop();
        piece.m_part = part + 1;
        piece.m_parts = parts;
        piece.m_categories = m_categories.mid(part * each, each);
        for (const Series &s : m_series)
            piece.m_series.append({s.name, s.colour, s.values.mid(part * each, each)});
        result << piece;
    }
    return result;
}

QList<ReportChart> ReportChart::partsFor(const QFont &font, const QPaintDevice *device, const QSizeF &area) const
{
    return split(barsThatFit(font, device, area));
}

QFont ReportChart::pngFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")});
    font.setPixelSize(16);
    return font;
}

QString ReportChart::partFileName(const QString &fileName, int part)
{
    if (part <= 1)
        return fileName;
    const QFileInfo info(fileName);
    // completeBaseName keeps inner dots, so "a.b.png" with part 2 gives "a.b-2.png".
    QString name = info.completeBaseName() + QStringLiteral("-%1").arg(part);
    if (!info.suffix().isEmpty())
        name += u'.' + info.suffix();
    // A name given without a folder stays without one.
    return fileName.contains(QLatin1Char('/')) ? info.dir().filePath(name) : name;
}

bool ReportChart::writePng(const QString &fileName, const QSize &size, QString *error, QStringList *written) const
{
    QImage probe(1, 1, QImage::Format_RGB32); // the image's resolution, for measuring
    // Measuring on an image makes the font metrics use the image's resolution, the same one the
    // parts are painted at.
    const QList<ReportChart> parts = partsFor(pngFont(), &probe, QSizeF(size));
    for (int part = 0; part < parts.size(); ++part) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setFont(pngFont());
            parts.at(part).paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        const QString name = partFileName(fileName, part + 1);
        // Each part is written in turn. The first failure returns false, and parts already written
        // stay on disk and in `written`.
        const bool saved = WriteWholeFile(
            name,
            [&image](QIODevice &device, QString *why) {
                if (image.save(&device, "PNG"))
                    return true;
                *why = QStringLiteral("그림을 저장하지 못했습니다.");
                return false;
            },
            error);
        if (!saved)
            return false;
        if (written)
            *written << name;
    }
    return true;
}

#include "ReportChart.h"

#include "ReportSource.h"
#include "WholeFileWrite.h"

#include <QBuffer>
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

const QStringList MealFields = {QStringLiteral("BREAKFAST"), QStringLiteral("LUNCH"), QStringLiteral("DINNER")};
const QStringList MealNames = {QStringLiteral("아침"), QStringLiteral("점심"), QStringLiteral("저녁")};

// A round step for the value axis: 1, 2 or 5 times a power of ten, about five steps to the top.
double axisStep(double largest)
{
    if (largest <= 0)
        return 1;
    const double rough = largest / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough)
            return std::max(factor * power, 1.0);
    }
    return 10 * power;
}

QString figure(double value)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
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
        labelColumn = heading.columnOf(heading.chart == ReportChartKind::DailyMeals ? QStringLiteral("SDATE")
                                                                                      : QStringLiteral("MON"));
        for (int meal = 0; meal < MealFields.size(); ++meal) {
            valueColumns << heading.columnOf(MealFields.at(meal));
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
    const bool passed = source.forEachRow([&](const QVariantList &row) {
        QString label;
        if (heading.chart == ReportChartKind::ClassRates) {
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
    if (!passed)
        return {};
    chart.m_kind = heading.chart;
    return chart;
}

QString ReportChart::title() const
{
    switch (m_kind) {
    case ReportChartKind::DailyMeals:
        return QStringLiteral("일별 식수");
    case ReportChartKind::MonthlyMeals:
        return QStringLiteral("월별 식수");
    case ReportChartKind::ClassRates:
        return QStringLiteral("학급별 이용률 (%)");
    case ReportChartKind::None:
        break;
    }
    return {};
}

double ReportChart::largest() const
{
    double top = 0;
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
    return m_kind == ReportChartKind::ClassRates ? std::max(top, 100.0) : top;
}

void ReportChart::paint(QPainter &painter, const QRectF &area) const
{
    painter.save();
    painter.fillRect(area, Qt::white);
    QFont font = painter.font();
    const qreal unit = area.height() / 50; // texts and gaps follow the chart's size
    font.setPixelSize(std::max(1, int(unit * 1.6)));
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());
    const qreal line = metrics.height();

    // Title and legend.
    QFont titleFont = font;
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left(), area.top() + unit, area.width(), line), Qt::AlignHCenter, title());
    painter.setFont(font);
    qreal legendX = area.left() + 2 * unit;
    const qreal legendY = area.top() + unit + line * 1.4;
    if (m_series.size() > 1) {
        for (const Series &s : m_series) {
            painter.fillRect(QRectF(legendX, legendY + line * 0.2, line * 0.6, line * 0.6), s.colour);
            legendX += line * 0.8;
            painter.drawText(QPointF(legendX, legendY + metrics.ascent()), s.name);
            legendX += metrics.horizontalAdvance(s.name) + line;
        }
    }
    const qreal top = legendY + line * 1.6;

    const bool horizontal = m_kind == ReportChartKind::ClassRates;
    const double step = axisStep(largest());
    const double axisTop = std::max(step, std::ceil(largest() / step) * step);
    qreal labelWidth = 0;
    for (const QString &category : m_categories)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(category));
    const qreal figureWidth = metrics.horizontalAdvance(figure(axisTop)) + unit;

    // The plot: value axis left (bars upwards) or below (bars to the right).
    QRectF plot;
    if (horizontal)
        plot = QRectF(area.left() + 2 * unit + labelWidth, top, 0, 0);
    else
        plot = QRectF(area.left() + 2 * unit + figureWidth, top, 0, 0);
    plot.setRight(area.right() - 3 * unit);
    plot.setBottom(area.bottom() - 2 * unit - line * (horizontal ? 1.2 : 1.4));
    if (plot.width() <= 0 || plot.height() <= 0 || m_categories.isEmpty()) {
        painter.restore();
        return;
    }

    // Grid lines and figures along the value axis.
    painter.setPen(GridColour);
    for (double value = 0; value <= axisTop + step / 2; value += step) {
        const qreal share = value / axisTop;
        if (horizontal) {
            const qreal x = plot.left() + share * plot.width();
            painter.setPen(GridColour);
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            painter.setPen(AxisColour);
            painter.drawText(QRectF(x - figureWidth, plot.bottom() + unit * 0.5, 2 * figureWidth, line),
                             Qt::AlignHCenter, figure(value));
        } else {
            const qreal y = plot.bottom() - share * plot.height();
            painter.setPen(GridColour);
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            painter.setPen(AxisColour);
            painter.drawText(QRectF(area.left(), y - line / 2, plot.left() - area.left() - unit * 0.5, line),
                             Qt::AlignRight | Qt::AlignVCenter, figure(value));
        }
    }

    // Bars.
    const int count = int(m_categories.size());
    const qreal band = (horizontal ? plot.height() : plot.width()) / count;
    const qreal barRoom = band * 0.75;
    const bool sideBySide = m_kind == ReportChartKind::MonthlyMeals;
    // Category labels only where they do not crowd each other.
    const qreal labelRoom = horizontal ? line : metrics.horizontalAdvance(m_categories.value(0)) + unit;
    const int labelEvery = std::max(1, int(std::ceil(labelRoom / band)));
    for (int c = 0; c < count; ++c) {
        const qreal start = (horizontal ? plot.top() : plot.left()) + c * band + (band - barRoom) / 2;
        qreal stacked = 0;
        for (int s = 0; s < m_series.size(); ++s) {
            const double value = std::max(0.0, m_series.at(s).values.value(c));
            const qreal length = value / axisTop * (horizontal ? plot.width() : plot.height());
            QRectF bar;
            if (horizontal) {
                bar = QRectF(plot.left(), start, length, barRoom);
            } else if (sideBySide) {
                const qreal width = barRoom / m_series.size();
                bar = QRectF(start + s * width, plot.bottom() - length, width, length);
            } else {
                bar = QRectF(start, plot.bottom() - stacked - length, barRoom, length);
                stacked += length;
            }
            painter.fillRect(bar, m_series.at(s).colour);
        }
        if (c % labelEvery != 0)
            continue;
        painter.setPen(Qt::black);
        if (horizontal) {
            painter.drawText(QRectF(area.left(), start, plot.left() - area.left() - unit * 0.5, barRoom),
                             Qt::AlignRight | Qt::AlignVCenter, m_categories.at(c));
        } else {
            const qreal centre = start + barRoom / 2;
            const qreal width = band * labelEvery;
            painter.drawText(QRectF(centre - width / 2, plot.bottom() + unit * 0.5, width, line), Qt::AlignHCenter,
                             m_categories.at(c));
        }
    }
    painter.setPen(AxisColour);
    painter.drawLine(plot.bottomLeft(), horizontal ? plot.topLeft() : plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), horizontal ? plot.bottomRight() : plot.topLeft());
    painter.restore();
}

bool ReportChart::writePng(const QString &fileName, const QSize &size, QString *error) const
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = painter.font();
        font.setFamilies({QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")});
        painter.setFont(font);
        paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return WriteWholeFile(
        fileName,
        [&image](QIODevice &device, QString *why) {
            if (image.save(&device, "PNG"))
                return true;
            *why = QStringLiteral("그림을 저장하지 못했습니다.");
            return false;
        },
        error);
}

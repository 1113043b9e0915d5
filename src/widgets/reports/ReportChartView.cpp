/*
 * Shows a ReportChart inside a scroll area. A canvas widget paints the chart the view owns, so
 * setChart only copies into m_chart and asks for a repaint. fitCanvas sizes the canvas to the
 * viewport, widening it and giving up a scroll bar's height when the bars need more width. It runs
 * after every chart change and every resize.
 */
#include "ReportChartView.h"

#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace {

// The chart drawn to its own size, in the view's font.
class ChartCanvas : public QWidget
{
public:
    ChartCanvas(const ReportChart &chart, QWidget *parent)
        : QWidget(parent)
        , m_chart(chart)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font());
        m_chart.paint(painter, QRectF(rect()));
    }

private:
    // Refers to the view's own m_chart, so a setChart call changes what the next paint shows
    // without touching the canvas.
    const ReportChart &m_chart;
};

} // namespace

ReportChartView::ReportChartView(QWidget *parent)
    : QScrollArea(parent)
{
    setMinimumSize(240, 160);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_canvas = new ChartCanvas(m_chart, this);
    m_canvas->setObjectName(QStringLiteral("chartCanvas"));
    setWidget(m_canvas);
}

void ReportChartView::setChart(const ReportChart &chart)
{
    m_chart = chart;
    fitCanvas();
    m_canvas->update();
}

QSize ReportChartView::sizeHint() const
{
    return QSize(420, 320);
}

void ReportChartView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitCanvas();
}

// As wide as the view, or as wide as the bars need; as high as the view leaves beside a scroll bar.
void ReportChartView::fitCanvas()
{
    const QSize room = maximumViewportSize();
    int height = room.height();
    int width = room.width();
    if (!m_chart.isEmpty()) {
        // Width the bars need at the full height; only when it exceeds the viewport does the
        // horizontal scroll bar appear and take height away.
        const qreal needed = m_chart.widthForAllBars(m_canvas->font(), m_canvas, height);
        if (needed > width) {
            height -= horizontalScrollBar()->sizeHint().height();
            // Measured again at the reduced height, since the needed width depends on the height
            // passed in.
            width = int(std::ceil(m_chart.widthForAllBars(m_canvas->font(), m_canvas, height)));
        }
    }
    // Height is kept at least 1, so the canvas never gets an empty size.
    m_canvas->resize(width, std::max(height, 1));
}

#include "ReportChartView.h"

#include <QPainter>

ReportChartView::ReportChartView(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(240, 160);
}

void ReportChartView::setChart(const ReportChart &chart)
{
    m_chart = chart;
    update();
}

QSize ReportChartView::sizeHint() const
{
    return QSize(420, 320);
}

void ReportChartView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_chart.paint(painter, QRectF(rect()));
}

#pragma once

#include "ReportChart.h"

#include <QScrollArea>

// Shows a report's chart, drawn to the view's height. When its bars do not all fit the width with
// their whole labels, the chart gets the width it needs and scrolls sideways.
class ReportChartView : public QScrollArea
{
    Q_OBJECT

public:
    explicit ReportChartView(QWidget *parent = nullptr);

    void setChart(const ReportChart &chart);
    const ReportChart &chart() const { return m_chart; }
    // The widget the chart is painted on (as wide as the chart needs).
    QWidget *canvas() const { return m_canvas; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitCanvas();

    ReportChart m_chart;
    QWidget *m_canvas = nullptr;
};

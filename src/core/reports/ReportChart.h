#pragma once

#include "ReportTable.h"

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;
class ReportSource;

// A report's figures as a chart, drawn with QPainter on any device (a window, a printed page, an
// image): the daily totals as bars stacked by meal, the monthly totals as bars side by side by
// meal, the class rates as horizontal bars. The chart holds what the rows it was made from hold,
// so a chart made from the rows a grid shows follows the grid's filter.
class ReportChart
{
public:
    struct Series
    {
        QString name; // "아침", "점심", "저녁", or "이용률"
        QColor colour;
        QList<double> values; // one per category, 0 for NULL
    };

    ReportChart() = default;
    // Reads the rows of the source (one pass); an empty chart for a report without one, or when
    // the source fails.
    static ReportChart fromSource(ReportSource &source);

    ReportChartKind kind() const { return m_kind; }
    bool isEmpty() const { return m_kind == ReportChartKind::None; }
    QString title() const;
    // The bars' labels: a day, a month, or "grade-class meal".
    const QStringList &categories() const { return m_categories; }
    const QList<Series> &series() const { return m_series; }

    // Draws the chart into the area (on a white ground, title at the top, legend, axis with
    // figures); the painter's font family is used for the texts.
    void paint(QPainter &painter, const QRectF &area) const;
    // The chart alone as a PNG image of the size, replacing the file only once it is complete.
    // False with a Korean *error.
    bool writePng(const QString &fileName, const QSize &size, QString *error) const;

    static constexpr int PngWidth = 800;
    static constexpr int PngHeight = 500;

private:
    double largest() const;

    ReportChartKind m_kind = ReportChartKind::None;
    QStringList m_categories;
    QList<Series> m_series;
};

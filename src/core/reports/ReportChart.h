#pragma once

#include "ReportTable.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;
class QPaintDevice;
class ReportSource;

// A report's figures as a chart, drawn with QPainter on any device (a window, a printed page, an
// image): the daily totals as bars stacked by meal, the monthly totals as bars side by side by
// meal, the class rates as one bar per grade, class and meal. Bars stand upright with each one's
// whole label under it: on one line, on two lines (broken at the blank) or turned upright when the
// bars are narrow, in a smaller type only down to four fifths of the chart's. What does not fit
// so is split into parts on the whole chart's scale (split(), partsFor()): pages of a printout,
// further PNG files, a scrolled chart in the window. The chart holds what the rows it was made
// from hold, so a chart made from the rows a grid shows follows the grid's filter.
class ReportChart
{
public:
    struct Series
    {
        QString name; // "아침", "점심", "저녁", or "이용률"
        QColor colour;
        QList<double> values; // one per category, 0 for NULL
    };

    // How the labels under the bars are set.
    enum class LabelMode { OneLine, TwoLines, Upright };

    // Where everything of a chart goes in an area, in the painter's coordinates.
    struct Layout
    {
        bool fits = false;        // every bar has its whole label under it
        QRectF plot;              // the bars' area, value axis on its left
        QList<QRectF> bands;      // one per bar: the slice of the plot it stands in
        QList<QRectF> labels;     // one per bar: the box its label's text takes
        LabelMode mode = LabelMode::OneLine;
        QFont labelFont;
    };

    ReportChart() = default;
    // Reads the rows of the source (one pass); an empty chart for a report without one, or when
    // the source fails.
    static ReportChart fromSource(ReportSource &source);

    ReportChartKind kind() const { return m_kind; }
    bool isEmpty() const { return m_kind == ReportChartKind::None; }
    // "학급별 이용률 (%)"; a part adds its number: "학급별 이용률 (%) (2/3)".
    QString title() const;
    // The bars' labels: a day, a month, or "grade-class meal".
    const QStringList &categories() const { return m_categories; }
    const QList<Series> &series() const { return m_series; }

    // The layout of the chart in `area` with `font` for its texts (sizes in the device's units).
    Layout layout(const QFont &font, const QPaintDevice *device, const QRectF &area) const;
    // Draws the chart into the area (on a white ground, title at the top, legend, value axis with
    // figures, labels under the bars), its texts in the painter's font. Labels that do not fit
    // whole are left out: split the chart first.
    void paint(QPainter &painter, const QRectF &area) const;

    // How many bars fit side by side with their whole labels in an area of that size (at least 1).
    int barsThatFit(const QFont &font, const QPaintDevice *device, const QSizeF &area) const;
    // The width an area of that height needs for every bar to fit.
    qreal widthForAllBars(const QFont &font, const QPaintDevice *device, qreal height) const;
    // The chart in parts of at most `bars` bars each, as even as they come, all on the whole
    // chart's value axis; the chart itself when it has no more bars than that.
    QList<ReportChart> split(int bars) const;
    // The parts that each fit an area of that size.
    QList<ReportChart> partsFor(const QFont &font, const QPaintDevice *device, const QSizeF &area) const;

    // The chart as PNG images of the size, each replacing its file only once complete: the first
    // part at `fileName`, the further ones beside it as NAME-2.png, NAME-3.png, ...
    // (partFileName); `written` gets every path. False with a Korean *error.
    bool writePng(const QString &fileName, const QSize &size, QString *error, QStringList *written = nullptr) const;
    // "rates.png", 3: "rates-3.png"; part 1 is the name itself.
    static QString partFileName(const QString &fileName, int part);
    // The texts of a PNG image: NanumGothic, 16 pixels.
    static QFont pngFont();

    static constexpr int PngWidth = 800;
    static constexpr int PngHeight = 500;

private:
    double largest() const;
    double axisTop() const;

    ReportChartKind m_kind = ReportChartKind::None;
    QStringList m_categories;
    QList<Series> m_series;
    double m_axisTop = 0; // a part keeps the whole chart's scale
    int m_part = 0;       // 1-based number of a part, 0 for a whole chart
    int m_parts = 0;
};

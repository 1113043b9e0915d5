// Charts read at a school's size: every bar of the class-rate chart has its whole label under it,
// at 36 bars (12 classes x 3 meals) and 90 (30 x 3), in the 800 x 500 image and on an A4 page;
// what does not fit is split into parts on one scale, written as NAME.png, NAME-2.png, ...
#include "ReportChart.h"
#include "ReportTableSource.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The class rates of `classes` classes in grades of six, every meal of each.
ReportTable classRates(int classes)
{
    ReportTable table;
    table.title = QStringLiteral("학급별 이용률");
    table.chart = ReportChartKind::ClassRates;
    table.columns = {{QStringLiteral("GRADE"), QStringLiteral("학년")},
                     {QStringLiteral("CLASSROOM"), QStringLiteral("학급")},
                     {QStringLiteral("MEAL"), QStringLiteral("식사")},
                     {QStringLiteral("RATE"), QStringLiteral("이용률(%)"), ReportColumn::Type::Number}};
    const QStringList meals{QStringLiteral("아침"), QStringLiteral("점심"), QStringLiteral("저녁")};
    for (int c = 0; c < classes; ++c) {
        for (int meal = 0; meal < 3; ++meal)
            table.rows.append(QVariantList{QString::number(c / 6 + 1), QString::number(c % 6 + 1), meals.at(meal),
                                           double(40 + (c * 7 + meal * 13) % 60)});
    }
    return table;
}

ReportChart chartOf(const ReportTable &table)
{
    ReportTableSource source(table);
    return ReportChart::fromSource(source);
}

// The area a chart gets at the top of an A4 portrait page with margins of 10 mm: the page's width,
// four tenths of what is left under the title lines.
QSizeF pageChartArea(QPdfWriter &writer)
{
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    return QSizeF(writer.width(), writer.height() * 0.36);
}

QFont pageFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")});
    font.setPointSizeF(9);
    return font;
}

// Every bar of every part has its whole label under it, inside the area, clear of its neighbours,
// in no less than four fifths of the chart's type; together the parts hold every bar in order.
void checkReadable(const ReportChart &chart, const QFont &font, const QPaintDevice *device, const QSizeF &area,
                   int expectedParts)
{
    const QList<ReportChart> parts = chart.partsFor(font, device, area);
    QCOMPARE(parts.size(), expectedParts);
    QStringList labels;
    for (const ReportChart &part : parts) {
        QCOMPARE(part.kind(), chart.kind());
        labels << part.categories();
        if (parts.size() > 1)
            QVERIFY(part.title().endsWith(QStringLiteral("/%1)").arg(parts.size())));
        const QRectF whole(QPointF(0, 0), area);
        const ReportChart::Layout layout = part.layout(font, device, whole);
        QVERIFY2(layout.fits, qPrintable(part.title()));
        QCOMPARE(layout.labels.size(), part.categories().size());
        if (font.pixelSize() > 0)
            QVERIFY(layout.labelFont.pixelSize() >= font.pixelSize() * 0.79);
        else
            QVERIFY(layout.labelFont.pointSizeF() >= font.pointSizeF() * 0.79);
        for (int bar = 0; bar < layout.labels.size(); ++bar) {
            const QRectF &label = layout.labels.at(bar);
            const QRectF &band = layout.bands.at(bar);
            QVERIFY2(whole.contains(label), qPrintable(part.categories().at(bar)));
            QVERIFY(label.top() >= layout.plot.bottom());
            QVERIFY(label.left() >= band.left() - 0.01 && label.right() <= band.right() + 0.01); // under its own bar
        }
    }
    QCOMPARE(labels, chart.categories());
}

} // namespace

class TestReportChart : public QObject
{
    Q_OBJECT

private slots:
    void labelsOfAClassRateChart()
    {
        const ReportChart chart = chartOf(classRates(2));
        QCOMPARE(chart.categories(), (QStringList{"1-1 아침", "1-1 점심", "1-1 저녁", "1-2 아침", "1-2 점심", "1-2 저녁"}));
        QCOMPARE(chart.title(), QStringLiteral("학급별 이용률 (%)"));
    }

    void readableInTheImage_data()
    {
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("parts");
        QTest::newRow("36 bars") << 12 << 1;
        QTest::newRow("90 bars") << 30 << 2;
    }

    void readableInTheImage()
    {
        QFETCH(int, classes);
        QFETCH(int, parts);
        const QImage image(ReportChart::PngWidth, ReportChart::PngHeight, QImage::Format_RGB32);
        checkReadable(chartOf(classRates(classes)), ReportChart::pngFont(), &image,
                      QSizeF(ReportChart::PngWidth, ReportChart::PngHeight), parts);
    }

    void readableOnAPage_data()
    {
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("parts");
        QTest::newRow("36 bars") << 12 << 1;
        QTest::newRow("90 bars") << 30 << 2;
    }

    void readableOnAPage()
    {
        QFETCH(int, classes);
        QFETCH(int, parts);
        QTemporaryDir dir;
        QPdfWriter writer(dir.filePath(QStringLiteral("page.pdf")));
        checkReadable(chartOf(classRates(classes)), pageFont(), &writer, pageChartArea(writer), parts);
    }

    // Every part keeps the whole chart's value axis, so bars of different parts compare.
    void partsShareTheScale()
    {
        ReportTable table = classRates(30);
        const ReportChart chart = chartOf(table);
        const QList<ReportChart> parts = chart.split(40);
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts.at(0).categories().size(), 30); // as even as they come: 30, 30, 30
        QCOMPARE(parts.at(2).title(), QStringLiteral("학급별 이용률 (%) (3/3)"));
        QImage a(400, 300, QImage::Format_RGB32);
        const ReportChart::Layout first = parts.at(0).layout(ReportChart::pngFont(), &a, QRectF(0, 0, 400, 300));
        const ReportChart::Layout last = parts.at(2).layout(ReportChart::pngFont(), &a, QRectF(0, 0, 400, 300));
        QCOMPARE(first.plot, last.plot); // same figures on the axis, same room for them
        QCOMPARE(chart.split(90).size(), 1);
    }

    // The image of 90 bars comes as two files, each with every label drawn under its bar.
    void imagesBeyondWhatFits()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("rates.png"));
        const ReportChart chart = chartOf(classRates(30));
        QString error;
        QStringList written;
        QVERIFY2(chart.writePng(name, QSize(ReportChart::PngWidth, ReportChart::PngHeight), &error, &written),
                 qPrintable(error));
        QCOMPARE(written, (QStringList{name, dir.filePath(QStringLiteral("rates-2.png"))}));
        if (qEnvironmentVariableIsSet("ZB_KEEP_CHART")) { for (const QString &f : written) QFile::copy(f, qEnvironmentVariable("ZB_KEEP_CHART") + QFileInfo(f).fileName()); }
        const QImage probe(1, 1, QImage::Format_RGB32);
        const QList<ReportChart> parts = chart.partsFor(ReportChart::pngFont(), &probe,
                                                        QSizeF(ReportChart::PngWidth, ReportChart::PngHeight));
        for (int part = 0; part < written.size(); ++part) {
            const QImage image(written.at(part));
            QCOMPARE(image.size(), QSize(ReportChart::PngWidth, ReportChart::PngHeight));
            const ReportChart::Layout layout = parts.at(part).layout(ReportChart::pngFont(), &image,
                                                                      QRectF(0, 0, image.width(), image.height()));
            for (const QRectF &label : layout.labels) {
                bool inked = false;
                const QRect box = label.toAlignedRect() & image.rect();
                for (int y = box.top(); y <= box.bottom() && !inked; ++y)
                    for (int x = box.left(); x <= box.right() && !inked; ++x)
                        inked = qGray(image.pixel(x, y)) < 100;
                QVERIFY(inked);
            }
        }
        QCOMPARE(ReportChart::partFileName(QStringLiteral("rates"), 3), QStringLiteral("rates-3"));
        QCOMPARE(ReportChart::partFileName(QStringLiteral("out/a.b.png"), 2), QStringLiteral("out/a.b-2.png"));
    }

    // Few bars stay flat on one line; a long label goes on two lines before it is turned upright.
    void labelsLieFlatWhereTheyFit()
    {
        const QImage image(ReportChart::PngWidth, ReportChart::PngHeight, QImage::Format_RGB32);
        const QRectF area(0, 0, ReportChart::PngWidth, ReportChart::PngHeight);
        QCOMPARE(chartOf(classRates(1)).layout(ReportChart::pngFont(), &image, area).mode, ReportChart::LabelMode::OneLine);
        QCOMPARE(chartOf(classRates(4)).layout(ReportChart::pngFont(), &image, area).mode, ReportChart::LabelMode::TwoLines);
        QCOMPARE(chartOf(classRates(12)).layout(ReportChart::pngFont(), &image, area).mode, ReportChart::LabelMode::Upright);
    }
};

QTEST_MAIN(TestReportChart)
#include "test_reportchart.moc"

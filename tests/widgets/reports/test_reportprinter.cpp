// The report printer: pages of a PDF file, and what each printed page shows, read back from a
// paint device that records the texts and boxes drawn on it.
#include "ReportChart.h"
#include "ReportPrinter.h"
#include "ReportTableSource.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextItem>
#include <QTimer>

namespace {

// The fixed print date handed to every ReportPrinter here, so the first page's print-date line can
// be compared with a known text.
const QDate PrintDate(2026, 12, 14);

// Records every text drawn, with its page, and the bounds of everything else drawn.
class RecordingEngine : public QPaintEngine
{
public:
    // One recorded text: the value of the page counter when it was drawn, its origin mapped
    // through the current transform into device coordinates, and the text of the item.
    struct Text
    {
        int page;
        QPointF at;
        QString text;
    };

    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    // Page index, starting at 0; the engine never advances it itself. The new-page callback given
    // to ReportPrinter::paint increments it, so each text is tagged with the page it lands on.
    int page = 0;
    QList<Text> texts;
    // Starts as a null rectangle; mark unites each primitive's mapped bounds into it, and the
    // first marked box becomes the whole of it.
    QRectF drawn; // everything drawn, in device coordinates

    // Begin and end always succeed and do nothing, so a QPainter can open the device although
    // nothing is rasterised.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // Only the transform is followed; pen, brush and clip changes are ignored, so drawing a clip
    // would hide still counts toward drawn.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // The origin p is the baseline start; the box spans the item's width across, ascent above
        // and descent below. For example, p = (100, 200), width 50, ascent 30 and descent 10 give
        // (100, 170)–(150, 210) before mapping.
        texts << Text{page, m_transform.map(p), item.text()};
        mark(QRectF(p, QSizeF(item.width(), item.descent())).adjusted(0, -item.ascent(), 0, 0));
    }
    void drawRects(const QRectF *rects, int count) override
    {
        // Outlined or filled, each rectangle is marked in full; the integer overload below does
        // the same.
        for (int i = 0; i < count; ++i)
            mark(rects[i]);
    }
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            mark(rects[i]);
    }
    void drawLines(const QLineF *lines, int count) override
    {
        // A line's box is the one spanned by its two ends; normalized keeps width and height
        // non-negative for lines drawn right to left or upward. Pen width is not added.
        for (int i = 0; i < count; ++i)
            mark(QRectF(lines[i].p1(), lines[i].p2()).normalized());
    }
    void drawPath(const QPainterPath &path) override { mark(path.boundingRect()); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
    {
        // The points are copied into a polygon only to take their bounding box; the fill mode
        // plays no part.
        mark(QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
    }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode) override
    {
        mark(QPolygon(QList<QPoint>(points, points + count)).boundingRect());
    }
    // Pixmaps and images count by their target rectangle; the source rectangle and conversion
    // flags are ignored.
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { mark(r); }
    void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { mark(r); }

    // The page's texts in the order drawn, run together.
    QString pageText(int which) const
    {
        QString all;
        // Texts are joined with no separator, so callers match neighbouring cells as one string,
        // such as the four header captions run together.
        for (const Text &t : texts)
            if (t.page == which)
                all += t.text;
        return all;
    }

private:
    // mapRect gives the axis-aligned box of the transformed rectangle, so a scaled or rotated item
    // still yields device-space bounds.
    void mark(const QRectF &r) { drawn |= m_transform.mapRect(r); }

    QTransform m_transform;
};

// An A4 page at 300 dpi without margins.
class RecordingDevice : public QPaintDevice
{
public:
    // 2480 × 3508 pixels is A4 (210 × 297 mm) at 300 dpi: 210 / 25.4 × 300 ≈ 2480 and 297 / 25.4 ×
    // 300 ≈ 3508, matching the millimetre and dpi metrics below.
    static constexpr int Width = 2480;
    static constexpr int Height = 3508;

    RecordingEngine engine;
    // QPainter needs a mutable engine from a const getter; the cast hands out the device's own
    // member, so the engine lives exactly as long as the device.
    QPaintEngine *paintEngine() const override { return const_cast<RecordingEngine *>(&engine); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // Unknown metrics fall through to 0; the scaled pixel ratio is the ratio 1 multiplied by
        // Qt's fixed scale factor.
        switch (metric) {
        case PdmWidth: return Width;
        case PdmHeight: return Height;
        case PdmWidthMM: return 210;
        case PdmHeightMM: return 297;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 300;
        case PdmDepth: return 32;
        case PdmNumColors: return 0x7fffffff;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }
};

// Fills the four column fields; the footer defaults to None, so only columns that ask for it take
// part in the footer row.
ReportColumn column(const QString &field, const QString &caption, ReportColumn::Type type,
                    ReportColumn::Footer footer = ReportColumn::Footer::None)
{
    ReportColumn c;
    c.field = field;
    c.caption = caption;
    c.type = type;
    c.footer = footer;
    return c;
}

// Totals per student: a name per row that says which row it is, and a footer row.
ReportTable studentTotals(int rows)
{
    ReportTable table;
    table.title = QStringLiteral("기간 학생별 식수 합계");
    table.hasFooter = true;
    table.columns = {column(QStringLiteral("STDNO"), QStringLiteral("학번"), ReportColumn::Type::Text, ReportColumn::Footer::TotalText),
                     column(QStringLiteral("CUSTNAME"), QStringLiteral("이름"), ReportColumn::Type::Text),
                     column(QStringLiteral("LUNCH"), QStringLiteral("점심"), ReportColumn::Type::Integer, ReportColumn::Footer::Sum),
                     column(QStringLiteral("TOTAL"), QStringLiteral("소계"), ReportColumn::Type::Integer, ReportColumn::Footer::Sum)};
    // Both text fields are i padded to four digits, so i = 7 gives the name "학생0007"; every row
    // holds 20 and 1000, so 200 rows sum to 4,000 and 200,000 in the footer, the figures
    // pagesShowTheTable looks for.
    for (int i = 0; i < rows; ++i)
        table.rows << QVariantList{QStringLiteral("2026%1").arg(i, 4, 10, QLatin1Char('0')),
                                   QStringLiteral("학생%1").arg(i, 4, 10, QLatin1Char('0')), 20, 1000};
    return table;
}

// A table of `columns` text columns whose one row holds long texts.
ReportTable wideTable(int columns, const QString &value)
{
    ReportTable table;
    table.title = QStringLiteral("급식 학생 명부");
    for (int c = 0; c < columns; ++c) {
        table.columns << column(QStringLiteral("F%1").arg(c), QStringLiteral("열%1").arg(c), ReportColumn::Type::Text);
    }
    QVariantList row;
    // Every cell holds the same value, so a test can count how often it is printed and expect
    // exactly one per column.
    for (int c = 0; c < columns; ++c)
        row << value;
    table.rows << row;
    return table;
}

int pdfPageCount(const QByteArray &pdf)
{
    // The lookahead rejects "/Pages", so the page-tree root is not counted and each page object
    // counts once.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    // Latin-1 maps each byte to one character, so binary streams in the PDF cannot make the
    // conversion fail.
    return int(QString::fromLatin1(pdf).count(page));
}

int record(RecordingDevice &device, const ReportTable &table)
{
    QPainter painter(&device);
    ReportTableSource source(table);
    // The callback advances the engine's page index and returns true each time; the test expects
    // the returned page count to equal that index plus one.
    return ReportPrinter(source, PrintDate).paint(painter, QSizeF(RecordingDevice::Width, RecordingDevice::Height), [&device] {
        ++device.engine.page;
        return true;
    });
}

} // namespace

class TestReportPrinter : public QObject
{
    Q_OBJECT

private slots:
    void pdfHasThePrintedPages_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("severalPages");
        // 200 rows must run past one page; three rows and an empty table each give exactly one
        // page.
        QTest::newRow("200 rows") << 200 << true;
        QTest::newRow("3 rows") << 3 << false;
        QTest::newRow("no rows") << 0 << false;
    }

    void pdfHasThePrintedPages()
    {
        QFETCH(int, rows);
        QFETCH(bool, severalPages);
        const ReportTable table = studentTotals(rows);

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("보고서.pdf"));
        // The error text is preset to a non-empty value so the next check shows ExportReportPdf
        // clears it on success.
        QString error = QStringLiteral("stale");
        QVERIFY(ExportReportPdf(path, table, PrintDate, &error));
        QVERIFY(error.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF"));
        // Only the exported PDF is in the folder, so no temporary file is left beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("보고서.pdf")});

        // The same pages printed straight onto a PDF writer of the same page.
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        int printed = 0;
        {
            QPdfWriter writer(&buffer);
            writer.setPageSize(QPageSize(QPageSize::A4));
            // preparePage must set portrait orientation and 10 mm margins on the writer, as the
            // next two checks require.
            ReportPrinter::preparePage(writer);
            QCOMPARE(writer.pageLayout().orientation(), QPageLayout::Portrait);
            QCOMPARE(writer.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(10, 10, 10, 10));
            ReportTableSource source(table);
            // The writer lives only in this block, so it is closed before the buffer's data is
            // read below.
            printed = ReportPrinter(source, PrintDate).print(writer);
        }
        const int pages = pdfPageCount(pdf);
        // The exported file and the direct print must both hold as many page objects as print()
        // reported.
        QCOMPARE(pages, printed);
        QCOMPARE(pdfPageCount(buffer.data()), printed);
        if (severalPages)
            QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
        else
            QCOMPARE(pages, 1);
    }

    // A class-rate chart of 90 bars (30 classes, three meals) does not fit one page's width with its
    // labels: it is printed in parts above the table, each bar's label drawn once.
    void aWideChartIsPrintedInParts()
    {
        ReportTable table;
        table.title = QStringLiteral("학급별 이용률");
        table.chart = ReportChartKind::ClassRates;
        table.columns = {column(QStringLiteral("GRADE"), QStringLiteral("학년"), ReportColumn::Type::Text),
                         column(QStringLiteral("CLASSROOM"), QStringLiteral("학급"), ReportColumn::Type::Text),
                         column(QStringLiteral("MEAL"), QStringLiteral("식사"), ReportColumn::Type::Text),
                         column(QStringLiteral("RATE"), QStringLiteral("이용률(%)"), ReportColumn::Type::Number)};
        QStringList labels;
        for (int c = 0; c < 30; ++c) {
            for (const QString &meal : {QStringLiteral("아침"), QStringLiteral("점심"), QStringLiteral("저녁")}) {
                // c runs 0 to 29, giving grade c / 10 + 1 and class c % 10 + 1; c = 13 gives grade
                // 2, class 4. Each class gets three meal rows at rate 75, and labels are built in
                // the same order, 90 in all.
                table.rows << QVariantList{QString::number(c / 10 + 1), QString::number(c % 10 + 1), meal, 75.0};
                labels << QStringLiteral("%1-%2 %3").arg(c / 10 + 1).arg(c % 10 + 1).arg(meal);
            }
        }
        ReportTableSource chartRows(table);
        // The chart is built from its own source over the same table; the printer below reads the
        // table through a second one.
        const ReportChart chart = ReportChart::fromSource(chartRows);

        RecordingDevice device;
        QPainter painter(&device);
        ReportTableSource source(table);
        ReportPrinter printer(source, PrintDate);
        printer.setChart(chart);
        // Same page callback as record, so each recorded text carries its page.
        const int pages = printer.paint(painter, QSizeF(RecordingDevice::Width, RecordingDevice::Height), [&device] {
            ++device.engine.page;
            return true;
        });
        painter.end();
        QVERIFY(pages >= 2);
        QStringList drawn;
        QStringList titles;
        // Texts equal to a label are gathered in draw order, so comparing with labels shows every
        // bar labelled exactly once and in row order across the parts.
        for (const RecordingEngine::Text &t : std::as_const(device.engine.texts)) {
            if (labels.contains(t.text))
                drawn << t.text;
            if (t.text.startsWith(QStringLiteral("학급별 이용률 (%)")))
                titles << t.text;
        }
        QCOMPARE(drawn, labels);
        // The part titles carry "(i/n)", so exactly two parts, numbered in order, are expected.
        QCOMPARE(titles, (QStringList{"학급별 이용률 (%) (1/2)", "학급별 이용률 (%) (2/2)"}));
    }

    void unwritableFileIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        // A path inside a folder that does not exist, and a path naming an existing folder;
        // neither can be written as a file.
        QTest::newRow("missing folder") << QStringLiteral("없는폴더/보고서.pdf");
        QTest::newRow("a folder") << QStringLiteral("폴더");
    }

    void unwritableFileIsRefused()
    {
        QFETCH(QString, name);
        QTemporaryDir folder;
        // The folder is made first so the second row's path names a directory.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("폴더")));
        const QString path = folder.filePath(name);
        QString error;
        QVERIFY(!ExportReportPdf(path, studentTotals(3), PrintDate, &error));
        // The error must quote the path in the platform's native separators.
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        // Nothing left behind: no file, no half-written temporary one.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("폴더")});
        // The inner folder must still be empty too.
        QVERIFY(QDir(folder.filePath(QStringLiteral("폴더"))).isEmpty());
    }

    // Title and period on every page, the print date on the first, the header row on every page,
    // each row once and in order, the footer row at the end and "쪽 N / M" at the foot of every page.
    void pagesShowTheTable()
    {
        const int rows = 200;
        RecordingDevice device;
        ReportTable table = studentTotals(rows);
        table.period = ReportPeriodText(QDate(2026, 11, 1), QDate(2026, 11, 30));
        const int pages = record(device, table);
        // engine.page starts at 0 and is bumped once per new page, so after N pages it reads N −
        // 1.
        QCOMPARE(device.engine.page + 1, pages);
        QVERIFY(pages > 1);

        for (int page = 0; page < pages; ++page) {
            const QString text = device.engine.pageText(page);
            // Each page's joined text starts with the title followed directly by the period line.
            QVERIFY(text.startsWith(QStringLiteral("기간 학생별 식수 합계기간 : 2026-11-01 ~ 2026-11-30")));
            QCOMPARE(text.contains(QStringLiteral("출력일 : 2026-12-14")), page == 0);
            QVERIFY2(text.contains(QStringLiteral("학번이름점심소계")), qPrintable(QStringLiteral("page %1").arg(page + 1)));
            // The page line must be the last text drawn on each page.
            QVERIFY2(text.endsWith(QStringLiteral("쪽 %1 / %2").arg(page + 1).arg(pages)), qPrintable(text.right(20)));
            // The footer row's fixed text with the first sum appears on the last page only.
            QCOMPARE(text.contains(QStringLiteral("합계4,000")), page == pages - 1);
        }
        // The footer row: its fixed text and the sums with thousands separators.
        QVERIFY(device.engine.pageText(pages - 1).contains(QStringLiteral("합계4,000200,000")));

        QStringList names;
        // Collected across all pages, each student name must appear once and in order, so no row
        // is lost or repeated at a page break.
        for (const RecordingEngine::Text &t : std::as_const(device.engine.texts))
            if (t.text.startsWith(QStringLiteral("학생")))
                names << t.text;
        QStringList expected;
        for (int i = 0; i < rows; ++i)
            expected << QStringLiteral("학생%1").arg(i, 4, 10, QLatin1Char('0'));
        QCOMPARE(names, expected);

        // The union of everything drawn must lie within the page rectangle.
        QVERIFY(QRectF(0, 0, RecordingDevice::Width, RecordingDevice::Height).contains(device.engine.drawn));
    }

    // However wide the table and its texts, nothing is drawn beyond the page; a text wider than
    // its column is printed whole on several lines.
    void wideTablesFitThePage_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("value");
        QTest::newRow("roster, short texts") << 18 << QStringLiteral("0012345678");
        QTest::newRow("long words") << 6 << QStringLiteral("가나다라마바사아자차카타파하거너더러머버서어저처커터퍼허고노도로모보소오조초코토포호");
        QTest::newRow("long sentence") << 3
                                       << QStringLiteral("오늘의 급식은 현미밥과 미역국, 불고기, 배추김치, 그리고 제철 과일입니다. "
                                                         "알레르기 정보는 영양실에 문의하세요.");
        // 120 columns cannot each get even one character's width; the table must still fit one
        // page.
        QTest::newRow("more columns than fit at one character") << 120 << QStringLiteral("가나다");
    }

    void wideTablesFitThePage()
    {
        QFETCH(int, columns);
        QFETCH(QString, value);
        RecordingDevice device;
        // Every case prints on a single page.
        QCOMPARE(record(device, wideTable(columns, value)), 1);
        const QRectF drawn = device.engine.drawn;
        // Half a pixel of slack allows for rounding at the page edges.
        QVERIFY2(drawn.right() <= RecordingDevice::Width + 0.5,
                 qPrintable(QStringLiteral("drawn up to %1 of %2").arg(drawn.right()).arg(RecordingDevice::Width)));
        QVERIFY(drawn.left() >= -0.5);
        // Every column's value, whole, line breaks aside.
        QString text = device.engine.pageText(0);
        // Spaces are removed from both sides because a value broken into lines is drawn as
        // separate text items; joined without spaces, each column's value shows up whole once.
        text.remove(QLatin1Char(' '));
        QString compact = value;
        compact.remove(QLatin1Char(' '));
        QCOMPARE(text.count(compact), columns);
    }

    // The preview paints the report on a portrait page of a print job named after the report.
    void previewShowsThePages()
    {
        QString docName;
        int pages = 0;
        // The orientation starts as landscape so the later check shows the preview set portrait
        // itself.
        QPageLayout::Orientation orientation = QPageLayout::Landscape;
        // The zero-delay timer runs on the next event processing, expected while
        // ShowReportPrintPreview's dialog is open; it reads the printer's document name,
        // orientation and the preview's page count, then rejects the dialog so the call returns.
        QTimer::singleShot(0, [&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *preview = qobject_cast<QPrintPreviewDialog *>(window);
                if (!preview || !preview->isVisible())
                    continue;
                docName = preview->printer()->docName();
                orientation = preview->printer()->pageLayout().orientation();
                if (const auto *widget = preview->findChild<QPrintPreviewWidget *>())
                    pages = widget->pageCount();
                preview->reject();
            }
        });
        const ReportTable table = studentTotals(200);
        ReportTableSource source(table);
        ShowReportPrintPreview(nullptr, source);
        // The print job is named after the table's title.
        QCOMPARE(docName, QStringLiteral("기간 학생별 식수 합계"));
        QCOMPARE(orientation, QPageLayout::Portrait);
        QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
    }
};

QTEST_MAIN(TestReportPrinter)
#include "test_reportprinter.moc"

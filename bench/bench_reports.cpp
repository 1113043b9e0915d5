// The report window over a school year (the bench database zbbench: 1,500 students, 300,000 meal
// rows): "열기" to the grid filled for the meal list, the per-student totals and the two reports of
// expected meals, beside the bare
// fetch of the same statement (prepared, every column read, read-only transaction); the memory the
// loaded meal list holds; and every export of the meal list beside writing the same cells with the
// bare means (the texts joined into one buffer for txt/csv/htm/rtf, the sheet writer's cells for
// xls/xlsx, QPainter text on QPdfWriter for pdf); and the streamed exports of the command line
// over a year's meal list of 650,000 rows, with their peak memory; and how long LibreOffice
// Writer takes to open the rtf meal list of a week and of a month.
#include "BenchDataModule.h"
#include "BenchDatabase.h"
#include "SideBySide.h"
#include "Biff8Writer.h"
#include "DateBox.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "ReportExporter.h"
#include "ReportGrid.h"
#include "ReportPrinter.h"
#include "ReportTableModel.h"
#include "Reports.h"
#include "TDm.h"
#include "TFrmReport.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "XlsxWriter.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QUrl>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// Resident memory of this process, from /proc.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// The report window on its own data module, connected to the bench database.
class Window
{
public:
    Window()
        : m_filled(BenchDatabase::open(true))
        , m_module(BenchDatabase::aliasOf(true), QStringLiteral("bench_reports"))
    {
        TFrmReport::Hooks hooks;
        hooks.message = [](QMessageBox::Icon, const QString &, const QString &text) { fail(text); };
        TFrmReport::setHooks(hooks);
        m_window = std::make_unique<TFrmReport>(m_module.dm());
        m_window->show();
        m_window->sDate->setDate(QDate(2000, 1, 1));
        m_window->eDate->setDate(QDate::currentDate());
        QCoreApplication::processEvents();
    }

    TFrmReport &report() { return *m_window; }

    // "열기" on a report, the grid filled when it returns.
    void open(int index)
    {
        m_window->repMenu->setCurrentIndex(index);
        m_window->btnOpenClick();
    }

private:
    FbConnection m_filled; // the bench database, filled before the window's data module connects
    BenchDataModule m_module;
    std::unique_ptr<TFrmReport> m_window;
};

Window &window()
{
    static Window w;
    return w;
}

FbConnection &floorConnection()
{
    static FbConnection db = BenchDatabase::open(true);
    return db;
}

// The same statement, prepared, fetched to the end with every column read; the row count.
int bareFetch(int index)
{
    FbConnection &db = floorConnection();
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
    FbStatement select(transaction, Reports::preparedStatement(index));
    Reports::bindPeriod(select, index, QDate(2000, 1, 1), QDate::currentDate());
    select.open(transaction);
    const int columns = select.columnCount();
    int rows = 0;
    while (select.fetch()) {
        for (int column = 0; column < columns; ++column) {
            const QVariant value = select.value(column);
            benchmark::DoNotOptimize(value);
        }
        ++rows;
    }
    select.close();
    transaction.commit();
    return rows;
}

// Window and floor, one of each per iteration in alternating order.
void BM_Open(benchmark::State &state, int index)
{
    Window &w = window();
    RunSideBySide(
        state, "window", [&] { w.open(index); }, "floor", [&] { benchmark::DoNotOptimize(bareFetch(index)); });
    state.counters["rows"] = w.report().DBGrid->loadedRowCount();
}

// What loading the meal list adds to the process: the grid's rows and the window's caches.
void BM_MealListMemory(benchmark::State &state)
{
    Window &w = window();
    double grown = 0;
    for (auto _ : state) {
        w.report().repMenu->setCurrentIndex(Reports::Count); // the blank item empties the grid
        w.report().repMenuChange();
        malloc_trim(0); // what the last result held goes back to the system
        const double before = residentMiB();
        w.open(Reports::MealList);
        grown = residentMiB() - before;
        state.SetIterationTime(1);
    }
    const int rows = w.report().DBGrid->loadedRowCount();
    state.counters["rows"] = rows;
    state.counters["resident_growth_MiB"] = grown;
    state.counters["bytes_per_row"] = rows > 0 ? grown * 1048576.0 / rows : 0;
    state.counters["held_bytes_per_row"] =
        rows > 0 ? double(w.report().DBGrid->reportModel()->table().rows.memoryBytes()) / rows : 0;
}

// --- Exports ---

const ReportTable &mealList()
{
    static const ReportTable table = [] {
        window().open(Reports::MealList);
        return window().report().DBGrid->shownTable();
    }();
    return table;
}

ReportTable firstRows(const ReportTable &table, int rows)
{
    ReportTable part;
    static_cast<ReportHeading &>(part) = table;
    for (qsizetype row = 0; row < rows && row < table.rows.size(); ++row)
        part.rows.append(table.rows.at(row));
    return part;
}

// The bare write of the same cell texts in the format's simplest form: separators and line ends
// (txt, csv with its quoting), <tr><td> with escaping (htm), one fixed row definition and \cell
// with \uN? escapes (rtf); the texts built row by row into one buffer.
QByteArray rtfEscaped(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        if (c.unicode() < 0x80 && c != u'\\' && c != u'{' && c != u'}')
            out += char(c.unicode());
        else
            out += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
    }
    return out;
}

void bareText(QIODevice &device, const ReportTable &table, ReportExporter::Format format)
{
    QByteArray out;
    QByteArray rtfRow = "\\trowd";
    for (int c = 1; c <= table.columns.size(); ++c)
        rtfRow += "\\cellx" + QByteArray::number(c * 500);
    const auto line = [&](const QStringList &cells) {
        switch (format) {
        case ReportExporter::Format::Html:
            out += "<tr>";
            for (const QString &cell : cells)
                out += "<td>" + cell.toHtmlEscaped().toUtf8() + "</td>";
            out += "</tr>\n";
            break;
        case ReportExporter::Format::Rtf:
            out += rtfRow;
            for (const QString &cell : cells)
                out += "\\pard\\intbl " + rtfEscaped(cell) + "\\cell\n";
            out += "\\row\n";
            break;
        case ReportExporter::Format::Csv: {
            QStringList fields;
            for (const QString &cell : cells)
                fields << (cell.contains(u',') || cell.contains(u'"') ? u'"' + QString(cell).replace(u'"', QLatin1String("\"\"")) + u'"' : cell);
            out += fields.join(u',').toUtf8() + "\r\n";
            break;
        }
        default:
            out += cells.join(u'\t').toUtf8() + "\r\n";
        }
    };
    QStringList captions;
    for (const ReportColumn &column : table.columns)
        captions << column.caption;
    line(captions);
    for (const QVariantList &row : table.rows) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i)
            cells << ReportCellText(row.at(i), table.columns.at(i).type);
        line(cells);
    }
    device.write(out);
}

// The bare sheet: every cell through the sheet writer, no styles, no widths.
void bareSheet(QIODevice &device, const ReportTable &table, ExcelSheetWriter &writer)
{
    const ExcelCellStyle plain;
    for (int c = 0; c < table.columns.size(); ++c)
        writer.setText(0, c, table.columns.at(c).caption, plain);
    for (int r = 0; r < table.rows.size(); ++r) {
        const QVariantList row = table.rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            const QVariant value = row.at(c);
            if (value.isNull())
                continue;
            const ReportColumn::Type type = table.columns.at(c).type;
            if (type == ReportColumn::Type::Integer || type == ReportColumn::Type::Number)
                writer.setNumber(r + 1, c, value.toDouble(), plain);
            else
                writer.setText(r + 1, c, ReportCellText(value, type), plain);
        }
    }
    if (!writer.write(device))
        fail(writer.errorString());
}

// The bare PDF: each cell's text drawn into its box (wrapped when longer), boxes of equal width,
// one line high, as many rows per page as fit.
void barePdf(const QString &fileName, const ReportTable &table)
{
    QPdfWriter pdf(fileName);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&pdf);
    const int lineHeight = painter.fontMetrics().height();
    const int columnWidth = pdf.width() / qMax(1, int(table.columns.size()));
    int y = lineHeight;
    for (const QVariantList &row : table.rows) {
        if (y + lineHeight > pdf.height()) {
            pdf.newPage();
            y = lineHeight;
        }
        for (int c = 0; c < row.size(); ++c)
            painter.drawText(QRect(c * columnWidth, y, columnWidth, lineHeight), Qt::AlignLeft | Qt::TextWordWrap,
                             ReportCellText(row.at(c), table.columns.at(c).type));
        y += lineHeight;
    }
}

enum class Side { Exporter, Bare };

void exportOnce(ReportExporter::Format format, const ReportTable &table, Side side, const QString &fileName)
{
    if (format == ReportExporter::Format::Pdf) {
        QString error;
        if (side == Side::Exporter) {
            if (!ExportReportPdf(fileName, table, QDate::currentDate(), &error))
                fail(error);
        } else {
            barePdf(fileName, table);
        }
        return;
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (side == Side::Exporter) {
        const std::unique_ptr<ReportExporter> exporter = ReportExporter::create(format);
        if (!exporter->exportTo(buffer, table))
            fail(exporter->errorString());
    } else if (format == ReportExporter::Format::Xls) {
        Biff8Writer writer(table.title);
        bareSheet(buffer, table, writer);
    } else if (format == ReportExporter::Format::Xlsx) {
        XlsxWriter writer(table.title);
        bareSheet(buffer, table, writer);
    } else {
        bareText(buffer, table, format);
    }
    benchmark::DoNotOptimize(buffer.size());
}

// Exporter and bare write of the same rows side by side; .xls holds 65,535 rows below its captions
// and the PDF takes the first 5,000 rows (a hundred pages), the other formats the whole meal list.
void BM_Export(benchmark::State &state, ReportExporter::Format format)
{
    const int rows = format == ReportExporter::Format::Xls ? 60000 : format == ReportExporter::Format::Pdf ? 5000 : -1;
    const ReportTable table = rows < 0 ? mealList() : firstRows(mealList(), rows);
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("out.pdf"));
    RunSideBySide(
        state, "export", [&] { exportOnce(format, table, Side::Exporter, fileName); }, "bare",
        [&] { exportOnce(format, table, Side::Bare, fileName); });
    state.counters["rows"] = table.rows.size();
}

// --- Streamed exports (what brivoctl does): a school year's meal list, 650,000 rows ---

// Peak resident memory since the last reset, from /proc.
double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The meal list's shown columns with rows made as they are asked for, like a cursor: 1,500
// students on 433 days, realistic texts.
class YearOfMeals : public ReportSource
{
public:
    explicit YearOfMeals(const ReportHeading &mealList, int rows)
        : m_rows(rows)
    {
        m_heading = mealList;
        m_heading.columns.removeIf([](const ReportColumn &c) { return c.hidden; });
    }
    const ReportHeading &heading() const override { return m_heading; }
    bool forEachRow(const std::function<bool(const QVariantList &)> &visit) override
    {
        static const QStringList names{QStringLiteral("김민준"), QStringLiteral("이서연"), QStringLiteral("박도윤"),
                                       QStringLiteral("최하은"), QStringLiteral("정시우")};
        QVariantList row;
        for (int i = 0; i < m_rows; ++i) {
            const int student = i % 1500;
            row = {qint64(i + 1), QDate(2026, 3, 2).addDays(i / 1500), QStringLiteral("화"), QTime(7, 30, student % 60),
                   qint64(1), QTime(12, 10, student % 60), qint64(1), QVariant(), qint64(0),
                   QStringLiteral("2026%1").arg(student, 4, 10, QLatin1Char('0')),
                   QStringLiteral("10000%1").arg(student, 5, 10, QLatin1Char('0')), names.at(student % 5),
                   QStringLiteral("02-123-4567"), QStringLiteral("010-1234-%1").arg(student, 4, 10, QLatin1Char('0')),
                   student % 2 ? QStringLiteral("남") : QStringLiteral("여"), QString::number(student / 500 + 1),
                   QString::number(student / 40 % 12 + 1), qint64(student % 40 + 1), QStringLiteral("인문")};
            if (!visit(row))
                return false;
        }
        return true;
    }

private:
    ReportHeading m_heading;
    int m_rows;
};

void BM_StreamedExport(benchmark::State &state, ReportExporter::Format format)
{
    const int rows = 650000;
    YearOfMeals source(mealList(), rows);
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("year.") + ReportExtension(format));
    double peak = 0;
    bool refused = false;
    for (auto _ : state) {
        QFile::remove(fileName);
        malloc_trim(0);
        resetPeak();
        const double before = residentMiB();
        const auto started = std::chrono::steady_clock::now();
        QString error;
        bool written = false;
        if (format == ReportExporter::Format::Pdf) {
            written = ExportReportPdf(fileName, source, QDate::currentDate(), &error);
        } else {
            const std::unique_ptr<ReportExporter> exporter = ReportExporter::create(format);
            written = ExportReportFile(fileName, *exporter, source, &error);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        peak = peakMiB() - before;
        refused = !written;
        if (!written && format != ReportExporter::Format::Xls)
            fail(error);
        if (!written && QFile::exists(fileName))
            fail(QStringLiteral("a refused export left a file"));
    }
    state.counters["rows"] = rows;
    state.counters["peak_growth_MiB"] = peak;
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["file_MiB"] = QFileInfo(fileName).size() / 1048576.0;
}

// The meal list's shown columns as the report window has them, without a database.
ReportHeading mealListHeading()
{
    using Type = ReportColumn::Type;
    ReportHeading heading;
    heading.title = Reports::menuTexts().at(Reports::MealList);
    heading.period = ReportPeriodText(QDate(2026, 3, 1), QDate(2026, 3, 31));
    const struct
    {
        const char *field;
        const char *caption;
        Type type;
    } columns[] = {{"SALESIDNO", "일련번호", Type::Integer}, {"SDATE", "연월일", Type::Date}, {"SYOIL", "요일", Type::Text},
                   {"BREAKFASTTIME", "아침시간", Type::Time}, {"BREAKFAST", "아침수량", Type::Integer},
                   {"LUNCHTIME", "점심시간", Type::Time}, {"LUNCH", "점심수량", Type::Integer},
                   {"DINNERTIME", "저녁시간", Type::Time}, {"DINNER", "저녁수량", Type::Integer},
                   {"STDNO", "학번", Type::Text}, {"CARDNO", "카드번호", Type::Text}, {"CUSTNAME", "성명", Type::Text},
                   {"TEL", "집전화", Type::Text}, {"HP", "이동전화", Type::Text}, {"FM", "성별", Type::Text},
                   {"GRADE", "학년", Type::Text}, {"CLASSROOM", "학급", Type::Text}, {"CLASSNO", "학급번호", Type::Integer},
                   {"MAJOR", "전공", Type::Text}};
    for (const auto &c : columns) {
        ReportColumn column;
        column.field = QString::fromLatin1(c.field);
        column.caption = QString::fromUtf8(c.caption);
        column.type = c.type;
        column.wraps = column.field == QLatin1String("CUSTNAME") || column.field == QLatin1String("MAJOR");
        heading.columns << column;
    }
    return heading;
}

// LibreOffice Writer, headless with a profile of its own, converting `file` to PDF: what opening
// the file costs (reading and laying out every page). Seconds; throws when Writer fails.
double writerSeconds(const QString &file, const QString &outFolder)
{
    static QTemporaryDir profile;
    const QString office = QStringLiteral("/usr/lib/libreoffice/program/soffice.bin");
    const QStringList arguments{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                                QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                                QStringLiteral("--convert-to"), QStringLiteral("pdf:writer_pdf_Export"),
                                QStringLiteral("--outdir"), outFolder, file};
    // A new profile ends the first start with 81 ("start me again"); that start is not timed.
    for (int start = 0; start < 3; ++start) {
        QProcess writer;
        const auto started = std::chrono::steady_clock::now();
        writer.start(office, arguments);
        if (!writer.waitForFinished(30 * 60 * 1000))
            fail(QStringLiteral("Writer did not finish within 30 minutes"));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0)
            return seconds;
        if (writer.exitCode() != 81)
            fail(QStringLiteral("Writer failed: %1").arg(QString::fromLocal8Bit(writer.readAll())));
    }
    fail(QStringLiteral("Writer would not start"));
}

// The meal list of a week (1,553 rows), a month (6,700 rows) or a term (19,000 rows) of a school of
// about 360 students as rtf,
// opened in Writer: as written (tables of 50 rows) and, for the comparison, the same file with
// the body made one table again (the paragraphs between the tables taken out), as it was written
// before. Counters: writer_s, file_MiB, pages.
void BM_WriterOpens(benchmark::State &state, int rows, bool oneTable)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/libreoffice/program/soffice.bin"))) {
        state.SkipWithError("LibreOffice Writer is not installed");
        return;
    }
    YearOfMeals source(mealListHeading(), rows);
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("meals.rtf"));
    QString error;
    if (!ExportReportFile(fileName, *ReportExporter::create(ReportExporter::Format::Rtf), source, &error))
        fail(error);
    if (oneTable) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadWrite))
            fail(file.errorString());
        QByteArray rtf = file.readAll();
        const QByteArray tableEnd = "\\pard\\plain\\fs2\\sl-1\\slmult0\\par\n";
        const qsizetype body = rtf.indexOf("\\row", rtf.indexOf("{\\header ")) + 5;
        QByteArray bodyText = rtf.mid(body);
        bodyText.replace(tableEnd + "\\trowd", "\\trowd");
        rtf = rtf.left(body) + bodyText;
        file.resize(0);
        file.write(rtf);
    }
    double seconds = 0;
    for (auto _ : state) {
        seconds = writerSeconds(fileName, folder.path());
        state.SetIterationTime(seconds);
    }
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {folder.filePath(QStringLiteral("meals.pdf"))});
    info.waitForFinished(60000);
    const QString pages = QString::fromUtf8(info.readAllStandardOutput()).section(QStringLiteral("Pages:"), 1).section(u'\n', 0, 0);
    state.counters["rows"] = rows;
    state.counters["writer_s"] = seconds;
    state.counters["pages"] = pages.trimmed().toInt();
    state.counters["file_MiB"] = QFileInfo(fileName).size() / 1048576.0;
}

} // namespace

BENCHMARK(BM_MealListMemory)->Name("BM_Memory/meal_list")->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Open, meal_list, int(Reports::MealList))->Name("BM_Open/meal_list_vs_fetch")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(BM_Open, student_totals, int(Reports::StudentTotals))->Name("BM_Open/student_totals_vs_fetch")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_Open, not_eaten, int(Reports::NotEaten))->Name("BM_Open/not_eaten_vs_fetch")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Open, class_rates, int(Reports::ClassRates))->Name("BM_Open/class_rates_vs_fetch")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Export, txt, ReportExporter::Format::Text)->Name("BM_Export/txt_vs_bare")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Export, csv, ReportExporter::Format::Csv)->Name("BM_Export/csv_vs_bare")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Export, htm, ReportExporter::Format::Html)->Name("BM_Export/htm_vs_bare")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Export, rtf, ReportExporter::Format::Rtf)->Name("BM_Export/rtf_vs_bare")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Export, xls, ReportExporter::Format::Xls)->Name("BM_Export/xls_vs_bare")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Export, xlsx, ReportExporter::Format::Xlsx)->Name("BM_Export/xlsx_vs_bare")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Export, pdf, ReportExporter::Format::Pdf)->Name("BM_Export/pdf_vs_bare")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_StreamedExport, txt, ReportExporter::Format::Text)->Name("BM_Stream/txt_650k")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_StreamedExport, csv, ReportExporter::Format::Csv)->Name("BM_Stream/csv_650k")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_StreamedExport, htm, ReportExporter::Format::Html)->Name("BM_Stream/htm_650k")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_StreamedExport, rtf, ReportExporter::Format::Rtf)->Name("BM_Stream/rtf_650k")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_StreamedExport, xls, ReportExporter::Format::Xls)->Name("BM_Stream/xls_650k_refused")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_StreamedExport, xlsx, ReportExporter::Format::Xlsx)->Name("BM_Stream/xlsx_650k")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_StreamedExport, pdf, ReportExporter::Format::Pdf)->Name("BM_Stream/pdf_650k")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WriterOpens, week, 1553, false)->Name("BM_WriterOpens/rtf_week")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WriterOpens, week_one_table, 1553, true)->Name("BM_WriterOpens/rtf_week_one_table")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WriterOpens, month, 6700, false)->Name("BM_WriterOpens/rtf_month")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WriterOpens, term, 19000, false)->Name("BM_WriterOpens/rtf_term")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

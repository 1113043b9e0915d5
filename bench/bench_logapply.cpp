// Applying a checker's log of 10,000 lines onto a school year of meals (the bench database zbbench:
// 1,500 students, 300,000 meal rows) through the log-apply window ("적용하기" on the offscreen
// window, verdicts written into its grid), beside the meal check engine's checkAt called for the
// same lines, already parsed, with no window. Both record the same meals: every line is a first
// meal of its period (breakfast, lunch, dinner of one student on one of three days), so each is a
// look-up and an insert or an update. The rows written are deleted between the two, outside the
// timing.
#include "BenchDataModule.h"
#include "BenchDatabase.h"
#include "SideBySide.h"
#include "FbError.h"
#include "MealCheckEngine.h"
#include "MealRules.h"
#include "TDm.h"
#include "TFrmLoadVisitData.h"
#include "TestDatabase.h"
#include "TestServer.h"
#include "VisitLog.h"

#include <QApplication>
#include <QFile>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

constexpr int Lines = 10000;

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// Line i: student studentOf(i) at breakfast, lunch or dinner of today or one of the two days after,
// so no line meets a meal already recorded.
QByteArray logContent()
{
    const QTime times[] = {QTime(8, 0), QTime(12, 0), QTime(18, 0)};
    QByteArray content;
    for (int i = 0; i < Lines; ++i) {
        const int round = i / BenchDatabase::Students; // every student once per round
        const QDate date = QDate::currentDate().addDays(round / 3);
        const QTime time = times[round % 3].addSecs(i % 60);
        content += QStringLiteral("%1 , %2 , %3\r\n")
                       .arg(date.toString(Qt::ISODate), time.toString(QStringLiteral("hh:mm:ss")),
                            BenchDatabase::cardOf(BenchDatabase::studentOf(i)))
                       .toUtf8();
    }
    return content;
}

FbConnection &floorConnection()
{
    static FbConnection db = [] {
        FbConnection opened = BenchDatabase::open(true);
        // The default meal times, so the lines fall into their periods.
        BenchDatabase::execute(opened, QStringLiteral(
            "UPDATE OR INSERT INTO TB_SETUPTIME (TIMEIDNO, MSTIME, METIME, LSTIME, LETIME, DSTIME, DETIME)"
            " VALUES (1, '07:00:00', '10:59:59', '11:00:00', '16:59:59', '17:00:00', '20:00:00') MATCHING (TIMEIDNO)"));
        return opened;
    }();
    return db;
}

// Deletes the rows a run wrote and has the server drop their old versions now.
void resetRows()
{
    FbConnection &db = floorConnection();
    BenchDatabase::execute(db, QStringLiteral("DELETE FROM TB_SALES WHERE SALESIDNO > %1").arg(BenchDatabase::FillRows));
    BenchDatabase::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE SALESIDNO > %1").arg(BenchDatabase::FillRows));
}

qint64 writtenRows()
{
    return BenchDatabase::scalar(floorConnection(), QStringLiteral("SELECT COUNT(*) FROM TB_SALES WHERE SALESIDNO > %1")
                                                        .arg(BenchDatabase::FillRows));
}

// The log-apply window on its own data module, connected to the bench database, the log loaded.
class Window
{
public:
    Window()
    {
        floorConnection(); // filled and given its meal times first
        m_module = std::make_unique<BenchDataModule>(BenchDatabase::aliasOf(true), QStringLiteral("bench_logapply"));
        TFrmLoadVisitData::Hooks hooks;
        hooks.message = [](QMessageBox::Icon, const QString &, const QString &text) { fail(text); };
        TFrmLoadVisitData::setHooks(hooks);
        m_window = std::make_unique<TFrmLoadVisitData>(m_module->dm());
        m_window->show();
        const QString log = m_module->filePath(QStringLiteral("Cardcheck_bench.log"));
        QFile file(log);
        const QByteArray content = logContent();
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            fail(QStringLiteral("cannot write the log"));
        file.close();
        if (!m_window->loadFile(log) || m_window->lines().size() != Lines)
            fail(QStringLiteral("the log did not load"));
        QCoreApplication::processEvents();
    }

    TFrmLoadVisitData &window() { return *m_window; }

private:
    std::unique_ptr<BenchDataModule> m_module; // made once the bench database is filled
    std::unique_ptr<TFrmLoadVisitData> m_window;
};

Window &window()
{
    static Window w;
    return w;
}

// The same lines, parsed beforehand, through one engine on the floor connection.
struct ParsedLine
{
    QString cardNo;
    QDate date;
    QTime time;
    int period;
};

const QList<ParsedLine> &parsedLines()
{
    static const QList<ParsedLine> lines = [] {
        QList<ParsedLine> parsed;
        const MealWindows windows = MealWindows::defaults();
        for (const VisitLogLine &line : VisitLog::parse(logContent())) {
            ParsedLine p;
            QString error;
            if (!VisitLog::parseMoment(line, &p.date, &p.time, &error))
                fail(error);
            p.cardNo = line.cardNo;
            p.period = MealPeriodOf(p.time, windows);
            parsed << p;
        }
        return parsed;
    }();
    return lines;
}

// One row per student and day.
qint64 expectedRows()
{
    static const qint64 rows = [] {
        QSet<QString> days;
        for (const ParsedLine &line : parsedLines())
            days.insert(line.cardNo + u' ' + line.date.toString(Qt::ISODate));
        return qint64(days.size());
    }();
    return rows;
}

void BM_ApplyLog(benchmark::State &state)
{
    Window &w = window();
    const QList<ParsedLine> &lines = parsedLines();
    MealCheckEngine engine(floorConnection());
    const SideBySideTimes times = RunSideBySide(
        state, "window", [&] { w.window().btnApplyClick(); }, "floor",
        [&] {
            for (const ParsedLine &line : lines) {
                if (engine.checkAt(line.cardNo, line.date, line.time, line.period).verdict != ckServed)
                    fail(QStringLiteral("a line of the floor was not served"));
            }
        },
        resetRows,
        [&](bool isWindow) {
            // Both sides record the same meals.
            if (writtenRows() != expectedRows())
                fail(QStringLiteral("%1 meal rows written, %2 expected").arg(writtenRows()).arg(expectedRows()));
            if (isWindow) {
                const QTableWidget *grid = w.window().AdvStringGrid;
                for (int row = 0; row < grid->rowCount(); ++row) {
                    if (grid->item(row, 3)->text() != QStringLiteral("정상 저장"))
                        fail(QStringLiteral("line %1: %2").arg(row + 1).arg(grid->item(row, 3)->text()));
                }
            }
        });
    resetRows();
    state.counters["lines"] = Lines;
    state.counters["window_us_per_line"] = times.first * 1e6 / double(state.iterations()) / Lines;
    state.counters["floor_us_per_line"] = times.second * 1e6 / double(state.iterations()) / Lines;
}

} // namespace

BENCHMARK(BM_ApplyLog)->Name("BM_ApplyLog/10000_lines_window_vs_checkAt")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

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

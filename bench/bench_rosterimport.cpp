// The roster import at the size of a big school: a 5,000-row sheet applied onto a 5,000-student
// roster (2,500 rows matched, 2,500 new), beside the least the same writes cost on the same server:
// one prepared update and one prepared insert run for the same rows in one transaction, committed.
// And reading the 5,000-row sheet from .xlsx and .xls, with the cell rules applied.
//
// The database sits behind the alias zbbench_import (scripts/bench registers it) and is made anew
// on every run; every iteration starts from the same 5,000 students, put back outside the timing.
#include "FbConnection.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "RosterImport.h"
#include "RosterStaging.h"
#include "SideBySide.h"
#include "SpreadsheetReader.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

const QString Alias = QStringLiteral("zbbench_import");
constexpr int StoredStudents = 5000;
constexpr int SheetRowCount = 5000;
constexpr int FirstSheetStudent = 2501; // sheet students 2501..7500: half stored, half new

QString sheetFile(const char *extension)
{
    return QDir(QStringLiteral(ZB_BENCH_FIXTURES)).filePath(QStringLiteral("roster-5000.") + QLatin1String(extension));
}

QString studentNumber(int student)
{
    return QStringLiteral("S%1").arg(student, 5, 10, QLatin1Char('0'));
}

void execute(FbConnection &db, const QString &sql)
{
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readCommitted());
    FbStatement statement(transaction, sql);
    statement.execute(transaction);
    transaction.commit();
}

// Students 1..StoredStudents, active, all meals; nothing else.
void resetRoster(FbConnection &db)
{
    execute(db, QStringLiteral("DELETE FROM TB_CUSTOMER"));
    execute(db, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE s INTEGER = 1;"
        " BEGIN"
        "  WHILE (s <= %1) DO BEGIN"
        "   INSERT INTO TB_CUSTOMER (CUSTOMERIDNO, STDNO, CARDNO, CUSTNAME, TEL, GRADE, CLASSROOM, CLASSNO, MAJOR,"
        "    MONYN, MONYOIL, LUNYN, LUNYOIL, DINYN, DINYOIL, PICINDX, DORMANCY)"
        "   VALUES (:s, 'S' || LPAD(:s, 5, '0'), 'OLD' || LPAD(:s, 5, '0'), '학생' || :s, '031-555-0000',"
        "    '1', '1반', MOD(:s, 30) + 1, '인문', 1, '', 1, '', 1, '', -1, 0);"
        "   s = s + 1;"
        "  END"
        " END")
                    .arg(StoredStudents));
    execute(db, QStringLiteral("SET GENERATOR GEN_TB_CUSTOMER_IDNO TO %1").arg(StoredStudents));
    // A full read cleans the deleted versions up now, not in whichever iteration meets them next.
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
    FbStatement count(transaction, QStringLiteral("SELECT COUNT(*) FROM TB_CUSTOMER"));
    count.open(transaction);
    count.fetch();
    count.close();
    transaction.commit();
}

QList<StagedStudent> sheetRows()
{
    QList<StagedStudent> rows;
    for (int i = 0; i < SheetRowCount; ++i) {
        const int student = FirstSheetStudent + i;
        StagedStudent row;
        row.Num = i + 1;
        row.serial = i + 1;
        row.STDNO = studentNumber(student);
        row.CARDNO = QStringLiteral("C%1").arg(student, 5, 10, QLatin1Char('0'));
        row.CUSTNAME = QStringLiteral("학생%1").arg(student);
        row.GRADE = QStringLiteral("2");
        row.CLASSROOM = QStringLiteral("3반");
        row.CLASSNO = student % 30 + 1;
        row.MAJOR = QStringLiteral("자연");
        row.MONYN = 1;
        row.LUNYN = 1;
        row.DINYN = student % 3 == 0 ? 1 : 0;
        row.LUNYOIL = QStringLiteral("월화수목금");
        rows << row;
    }
    return rows;
}

// The same writes with nothing around them: the update of a stored student by its id, the insert of
// a new one with its id known, one prepared statement each, one transaction.
void bareWrites(FbConnection &db, const QList<StagedStudent> &rows)
{
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readCommitted(5));
    FbStatement update(transaction, QStringLiteral(
        "UPDATE TB_CUSTOMER SET DORMANCY = 0, STDNO = ?, CARDNO = ?, CUSTNAME = ?, GRADE = ?, CLASSROOM = ?,"
        " CLASSNO = ?, MAJOR = ?, MONYN = ?, MONYOIL = ?, LUNYN = ?, LUNYOIL = ?, DINYN = ?, DINYOIL = ?"
        " WHERE CUSTOMERIDNO = ?"));
    FbStatement insert(transaction, QStringLiteral(
        "INSERT INTO TB_CUSTOMER (STDNO, CARDNO, CUSTNAME, GRADE, CLASSROOM, CLASSNO, MAJOR, MONYN, MONYOIL, LUNYN,"
        " LUNYOIL, DINYN, DINYOIL, DORMANCY, CUSTOMERIDNO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"));
    int nextId = StoredStudents;
    for (const StagedStudent &row : rows) {
        const int student = row.STDNO.mid(1).toInt();
        FbStatement &statement = student <= StoredStudents ? update : insert;
        const QVariantList values{row.STDNO, row.CARDNO, row.CUSTNAME, row.GRADE, row.CLASSROOM, row.CLASSNO,
                                  row.MAJOR, 1, QStringLiteral("월화수목금토일"), 1, row.LUNYOIL, row.DINYN,
                                  QStringLiteral("월화수목금토일"), student <= StoredStudents ? student : ++nextId};
        for (int i = 0; i < values.size(); ++i)
            statement.setValue(i, values[i]);
        statement.execute(transaction);
    }
    transaction.commit();
}

struct Fixture
{
    FbConnection db;
    QList<StagedStudent> rows = sheetRows();

    Fixture()
    {
        TestDatabase::drop(Alias);
        db = TestDatabase::recreate(Alias);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_Import(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        resetRoster(f.db);
        const auto start = Clock::now();
        const RosterImport::Counts counts = RosterImport::apply(f.db, f.rows);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (counts.updated != StoredStudents - FirstSheetStudent + 1 || counts.added != SheetRowCount - counts.updated)
            state.SkipWithError("unexpected counts");
    }
}

void BM_BareWrites(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        resetRoster(f.db);
        const auto start = Clock::now();
        bareWrites(f.db, f.rows);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// One import and one bare run per iteration, in alternating order, so both meet the same moments.
void BM_Ratio(benchmark::State &state)
{
    Fixture &f = fixture();
    RunSideBySide(
        state, "import", [&] { RosterImport::apply(f.db, f.rows); }, "bare", [&] { bareWrites(f.db, f.rows); },
        [&] { resetRoster(f.db); });
}

void BM_ReadSheet(benchmark::State &state, const char *extension)
{
    const QString file = sheetFile(extension);
    for (auto _ : state) {
        Sheet sheet;
        QString error;
        if (!SpreadsheetReader::readFile(file, sheet, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        const RosterStaging::Result staged = RosterStaging::stage(sheet.belowHeadings());
        if (staged.failure || staged.rows.size() != SheetRowCount) {
            state.SkipWithError("the sheet did not stage 5,000 rows");
            return;
        }
        benchmark::DoNotOptimize(staged);
    }
}

} // namespace

BENCHMARK(BM_Import)->Name("BM_Import/apply_5000_onto_5000")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareWrites)->Name("BM_Import/bare_writes")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ratio)->Name("BM_Ratio/import_vs_bare")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK_CAPTURE(BM_ReadSheet, xlsx, "xlsx")->Name("BM_ReadSheet/xlsx_5000")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadSheet, xls, "xls")->Name("BM_ReadSheet/xls_5000")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// brivoctl's report command: a report or its chart written into a file, streamed from the database.
#include "Commands.h"

#include "FbConnection.h"
#include "FbError.h"
#include "ReportChart.h"
#include "ReportCursor.h"
#include "ReportExporter.h"
#include "ReportPrinter.h"
#include "Reports.h"

#include <QDate>
#include <QSize>
#include <QStringList>
#include <QTextStream>

#include <memory>

int Commands::report(int index, const QDate &first, const QDate &last, const QString &format, const QString &fileName)
{
    // All arguments are checked before connecting, so a wrong one needs no server.
    if (index < 0 || index >= Reports::Count)
        return fail(QStringLiteral("보고서 번호는 0부터 %1까지입니다: %2").arg(Reports::Count - 1).arg(index));
    if (!first.isValid() || !last.isValid())
        return fail(QStringLiteral("날짜는 YYYY-MM-DD 형식의 실제 날짜여야 합니다."));
    if (const QString problem = Reports::periodProblem(index, first, last); !problem.isEmpty())
        return fail(problem);
    const bool png = format == QLatin1String("png");
    ReportExporter::Format exportFormat = ReportExporter::Format::Text;
    // Any format but png must be known to ReportFormatOf and written in lower case, so "PDF" is
    // refused; exportFormat is not used for png.
    if (!png && (!ReportFormatOf(format, &exportFormat) || format != format.toLower()))
        return fail(QStringLiteral("알 수 없는 파일 형식입니다: %1").arg(format));

    FbConnection db;
    if (!connect(db))
        return Failed;
    // Rows go from the database cursor straight into the file; nothing holds the whole result.
    QString error;
    bool written = false;
    try {
        ReportCursor cursor(db, index, first, last);
        // Only a report whose heading names a chart kind has a chart.
        const bool charted = cursor.heading().chart != ReportChartKind::None;
        if (png && !charted)
            return fail(QStringLiteral("이 보고서에는 그래프가 없습니다: %1").arg(index));
        // The chart is read from the cursor only for png and pdf output; the other formats get an
        // empty chart that their branch never uses.
        const ReportChart chart = charted && (png || exportFormat == ReportExporter::Format::Pdf)
                                      ? ReportChart::fromSource(cursor)
                                      : ReportChart();
        // An empty chart is an error only when the cursor reported one; otherwise the command goes
        // on with the empty chart.
        if (charted && chart.isEmpty() && !cursor.errorString().isEmpty())
            return fail(cursor.errorString());
        if (png) {
            // A chart whose bars do not fit one image with their labels goes on in NAME-2.png, ...
            QStringList paths;
            written = chart.writePng(fileName, QSize(ReportChart::PngWidth, ReportChart::PngHeight), &error, &paths);
            // Each written image's path is printed, the first file and its continuations.
            for (const QString &path : paths)
                m_out << path << '\n';
            m_out.flush();
        } else if (exportFormat == ReportExporter::Format::Pdf) {
            written = ExportReportPdf(fileName, cursor, QDate::currentDate(), &error, chart);
        } else {
            const std::unique_ptr<ReportExporter> exporter = ReportExporter::create(exportFormat);
            written = ExportReportFile(fileName, *exporter, cursor, &error);
        }
    } catch (const FbError &failure) {
        return fail(failure.message());
    }
    // Each writer reports its own reason in error when it returns false.
    if (!written)
        return fail(error);
    return Done;
}

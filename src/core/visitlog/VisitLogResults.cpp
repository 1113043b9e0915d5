/*
 * Saves a log's lines and their verdicts as a four-column sheet in .xls or .xlsx, and maps file
 * names to formats.
 */
#include "VisitLogResults.h"

#include "Biff8Writer.h"
#include "WholeFileWrite.h"
#include "XlsxWriter.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace VisitLogResults {

namespace {

const QString SheetName = QStringLiteral("적용 결과");

QString extensionOf(Format format)
{
    return format == Format::Xls ? QStringLiteral(".xls") : QStringLiteral(".xlsx");
}

} // namespace

std::optional<Format> formatOf(const QString &fileName)
{
    // The suffix is compared ignoring case, so "Result.XLSX" is Xlsx; any other suffix gives
    // nothing.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return Format::Xls;
    if (suffix == QLatin1String("xlsx"))
        return Format::Xlsx;
    return std::nullopt;
}

QString fileNameFor(const QString &chosen, Format format)
{
    // A name that already has the format's suffix stays as it is; otherwise the suffix is
    // appended. So "out" gives "out.xlsx", and "out.xls" saved as Xlsx gives "out.xls.xlsx".
    return formatOf(chosen) == format ? chosen : chosen + extensionOf(format);
}

bool save(const QString &fileName, Format format, const QList<VisitLogLine> &lines, const QStringList &verdicts,
          QString *error)
{
    std::unique_ptr<ExcelSheetWriter> writer;
    if (format == Format::Xls)
        writer = std::make_unique<Biff8Writer>(SheetName);
    else
        writer = std::make_unique<XlsxWriter>(SheetName);
    const ExcelCellStyle style;
    for (qsizetype row = 0; row < lines.size(); ++row) {
        const VisitLogLine &line = lines[row];
        // A missing verdict reads as empty through value(). Empty fields are left out of the sheet
        // rather than written as blank cells.
        const QString cells[] = {line.date, line.time, line.cardNo, verdicts.value(row)};
        for (int column = 0; column < 4; ++column) {
            const bool placed = cells[column].isEmpty() ? true : writer->setText(int(row), column, cells[column], style);
            if (!placed) {
                if (error)
                    *error = QStringLiteral("'%1' 파일을 저장하지 못했습니다. %2")
                                 .arg(QDir::toNativeSeparators(fileName), writer->errorString());
                return false;
            }
        }
    }
    writer->setColumnWidth(0, 12);
    writer->setColumnWidth(1, 10);
    writer->setColumnWidth(2, 16);
    writer->setColumnWidth(3, 30);

    // The writer's own message becomes the reason that WriteWholeFile reports.
    return WriteWholeFile(
        fileName,
        [&writer](QIODevice &device, QString *why) {
            if (writer->write(device))
                return true;
            *why = writer->errorString();
            return false;
        },
        error);
}

} // namespace VisitLogResults

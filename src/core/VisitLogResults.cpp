/*
 * Saves log lines with their verdicts as a one-sheet spreadsheet, one row per line, in columns for
 * date, time, card number and verdict. formatOf and fileNameFor settle the extension. save picks
 * the BIFF8 or xlsx writer for the format, fills it cell by cell, sets the column widths and
 * writes through QSaveFile, so a failure leaves any existing file unchanged.
 */
#include "VisitLogResults.h"

#include "Biff8Writer.h"
#include "XlsxWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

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
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return Format::Xls;
    if (suffix == QLatin1String("xlsx"))
        return Format::Xlsx;
    return std::nullopt;
}

QString fileNameFor(const QString &chosen, Format format)
{
    // The suffix test ignores case: "out.XLS" stays as chosen for Xls, while "out.xls" for Xlsx
    // becomes "out.xls.xlsx".
    return formatOf(chosen) == format ? chosen : chosen + extensionOf(format);
}

bool save(const QString &fileName, Format format, const QList<VisitLogLine> &lines, const QStringList &verdicts,
          QString *error)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QFileInfo info(fileName);
    // The missing folder and the folder of that name are checked first so the user gets a specific
    // message rather than the save file's open error.
    if (!info.absoluteDir().exists())
        return fail(QStringLiteral("'%1' 파일을 저장할 수 없습니다. '%2' 폴더가 없습니다.")
                        .arg(shown, QDir::toNativeSeparators(info.absolutePath())));
    if (info.isDir())
        return fail(QStringLiteral("'%1'은(는) 폴더입니다. 파일 이름을 지정하십시오.").arg(shown));

    std::unique_ptr<ExcelSheetWriter> writer;
    if (format == Format::Xls)
        writer = std::make_unique<Biff8Writer>(SheetName);
    else
        writer = std::make_unique<XlsxWriter>(SheetName);
    const ExcelCellStyle style;
    for (qsizetype row = 0; row < lines.size(); ++row) {
        const VisitLogLine &line = lines[row];
        // A verdict missing for a row reads as empty; empty cells are not written at all.
        const QString cells[] = {line.date, line.time, line.cardNo, verdicts.value(row)};
        for (int column = 0; column < 4; ++column) {
            const bool placed = cells[column].isEmpty() ? true : writer->setText(int(row), column, cells[column], style);
            if (!placed)
                return fail(QStringLiteral("'%1' 파일을 저장하지 못했습니다. %2").arg(shown, writer->errorString()));
        }
    }
    writer->setColumnWidth(0, 12);
    writer->setColumnWidth(1, 10);
    writer->setColumnWidth(2, 16);
    writer->setColumnWidth(3, 30);

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("'%1' 파일을 만들 수 없습니다. %2").arg(shown, file.errorString()));
    if (!writer->write(file)) {
        // Discards the temporary file so the named file is left as it was.
        file.cancelWriting();
        return fail(QStringLiteral("'%1' 파일을 저장하지 못했습니다. %2").arg(shown, writer->errorString()));
    }
    if (!file.commit())
        return fail(QStringLiteral("'%1' 파일을 저장하지 못했습니다. %2").arg(shown, file.errorString()));
    return true;
}

} // namespace VisitLogResults

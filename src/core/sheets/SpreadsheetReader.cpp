/*
 * Picks the reader for a workbook from the file's first bytes, reads the first sheet through it,
 * and builds the message for each limit or failure, naming the file with native path separators. A
 * Sheet carries the cells as rows of texts together with the positions whose numbers lost digits.
 * SpreadsheetNumberText writes numbers without an exponent and with the shortest digits that read
 * back to the same value.
 */
#include "SpreadsheetReader.h"

#include "CompoundFile.h"
#include "XlsReader.h"
#include "XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace {

// Excel 97-2003 workbooks live in an OLE2 compound file; .xlsx files are zip archives.
const QByteArray ZipSignature("PK\x03\x04", 4);

} // namespace

Sheet::Sheet(SheetRows rows, SheetCells lostDigits)
    : rows(std::move(rows))
    , lostDigits(std::move(lostDigits))
{
}

Sheet Sheet::belowHeadings() const
{
    // Every row moves up one, and lost-digit marks move with their cells, so (3, 2) becomes (2,
    // 2); marks in the heading row are dropped.
    Sheet below(rows.mid(1));
    for (const QPair<int, int> &cell : lostDigits) {
        if (cell.first > 0)
            below.lostDigits.insert({cell.first - 1, cell.second});
    }
    return below;
}

std::unique_ptr<SpreadsheetReader> SpreadsheetReader::forFile(const QString &path, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Sets *error only when a pointer is given, and returns null for every refusal.
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return nullptr;
    };

    const QFileInfo info(path);
    if (!info.exists())
        return refuse(QStringLiteral("'%1' 파일이 없습니다.").arg(shown));
    if (!info.isFile())
        return refuse(QStringLiteral("'%1'은(는) 파일이 아닙니다.").arg(shown));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("'%1' 파일을 열 수 없습니다.").arg(shown));
    // Both signatures are tested against this same start of the file.
    const QByteArray head = file.read(CompoundFile::Signature.size());
    // An empty read is told apart as either an empty file or one that could not be read.
    if (head.isEmpty())
        return refuse(file.size() == 0 ? QStringLiteral("'%1' 파일이 비어 있습니다.").arg(shown)
                                       : QStringLiteral("'%1' 파일을 읽을 수 없습니다.").arg(shown));

    if (head.startsWith(CompoundFile::Signature))
        return std::make_unique<XlsReader>();
    if (head.startsWith(ZipSignature))
        return std::make_unique<XlsxReader>();
    // Anything else, including a file shorter than either signature, is refused as not an Excel
    // file.
    return refuse(QStringLiteral("'%1' 파일은 엑셀 파일(.xls, .xlsx)이 아닙니다.").arg(shown));
}

bool SpreadsheetReader::readFile(const QString &path, Sheet &sheet, QString *error, const Progress &progress)
{
    const std::unique_ptr<SpreadsheetReader> reader = forFile(path, error);
    if (!reader)
        return false;
    // On failure, the reader's own message is passed on.
    if (reader->readFirstSheet(path, sheet, progress))
        return true;
    if (error)
        *error = reader->errorString();
    return false;
}

QString SpreadsheetReader::damagedError(const QString &path)
{
    return QStringLiteral("'%1' 파일이 손상되었거나 일부가 잘려 있어 읽을 수 없습니다.").arg(QDir::toNativeSeparators(path));
}

QString SpreadsheetReader::tooManyRowsError(const QString &path)
{
    return QStringLiteral("'%1' 파일의 행이 너무 많습니다. 한 번에 100,000행까지 읽을 수 있습니다.")
        .arg(QDir::toNativeSeparators(path));
}

QString SpreadsheetReader::textTooLongError(const QString &path)
{
    return QStringLiteral("'%1' 파일에 너무 긴 글자가 있습니다. 한 셀에는 32,767자까지 읽을 수 있습니다.")
        .arg(QDir::toNativeSeparators(path));
}

QString SpreadsheetReader::tooLargeError(const QString &path)
{
    return QStringLiteral("'%1' 파일이 너무 큽니다. 압축을 푼 크기로 256MB까지 읽을 수 있습니다.")
        .arg(QDir::toNativeSeparators(path));
}

QString SpreadsheetReader::tooManyStringsError(const QString &path)
{
    return QStringLiteral("'%1' 파일의 공유 문자열이 너무 많습니다. 1,000,000개, 64MB까지 읽을 수 있습니다.")
        .arg(QDir::toNativeSeparators(path));
}

QString SpreadsheetReader::tooManyCellsError(const QString &path)
{
    return QStringLiteral("'%1' 파일의 셀 내용이 너무 많습니다. 셀 내용은 모두 256MB까지 읽을 수 있습니다.")
        .arg(QDir::toNativeSeparators(path));
}

QString SpreadsheetReader::tooDeepError(const QString &path)
{
    return QStringLiteral("'%1' 파일의 XML이 너무 깊게 중첩되어 있습니다. 64단계까지 읽을 수 있습니다.")
        .arg(QDir::toNativeSeparators(path));
}

QString SpreadsheetReader::passwordError(const QString &path)
{
    return QStringLiteral("'%1' 파일은 암호로 보호되어 있어 읽을 수 없습니다. 엑셀에서 암호를 해제하고 저장한 뒤 "
                          "다시 읽어 주십시오.")
        .arg(QDir::toNativeSeparators(path));
}

QString SpreadsheetNumberText(double value)
{
    // Infinity and NaN get QString::number's text.
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0"); // also -0, which Excel shows as 0
    // Shortest digits that read back to the same double, written out without an exponent; a whole
    // number therefore gets no decimals at all.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

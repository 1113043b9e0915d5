#include "SpreadsheetReader.h"

#include "XlsReader.h"
#include "XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace {

// Excel 97-2003 workbooks live in an OLE2 compound file; .xlsx files are zip archives.
const QByteArray Ole2Signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
const QByteArray ZipSignature("PK\x03\x04", 4);

} // namespace

std::unique_ptr<SpreadsheetReader> SpreadsheetReader::forFile(const QString &path, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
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
    const QByteArray head = file.read(Ole2Signature.size());
    if (head.isEmpty())
        return refuse(file.size() == 0 ? QStringLiteral("'%1' 파일이 비어 있습니다.").arg(shown)
                                       : QStringLiteral("'%1' 파일을 읽을 수 없습니다.").arg(shown));

    if (head.startsWith(Ole2Signature))
        return std::make_unique<XlsReader>();
    if (head.startsWith(ZipSignature))
        return std::make_unique<XlsxReader>();
    return refuse(QStringLiteral("'%1' 파일은 엑셀 파일(.xls, .xlsx)이 아닙니다.").arg(shown));
}

bool SpreadsheetReader::readFile(const QString &path, SheetRows &rows, QString *error, const Progress &progress)
{
    const std::unique_ptr<SpreadsheetReader> reader = forFile(path, error);
    if (!reader)
        return false;
    if (reader->readFirstSheet(path, rows, progress))
        return true;
    if (error)
        *error = reader->errorString();
    return false;
}

QString SpreadsheetReader::damagedError(const QString &path)
{
    return QStringLiteral("'%1' 파일이 손상되었거나 일부가 잘려 있어 읽을 수 없습니다.").arg(QDir::toNativeSeparators(path));
}

QString SpreadsheetNumberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0"); // also -0, which Excel shows as 0
    // Shortest digits that read back to the same double, written out without an exponent; a whole
    // number therefore gets no decimals at all.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

void SpreadsheetReader::setCell(SheetRows &rows, int row, int column, const QString &text)
{
    if (rows.size() <= row)
        rows.resize(row + 1);
    QStringList &cells = rows[row];
    if (cells.size() <= column)
        cells.resize(column + 1);
    cells[column] = text;
}

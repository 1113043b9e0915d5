#pragma once

#include "ExcelSheetWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class QuaZip;
class QuaZipFile;

// Writes a workbook of one sheet as Office Open XML (.xlsx) while its cells come in, in reading
// order (row by row, columns rising): the sheet goes into the zip package as it grows, so only
// the distinct texts, the styles and the compressed package are held, never the cells. The other
// parts (shared strings, styles, document title) follow when the sheet is finished.
class XlsxSheetStream
{
public:
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;

    // The sheet name is made acceptable to Excel (see ExcelSheetName).
    XlsxSheetStream(const QString &sheetName, const QString &title);
    ~XlsxSheetStream();

    // Before the first cell: widths in characters, and the range the cells will cover (the sheet's
    // dimension; left out when not given).
    void setColumnWidths(const QMap<int, double> &widths);
    void setUsedRange(int firstRow, int firstColumn, int lastRow, int lastColumn);

    // False with errorString() for a cell beyond the sheet or out of reading order.
    bool addText(int row, int column, const QString &text, const ExcelCellStyle &style);
    bool addNumber(int row, int column, double value, const ExcelCellStyle &style);
    bool addBlank(int row, int column, const ExcelCellStyle &style);

    // Completes the package and writes it to the device.
    bool finish(QIODevice &device);
    QString errorString() const { return m_errorString; }

private:
    bool begin();
    bool addCell(int row, int column, const ExcelCellStyle &style, const QByteArray &content);
    int styleIndex(const ExcelCellStyle &style);
    void part(const QString &name, const QByteArray &data);
    void writeSheet(const QByteArray &xml);
    QByteArray styleSheet() const;
    QByteArray sharedStrings() const;

    QString m_sheetName;
    QString m_title;
    QMap<int, double> m_widths;
    QByteArray m_dimension;
    QBuffer m_zipped;
    std::unique_ptr<QuaZip> m_zip;
    std::unique_ptr<QuaZipFile> m_file;
    QByteArray m_sheet; // the sheet's text not yet compressed
    bool m_started = false;
    bool m_ok = true;
    int m_row = -1;
    int m_column = -1;
    QStringList m_strings;
    QHash<QString, int> m_stringIndex;
    qint64 m_stringReferences = 0;
    QList<ExcelCellStyle> m_styles{ExcelCellStyle()};
    QString m_errorString;
};

#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

enum class ExcelNumberFormat {
    General,
    Count,    // #,##0
    Date,     // yyyy-mm-dd
    Time,     // hh:mm:ss
    DateTime, // yyyy-mm-dd hh:mm:ss
    OneDecimal, // #,##0.0
};

// Excel's index of a number format, the same in .xls and .xlsx: 0 general, 3 the built-in "#,##0",
// from 164 on the workbook's own formats.
int ExcelNumberFormatIndex(ExcelNumberFormat format);

// The workbook's own number formats a sheet writer declares: index and format code.
struct ExcelOwnNumberFormat
{
    int index;
    const char *code;
};
inline constexpr ExcelOwnNumberFormat ExcelOwnNumberFormats[] = {
    {164, "yyyy-mm-dd"}, {165, "hh:mm:ss"}, {166, "yyyy-mm-dd hh:mm:ss"}, {167, "#,##0.0"}};

// How a cell looks.
struct ExcelCellStyle
{
    ExcelNumberFormat format = ExcelNumberFormat::General;
    bool bold = false;
    std::optional<quint32> fill; // background colour 0xRRGGBB, none when empty

    bool operator==(const ExcelCellStyle &other) const = default;
};

// A workbook of one sheet: cells are collected, then write() produces the whole file. The file
// formats (Biff8Writer, XlsxWriter) differ only in write() and in how many rows and columns
// a sheet holds.
class ExcelSheetWriter
{
public:
    static constexpr int MaxTextLength = 32767; // what a cell holds; longer texts are cut

    virtual ~ExcelSheetWriter() = default;

    // Rows and columns count from 0. False with errorString() when the cell lies beyond what the
    // format holds. A cell set twice keeps the last value.
    bool setText(int row, int column, const QString &text, const ExcelCellStyle &style);
    bool setNumber(int row, int column, double value, const ExcelCellStyle &style);
    bool setBlank(int row, int column, const ExcelCellStyle &style);
    // Width in characters of the standard font.
    void setColumnWidth(int column, double characters);

    // Writes the whole file; false with errorString() when the device refuses.
    virtual bool write(QIODevice &device) = 0;
    QString errorString() const;

    int maxRows() const { return m_maxRows; }
    int maxColumns() const { return m_maxColumns; }

protected:
    // formatName names the format in messages; rowHint follows the message about too many rows.
    ExcelSheetWriter(const QString &sheetName, int maxRows, int maxColumns, const QString &formatName,
                     const QString &rowHint = {});

    enum class Kind : quint8 { Text, Number, Blank };
    struct Cell
    {
        int row = 0;
        int column = 0;
        Kind kind = Kind::Blank;
        int style = 0;    // index into styles()
        quint32 text = 0; // index into strings()
        double number = 0;
    };

    // The cells in reading order (row by row), each once.
    QList<Cell> cells() const;
    // Distinct texts in the order first set.
    const QStringList &strings() const { return m_strings; }
    // Styles in use; the first is always the default style.
    const QList<ExcelCellStyle> &styles() const { return m_styles; }
    const QMap<int, double> &columnWidths() const { return m_columnWidths; }
    QString sheetName() const { return m_sheetName; }
    void setErrorString(const QString &error) { m_errorString = error; }

private:
    bool place(int row, int column);
    int styleIndex(const ExcelCellStyle &style);

    const QString m_sheetName;
    const int m_maxRows;
    const int m_maxColumns;
    const QString m_formatName;
    const QString m_rowHint;
    QList<Cell> m_cells;
    QStringList m_strings;
    QHash<QString, quint32> m_stringIndex;
    QList<ExcelCellStyle> m_styles{ExcelCellStyle()};
    QMap<int, double> m_columnWidths;
    QString m_errorString;
};

#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <memory>
#include <variant>
#include <vector>

namespace Firebird {
class IMessageMetadata;
class IStatement;
class IResultSet;
}

class FbConnection;
class FbTransaction;

namespace FbClient {
class Status;
}

// A prepared statement with typed parameters (0-based, bound by position) and typed columns.
// Prepare once and run it in as many transactions as needed; parameters keep their values until
// set again or cleared.
class FbStatement
{
public:
    FbStatement(FbTransaction &transaction, const QString &sql);
    ~FbStatement();
    FbStatement(FbStatement &&other) noexcept;
    FbStatement &operator=(FbStatement &&other) noexcept;
    FbStatement(const FbStatement &) = delete;
    FbStatement &operator=(const FbStatement &) = delete;

    // Parameters.
    int parameterCount() const;
    void setNull(int index);
    void setInt(int index, qint64 value);
    void setDouble(int index, double value);
    void setText(int index, const QString &value);
    void setDate(int index, const QDate &value);          // an invalid date binds NULL
    void setTime(int index, const QTime &value);          // an invalid time binds NULL
    void setTimestamp(int index, const QDateTime &value); // an invalid timestamp binds NULL
    void setBlob(int index, const QByteArray &value);     // a null QByteArray binds NULL
    void setValue(int index, const QVariant &value);      // by the variant's type; null binds NULL
    void clearParameters();

    // Runs a statement that is not a SELECT and returns the number of rows it changed. A statement
    // with results (RETURNING, EXECUTE PROCEDURE) leaves its one row readable through the columns.
    qint64 execute(FbTransaction &transaction);

    // Opens the result rows of a SELECT; fetch() moves to the next row and returns false at the end.
    void open(FbTransaction &transaction);
    bool fetch();
    void close();

    // Columns of the current row (0-based).
    int columnCount() const;
    QString columnName(int column) const;
    // The declared type of a column, known once the statement is prepared (also for NULL values).
    enum class ColumnType { Text, Integer, Scaled, Float, Boolean, Date, Time, Timestamp, Blob, Other };
    ColumnType columnType(int column) const;
    int column(const QString &name) const; // by name or alias, case-insensitive; throws if unknown
    bool isNull(int column) const;
    qint64 asInt64(int column) const;      // NULL gives 0
    int asInt(int column) const;
    double asDouble(int column) const;
    QString asString(int column) const;    // NULL gives empty; CHAR padding removed
    QDate asDate(int column) const;        // NULL gives an invalid date
    QTime asTime(int column) const;
    QDateTime asTimestamp(int column) const;
    QByteArray asBlob(int column) const;   // NULL gives a null array; read together with the row
    QVariant value(int column) const;      // NULL gives a null variant

private:
    struct Blob
    {
        QByteArray data;
    };
    using Value = std::variant<std::monostate, qint64, double, QString, QDate, QTime, QDateTime, Blob>;

    void setParameter(int index, Value value);
    void prepareInput(FbTransaction &transaction, std::vector<unsigned char> &buffer,
                      Firebird::IMessageMetadata *&metadata);
    const unsigned char *columnData(int column, unsigned *type) const;
    void checkColumn(int column) const;
    [[noreturn]] void wrongType(int column, const char *wanted) const;
    void loadBlobs(FbTransaction &transaction);
    void release() noexcept;

    Firebird::IStatement *m_statement = nullptr;
    Firebird::IMessageMetadata *m_inputMetadata = nullptr;
    Firebird::IMessageMetadata *m_outputMetadata = nullptr;
    Firebird::IResultSet *m_cursor = nullptr;
    FbTransaction *m_cursorTransaction = nullptr; // while a cursor is open
    std::vector<Value> m_parameters;
    std::vector<unsigned char> m_row;
    std::vector<QByteArray> m_blobs; // blob columns of the current row, read with the row
    struct Column
    {
        unsigned type = 0; // without the nullable bit
        int subType = 0;
        unsigned length = 0;
        int scale = 0;
        unsigned charset = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
        QString alias;
        QString field;
    };
    std::vector<Column> m_columns;
    std::unique_ptr<FbClient::Status> m_fetchStatus;
    bool m_hasRow = false;
    unsigned m_type = 0;
};

// One statement: parameters and columns of every SQL type Firebird has, each converted both ways
// between Qt values and the message buffer; the conversions belong together, hence the length.
#include "FbStatement.h"

#include "FbClient.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbTransaction.h"

#include <ibase.h>

#include <cmath>
#include <cstring>
#include <utility>

using namespace Firebird;

namespace {

// Firebird counts days from 1858-11-17 (Modified Julian Day) and time in 1/10000 s.
constexpr qint64 IscDateOffset = 2400001;
// Firebird times count 1/10000 s and Qt times count milliseconds, so one millisecond is 10 units.
constexpr int UnitsPerMillisecond = 10;
// Blobs are written and read in pieces of at most this many bytes.
constexpr unsigned BlobSegmentSize = 32768;
// Character set ids as Firebird numbers them. Columns with id 1 are decoded byte for byte, and all
// other ids are decoded as UTF-8.
constexpr unsigned CharsetOctets = 1;
constexpr unsigned CharsetUtf8 = 4;

// Qt's Julian day for 1858-11-17 is 2400001, so that date encodes as 0 and the next day as 1.
ISC_DATE encodeDate(const QDate &date)
{
    return static_cast<ISC_DATE>(date.toJulianDay() - IscDateOffset);
}

// Example: 12:00:00 is 43,200,000 ms, which is stored as 432,000,000 units.
ISC_TIME encodeTime(const QTime &time)
{
    return static_cast<ISC_TIME>(time.msecsSinceStartOfDay()) * UnitsPerMillisecond;
}

QDate decodeDate(ISC_DATE date)
{
    return QDate::fromJulianDay(date + IscDateOffset);
}

// Integer division drops the tenth-of-a-millisecond digit: 432,000,005 units reads back as
// 12:00:00.000.
QTime decodeTime(ISC_TIME time)
{
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(time / UnitsPerMillisecond));
}

// Copies through memcpy, so values can be read at any row-buffer offset without alignment
// requirements.
template<typename T>
T readAs(const unsigned char *data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

template<typename T>
void writeAs(unsigned char *data, T value)
{
    std::memcpy(data, &value, sizeof value);
}

// Non-positive exponents give 1, and 3 gives 1000. Used to undo a negative column scale.
qint64 powerOfTen(int exponent)
{
    qint64 result = 1;
    while (exponent-- > 0)
        result *= 10;
    return result;
}

} // namespace

// Prepares the SQL on the transaction's attachment and caches what later calls need: the statement
// type, both metadata objects, one slot per parameter, a row buffer as long as the output message,
// and each column's description. A failure after preparation releases what was obtained and
// rethrows, because a throwing constructor never runs the destructor.
FbStatement::FbStatement(FbTransaction &transaction, const QString &sql)
{
    FbClient::Status status;
    const QByteArray text = sql.toUtf8();
    m_statement = transaction.connection().handle()->prepare(&status, transaction.handle(),
                                                             static_cast<unsigned>(text.size()), text.constData(),
                                                             FbConnection::Dialect,
                                                             IStatement::PREPARE_PREFETCH_METADATA);
    // Cleared before check() throws, so release() never touches a failed result.
    if (status.failed()) {
        m_statement = nullptr;
        status.check();
    }
    // These three calls share one status, so the single test below catches a failure in any of
    // them.
    m_type = m_statement->getType(&status);
    m_inputMetadata = m_statement->getInputMetadata(&status);
    m_outputMetadata = m_statement->getOutputMetadata(&status);
    if (status.failed()) {
        // The error is built before release() so its message comes from this status.
        FbError error = FbError::fromStatus(&status);
        release();
        throw error;
    }
    m_parameters.resize(m_inputMetadata->getCount(&status));
    m_row.resize(m_outputMetadata->getMessageLength(&status));
    // The columns' descriptions, read once: reading a row must not ask the client library again.
    const unsigned columns = m_outputMetadata->getCount(&status);
    m_columns.resize(columns);
    for (unsigned i = 0; i < columns; ++i) {
        Column &c = m_columns[i];
        // Clearing the low bit drops the nullable flag, so stored types compare directly with the
        // SQL_* constants.
        c.type = m_outputMetadata->getType(&status, i) & ~1u;
        c.subType = m_outputMetadata->getSubType(&status, i);
        c.length = m_outputMetadata->getLength(&status, i);
        c.scale = m_outputMetadata->getScale(&status, i);
        c.charset = m_outputMetadata->getCharSet(&status, i);
        c.offset = m_outputMetadata->getOffset(&status, i);
        c.nullOffset = m_outputMetadata->getNullOffset(&status, i);
        c.alias = QString::fromUtf8(m_outputMetadata->getAlias(&status, i));
        c.field = QString::fromUtf8(m_outputMetadata->getField(&status, i));
    }
    // One cached blob per column, refilled by loadBlobs for each row.
    m_blobs.resize(columns);
    if (status.failed()) {
        FbError error = FbError::fromStatus(&status);
        release();
        throw error;
    }
}

FbStatement::~FbStatement()
{
    release();
}

// Each handle is taken with exchange, so the moved-from object releases nothing.
FbStatement::FbStatement(FbStatement &&other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
    , m_inputMetadata(std::exchange(other.m_inputMetadata, nullptr))
    , m_outputMetadata(std::exchange(other.m_outputMetadata, nullptr))
    , m_cursor(std::exchange(other.m_cursor, nullptr))
    , m_cursorTransaction(std::exchange(other.m_cursorTransaction, nullptr))
    , m_parameters(std::move(other.m_parameters))
    , m_row(std::move(other.m_row))
    , m_blobs(std::move(other.m_blobs))
    , m_columns(std::move(other.m_columns))
    , m_fetchStatus(std::move(other.m_fetchStatus))
    , m_hasRow(std::exchange(other.m_hasRow, false))
    , m_type(other.m_type)
{
}

// The object's own handles are released first. Self-assignment is skipped so the object does not
// release what it is about to keep.
FbStatement &FbStatement::operator=(FbStatement &&other) noexcept
{
    if (this != &other) {
        release();
        m_statement = std::exchange(other.m_statement, nullptr);
        m_inputMetadata = std::exchange(other.m_inputMetadata, nullptr);
        m_outputMetadata = std::exchange(other.m_outputMetadata, nullptr);
        m_cursor = std::exchange(other.m_cursor, nullptr);
        m_cursorTransaction = std::exchange(other.m_cursorTransaction, nullptr);
        m_parameters = std::move(other.m_parameters);
        m_row = std::move(other.m_row);
        m_blobs = std::move(other.m_blobs);
        m_columns = std::move(other.m_columns);
        m_fetchStatus = std::move(other.m_fetchStatus);
        m_hasRow = std::exchange(other.m_hasRow, false);
        m_type = other.m_type;
    }
    return *this;
}

// The cursor goes first, then the metadata, then the statement. close() and free() end their
// object on success; when they fail, release() drops the reference instead. Every pointer is
// reset, so a second call does nothing.
void FbStatement::release() noexcept
{
    FbClient::Status status;
    if (m_cursor) {
        m_cursor->close(&status);
        if (status.failed())
            m_cursor->release();
        m_cursor = nullptr;
    }
    if (m_inputMetadata)
        m_inputMetadata->release();
    if (m_outputMetadata)
        m_outputMetadata->release();
    m_inputMetadata = m_outputMetadata = nullptr;
    if (m_statement) {
        // Clears any failure left by the cursor's close so it is not read as free()'s.
        status.clear();
        m_statement->free(&status);
        if (status.failed())
            m_statement->release();
        m_statement = nullptr;
    }
}

// ---- parameters ----

int FbStatement::parameterCount() const
{
    return static_cast<int>(m_parameters.size());
}

// Every setter funnels through here. The index is zero-based and must be below parameterCount(),
// else FbError. The value reaches the server only at the next execute() or open().
void FbStatement::setParameter(int index, Value value)
{
    if (index < 0 || index >= parameterCount())
        throw FbError(QStringLiteral("매개변수 %1 번이 범위를 벗어났습니다 (문장의 매개변수는 %2 개).").arg(index).arg(parameterCount()));
    m_parameters[static_cast<size_t>(index)] = std::move(value);
}

void FbStatement::setNull(int index)
{
    setParameter(index, std::monostate());
}

void FbStatement::setInt(int index, qint64 value)
{
    setParameter(index, value);
}

void FbStatement::setDouble(int index, double value)
{
    setParameter(index, value);
}

void FbStatement::setText(int index, const QString &value)
{
    setParameter(index, value);
}

void FbStatement::setDate(int index, const QDate &value)
{
    // An invalid date is stored as NULL; setTime and setTimestamp below do the same for invalid
    // values.
    setParameter(index, value.isValid() ? Value(value) : Value());
}

void FbStatement::setTime(int index, const QTime &value)
{
    setParameter(index, value.isValid() ? Value(value) : Value());
}

void FbStatement::setTimestamp(int index, const QDateTime &value)
{
    setParameter(index, value.isValid() ? Value(value) : Value());
}

void FbStatement::setBlob(int index, const QByteArray &value)
{
    // A null array means NULL, while an empty but non-null array becomes an empty blob.
    setParameter(index, value.isNull() ? Value() : Value(Blob{value}));
}

void FbStatement::setValue(int index, const QVariant &value)
{
    if (value.isNull()) {
        setNull(index);
        return;
    }
    // Integer types, Bool included, become a 64-bit integer, with true sent as 1. Any type not
    // listed, such as ULongLong or QString, goes through toString and is sent as text.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
        setInt(index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        setDouble(index, value.toDouble());
        break;
    case QMetaType::QDate:
        setDate(index, value.toDate());
        break;
    case QMetaType::QTime:
        setTime(index, value.toTime());
        break;
    case QMetaType::QDateTime:
        setTimestamp(index, value.toDateTime());
        break;
    case QMetaType::QByteArray:
        setBlob(index, value.toByteArray());
        break;
    default:
        setText(index, value.toString());
        break;
    }
}

void FbStatement::clearParameters()
{
    // Resets every value to NULL; the number of parameters stays the same.
    for (Value &value : m_parameters)
        value = std::monostate();
}

// Describes each parameter with the type of the value we hold, so the server converts it to the
// column's type (and refuses what does not fit) instead of the client guessing.
void FbStatement::prepareInput(FbTransaction &transaction, std::vector<unsigned char> &buffer,
                               IMessageMetadata *&metadata)
{
    // With no parameters, metadata stays null and the buffer untouched, and the callers pass null
    // pointers to the server.
    metadata = nullptr;
    if (m_parameters.empty())
        return;

    FbClient::Status status;
    // The builder starts from the server's own description, and each slot is then retyped to match
    // the value held. Adding 1 to a type marks it nullable, so every parameter gets a null flag.
    IMetadataBuilder *builder = m_inputMetadata->getBuilder(&status);
    status.check();
    std::vector<QByteArray> texts(m_parameters.size());
    for (unsigned i = 0; i < m_parameters.size(); ++i) {
        const Value &value = m_parameters[i];
        if (std::holds_alternative<qint64>(value)) {
            builder->setType(&status, i, SQL_INT64 + 1);
            builder->setLength(&status, i, sizeof(ISC_INT64));
            builder->setScale(&status, i, 0);
        } else if (std::holds_alternative<double>(value)) {
            builder->setType(&status, i, SQL_DOUBLE + 1);
            builder->setLength(&status, i, sizeof(double));
            builder->setScale(&status, i, 0);
        } else if (const auto *text = std::get_if<QString>(&value)) {
            texts[i] = text->toUtf8();
            builder->setType(&status, i, SQL_VARYING + 1);
            // The described length is the value's UTF-8 byte count, but at least 1. An empty
            // string still gets a length prefix of 0 below.
            builder->setLength(&status, i, static_cast<unsigned>(std::max<qsizetype>(texts[i].size(), 1)));
            builder->setCharSet(&status, i, CharsetUtf8);
        } else if (std::holds_alternative<QDate>(value)) {
            builder->setType(&status, i, SQL_TYPE_DATE + 1);
            builder->setLength(&status, i, sizeof(ISC_DATE));
        } else if (std::holds_alternative<QTime>(value)) {
            builder->setType(&status, i, SQL_TYPE_TIME + 1);
            builder->setLength(&status, i, sizeof(ISC_TIME));
        } else if (std::holds_alternative<QDateTime>(value)) {
            builder->setType(&status, i, SQL_TIMESTAMP + 1);
            builder->setLength(&status, i, sizeof(ISC_TIMESTAMP));
        } else if (std::holds_alternative<Blob>(value)) {
            builder->setType(&status, i, SQL_BLOB + 1);
            builder->setLength(&status, i, sizeof(ISC_QUAD));
        } else {
            // NULL keeps the server's own description; the type's low bit says it may be null.
            const unsigned type = m_inputMetadata->getType(&status, i);
            builder->setType(&status, i, type | 1u);
        }
    }
    // On success the caller owns the returned metadata and must release it, as execute() and
    // open() do.
    metadata = builder->getMetadata(&status);
    builder->release();
    if (status.failed()) {
        if (metadata)
            metadata->release();
        metadata = nullptr;
        status.check();
    }

    // A zero-filled buffer laid out by the new metadata's offsets.
    buffer.assign(metadata->getMessageLength(&status), 0);
    IAttachment *attachment = transaction.connection().handle();
    for (unsigned i = 0; i < m_parameters.size(); ++i) {
        unsigned char *data = buffer.data() + metadata->getOffset(&status, i);
        auto *nullFlag = reinterpret_cast<short *>(buffer.data() + metadata->getNullOffset(&status, i));
        const Value &value = m_parameters[i];
        *nullFlag = std::holds_alternative<std::monostate>(value) ? -1 : 0;
        if (const auto *number = std::get_if<qint64>(&value)) {
            writeAs<ISC_INT64>(data, *number);
        } else if (const auto *real = std::get_if<double>(&value)) {
            writeAs<double>(data, *real);
        } else if (std::holds_alternative<QString>(value)) {
            // VARYING layout is a two-byte length followed by the bytes: "abc" is written as 3,
            // then 'a', 'b', 'c'.
            writeAs<ISC_USHORT>(data, static_cast<ISC_USHORT>(texts[i].size()));
            std::memcpy(data + sizeof(ISC_USHORT), texts[i].constData(), static_cast<size_t>(texts[i].size()));
        } else if (const auto *date = std::get_if<QDate>(&value)) {
            writeAs<ISC_DATE>(data, encodeDate(*date));
        } else if (const auto *time = std::get_if<QTime>(&value)) {
            writeAs<ISC_TIME>(data, encodeTime(*time));
        } else if (const auto *stamp = std::get_if<QDateTime>(&value)) {
            // Date and time parts are encoded separately, from the date and time as the QDateTime
            // holds them.
            writeAs<ISC_TIMESTAMP>(data, ISC_TIMESTAMP{encodeDate(stamp->date()), encodeTime(stamp->time())});
        } else if (const auto *blob = std::get_if<Blob>(&value)) {
            // createBlob fills in the id, and the message carries that id rather than the bytes.
            ISC_QUAD id{};
            IBlob *handle = attachment->createBlob(&status, transaction.handle(), &id, 0, nullptr);
            // Example: 70,000 bytes go as 32,768, 32,768 and 4,464. A failed write stops the loop.
            for (qsizetype at = 0; !status.failed() && at < blob->data.size(); at += BlobSegmentSize) {
                const auto length = static_cast<unsigned>(std::min<qsizetype>(BlobSegmentSize, blob->data.size() - at));
                handle->putSegment(&status, length, blob->data.constData() + at);
            }
            // The blob is closed before its id is used. If the close fails, the handle is released
            // instead.
            if (handle) {
                FbClient::Status closeStatus;
                handle->close(&closeStatus);
                if (closeStatus.failed())
                    handle->release();
            }
            writeAs<ISC_QUAD>(data, id);
        }
        // A failure on any parameter releases the metadata and throws, so the caller never
        // receives half-built input.
        if (status.failed()) {
            metadata->release();
            metadata = nullptr;
            status.check();
        }
    }
}

// ---- running ----

qint64 FbStatement::execute(FbTransaction &transaction)
{
    // Select statements must go through open() and fetch().
    if (m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd)
        throw FbError(QStringLiteral("A SELECT is opened with open(), not executed"));
    // Any open cursor is closed first, since it shares the row buffer.
    close();

    std::vector<unsigned char> input;
    IMessageMetadata *inputMetadata = nullptr;
    prepareInput(transaction, input, inputMetadata);

    FbClient::Status status;
    // A statement with output columns has its single row written straight into the row buffer,
    // where it can be read without fetch().
    const bool hasOutput = m_outputMetadata->getCount(&status) > 0;
    m_statement->execute(&status, transaction.handle(), inputMetadata, input.empty() ? nullptr : input.data(),
                         hasOutput ? m_outputMetadata : nullptr, hasOutput ? m_row.data() : nullptr);
    // Released before the check so it is not leaked when the call fails.
    if (inputMetadata)
        inputMetadata->release();
    status.check();
    m_hasRow = hasOutput;
    if (hasOutput)
        loadBlobs(transaction);
    // The number of rows the statement touched.
    const qint64 affected = static_cast<qint64>(m_statement->getAffectedRecords(&status));
    status.check();
    return affected;
}

// Opens a cursor whose rows are then read one at a time with fetch().
void FbStatement::open(FbTransaction &transaction)
{
    close();
    std::vector<unsigned char> input;
    IMessageMetadata *inputMetadata = nullptr;
    prepareInput(transaction, input, inputMetadata);

    FbClient::Status status;
    m_cursor = m_statement->openCursor(&status, transaction.handle(), inputMetadata,
                                       input.empty() ? nullptr : input.data(), m_outputMetadata, 0);
    if (inputMetadata)
        inputMetadata->release();
    // Nulled so close() and release() never touch a cursor that was not opened.
    if (status.failed())
        m_cursor = nullptr;
    status.check();
    // Kept as a raw pointer for loadBlobs on each fetch, so the transaction must outlive the
    // cursor.
    m_cursorTransaction = &transaction;
}

bool FbStatement::fetch()
{
    m_hasRow = false;
    if (!m_cursor)
        return false;
    // One status holder for every row of the cursor.
    if (!m_fetchStatus)
        m_fetchStatus = std::make_unique<FbClient::Status>();
    FbClient::Status &status = *m_fetchStatus;
    // The holder is reused, so any earlier failure is cleared first.
    status.clear();
    const int result = m_cursor->fetchNext(&status, m_row.data());
    if (status.failed()) {
        FbError error = FbError::fromStatus(&status);
        close();
        throw error;
    }
    // Any result other than RESULT_OK means no more rows. The cursor is closed, so later fetch()
    // calls return false at once.
    if (result != IStatus::RESULT_OK) {
        close();
        return false;
    }
    m_hasRow = true;
    // Blob columns are read eagerly while the cursor's transaction is known.
    loadBlobs(*m_cursorTransaction);
    return true;
}

// With no cursor open, only the current row and the remembered transaction are dropped.
void FbStatement::close()
{
    m_hasRow = false;
    m_cursorTransaction = nullptr;
    if (!m_cursor)
        return;
    FbClient::Status status;
    m_cursor->close(&status);
    if (status.failed())
        m_cursor->release();
    m_cursor = nullptr;
}

// Every column slot is reset for each row. Only non-null blob columns are opened and read in full
// into m_blobs, so the accessors never call the server.
void FbStatement::loadBlobs(FbTransaction &transaction)
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const Column &c = m_columns[i];
        m_blobs[i] = QByteArray();
        if (c.type != SQL_BLOB || readAs<short>(m_row.data() + c.nullOffset) != 0)
            continue;
        FbClient::Status status;
        ISC_QUAD id = readAs<ISC_QUAD>(m_row.data() + c.offset);
        IBlob *blob = transaction.connection().handle()->openBlob(&status, transaction.handle(), &id, 0, nullptr);
        status.check();
        // Starts non-null, so an empty blob stays distinct from a NULL one, whose slot is a null
        // array.
        QByteArray data("");
        char segment[BlobSegmentSize];
        for (;;) {
            unsigned length = 0;
            const int result = blob->getSegment(&status, sizeof segment, segment, &length);
            // RESULT_SEGMENT means the piece was partial and more follows; any other result ends
            // the read.
            if (result == IStatus::RESULT_OK || result == IStatus::RESULT_SEGMENT)
                data.append(segment, length);
            else
                break;
        }
        FbClient::Status closeStatus;
        blob->close(&closeStatus);
        if (closeStatus.failed())
            blob->release();
        // A read error is thrown only after the blob has been closed.
        status.check();
        m_blobs[i] = data;
    }
}

// ---- columns ----

int FbStatement::columnCount() const
{
    return static_cast<int>(m_columns.size());
}

// Returns the alias, or an empty string when the index is out of range.
QString FbStatement::columnName(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    return m_columns[size_t(column)].alias;
}

// Integer types with a negative scale are reported as Scaled. Blob subtype 1 counts as text.
FbStatement::ColumnType FbStatement::columnType(int column) const
{
    if (column < 0 || column >= columnCount())
        return ColumnType::Other;
    const Column &c = m_columns[size_t(column)];
    switch (c.type) {
    case SQL_TEXT:
    case SQL_VARYING: return ColumnType::Text;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: return c.scale < 0 ? ColumnType::Scaled : ColumnType::Integer;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return ColumnType::Float;
    case SQL_BOOLEAN: return ColumnType::Boolean;
    case SQL_TYPE_DATE: return ColumnType::Date;
    case SQL_TYPE_TIME: return ColumnType::Time;
    case SQL_TIMESTAMP: return ColumnType::Timestamp;
    case SQL_BLOB: return c.subType == 1 ? ColumnType::Text : ColumnType::Blob;
    default: return ColumnType::Other;
    }
}

// For each column in order, the alias is tried before the field name, ignoring case. The first
// match wins, and no match throws.
int FbStatement::column(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (name.compare(m_columns[i].alias, Qt::CaseInsensitive) == 0
            || name.compare(m_columns[i].field, Qt::CaseInsensitive) == 0)
            return int(i);
    throw FbError(QStringLiteral("%1 열이 없습니다.").arg(name));
}

// Reading needs a current row, set by a successful fetch() or by an execute() with output.
void FbStatement::checkColumn(int column) const
{
    if (!m_hasRow)
        throw FbError(QStringLiteral("읽고 있는 행이 없습니다."));
    if (column < 0 || column >= columnCount())
        throw FbError(QStringLiteral("%1 번 열이 범위를 벗어났습니다.").arg(column));
}

// Always throws, which is why callers need no return after it.
void FbStatement::wrongType(int column, const char *wanted) const
{
    throw FbError(QStringLiteral("%1 열을 %2 값으로 읽을 수 없습니다.").arg(columnName(column), QLatin1String(wanted)));
}

// The column's value bytes, or nullptr for NULL; *type is its SQL type without the nullable bit.
const unsigned char *FbStatement::columnData(int column, unsigned *type) const
{
    checkColumn(column);
    const Column &c = m_columns[size_t(column)];
    *type = c.type;
    // A non-zero null flag means NULL.
    if (readAs<short>(m_row.data() + c.nullOffset) != 0)
        return nullptr;
    return m_row.data() + c.offset;
}

bool FbStatement::isNull(int column) const
{
    unsigned type = 0;
    return columnData(column, &type) == nullptr;
}

// NULL reads as 0. Scaled values are divided with truncation toward zero: 12345 at scale -2 gives
// 123. Floats are rounded with llround, so 2.5 gives 3. Text is trimmed and parsed, and anything
// that is not a number throws.
qint64 FbStatement::asInt64(int column) const
{
    unsigned type = 0;
    const unsigned char *data = columnData(column, &type);
    if (!data)
        return 0;
    const int scale = m_columns[size_t(column)].scale;
    qint64 value = 0;
    switch (type) {
    case SQL_SHORT: value = readAs<ISC_SHORT>(data); break;
    case SQL_LONG: value = readAs<ISC_LONG>(data); break;
    case SQL_INT64: value = readAs<ISC_INT64>(data); break;
    case SQL_BOOLEAN: return readAs<FB_BOOLEAN>(data) ? 1 : 0;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return std::llround(asDouble(column));
    case SQL_TEXT:
    case SQL_VARYING: {
        bool ok = false;
        const qint64 parsed = asString(column).trimmed().toLongLong(&ok);
        if (!ok)
            wrongType(column, "an integer");
        return parsed;
    }
    default: wrongType(column, "an integer");
    }
    // Only the integer storage types reach this line.
    return scale < 0 ? value / powerOfTen(-scale) : value;
}

int FbStatement::asInt(int column) const
{
    // Narrowed with static_cast and no range check.
    return static_cast<int>(asInt64(column));
}

// NULL reads as 0.0. Scaled integers are divided by a power of ten: 12345 at scale -2 gives
// 123.45. Float columns are returned without scaling.
double FbStatement::asDouble(int column) const
{
    unsigned type = 0;
    const unsigned char *data = columnData(column, &type);
    if (!data)
        return 0.0;
    const int scale = m_columns[size_t(column)].scale;
    double value = 0.0;
    switch (type) {
    case SQL_FLOAT: return readAs<float>(data);
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return readAs<double>(data);
    case SQL_SHORT: value = readAs<ISC_SHORT>(data); break;
    case SQL_LONG: value = readAs<ISC_LONG>(data); break;
    case SQL_INT64: value = static_cast<double>(readAs<ISC_INT64>(data)); break;
    default: wrongType(column, "a number");
    }
    return scale < 0 ? value / static_cast<double>(powerOfTen(-scale)) : value;
}

QString FbStatement::asString(int column) const
{
    unsigned type = 0;
    const unsigned char *data = columnData(column, &type);
    if (!data)
        return {};
    const auto index = static_cast<size_t>(column);
    const unsigned charset = m_columns[index].charset;
    // Charset 1 bytes map one to one onto Latin-1 characters; every other charset is decoded as
    // UTF-8.
    const auto decode = [charset](const char *bytes, qsizetype length) {
        return charset == CharsetOctets ? QString::fromLatin1(bytes, length) : QString::fromUtf8(bytes, length);
    };
    switch (type) {
    case SQL_TEXT: {
        // CHAR columns come padded with blanks to their full byte length.
        qsizetype length = m_columns[index].length;
        const auto *bytes = reinterpret_cast<const char *>(data);
        // Blanks that were really part of the value are trimmed too.
        while (length > 0 && bytes[length - 1] == ' ')
            --length;
        return decode(bytes, length);
    }
    case SQL_VARYING:
        return decode(reinterpret_cast<const char *>(data) + sizeof(ISC_USHORT), readAs<ISC_USHORT>(data));
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // Scaled numbers print through asDouble, e.g. 123.45, while plain integers print exactly.
        if (m_columns[index].scale < 0)
            return QString::number(asDouble(column));
        return QString::number(asInt64(column));
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return QString::number(asDouble(column));
    case SQL_BOOLEAN: return asInt64(column) ? QStringLiteral("1") : QStringLiteral("0");
    // Fixed formats that do not depend on the locale.
    case SQL_TYPE_DATE: return asDate(column).toString(QStringLiteral("yyyy-MM-dd"));
    case SQL_TYPE_TIME: return asTime(column).toString(QStringLiteral("hh:mm:ss"));
    case SQL_TIMESTAMP: return asTimestamp(column).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Uses the bytes loaded by loadBlobs for the current row.
    case SQL_BLOB: return decode(m_blobs[index].constData(), m_blobs[index].size());
    // Types without a text form throw.
    default: wrongType(column, "text");
    }
}

QDate FbStatement::asDate(int column) const
{
    unsigned type = 0;
    const unsigned char *data = columnData(column, &type);
    if (!data)
        return {};
    if (type == SQL_TYPE_DATE)
        return decodeDate(readAs<ISC_DATE>(data));
    // A timestamp column yields its date part.
    if (type == SQL_TIMESTAMP)
        return decodeDate(readAs<ISC_TIMESTAMP>(data).timestamp_date);
    wrongType(column, "a date");
}

QTime FbStatement::asTime(int column) const
{
    unsigned type = 0;
    const unsigned char *data = columnData(column, &type);
    if (!data)
        return {};
    if (type == SQL_TYPE_TIME)
        return decodeTime(readAs<ISC_TIME>(data));
    // A timestamp column yields its time part.
    if (type == SQL_TIMESTAMP)
        return decodeTime(readAs<ISC_TIMESTAMP>(data).timestamp_time);
    wrongType(column, "a time");
}

QDateTime FbStatement::asTimestamp(int column) const
{
    unsigned type = 0;
    const unsigned char *data = columnData(column, &type);
    if (!data)
        return {};
    if (type == SQL_TIMESTAMP) {
        const auto stamp = readAs<ISC_TIMESTAMP>(data);
        return QDateTime(decodeDate(stamp.timestamp_date), decodeTime(stamp.timestamp_time));
    }
    // A date column yields that date at midnight.
    if (type == SQL_TYPE_DATE)
        return QDateTime(decodeDate(readAs<ISC_DATE>(data)), QTime(0, 0));
    wrongType(column, "a timestamp");
}

QByteArray FbStatement::asBlob(int column) const
{
    unsigned type = 0;
    const unsigned char *data = columnData(column, &type);
    if (!data)
        return {};
    if (type != SQL_BLOB)
        wrongType(column, "a blob");
    // The bytes cached by loadBlobs for this row.
    return m_blobs[static_cast<size_t>(column)];
}

// Picks the QVariant type from the column: unscaled SHORT and LONG give int, INT64 gives qint64,
// scaled integers give double, boolean gives bool, and text blobs give QString. Other blobs give
// QByteArray, and every remaining type gives text. NULL gives an invalid QVariant.
QVariant FbStatement::value(int column) const
{
    unsigned type = 0;
    if (!columnData(column, &type))
        return {};
    const bool scaled = m_columns[size_t(column)].scale < 0;
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG: return scaled ? QVariant(asDouble(column)) : QVariant(asInt(column));
    case SQL_INT64: return scaled ? QVariant(asDouble(column)) : QVariant(asInt64(column));
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return asDouble(column);
    case SQL_BOOLEAN: return asInt64(column) != 0;
    case SQL_TYPE_DATE: return asDate(column);
    case SQL_TYPE_TIME: return asTime(column);
    case SQL_TIMESTAMP: return asTimestamp(column);
    case SQL_BLOB: return m_columns[size_t(column)].subType == 1 ? QVariant(asString(column)) : QVariant(asBlob(column));
    default: return asString(column);
    }
}

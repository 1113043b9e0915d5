#pragma once

#include <QString>
#include <QtGlobal>

namespace Firebird {
class IAttachment;
}

class FbTransaction;
struct FbTransactionOptions;

// Where and as whom to connect. `database` is Firebird's connection string, for example
// "192.168.0.10/3050:zelvobrivo" (host/port:alias).
struct FbConnectionParams
{
    QString database;
    QString user;
    QString password;
    QString role;                      // empty role, as the programs connect
    QString charset = QStringLiteral("UTF8");
    int connectTimeoutSeconds = 0;     // how long attaching may take; 0: the client's default
};

// One attachment to a database. Move-only; closing (or destroying) detaches.
class FbConnection
{
public:
    static constexpr unsigned Dialect = 3;

    FbConnection() = default;
    ~FbConnection();
    FbConnection(FbConnection &&other) noexcept;
    FbConnection &operator=(FbConnection &&other) noexcept;
    FbConnection(const FbConnection &) = delete;
    FbConnection &operator=(const FbConnection &) = delete;

    // Attaches; throws FbError. An open attachment is closed first.
    void open(const FbConnectionParams &params);

    // Runs a "CREATE DATABASE ..." statement through the client library and stays attached to the
    // new database.
    void executeCreateDatabase(const QString &statement);

    // Detaches. After a lost connection the handle is released without a round trip.
    void close();

    // Drops the attached database (tests and tools); throws FbError.
    void dropDatabase();

    bool isConnected() const { return m_attachment != nullptr; }

    // Works on a call that another thread is running on this attachment; safe to call from any
    // thread while the attachment is open, and never throws.
    //  - Raise: the server stops the running call, which then fails as cancelled. A raise that
    //    arrives while nothing runs stays pending and fails the next call, hence ClearPending.
    //  - ClearPending: drops such a pending raise (run it on the thread that uses the attachment).
    //  - Abort: closes the network connection at once; every blocked or later call fails.
    enum class Cancel { Raise, ClearPending, Abort };
    bool cancelOperation(Cancel kind);

    FbTransaction startTransaction(const FbTransactionOptions &options);
    FbTransaction startTransaction();

    // Runs a statement without parameters or results (DDL) in the given transaction.
    void executeImmediate(FbTransaction &transaction, const QString &sql);

    Firebird::IAttachment *handle() const { return m_attachment; }

    // Different for every attachment made in this process (0 when closed), so users of prepared
    // statements can tell that the connection was opened anew.
    quint64 attachmentSerial() const { return m_attachment ? m_serial : 0; }

private:
    void adopt(Firebird::IAttachment *attachment);

    Firebird::IAttachment *m_attachment = nullptr;
    quint64 m_serial = 0;
};

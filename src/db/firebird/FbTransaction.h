#pragma once

namespace Firebird {
class ITransaction;
}

class FbConnection;

// Transaction parameters, always given explicitly: isolation, read/write, and how long to wait for a
// row locked by another transaction before giving up (0 = fail at once, -1 = wait without limit).
struct FbTransactionOptions
{
    enum class Isolation { ReadCommitted, Snapshot };

    Isolation isolation = Isolation::ReadCommitted;
    bool readOnly = false;
    int lockTimeoutSeconds = 10;

    static FbTransactionOptions readCommitted(int lockTimeoutSeconds = 10);
    static FbTransactionOptions readOnlyCommitted();
    static FbTransactionOptions snapshot();
};

// A running transaction. Move-only; one that is neither committed nor rolled back when it goes
// out of scope is rolled back.
class FbTransaction
{
public:
    FbTransaction(FbConnection &connection, const FbTransactionOptions &options);
    ~FbTransaction();
    FbTransaction(FbTransaction &&other) noexcept;
    FbTransaction &operator=(FbTransaction &&other) noexcept;
    FbTransaction(const FbTransaction &) = delete;
    FbTransaction &operator=(const FbTransaction &) = delete;

    void commit();
    void rollback();
    bool isActive() const { return m_transaction != nullptr; }

    FbConnection &connection() const { return *m_connection; }
    Firebird::ITransaction *handle() const;

private:
    void rollbackQuietly() noexcept;

    FbConnection *m_connection;
    Firebird::ITransaction *m_transaction = nullptr;
};

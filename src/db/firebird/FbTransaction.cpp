/*
 * Starts a Firebird transaction from a set of options, then commits or rolls it back through the
 * client's transaction interface. The constructor turns the options into a transaction parameter
 * buffer and starts the transaction on the connection's attachment. A null handle marks a finished
 * transaction: commit and rollback clear it, and any later handle() call throws. The destructor
 * and move assignment roll back a transaction that is still open without throwing, and a move
 * leaves the source empty so only one object ever ends the transaction.
 */
#include "FbTransaction.h"

#include "FbClient.h"
#include "FbConnection.h"
#include "FbError.h"

#include <ibase.h>

#include <utility>

using namespace Firebird;

FbTransactionOptions FbTransactionOptions::readCommitted(int lockTimeoutSeconds)
{
    FbTransactionOptions options;
    options.lockTimeoutSeconds = lockTimeoutSeconds;
    return options;
}

FbTransactionOptions FbTransactionOptions::readOnlyCommitted()
{
    FbTransactionOptions options;
    options.readOnly = true;
    return options;
}

FbTransactionOptions FbTransactionOptions::snapshot()
{
    FbTransactionOptions options;
    options.isolation = Isolation::Snapshot;
    return options;
}

FbTransaction::FbTransaction(FbConnection &connection, const FbTransactionOptions &options)
    : m_connection(&connection)
{
    // Refuses before any buffer is built, so nothing needs cleaning up on this path.
    if (!connection.isConnected())
        throw FbError(QStringLiteral("데이터베이스에 연결되어 있지 않습니다."));

    FbClient::Status status;
    // The builder must be disposed further down whatever the tag insertions report; their errors
    // collect in the same status.
    IXpbBuilder *tpb = FbClient::util()->getXpbBuilder(&status, IXpbBuilder::TPB, nullptr, 0);
    status.check();
    // Read committed with record versions reads the latest committed version of a row instead of
    // waiting for an uncommitted one.
    if (options.isolation == FbTransactionOptions::Isolation::ReadCommitted) {
        tpb->insertTag(&status, isc_tpb_read_committed);
        tpb->insertTag(&status, isc_tpb_rec_version);
    } else {
        tpb->insertTag(&status, isc_tpb_concurrency);
    }
    tpb->insertTag(&status, options.readOnly ? isc_tpb_read : isc_tpb_write);
    // A timeout of 0 gives nowait, a positive one waits that many seconds, and a negative one (for
    // example -1) writes only the wait tag, with no limit.
    if (options.lockTimeoutSeconds == 0) {
        tpb->insertTag(&status, isc_tpb_nowait);
    } else {
        tpb->insertTag(&status, isc_tpb_wait);
        if (options.lockTimeoutSeconds > 0)
            tpb->insertInt(&status, isc_tpb_lock_timeout, options.lockTimeoutSeconds);
    }
    // If any tag insertion failed, the transaction is not started, but the builder is still
    // disposed before the error is thrown.
    if (!status.failed())
        m_transaction = connection.handle()->startTransaction(&status, tpb->getBufferLength(&status),
                                                              tpb->getBuffer(&status));
    tpb->dispose();
    // Keeps the handle null on failure so the destructor has nothing to roll back.
    if (status.failed())
        m_transaction = nullptr;
    status.check();
}

FbTransaction::~FbTransaction()
{
    rollbackQuietly();
}

// The source is left without a handle, so its destructor does nothing; the connection pointer is
// copied.
FbTransaction::FbTransaction(FbTransaction &&other) noexcept
    : m_connection(other.m_connection)
    , m_transaction(std::exchange(other.m_transaction, nullptr))
{
}

FbTransaction &FbTransaction::operator=(FbTransaction &&other) noexcept
{
    if (this != &other) {
        // Ends this object's own open transaction before taking over the other's.
        rollbackQuietly();
        m_connection = other.m_connection;
        m_transaction = std::exchange(other.m_transaction, nullptr);
    }
    return *this;
}

ITransaction *FbTransaction::handle() const
{
    // Checked by commit and rollback, so ending a transaction twice throws instead of reaching a
    // stale handle.
    if (!m_transaction)
        throw FbError(QStringLiteral("트랜잭션이 이미 끝났습니다."));
    return m_transaction;
}

void FbTransaction::commit()
{
    FbClient::Status status;
    handle()->commit(&status);
    if (status.failed()) {
        // A failed commit leaves the transaction open; undo it so nothing half-done stays behind.
        FbError error = FbError::fromStatus(&status);
        rollbackQuietly();
        throw error;
    }
    m_transaction = nullptr;
}

void FbTransaction::rollback()
{
    FbClient::Status status;
    ITransaction *transaction = handle();
    transaction->rollback(&status);
    if (status.failed()) {
        FbError error = FbError::fromStatus(&status);
        // The error is taken from the status before the handle is released, and the handle is
        // cleared so the destructor does not roll back again.
        transaction->release();
        m_transaction = nullptr;
        throw error;
    }
    m_transaction = nullptr;
}

void FbTransaction::rollbackQuietly() noexcept
{
    if (!m_transaction)
        return;
    FbClient::Status status;
    m_transaction->rollback(&status);
    if (status.failed())
        m_transaction->release(); // the attachment is gone; free our handle
    m_transaction = nullptr;
}

/*
 * Holds one IAttachment, obtained by open or executeCreateDatabase and passed to adopt, which
 * stamps it with a process-wide serial. Transactions and immediate statements run on that handle.
 * close, dropDatabase or destruction give the handle up. Each call builds its own
 * FbClient::Status, whose check turns a failed call into FbError.
 */
#include "FbConnection.h"

#include "FbClient.h"
#include "FbError.h"
#include "FbTransaction.h"

#include <ibase.h>

#include <atomic>
#include <utility>

using namespace Firebird;

FbConnection::~FbConnection()
{
    close();
}

// Copies the serial; attachmentSerial still reports 0 for the moved-from object because its
// attachment is null.
FbConnection::FbConnection(FbConnection &&other) noexcept
    : m_attachment(std::exchange(other.m_attachment, nullptr))
    , m_serial(other.m_serial)
{
}

void FbConnection::adopt(IAttachment *attachment)
{
    // Atomic, so attachments made on different threads get distinct serials; the first is 1, which
    // leaves 0 to mean closed.
    static std::atomic<quint64> lastSerial{0};
    m_attachment = attachment;
    m_serial = ++lastSerial;
}

FbConnection &FbConnection::operator=(FbConnection &&other) noexcept
{
    if (this != &other) {
        close();
        m_attachment = std::exchange(other.m_attachment, nullptr);
        m_serial = other.m_serial;
    }
    return *this;
}

void FbConnection::open(const FbConnectionParams &params)
{
    // Closing first means a failed attach leaves the object closed rather than attached to the old
    // database.
    close();

    FbClient::Status status;
    IXpbBuilder *dpb = FbClient::util()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    status.check();
    const QByteArray user = params.user.toUtf8();
    const QByteArray password = params.password.toUtf8();
    const QByteArray role = params.role.toUtf8();
    const QByteArray charset = params.charset.toUtf8();
    dpb->insertString(&status, isc_dpb_user_name, user.constData());
    dpb->insertString(&status, isc_dpb_password, password.constData());
    dpb->insertString(&status, isc_dpb_lc_ctype, charset.constData());
    dpb->insertString(&status, isc_dpb_sql_role_name, role.constData());
    // Names and passwords are UTF-8 whatever the system's code page is.
    dpb->insertTag(&status, isc_dpb_utf8_filename);
    if (params.connectTimeoutSeconds > 0)
        dpb->insertInt(&status, isc_dpb_connect_timeout, params.connectTimeoutSeconds);
    // Errors from the inserts are checked once, after all of them; the builder is disposed before
    // throwing.
    if (status.failed()) {
        dpb->dispose();
        status.check();
    }

    const QByteArray database = params.database.toUtf8();
    // The builder's buffer must live until attachDatabase returns, so the builder is disposed
    // after the call, whether or not it failed.
    IAttachment *attachment = FbClient::provider()->attachDatabase(&status, database.constData(),
                                                                   dpb->getBufferLength(&status), dpb->getBuffer(&status));
    dpb->dispose();
    status.check();
    adopt(attachment);
}

void FbConnection::executeCreateDatabase(const QString &statement)
{
    close();
    FbClient::Status status;
    const QByteArray text = statement.toUtf8();
    FB_BOOLEAN isCreateDatabase = FB_FALSE;
    // The client library parses the statement and reports whether it was a CREATE DATABASE. For
    // any other statement, whatever attachment it made is released and FbError is thrown, leaving
    // the object closed.
    IAttachment *attachment = FbClient::util()->executeCreateDatabase(
        &status, static_cast<unsigned>(text.size()), text.constData(), Dialect, &isCreateDatabase);
    status.check();
    if (!isCreateDatabase) {
        if (attachment)
            attachment->release();
        throw FbError(QStringLiteral("CREATE DATABASE 문이 아닙니다."));
    }
    adopt(attachment);
}

void FbConnection::close()
{
    if (!m_attachment)
        return;
    FbClient::Status status;
    // Detaching is a round trip; when it fails, release frees only the local handle. Either way
    // the pointer is cleared, so a second close does nothing.
    m_attachment->detach(&status);
    if (status.failed()) {
        // A broken attachment cannot detach; release our handle anyway.
        m_attachment->release();
    }
    m_attachment = nullptr;
}

// Returns false when not attached, or when the last cancelOperation call failed. For ClearPending
// a failed disable is cleared, so only the enable decides the result.
bool FbConnection::cancelOperation(Cancel kind)
{
    IAttachment *attachment = m_attachment;
    if (!attachment)
        return false;
    FbClient::Status status;
    switch (kind) {
    case Cancel::Raise:
        attachment->cancelOperation(&status, fb_cancel_raise);
        break;
    case Cancel::ClearPending:
        // Disabling cancellation drops a pending raise; enabling it again restores the default.
        attachment->cancelOperation(&status, fb_cancel_disable);
        status.clear();
        attachment->cancelOperation(&status, fb_cancel_enable);
        break;
    case Cancel::Abort:
        attachment->cancelOperation(&status, fb_cancel_abort);
        break;
    }
    return !status.failed();
}

void FbConnection::dropDatabase()
{
    if (!m_attachment)
        throw FbError(QStringLiteral("데이터베이스에 연결되어 있지 않습니다."));
    FbClient::Status status;
    // On success the attachment ends with the database, so the pointer is cleared without
    // detaching. On failure check throws first, and the object stays attached.
    m_attachment->dropDatabase(&status);
    status.check();
    m_attachment = nullptr;
}

FbTransaction FbConnection::startTransaction(const FbTransactionOptions &options)
{
    return FbTransaction(*this, options);
}

FbTransaction FbConnection::startTransaction()
{
    return FbTransaction(*this, FbTransactionOptions());
}

void FbConnection::executeImmediate(FbTransaction &transaction, const QString &sql)
{
    if (!m_attachment)
        throw FbError(QStringLiteral("데이터베이스에 연결되어 있지 않습니다."));
    FbClient::Status status;
    const QByteArray text = sql.toUtf8();
    m_attachment->execute(&status, transaction.handle(), static_cast<unsigned>(text.size()), text.constData(),
                          Dialect, nullptr, nullptr, nullptr, nullptr);
    status.check();
}

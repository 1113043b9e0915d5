#include "StudentEdit.h"

#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "Roster.h"
#include "Statements.h"

namespace {

bool isTaken(FbConnection &db, const QString &sql, const QString &text, int ownId)
{
    try {
        const QList<QVariantList> rows = SelectRows(db, sql, {text});
        for (const QVariantList &row : rows)
            if (row.value(0).toInt() != ownId)
                return true;
        return false;
    } catch (const FbError &) {
        return true; // not known to be free
    }
}

} // namespace

StudentEditLock::StudentEditLock(FbConnection &db, int customerId)
    : m_transaction(db, FbTransactionOptions::readCommitted(0))
    , m_customerId(customerId)
{
    FbStatement select(m_transaction,
                       QStringLiteral("SELECT CUSTOMERIDNO FROM TB_CUSTOMER WHERE CUSTOMERIDNO = ? WITH LOCK"));
    select.setInt(0, customerId);
    select.open(m_transaction);
    m_found = select.fetch(); // the row is locked as it is fetched
    select.close();
}

StudentEditLock::~StudentEditLock() = default; // the transaction rolls back

void StudentEditLock::save(const Student &s)
{
    if (!m_transaction.isActive())
        throw FbError(QStringLiteral("학생 정보의 수정이 이미 끝났습니다. 다시 수정하세요."));
    // A refused statement is undone on its own; the transaction and its lock stay usable.
    Roster::update(m_transaction, s, m_customerId);
    m_transaction.commit();
}

void StudentEditLock::release()
{
    if (!m_transaction.isActive())
        return;
    try {
        m_transaction.rollback();
    } catch (const FbError &) {
        // A connection that is gone holds no lock any more.
    }
}

bool IsStdNoTaken(FbConnection &db, const QString &text, int ownId)
{
    return isTaken(db, QStringLiteral("SELECT CUSTOMERIDNO, STDNO FROM TB_CUSTOMER WHERE STDNO= ?"), text, ownId);
}

bool IsCardNoTaken(FbConnection &db, const QString &text, int ownId)
{
    return isTaken(db, QStringLiteral("SELECT CUSTOMERIDNO, CARDNO FROM TB_CUSTOMER WHERE CARDNO= ?"), text, ownId);
}

QString EditedText(const QString &stored, const QString &typed)
{
    if (!typed.isEmpty())
        return typed;
    return stored.isEmpty() ? stored : QString();
}

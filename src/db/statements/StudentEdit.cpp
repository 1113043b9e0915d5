/*
 * Checks whether a student or card number is already held by another student, and holds one
 * student's row locked while it is edited. All the duplicate look-ups go through holderOf,
 * differing only in the column they search. StudentEditLock keeps one transaction from
 * construction until save commits it, release rolls it back, or the object is destroyed.
 */
#include "StudentEdit.h"

#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "Roster.h"
#include "Statements.h"

namespace {

// The row whose id is ownId is skipped, so a student being edited never finds itself; with ownId
// 0, for a new student, any row counts. A failed query reports taken with customerId 0, which
// NumberHolderText reads as holder unknown.
NumberHolder holderOf(FbConnection &db, const QString &column, const QString &text, int ownId)
{
    NumberHolder holder;
    try {
        const QList<QVariantList> rows = SelectRows(
            db, QStringLiteral("SELECT CUSTOMERIDNO, STDNO, CUSTNAME, DORMANCY FROM TB_CUSTOMER WHERE %1= ?").arg(column),
            {text});
        for (const QVariantList &row : rows) {
            if (row.value(0).toInt() == ownId)
                continue;
            holder.taken = true;
            holder.customerId = row.value(0).toInt();
            holder.stdNo = row.value(1).toString();
            holder.name = row.value(2).toString();
            holder.dormant = !row.value(3).isNull() && row.value(3).toInt() != 0;
            break;
        }
    } catch (const FbError &) {
        holder.taken = true; // not known to be free
    }
    return holder;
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
    // found stays false when no row has the id, but the transaction stays open either way.
    m_found = select.fetch(); // the row is locked as it is fetched
    select.close();
}

StudentEditLock::~StudentEditLock() = default; // the transaction rolls back

void StudentEditLock::save(const Student &s)
{
    // Once the transaction is committed or rolled back the lock is gone, so a second save is
    // refused with a message.
    if (!m_transaction.isActive())
        throw FbError(QStringLiteral("학생 정보의 수정이 이미 끝났습니다. 다시 수정하세요."));
    // A refused statement is undone on its own; the transaction and its lock stay usable.
    Roster::update(m_transaction, s, m_customerId);
    // This line is reached only when the update succeeded. If Roster::update throws, the commit is
    // skipped and the row stays locked for another try.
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
    return StdNoHolder(db, text, ownId).taken;
}

bool IsCardNoTaken(FbConnection &db, const QString &text, int ownId)
{
    return CardNoHolder(db, text, ownId).taken;
}

NumberHolder StdNoHolder(FbConnection &db, const QString &text, int ownId)
{
    return holderOf(db, QStringLiteral("STDNO"), text, ownId);
}

NumberHolder CardNoHolder(FbConnection &db, const QString &text, int ownId)
{
    return holderOf(db, QStringLiteral("CARDNO"), text, ownId);
}

QString NumberHolderText(const NumberHolder &holder)
{
    // customerId 0 marks a failed look-up, so no holder is named.
    if (!holder.taken || holder.customerId == 0)
        return {};
    const QString who = QStringLiteral("%1(학번 %2)").arg(holder.name.trimmed(), holder.stdNo.trimmed());
    if (holder.dormant)
        return QStringLiteral("휴면 학생 %1에게 이미 등록되어 있습니다. 휴면 학생은 학생 목록에 보이지 않습니다.").arg(who);
    return QStringLiteral("%1 학생에게 이미 등록되어 있습니다.").arg(who);
}

QString EditedText(const QString &stored, const QString &typed)
{
    // With nothing typed, a null or empty stored value is returned as it is, and any stored text
    // becomes a null QString. For example, stored "12" with typed "" gives QString().
    if (!typed.isEmpty())
        return typed;
    return stored.isEmpty() ? stored : QString();
}

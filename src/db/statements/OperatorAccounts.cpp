#include "OperatorAccounts.h"

#include "FbConnection.h"
#include "FbError.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "PasswordHash.h"

#include <ibase.h>

#include <stdexcept>

namespace {

// USERIDNO of the claim row ensureMaster inserts and deletes again before committing. Real ids
// come from GEN_TB_USERLIST_IDNO and are positive.
constexpr int ClaimId = -1;

// An empty name binds NULL so that the table's NOT NULL refuses it with the server's own text.
QVariant nameValue(const QString &name)
{
    return name.isEmpty() ? QVariant() : QVariant(name);
}

// Makes the transaction the only one changing operators until it ends: each writer first inserts
// the same claim row, whose primary key makes a second writer wait for the first to commit or
// roll back. The claim is deleted again before the commit (releaseClaim), so nobody sees it.
void claim(FbTransaction &transaction)
{
    FbStatement insert(transaction, QStringLiteral("INSERT INTO TB_USERLIST (USERIDNO, USERNAME) VALUES (?, '')"));
    insert.setInt(0, ClaimId);
    insert.execute(transaction);
}

void releaseClaim(FbTransaction &transaction)
{
    FbStatement release(transaction, QStringLiteral("DELETE FROM TB_USERLIST WHERE USERIDNO = ?"));
    release.setInt(0, ClaimId);
    release.execute(transaction);
}

// Whether an operator other than `ownId` is named exactly `name`. The server's "=" ignores
// trailing blanks, so every name is read and compared here; the table is a handful of rows.
bool nameTaken(FbTransaction &transaction, const QString &name, int ownId)
{
    if (name == OperatorAccounts::MasterName)
        return true; // the master row's name, whether or not that row is there
    FbStatement select(transaction, QStringLiteral("SELECT USERIDNO, USERNAME FROM TB_USERLIST"));
    select.open(transaction);
    bool taken = false;
    while (!taken && select.fetch()) {
        const int id = select.asInt(0);
        taken = id != ClaimId && id != ownId && !select.isNull(1) && select.asString(1) == name;
    }
    select.close();
    return taken;
}

} // namespace

namespace OperatorAccounts {

NameTaken::NameTaken()
    : std::runtime_error(NameTakenMessage.toStdString())
{
}

QStringList names(FbConnection &db)
{
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
    FbStatement select(transaction, QStringLiteral("SELECT USERNAME From TB_USERLIST"));
    select.open(transaction);
    QStringList result;
    while (select.fetch())
        result << select.asString(0);
    transaction.commit();
    return result;
}

QList<OperatorRow> list(FbConnection &db)
{
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
    FbStatement select(transaction, QStringLiteral(
        "SELECT USERIDNO, USERNAME, USERGRADE FROM TB_USERLIST ORDER BY USERNAME, USERIDNO"));
    select.open(transaction);
    QList<OperatorRow> result;
    while (select.fetch())
        result << OperatorRow{select.asInt(0), select.asString(1), select.asInt(2)};
    transaction.commit();
    return result;
}

int add(FbConnection &db, const QString &name, int grade, const QString &password)
{
    if (password.isEmpty())
        throw std::invalid_argument("관리자 암호가 비어 있습니다.");
    const QString hash = hashPassword(password); // before the transaction: hashing takes a while

    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readCommitted());
    claim(transaction);
    if (!name.isEmpty() && nameTaken(transaction, name, 0))
        throw NameTaken();
    FbStatement next(transaction, QStringLiteral("SELECT GEN_ID(GEN_TB_USERLIST_IDNO, 1) FROM RDB$DATABASE"));
    next.open(transaction);
    next.fetch();
    const int id = next.asInt(0);
    next.close();

    FbStatement insert(transaction, QStringLiteral(
        "INSERT INTO TB_USERLIST(USERIDNO, USERNAME, USERPWD, USERGRADE) VALUES(?, ?, ?, ?)"));
    insert.setInt(0, id);
    insert.setValue(1, nameValue(name));
    insert.setText(2, hash);
    insert.setInt(3, grade);
    insert.execute(transaction);
    releaseClaim(transaction);
    transaction.commit();
    return id;
}

bool update(FbConnection &db, int id, const QString &name, int grade, const QString &newPassword)
{
    const QString hash = newPassword.isEmpty() ? QString() : hashPassword(newPassword);

    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readCommitted());
    claim(transaction);
    FbStatement current(transaction, QStringLiteral("SELECT USERNAME FROM TB_USERLIST WHERE USERIDNO = ?"));
    current.setInt(0, id);
    current.open(transaction);
    if (!current.fetch())
        return false; // rolled back with the claim
    const bool renamed = current.isNull(0) || current.asString(0) != name;
    current.close();
    if (renamed && !name.isEmpty() && nameTaken(transaction, name, id))
        throw NameTaken();

    FbStatement statement(transaction, hash.isEmpty()
        ? QStringLiteral("UPDATE TB_USERLIST SET USERNAME = ?, USERGRADE = ? WHERE USERIDNO = ?")
        : QStringLiteral("UPDATE TB_USERLIST SET USERNAME = ?, USERGRADE = ?, USERPWD = ? WHERE USERIDNO = ?"));
    int index = 0;
    statement.setValue(index++, nameValue(name));
    statement.setInt(index++, grade);
    if (!hash.isEmpty())
        statement.setText(index++, hash);
    statement.setInt(index, id);
    const qint64 changed = statement.execute(transaction);
    releaseClaim(transaction);
    transaction.commit();
    return changed > 0;
}

bool remove(FbConnection &db, int id)
{
    FbTransaction transaction = db.startTransaction();
    FbStatement statement(transaction, QStringLiteral("DELETE FROM TB_USERLIST WHERE USERIDNO = ? AND USERNAME <> ?"));
    statement.setInt(0, id);
    statement.setText(1, MasterName);
    const qint64 changed = statement.execute(transaction);
    transaction.commit();
    return changed > 0;
}

bool ensureMaster(FbConnection &db, const QString &initialPassword)
{
    // A read-committed transaction cannot see another console's uncommitted master, so checking
    // for an empty table alone would let two consoles starting together both create one. Each
    // first inserts the same claim row: its primary key makes the second wait until the first has
    // committed (or rolled back), and only then does it look at the table. The claim is deleted
    // before the commit, so nobody ever sees it.
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readCommitted());
    FbStatement claim(transaction, QStringLiteral("INSERT INTO TB_USERLIST (USERIDNO, USERNAME) VALUES (?, '')"));
    claim.setInt(0, ClaimId);
    try {
        claim.execute(transaction);
    } catch (const FbError &error) {
        if (error.isUniqueViolation())
            return false; // a stored row has the claim's id: the table is not empty
        throw;
    }

    FbStatement existing(transaction, QStringLiteral("SELECT FIRST 1 USERIDNO FROM TB_USERLIST WHERE USERIDNO <> ?"));
    existing.setInt(0, ClaimId);
    existing.open(transaction);
    const bool empty = !existing.fetch();
    existing.close();
    if (!empty) {
        transaction.rollback();
        return false;
    }

    FbStatement insert(transaction, QStringLiteral(
        "INSERT INTO TB_USERLIST (USERIDNO, USERPWD, USERNAME, USERGRADE) VALUES (GEN_ID(GEN_TB_USERLIST_IDNO,1) ,?,'마스터',1)"));
    insert.setText(0, hashPassword(initialPassword));
    insert.execute(transaction);

    FbStatement release(transaction, QStringLiteral("DELETE FROM TB_USERLIST WHERE USERIDNO = ?"));
    release.setInt(0, ClaimId);
    release.execute(transaction);
    transaction.commit();
    return true;
}

std::optional<Operator> find(FbConnection &db, const QString &name)
{
    FbTransaction transaction = db.startTransaction(FbTransactionOptions::readOnlyCommitted());
    FbStatement select(transaction, QStringLiteral("Select * From TB_USERLIST WHERE USERNAME = ?"));
    select.setText(0, name);
    const int idColumn = select.column(QStringLiteral("USERIDNO"));
    const int nameColumn = select.column(QStringLiteral("USERNAME"));
    const int passwordColumn = select.column(QStringLiteral("USERPWD"));
    const int gradeColumn = select.column(QStringLiteral("USERGRADE"));
    std::optional<Operator> found;
    try {
        select.open(transaction);
        while (!found && select.fetch()) {
            // The server compares without trailing blanks; the name must match as typed.
            if (select.asString(nameColumn) != name)
                continue;
            found = Operator{select.asInt(idColumn), select.asString(nameColumn), select.asString(passwordColumn),
                             select.asInt(gradeColumn)};
        }
    } catch (const FbError &error) {
        // Longer than the column: no operator has that name.
        if (error.hasCode(isc_string_truncation))
            return std::nullopt;
        throw;
    }
    select.close();
    transaction.commit();
    return found;
}

LoginOutcome decideLogin(const std::optional<Operator> &account, const QString &password)
{
    if (!account)
        return LoginOutcome::UnknownOperator;
    return verifyPassword(password, account->storedPassword) ? LoginOutcome::Ok : LoginOutcome::WrongPassword;
}

} // namespace OperatorAccounts

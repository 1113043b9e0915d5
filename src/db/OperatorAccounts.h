#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class FbConnection;

// What a login attempt comes to.
enum class LoginOutcome { Ok, UnknownOperator, WrongPassword };

// The operator accounts of the admin console (TB_USERLIST). USERPWD holds a PBKDF2 hash
// (PasswordHash.h); it is only ever checked, never deciphered. Each call runs in its own short
// transaction; errors are FbError.
namespace OperatorAccounts {

inline const QString MasterName = QStringLiteral("마스터");

struct Operator
{
    int id = 0;
    QString name;
    QString storedPassword;
    int grade = 0; // NULL reads as 0
};

// Every operator name, in the order the server returns them.
QStringList names(FbConnection &db);

// Creates the master operator (grade 1, the given initial password hashed) when TB_USERLIST is
// empty; true when it was created. Safe when several consoles start at once on an empty table:
// exactly one of them creates it.
bool ensureMaster(FbConnection &db, const QString &initialPassword);

// The first operator returned whose name equals `name` exactly (case and blanks count).
std::optional<Operator> find(FbConnection &db, const QString &name);

// The outcome of logging in as `account` with `password`. A stored value that is not a valid
// hash never matches.
LoginOutcome decideLogin(const std::optional<Operator> &account, const QString &password);

} // namespace OperatorAccounts

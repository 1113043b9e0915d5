#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class FbConnection;

// What a login attempt comes to.
enum class LoginOutcome { Ok, UnknownOperator, WrongPassword };

// The operator accounts of the admin console (TB_USERLIST). USERPWD holds a PBKDF2 hash
// (PasswordHash.h); it is only ever checked, never deciphered. Each call runs in its own short
// transaction; errors are FbError.
namespace OperatorAccounts {

inline const QString MasterName = QStringLiteral("마스터");
inline const QString NameTakenMessage = QStringLiteral("이미 등록된 관리자 이름입니다.");

// An add or rename refused because another operator has the name; what() is NameTakenMessage.
class NameTaken : public std::runtime_error
{
public:
    NameTaken();
};

struct Operator
{
    int id = 0;
    QString name;
    QString storedPassword;
    int grade = 0; // NULL reads as 0
};

// One operator as the management list shows it: no password.
struct OperatorRow
{
    int id = 0;
    QString name;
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

// Every operator in name order (ties by id).
QList<OperatorRow> list(FbConnection &db);

// Operator names are unique, compared exactly (letter case and trailing blanks count, which the
// server's own comparison ignores), and only the master row is named "마스터". add() and update()
// check this and write in one transaction; two consoles changing operators at the same moment
// take turns, so neither can slip a duplicate past the other. A refused name throws NameTaken
// and changes nothing.

// Adds an operator with an id from GEN_TB_USERLIST_IDNO and the password hashed; returns the id.
// An empty name is stored as NULL, which the table refuses (FbError). Throws
// std::invalid_argument for an empty password: an operator always has one.
int add(FbConnection &db, const QString &name, int grade, const QString &password);

// Changes an operator's name and grade, and the stored hash only when `newPassword` is not empty.
// An empty name is refused as in add(); a name the row already has is never refused. False when
// no operator has that id.
bool update(FbConnection &db, int id, const QString &name, int grade, const QString &newPassword = QString());

// Deletes an operator; the master account is never deleted. False when nothing was deleted.
bool remove(FbConnection &db, int id);

// The outcome of logging in as `account` with `password`. A stored value that is not a valid
// hash never matches.
LoginOutcome decideLogin(const std::optional<Operator> &account, const QString &password);

} // namespace OperatorAccounts

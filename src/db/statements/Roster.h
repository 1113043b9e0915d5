#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class FbConnection;
class FbTransaction;

// One row of TB_CUSTOMER, with the columns in the roster's order. NULL survives a round trip:
// a text column read as NULL is a null QString (an empty one is ''), and the optional text
// columns write a null QString as NULL; integers that may be NULL are kept as QVariant.
struct Student
{
    int CUSTOMERIDNO = 0;
    QString STDNO;
    QString CARDNO;
    QString CUSTNAME;
    QString TEL;
    QString HP;
    QString FM;
    QString GRADE;
    QString CLASSROOM;
    QVariant CLASSNO = 0;
    QString MAJOR;
    QVariant MONYN = 0;
    QString MONYOIL;
    QVariant LUNYN = 0;
    QString LUNYOIL;
    QVariant DINYN = 0;
    QString DINYOIL;
    QVariant PICINDX = -1;
    QVariant DORMANCY = 0;
    QString MEMO1;
};

// The roster statements: active students only (DORMANCY = 0). Each call runs in its own short
// transaction, committed at once; errors are FbError.
namespace Roster {

QList<Student> load(FbConnection &db);
std::optional<Student> refresh(FbConnection &db, int customerId); // nullopt when gone or dormant
int nextId(FbConnection &db);                                      // GEN_TB_CUSTOMER_IDNO
void insert(FbConnection &db, const Student &student);
void update(FbConnection &db, const Student &student, int oldCustomerId);
// The same update inside a transaction the caller holds (the protected edit); not committed here.
void update(FbTransaction &transaction, const Student &student, int oldCustomerId);
void remove(FbConnection &db, int customerId);
// The student and every meal row of theirs, in one transaction: both go or neither does.
void removeWithMeals(FbConnection &db, int customerId);

} // namespace Roster

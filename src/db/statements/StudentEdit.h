#pragma once

#include "FbTransaction.h"

#include <QString>

class FbConnection;
struct Student;

// One student's row held against edits from other consoles while the student editor is open.
// The lock is a read-committed transaction that does not wait: a row another console already
// holds is refused at once. Readers (the checker stations) are never blocked by it.
class StudentEditLock
{
public:
    // Locks the row; throws FbError (kind UpdateConflict when another console holds the row).
    StudentEditLock(FbConnection &db, int customerId);
    ~StudentEditLock();
    StudentEditLock(const StudentEditLock &) = delete;
    StudentEditLock &operator=(const StudentEditLock &) = delete;

    int customerId() const { return m_customerId; }
    bool found() const { return m_found; } // false: the row was deleted meanwhile
    bool isHeld() const { return m_transaction.isActive(); }

    // Writes the student over the locked row (by the locked row's id) and commits, which ends the
    // lock. On FbError nothing is written and the row stays locked, so the save may be tried again.
    void save(const Student &student);
    // Discards the transaction and frees the row.
    void release();

private:
    FbTransaction m_transaction;
    int m_customerId;
    bool m_found = false;
};

// Duplicate look-ups over every student, dormant ones included: true when another student (an id
// other than `ownId`; a new student has 0) already holds the text, compared as typed. A database
// error counts as taken.
bool IsStdNoTaken(FbConnection &db, const QString &text, int ownId);
bool IsCardNoTaken(FbConnection &db, const QString &text, int ownId);

// The same look-ups, telling who holds the number.
struct NumberHolder
{
    bool taken = false;  // another student holds it, or the look-up failed
    int customerId = 0;  // the holder; 0 when the look-up failed
    QString stdNo;
    QString name;
    bool dormant = false;
};
NumberHolder StdNoHolder(FbConnection &db, const QString &text, int ownId);
NumberHolder CardNoHolder(FbConnection &db, const QString &text, int ownId);
// The line naming the holder, for the duplicate message: a dormant student is said to be one, as
// the roster does not show them; empty when the holder is not known.
QString NumberHolderText(const NumberHolder &holder);

// What a text box of the student editor stores in its column: the text as typed; a box left
// blank keeps the blank the row holds (NULL stays NULL, '' stays ''), and a value the operator
// cleared becomes NULL, as a new student's blank field is.
QString EditedText(const QString &stored, const QString &typed);

#pragma once

// The admin console's roster in memory: the active students as read, the rows the last search
// left, saved students put in place without reading again, and deleting a student.

#include "AdminRules.h"
#include "Roster.h"

#include <QList>
#include <QVariantList>

class FbConnection;

class ConsoleRoster
{
public:
    // Reads the active roster anew and shows all of it; on FbError nothing changes.
    void read(FbConnection &db);

    // In memory, on the roster as read; only the last search counts. Empty text shows everyone.
    void search(RosterSearch kind, const QString &text);

    const QList<Student> &all() const { return m_all; }
    const QList<Student> &shown() const { return m_shown; }

    // The shown student with this student number, which is unique (the grid may be sorted by any
    // column, so its rows are found by it); nullptr when none is shown.
    const Student *shownByStdNo(const QString &stdNo) const;

    // A saved student replaces its old row, or is added, in the roster and the shown rows alike;
    // a student saved as dormant leaves both.
    void putSaved(const Student &student);

    // Deletes the student and their meals in the database (both or neither; FbError when
    // neither), then drops the student from memory.
    void removeWithMeals(FbConnection &db, int customerId);

    // The shown rows in the roster grid's column order.
    QList<QVariantList> shownRows() const;

    // What a new student starts with: no meal ticked, every weekday, active.
    static Student blankStudent();

private:
    QList<Student> m_all;   // the whole active roster, as read
    QList<Student> m_shown; // the rows the last search left
};

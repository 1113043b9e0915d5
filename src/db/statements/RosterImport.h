#pragma once

#include "FbError.h"
#include "RosterStaging.h"

#include <QList>

#include <functional>

class FbConnection;

// Replaces the meal roster with the staged rows of a sheet, all or nothing. In one read-write
// transaction every student is made dormant with no meals (the reset), then each staged row, in
// sheet order, brings back the student with its student number (letter case ignored, students added
// earlier in the same import included) or adds a new one; the commit at the end makes the whole
// new roster visible at once. A student's TEL, HP, FM, PICINDX and MEMO1 are never touched.
namespace RosterImport {

enum class Pass { Reset, Apply };

struct Counts
{
    int rows = 0;    // staged rows
    int updated = 0; // distinct students that were stored before the import
    int added = 0;   // distinct new students
    int dormant = 0; // students dormant after the import
    int madeDormant = 0; // of those, the ones that were active before it
};

// The pass, the position reached in it and its maximum; called after the reset and after every row.
using Progress = std::function<void(Pass pass, int position, int maximum)>;

// The database refused a statement or the commit; everything was rolled back.
class Failed : public std::runtime_error
{
public:
    Failed(Pass pass, const FbError &error, const QString &text = {});
    Pass pass() const { return m_pass; }
    const FbError &error() const { return m_error; }
    // What to tell the user: for a student or card number another student holds, which one, by
    // whom and in which sheet row, in Korean; otherwise the database's own text.
    QString text() const { return m_text.isEmpty() ? m_error.message() : m_text; }

private:
    Pass m_pass;
    FbError m_error;
    QString m_text;
};

enum class Mode {
    Commit,
    // The same statements, rolled back at the end. New students take ids below every stored one
    // instead of generator values, so not even the generator moves.
    DryRun,
};

// Empty `rows` change nothing (the dormant count is still read). Throws Failed.
Counts apply(FbConnection &db, const QList<StagedStudent> &rows, const Progress &progress = {}, Mode mode = Mode::Commit);

} // namespace RosterImport

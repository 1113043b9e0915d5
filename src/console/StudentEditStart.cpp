// Opening a student for editing: lock, then the row as stored now.
#include "StudentEditStart.h"

#include "FbError.h"

StudentEditStart StudentEditStart::open(FbConnection &db, const Student &shown)
{
    StudentEditStart start;
    // Starts from the shown row, which is kept if refresh finds nothing.
    start.student = shown;
    try {
        start.lock = std::make_unique<StudentEditLock>(db, shown.CUSTOMERIDNO);
        // The lock was taken but the row is gone, so the lock is dropped before reporting Deleted.
        if (!start.lock->found()) {
            start.lock.reset();
            start.outcome = Outcome::Deleted;
            return start;
        }
        // The row is re-read only after locking, so no save from another console can fall between
        // reading and locking.
        if (const std::optional<Student> stored = Roster::refresh(db, shown.CUSTOMERIDNO))
            start.student = *stored;
    } catch (const FbError &error) {
        // Any other error propagates, and the lock goes down with start.
        if (!error.isUpdateConflict())
            throw;
        start.lock.reset();
        start.outcome = Outcome::HeldElsewhere;
    }
    return start;
}

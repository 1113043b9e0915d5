#pragma once

// Opening a shown student for editing: the row locked against other consoles and read as stored
// now, so that nothing another console saved meanwhile is overwritten.

#include "Roster.h"
#include "StudentEdit.h"

#include <memory>

class FbConnection;

struct StudentEditStart
{
    enum class Outcome {
        Opened,        // `lock` holds the row; `student` is the row as stored now
        HeldElsewhere, // another console is editing the student; nothing held
        Deleted,       // the student was deleted meanwhile; nothing held
    };

    Outcome outcome = Outcome::Opened;
    Student student;
    std::unique_ptr<StudentEditLock> lock;

    // FbError for every other failure, with nothing held.
    static StudentEditStart open(FbConnection &db, const Student &shown);
};

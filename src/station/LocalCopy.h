#pragma once

#include "CopySnapshot.h"
#include "MealCheckEngine.h"
#include "MealRules.h"
#include "StationQueries.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class LocalStore;

// What the copy knows of a card for one meal of one day.
struct LocalLookup
{
    MealLookup meal;         // as the server's look-up would find it
    StudentDetails student;  // for the screen, when found
};

// The station's copy of what the meal check needs, in the local file: the roster (active and
// dormant students), the meal times and the meals of the server's day as last read, kept up to
// date by the station's own online verdicts.
class LocalCopy
{
public:
    explicit LocalCopy(LocalStore &store);

    // Replaces the whole copy by the snapshot in one transaction; `refreshedAt` is this computer's
    // clock when it was read. False with *error when the file refuses.
    bool replace(const CopySnapshot &snapshot, const QDateTime &refreshedAt, QString *error = nullptr);

    // A copy was ever written, and when (this computer's clock); invalid when none.
    QDateTime refreshedAt() const;
    MealWindows windows() const;

    // The card's active owner (card numbers compared as the server does, trailing blanks
    // ignored) and his meal of `period` on `date` as the copy holds it.
    LocalLookup lookUp(const QString &cardNo, int period, const QDate &date) const;

    // A meal the station saw recorded (an online verdict), so the copy holds it until the next refresh.
    bool recordMeal(int customerId, const QDate &date, int period, const QTime &time);

    // The card number of the first student with that student number, trimmed; empty when none.
    QString cardNoOfStudent(const QString &stdNo) const;

    // The copy's meals of `period` on `date` with their students, newest first.
    QList<StationQueries::VisitRow> visits(const QDate &date, int period) const;

private:
    LocalStore &m_store;
};

#pragma once

#include <QList>
#include <QString>
#include <QTime>

class FbConnection;

// The checker station's reads besides the meal check. Each runs in a short read-only transaction of
// its own; errors are FbError.
namespace StationQueries {

// One served student of today's running meal.
struct VisitRow
{
    QTime visitTime;
    QString stdNo;
    QString cardNo;
    QString custName; // as stored, not masked
    QString grade;
    QString classRoom;
    int classNo = 0;
};

// Today's students served in the meal period (1 to 3), newest meal row first.
QList<VisitRow> TodayVisits(FbConnection &db, int period);

// The card number of the first student with this student number, trimmed; empty when no student
// has that number or the student has no card number.
QString CardNoOfStudent(FbConnection &db, const QString &stdNo);

} // namespace StationQueries

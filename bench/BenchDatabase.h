#pragma once

#include "FbConnection.h"

#include <QString>
#include <QVariantList>

// The bench databases behind the aliases zbbench (a school year of meals) and zbbench_empty (the
// same students, no meal rows), which scripts/bench registers. They are filled on the first run and
// reused while they still hold the same data; and the states of today's rows the cases start from.
namespace BenchDatabase {

constexpr int Students = 1500;
constexpr int SchoolDays = 200;
constexpr int FillRows = Students * SchoolDays; // meal rows of past days, SALESIDNO 1..FillRows

QString aliasOf(bool withSales);

// The card of student 1..Students.
QString cardOf(int student);

// The student of the visit-th check: a scattered order that visits every student once per cycle
// of Students, so consecutive checks do not touch neighbouring keys.
int studentOf(int visit);

// A connection to the bench database, filled first when it does not hold the fill; rows written
// by earlier runs are deleted. Throws FbError.
FbConnection open(bool withSales);

void execute(FbConnection &db, const QString &sql, const QVariantList &params = {});
qint64 scalar(FbConnection &db, const QString &sql);

// What a check meets today.
enum class Case {
    FirstMeal,  // breakfast, nobody has a row today: look-up, then an insert
    SecondMeal, // lunch, everybody had breakfast today: look-up, then an update
    Refused,    // breakfast again, everybody had it: look-up only
};

int periodOf(Case c);
int expectedVerdict(Case c);

// Sets today's rows up for the case.
void setUpToday(FbConnection &db, Case c);

// Brings today back to the case's start once every student was checked.
void resetToday(FbConnection &db, Case c);

} // namespace BenchDatabase

#pragma once

#include <QString>
#include <QTime>

// Meal period codes, as the checker keeps them in `fchecktime`.
enum MealPeriod : quint16 {
    mpRest = 0,
    mpBreakfast = 1,
    mpLunch = 2,
    mpDinner = 3,
};

// Verdicts of a card check.
enum CheckVerdict : qint16 {
    ckNotSignedUp = 1,   // the student has not signed up for the running meal
    ckWrongWeekday = 2,  // signed up, but not on today's weekday
    ckAlreadyServed = 3, // this meal is already recorded today
    ckUnknownCard = 4,   // no active student carries the card
    ckServed = 5,        // recorded: the student may eat
    ckDbError = 6,       // a database error; its text goes beside the verdict
};

QString verdictName(int verdict); // "ckServed", ...; empty for an unknown code
QString periodName(int period);   // "rest", "breakfast", "lunch", "dinner"; empty for an unknown code
int periodFromName(const QString &name); // the reverse; -1 for an unknown name

// The three daily meal windows. Both ends of every window are excluded; see MealPeriodOf.
struct MealWindows
{
    QTime breakfastStart, breakfastEnd;
    QTime lunchStart, lunchEnd;
    QTime dinnerStart, dinnerEnd;

    // 07:00:00-10:59:59, 11:00:00-16:59:59, 17:00:00-20:00:00.
    static MealWindows defaults();
};

// Whether a window is in use: its start and end lie in different minutes. The meal time window
// shows minutes only, and a period whose two times show the same minute is the office's "unused",
// whatever seconds an older database keeps beside them.
bool MealWindowUsed(const QTime &start, const QTime &end);

// The period running at `time`, cut to whole seconds; first match wins, mpRest outside every used
// window. Both ends of a window are excluded. The station's clock, its local copy and the log
// apply all place a time in a meal by this.
int MealPeriodOf(const QTime &time, const MealWindows &windows);

// Today's syllable occurs in the student's weekday list; an empty list allows no day.
bool WeekdayAllowed(const QString &weekdayList, const QString &weekday);

// What the card look-up found for the running period.
struct MealLookup
{
    bool found = false;        // an active student carries the card
    int customerId = 0;
    bool signedUp = false;     // the period's subscription flag
    QString weekdayList;       // the period's weekday list
    int salesId = 0;           // the student's row of the day, 0 when there is none
    int count = 0;             // the period's count in that row
};

// The rules in their order: unknown card, not signed up, wrong weekday, already served, served.
int DecideMeal(const MealLookup &lookup, const QString &weekday);

#pragma once

#include "MealRules.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <functional>

class FbConnection;

// One student as the local copy keeps him: what the meal check needs and what the screen shows.
struct CopyStudent
{
    int customerId = 0;
    QString cardNo;
    QString stdNo;
    QString custName;
    QString grade;
    QString classRoom;
    int classNo = 0;
    bool dormant = false;
    bool signedUp[4] = {false, false, false, false}; // by meal period (1 to 3)
    QString weekdays[4];                               // by meal period (1 to 3)
};

// One student's meals of a day: count and time by meal period (1 to 3).
struct CopyMeal
{
    int customerId = 0;
    QDate date;
    int count[4] = {0, 0, 0, 0};
    QTime time[4];
};

// What the server holds that a station needs to decide by itself: the roster, the meal times and
// today's meals, read in one consistent snapshot, with the server's clock at that moment.
struct CopySnapshot
{
    QList<CopyStudent> students;
    MealWindows windows = MealWindows::defaults(); // defaults when TB_SETUPTIME holds no row
    QList<CopyMeal> meals;                         // of the server's today
    QDateTime serverNow;

    // Reads it from the server in one read-only snapshot transaction, in small pieces;
    // `betweenPieces` runs after each piece (the refresh waits there while the line checks a card;
    // empty: a short pause). Errors are FbError.
    static CopySnapshot read(FbConnection &db, const std::function<void()> &betweenPieces = {});
};

#pragma once

#include "MealCheckEngine.h"

#include <QDateTime>
#include <QString>

// The verdict of an accepted card whose log line or local decision could not be written: it is not
// served (no meal without its record), and the screen says why. Never stored or sent anywhere.
constexpr int ckNotRecorded = 7;

// What the serving line shows for one card, as the card pipeline reports it.
struct CardVerdict
{
    QString cardNo;
    QDateTime readAt;
    int period = 0;
    CheckResult result;  // verdict, student, error text
    bool local = false;  // decided from the local copy
};

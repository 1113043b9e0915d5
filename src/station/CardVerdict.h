#pragma once

#include "MealCheckEngine.h"

#include <QDateTime>
#include <QString>

// What the serving line shows for one card, as the card pipeline reports it.
struct CardVerdict
{
    QString cardNo;
    QDateTime readAt;
    int period = 0;
    CheckResult result;  // verdict, student, error text
    bool local = false;  // decided from the local copy
};

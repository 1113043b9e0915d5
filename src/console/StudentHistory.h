#pragma once

// The selected student's meal history as the console shows it: the rows newest day first, and
// which stored meal row each day names, so that a row is deleted however its grid is sorted.

#include "MealHistory.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QVariantList>

class FbConnection;

class StudentHistory
{
public:
    // Reads the student's meal rows; empty first, so a failed read (FbError) leaves it empty.
    void read(FbConnection &db, int customerId);
    void clear();
    bool isEmpty() const { return m_records.isEmpty(); }
    const QList<MealRecord> &records() const { return m_records; }

    // The rows in the history grid's column order (day, weekday, then each meal's time and tick).
    QList<QVariantList> rows() const;

    // Deletes the student's meal row of that day (one row per student and day); false, with
    // nothing deleted, when the history holds no such day. FbError when the database refuses.
    bool removeDay(FbConnection &db, const QDate &day);

private:
    QList<MealRecord> m_records;
    QHash<QDate, int> m_salesIds; // SALESIDNO by day
};

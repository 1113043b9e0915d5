#pragma once

// Today's meals as the console's status side shows them: the rows of the status grid and the
// head counts above it.

#include <QList>
#include <QString>
#include <QVariantList>

class FbConnection;

struct TodayBoard
{
    QList<QVariantList> rows; // newest meal first; day, weekday, each meal's time and tick, then the student
    QString breakfast;        // "아침 : 2 명"
    QString lunch;            // "점심 : 1 명"
    QString dinner;           // "저녁 : 0 명"
    QString total;            // "합계 : 3 명"

    // Reads today's meal rows (the server's date); FbError when the database fails.
    static TodayBoard read(FbConnection &db);
    // The board before anything is read: no rows, every count 0.
    static TodayBoard empty();
};

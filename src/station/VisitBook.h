#pragma once

#include "ServedVisit.h"
#include "StationQueries.h"
#include "VerdictDisplay.h"

#include <QList>
#include <QObject>

#include <functional>

// The bookkeeping of the running meal's visit list: when a meal begins, its earlier visits are
// read (an answer for a period that has ended meanwhile is dropped); a served card is added at
// once with the fields shown for it; when a meal ends the list empties. Names are masked here.
class VisitBook : public QObject
{
    Q_OBJECT

public:
    using Rows = QList<StationQueries::VisitRow>;
    // Reads the period's visits and calls back with them; a failed read never calls back.
    using Loader = std::function<void(int period, std::function<void(const Rows &)> done)>;

    explicit VisitBook(Loader load, QObject *parent = nullptr);

    void startPeriod(int period);
    // A served card, at its serving time cut to the second, with the student as displayed.
    void addServed(const QString &cardNo, const QTime &at, const VerdictDisplay::Student &shown);

signals:
    void visitAdded(const ServedVisit &visit);
    void cleared();

private:
    Loader m_load;
    int m_period = 0;
};

#include "VisitBook.h"

#include "MealRules.h"
#include "VisitRules.h"

VisitBook::VisitBook(Loader load, QObject *parent)
    : QObject(parent)
    , m_load(std::move(load))
{
}

void VisitBook::startPeriod(int period)
{
    // The list holds one meal's visits: leaving a meal empties it, whether rest follows or, with
    // meal times that touch, the next meal at once.
    const bool leavingAMeal = m_period != mpRest && period != m_period;
    m_period = period;
    if (leavingAMeal)
        emit cleared();
    if (period == mpRest)
        return;
    // A failed read leaves the list as it is; the next period change reads again.
    m_load(period, [this, period](const Rows &rows) {
        if (period != m_period)
            return;
        for (const StationQueries::VisitRow &row : rows) {
            ServedVisit visit;
            visit.INTIME = row.visitTime;
            visit.STDNO = row.stdNo;
            visit.CARDNO = row.cardNo;
            visit.CUSTNAME = MaskName(row.custName);
            visit.GRADE = row.grade;
            visit.CLASSROOM = row.classRoom;
            visit.CLASSNO = row.classNo;
            emit visitAdded(visit);
        }
    });
}

void VisitBook::addServed(const QString &cardNo, const QTime &at, const VerdictDisplay::Student &shown)
{
    ServedVisit visit;
    visit.CARDNO = cardNo;
    visit.INTIME = QTime(at.hour(), at.minute(), at.second());
    visit.STDNO = shown.stdNo;
    visit.CUSTNAME = MaskName(shown.custName);
    visit.GRADE = shown.grade;
    visit.CLASSROOM = shown.classRoom;
    visit.CLASSNO = shown.classNo.toInt(); // 0 when not a number
    emit visitAdded(visit);
}

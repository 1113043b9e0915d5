#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariant>

#include <optional>

class FbConnection;

// One row of TB_SALES: a student's meals of one day. Counts keep NULL as a null QVariant.
struct MealRecord
{
    int SALESIDNO = 0;
    int SCUSTIDNO = 0;
    QDate SDATE;
    QString SYOIL;
    QTime BREAKFASTTIME;
    QVariant BREAKFAST = 0;
    QTime LUNCHTIME;
    QVariant LUNCH = 0;
    QTime DINNERTIME;
    QVariant DINNER = 0;
};

// The meal history of one student, newest day first. Each call is one short transaction.
namespace MealHistory {

QList<MealRecord> load(FbConnection &db, int customerId);
std::optional<MealRecord> refresh(FbConnection &db, int customerId, int salesId);
void insert(FbConnection &db, const MealRecord &record);
void update(FbConnection &db, const MealRecord &record, int oldSalesId);
void remove(FbConnection &db, int salesId);

} // namespace MealHistory

// The selected student's meal rows and the stored row each day names.
#include "StudentHistory.h"

namespace {

QVariant nullable(const QTime &time)
{
    // An unset meal time becomes a null cell instead of an invalid QTime.
    return time.isValid() ? QVariant(time) : QVariant();
}

} // namespace

void StudentHistory::read(FbConnection &db, int customerId)
{
    // Clearing first means a throw from load leaves the history empty instead of stale.
    clear();
    m_records = MealHistory::load(db, customerId);
    // If two records share a date, QHash::insert keeps the later one in m_records.
    for (const MealRecord &record : std::as_const(m_records))
        m_salesIds.insert(record.SDATE, record.SALESIDNO);
}

void StudentHistory::clear()
{
    m_records.clear();
    m_salesIds.clear();
}

QList<QVariantList> StudentHistory::rows() const
{
    QList<QVariantList> rows;
    rows.reserve(m_records.size());
    for (const MealRecord &r : m_records)
        rows << QVariantList{r.SDATE, r.SYOIL, nullable(r.BREAKFASTTIME), r.BREAKFAST, nullable(r.LUNCHTIME), r.LUNCH,
                             nullable(r.DINNERTIME), r.DINNER};
    return rows;
}

bool StudentHistory::removeDay(FbConnection &db, const QDate &day)
{
    // Looks up by date, not row position, so grid sorting does not matter.
    const auto at = m_salesIds.constFind(day);
    if (at == m_salesIds.constEnd())
        return false;
    // Only the database row goes; m_records and m_salesIds keep the day until read runs again.
    MealHistory::remove(db, at.value());
    return true;
}

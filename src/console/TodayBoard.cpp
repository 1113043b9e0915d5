// Today's status rows and head-count labels.
#include "TodayBoard.h"

#include "AdminRules.h"
#include "TodayStatus.h"

namespace {

TodayBoard board(QList<QVariantList> rows, const TodayStatus::Sums &sums)
{
    // The total is the sum of the three counts; for example, 2 + 1 + 0 gives "합계 : 3 명".
    return {std::move(rows), HeadCountLabel(QStringLiteral("아침"), sums.breakfast),
            HeadCountLabel(QStringLiteral("점심"), sums.lunch), HeadCountLabel(QStringLiteral("저녁"), sums.dinner),
            HeadCountLabel(QStringLiteral("합계"), sums.breakfast + sums.lunch + sums.dinner)};
}

} // namespace

TodayBoard TodayBoard::read(FbConnection &db)
{
    using namespace TodayStatus;
    const QList<QVariantList> stored = load(db);
    QList<QVariantList> shown;
    shown.reserve(stored.size());
    for (const QVariantList &row : stored) {
        QVariantList cells;
        // Copies cells by TodayStatus column index in the grid's order; a missing index yields an
        // invalid QVariant.
        for (int column : {SDATE, SYOIL, BREAKFASTTIME, BREAKFAST, LUNCHTIME, LUNCH, DINNERTIME, DINNER, STDNO, CARDNO,
                           CUSTNAME, GRADE, CLASSROOM, CLASSNO})
            cells << row.value(column);
        shown << cells;
    }
    // The counts come from the stored rows, not from the reduced cells.
    return board(std::move(shown), sums(stored));
}

TodayBoard TodayBoard::empty()
{
    // No rows, with the labels built from a default Sums.
    return board({}, TodayStatus::Sums());
}

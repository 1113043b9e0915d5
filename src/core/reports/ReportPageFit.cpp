/*
 * Chooses orientation, type size and column widths for a printed table. A column's width grows
 * linearly with type size, starting from its widest text in ems scaled by spare and adding padding
 * on both sides. The order of tries is: portrait at the preferred size, then landscape stepping
 * down to the smallest size, then landscape at the smallest size and below, in half steps, with
 * only the wrapping columns giving up width. wrapped finally marks the columns left narrower than
 * their natural width.
 */
#include "ReportPageFit.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr qreal WrapFloorEms = 4; // a wrapping column keeps room for a few characters a line

qreal naturalWidth(const ReportPageFitRequest &r, int column, qreal points)
{
    // Example: 10 ems at 9 points with spare 1.15 and padding 2 gives 10*9*1.15 + 4 = 107.5
    // points.
    return r.textEms.at(column) * points * r.spare + 2 * r.padding;
}

qreal total(const QList<qreal> &widths)
{
    return std::accumulate(widths.cbegin(), widths.cend(), qreal(0));
}

} // namespace

ReportPageFit FitReportPage(const ReportPageFitRequest &request)
{
    const int columns = int(request.textEms.size());
    const auto natural = [&](qreal points) {
        QList<qreal> widths;
        for (int c = 0; c < columns; ++c)
            widths << naturalWidth(request, c, points);
        return widths;
    };
    ReportPageFit fit;
    // wrapped always gets one entry per column, so it matches widths even on the early returns.
    fit.wrapped.fill(false, columns);

    // Portrait at the preferred size, then landscape at every size down to the smallest.
    const qreal portrait = request.printable.width();
    // On a turned page the portrait height becomes the usable width.
    const qreal landscape = request.printable.height();
    if (total(natural(request.preferredPoints)) <= portrait) {
        fit.points = request.preferredPoints;
        fit.widths = natural(fit.points);
        return fit;
    }
    fit.landscape = true;
    // The 1e-9 slack lets repeated subtraction still land on smallestPoints: with 9, 6 and 0.5
    // this tries 9, 8.5, and so on down to 6, seven sizes in all.
    for (qreal points = request.preferredPoints; points >= request.smallestPoints - 1e-9; points -= request.step) {
        if (total(natural(points)) <= landscape) {
            fit.points = points;
            fit.widths = natural(points);
            return fit;
        }
    }

    // The wrapping columns share what the others leave, in proportion to their texts.
    const auto wrapAt = [&](qreal points, QList<qreal> *widths) {
        *widths = natural(points);
        qreal fixed = 0;
        qreal wrapping = 0;
        qreal floors = 0;
        for (int c = 0; c < columns; ++c) {
            if (request.mayWrap.value(c)) {
                wrapping += widths->at(c);
                // A wrapping column keeps at least four ems plus padding, or its natural width
                // when that is smaller.
                floors += std::min(widths->at(c), WrapFloorEms * points + 2 * request.padding);
            } else {
                fixed += widths->at(c);
            }
        }
        const qreal left = landscape - fixed;
        // With no wrapping columns nothing can shrink, so this size fits only if the fixed columns
        // alone do.
        if (wrapping <= 0)
            return fixed <= landscape;
        // When the other columns leave less than the floors need, this size fails and a smaller
        // one is tried.
        if (left < floors)
            return false;
        for (int c = 0; c < columns; ++c) {
            if (!request.mayWrap.value(c))
                continue;
            const qreal floor = std::min(widths->at(c), WrapFloorEms * points + 2 * request.padding);
            // Example: wrapping columns of 200 and 100 with 150 left get shares of 100 and 50,
            // each raised to its floor and never above its natural width.
            const qreal share = std::max(floor, (*widths)[c] * left / wrapping);
            (*widths)[c] = std::min((*widths)[c], share);
        }
        // Shares cut up to their floors may leave the total a little over: trim the widest.
        while (total(*widths) > landscape + 1e-6) {
            // Each round cuts the wrapping column that is widest above its floor by the whole
            // overshoot, never below that floor; when no column can give more, the size fails.
            int widest = -1;
            for (int c = 0; c < columns; ++c) {
                const qreal floor = std::min(natural(points).at(c), WrapFloorEms * points + 2 * request.padding);
                if (request.mayWrap.value(c) && widths->at(c) > floor + 1e-6
                    && (widest < 0 || widths->at(c) > widths->at(widest)))
                    widest = c;
            }
            if (widest < 0)
                return false;
            const qreal floor = std::min(natural(points).at(widest), WrapFloorEms * points + 2 * request.padding);
            (*widths)[widest] = std::max(floor, widths->at(widest) - (total(*widths) - landscape));
        }
        return true;
    };
    fit.points = request.smallestPoints;
    // Starting at the smallest size, the type shrinks by half a step until a size fits or points
    // is no longer above 1; widths stay those of the last try.
    while (!wrapAt(fit.points, &fit.widths) && fit.points > 1)
        fit.points -= request.step / 2;
    const QList<qreal> full = natural(fit.points);
    for (int c = 0; c < columns; ++c)
        fit.wrapped[c] = fit.widths.at(c) < full.at(c) - 1e-6;
    return fit;
}

/*
 * Clamps the block's height between half and full size, shrinks the top margin to fit, and centres
 * the block horizontally.
 */
#include "DisplayPlacement.h"

#include <algorithm>

QRect DisplayPlacement::block(int screenWidth, int available, int topMargin)
{
    const int height = std::clamp(available, BlockHeight / 2, BlockHeight);
    const int top = std::clamp(topMargin, 0, std::max(0, available - height));
    return QRect(screenWidth / 2 - BlockWidth / 2, top, BlockWidth, height);
}

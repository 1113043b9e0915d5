#pragma once

#include <QRect>

// Where the kiosk's display block goes in its window: centred horizontally on the screen at the
// configured distance from the top. In a window too short for the block, the margin and then the
// block's middle give way (down to half its height), so the status bar never covers the search
// strip at the block's bottom.
class DisplayPlacement
{
public:
    static constexpr int BlockWidth = 1024;
    static constexpr int BlockHeight = 768;

    // `available`: the window's height above its status bar.
    static QRect block(int screenWidth, int available, int topMargin);
};

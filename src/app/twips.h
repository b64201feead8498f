#pragma once

#include <QRect>

// The window's measures are kept in twips, as the layout was drawn: 1440 make
// an inch, so 15 make one pixel at 96 dots per inch. At another logical DPI
// (large fonts) the same twips give more pixels, so text and geometry grow
// together.
constexpr int twipsToPixels(int twips, int dpi = 96)
{
    return (twips * dpi + 720) / 1440;
}

constexpr int pixelsToTwips(int pixels, int dpi = 96)
{
    return (pixels * 1440 + dpi / 2) / dpi;
}

constexpr QRect twipsRect(int left, int top, int width, int height, int dpi = 96)
{
    return QRect(twipsToPixels(left, dpi), twipsToPixels(top, dpi), twipsToPixels(width, dpi),
                 twipsToPixels(height, dpi));
}

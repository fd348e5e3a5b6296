/*
 * Builds a histogram of a rectangle's pixel colours, then compares each distinct colour once with
 * the commonest by their luminance ratio.
 */
#include "TextContrast.h"

#include "Headless.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
    double RelativeLuminance(COLORREF cr)
    {
        // Undoes the sRGB gamma, because the weights below apply to linear light; they sum to 1,
        // so white yields 1.
        auto channel = [](BYTE value) {
            const double c = value / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(GetRValue(cr)) + 0.7152 * channel(GetGValue(cr)) + 0.0722 * channel(GetBValue(cr));
    }
}

double ContrastRatio(COLORREF a, COLORREF b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TextContrast MeasureTextContrast(HWND hWnd, const RECT& rc)
{
    TextContrast result;
    std::map<COLORREF, int> counts;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            ++counts[HeadlessGetPixel(hWnd, x, y)];
    // An empty rectangle keeps the default ratio of 1; max_element would return end(), which must
    // not be dereferenced.
    if (counts.empty())
        return result;
    // On a tie the lowest COLORREF wins: the map is ordered and max_element keeps the first
    // maximum.
    result.crBackground =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    result.crText = result.crBackground;
    for (const auto& [cr, n] : counts)
    {
        const double ratio = ContrastRatio(cr, result.crBackground);
        if (ratio >= 2.0)
            result.nTextPixels += n;
        if (ratio > result.dRatio)
        {
            result.dRatio = ratio;
            result.crText = cr;
        }
    }
    return result;
}

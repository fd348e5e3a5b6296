/*
 * Converts colors between RGB and integer hue, lightness and saturation scaled to 240, and
 * provides darkening, blending and a contrast ratio. DarkenColor goes through both conversions and
 * changes only the lightness, while BlendColor works directly on the RGB channels with
 * MulDivRound. Integer rounding means that a trip to HLS and back can shift a channel slightly.
 */
#include "ColorUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
const int HLSMAX = 240;
const int RGBMAX = 255;
const int HUE_UNDEFINED = HLSMAX * 2 / 3;

// Gives one channel from the low level n1, the high level n2 and a hue: a ramp up over 40 units, a
// plateau to 120, a ramp down to 160, then the low level. One wrap is enough for a hue of 0 to 240
// shifted by 80.
int HueToRgb(int n1, int n2, int hue)
{
    if (hue < 0)
        hue += HLSMAX;
    if (hue > HLSMAX)
        hue -= HLSMAX;
    if (hue < HLSMAX / 6)
        return n1 + (((n2 - n1) * hue + (HLSMAX / 12)) / (HLSMAX / 6));
    if (hue < HLSMAX / 2)
        return n2;
    if (hue < (HLSMAX * 2) / 3)
        return n1 + (((n2 - n1) * (((HLSMAX * 2) / 3) - hue) + (HLSMAX / 12)) / (HLSMAX / 6));
    return n1;
}

BYTE ClampByte(int n)
{
    return static_cast<BYTE>(std::clamp(n, 0, 255));
}
}  // namespace

void RgbToHls(COLORREF rgb, WORD& wHue, WORD& wLightness, WORD& wSaturation)
{
    int r = GetRValue(rgb);
    int g = GetGValue(rgb);
    int b = GetBValue(rgb);
    int cMax = std::max({r, g, b});
    int cMin = std::min({r, g, b});
    int l = (((cMax + cMin) * HLSMAX) + RGBMAX) / (2 * RGBMAX);
    // Greys have no hue; they keep this placeholder and a saturation of 0, which HlsToRgb handles
    // before looking at the hue.
    int h = HUE_UNDEFINED;
    int s = 0;
    if (cMax != cMin)
    {
        if (l <= HLSMAX / 2)
            s = (((cMax - cMin) * HLSMAX) + ((cMax + cMin) / 2)) / (cMax + cMin);
        else
            s = (((cMax - cMin) * HLSMAX) + ((2 * RGBMAX - cMax - cMin) / 2)) / (2 * RGBMAX - cMax - cMin);
        int rDelta = (((cMax - r) * (HLSMAX / 6)) + ((cMax - cMin) / 2)) / (cMax - cMin);
        int gDelta = (((cMax - g) * (HLSMAX / 6)) + ((cMax - cMin) / 2)) / (cMax - cMin);
        int bDelta = (((cMax - b) * (HLSMAX / 6)) + ((cMax - cMin) / 2)) / (cMax - cMin);
        if (r == cMax)
            h = bDelta - gDelta;
        else if (g == cMax)
            h = (HLSMAX / 3) + rDelta - bDelta;
        else
            h = ((2 * HLSMAX) / 3) + gDelta - rDelta;
        // For RGB 255, 0, 128 the green and blue deltas are 40 and 20, so the hue comes out as -20
        // and wraps to 220.
        if (h < 0)
            h += HLSMAX;
        if (h > HLSMAX)
            h -= HLSMAX;
    }
    wHue = static_cast<WORD>(h);
    wLightness = static_cast<WORD>(l);
    wSaturation = static_cast<WORD>(s);
}

COLORREF HlsToRgb(WORD wHue, WORD wLightness, WORD wSaturation)
{
    int hue = wHue;
    int lum = wLightness;
    int sat = wSaturation;
    int r, g, b;
    if (sat == 0)
    {
        r = g = b = (lum * RGBMAX) / HLSMAX;
    }
    else
    {
        int magic2 = (lum <= HLSMAX / 2) ? (lum * (HLSMAX + sat) + (HLSMAX / 2)) / HLSMAX
                                         : lum + sat - ((lum * sat) + (HLSMAX / 2)) / HLSMAX;
        // Pure red (hue 0, lightness 120, saturation 240) gives levels 240 and 0, which scale back
        // to 255 and 0.
        int magic1 = 2 * lum - magic2;
        r = (HueToRgb(magic1, magic2, hue + (HLSMAX / 3)) * RGBMAX + (HLSMAX / 2)) / HLSMAX;
        g = (HueToRgb(magic1, magic2, hue) * RGBMAX + (HLSMAX / 2)) / HLSMAX;
        b = (HueToRgb(magic1, magic2, hue - (HLSMAX / 3)) * RGBMAX + (HLSMAX / 2)) / HLSMAX;
    }
    return RGB(ClampByte(r), ClampByte(g), ClampByte(b));
}

COLORREF DarkenColor(COLORREF rgb, double dFactor)
{
    WORD h, l, s;
    RgbToHls(rgb, h, l, s);
    // A lightness of 120 with factor 0.25 drops by 30 to 90.
    int lum = l - static_cast<int>(l * dFactor);
    lum = std::clamp(lum, 0, HLSMAX);
    return HlsToRgb(h, static_cast<WORD>(lum), s);
}

int MulDivRound(int a, int b, int c)
{
    if (c == 0)
        return -1;
    long long product = static_cast<long long>(a) * b;
    long long divisor = c;
    bool bNegative = (product < 0) != (divisor < 0);
    long long absProduct = product < 0 ? -product : product;
    long long absDivisor = divisor < 0 ? -divisor : divisor;
    // Working on magnitudes makes halves round away from zero: 7 * 1 / 2 gives 4 and -7 * 1 / 2
    // gives -4.
    long long q = (absProduct + absDivisor / 2) / absDivisor;
    if (bNegative)
        q = -q;
    if (q > 0x7FFFFFFFLL || q < -0x80000000LL)
        return -1;
    return static_cast<int>(q);
}

namespace
{
    double RelativeLuminance(COLORREF cr)
    {
        // Undoes the sRGB gamma, so the weights below apply to linear light.
        auto channel = [](BYTE value) {
            const double c = value / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(GetRValue(cr)) + 0.7152 * channel(GetGValue(cr)) + 0.0722 * channel(GetBValue(cr));
    }
}

double LuminanceRatio(COLORREF a, COLORREF b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // The added 0.05 keeps the divisor above zero; black against white gives 1.05 / 0.05 = 21,
    // equal colors give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

COLORREF BlendColor(COLORREF a, COLORREF b, int nNumerator, int nDenominator)
{
    // Halfway from 0 to 255 adds 127.5 rounded to 128.
    int r = GetRValue(a) + MulDivRound(GetRValue(b) - GetRValue(a), nNumerator, nDenominator);
    int g = GetGValue(a) + MulDivRound(GetGValue(b) - GetGValue(a), nNumerator, nDenominator);
    int bl = GetBValue(a) + MulDivRound(GetBValue(b) - GetBValue(a), nNumerator, nDenominator);
    return RGB(ClampByte(r), ClampByte(g), ClampByte(bl));
}

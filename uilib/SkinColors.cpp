/*
 * Holds the fixed palette that drawing code addresses by index, and derives lighter or darker
 * shades from a colour. A record's position in the table is its index, so a record inserted or
 * removed in the middle would shift every later colour; change a record in place instead.
 * GetSkinColor reads the constant table, while ScaleColorBrightness works on whatever colour it is
 * given and never touches the table, so shading a palette colour means passing the result of the
 * first to the second.
 */
#include "SkinColors.h"

namespace
{
    // The records with this id are also black and have 0 as their last value. Black alone does not
    // mark an empty record: 42, 58 and 118 are black too, but carry the placeholder name and a 1.
    const DWORD kNoName = SKIN_COLOR_NO_NAME;
    // Many records share this one id, so a name id cannot identify a colour; only the index can.
    // Giving a record a name of its own means changing the first value of its row, which leaves
    // the colour that GetSkinColor returns as it was.
    const DWORD kUnnamed = 16436;  // "Todo: Name this color!"
}

// Records 0 to 6 are named by their strings 16410 to 16418 and 16435; the empty records are
// black and unused; every other record carries the placeholder name. Colours the views do not
// single out share one neutral blue-grey so that each index stays fixed; the arrangement lanes'
// bands, separators, instance fills, frames and border have their own. The texts drawn on the
// strips' and tabs' faces are dark on light faces and light on dark ones: the active strip's name
// (25) and source label (27) on its light tile, the inactive source label (28), and the inspector
// tabs' captions on an unlit (171) and a lit (172) tab. The transport bar's field texts are dark on
// its light fields (8; 9 while hot, 10 disabled), and the instrument source bar's captions light
// on its dark buttons (184). A new pattern takes one of fifteen colours (60 to 74) by its id: hues
// set apart from their neighbours, each dark enough that the white names (59) on the instance
// strips read, and still stand out under the grey shade of a selected strip.
const SKINCOLORENTRY SkinColorTable[SKIN_COLOR_COUNT] = {
    {16410, RGB(89, 89, 89), 1},  // 0
    {16411, RGB(89, 89, 89), 1},  // 1
    {16412, RGB(64, 22, 64), 1},  // 2
    {16413, RGB(128, 136, 150), 1},  // 3
    {16417, RGB(240, 240, 120), 1},  // 4
    {16418, RGB(120, 220, 120), 1},  // 5
    {16435, RGB(64, 208, 64), 1},  // 6
    {kNoName, RGB(0, 0, 0), 0},  // 7
    {kUnnamed, RGB(76, 83, 113), 1},  // 8
    {kUnnamed, RGB(13, 22, 63), 1},  // 9
    {kUnnamed, RGB(120, 125, 145), 1},  // 10
    {kUnnamed, RGB(160, 164, 180), 1},  // 11
    {kNoName, RGB(0, 0, 0), 0},  // 12
    {kUnnamed, RGB(220, 220, 220), 1},  // 13
    {kNoName, RGB(0, 0, 0), 0},  // 14
    {kUnnamed, RGB(160, 164, 180), 1},  // 15
    {kUnnamed, RGB(160, 164, 180), 1},  // 16
    {kUnnamed, RGB(39, 69, 203), 1},  // 17
    {kUnnamed, RGB(105, 131, 243), 1},  // 18
    {kUnnamed, RGB(255, 3, 3), 1},  // 19
    {kUnnamed, RGB(39, 69, 203), 1},  // 20
    {kUnnamed, RGB(38, 45, 80), 1},  // 21
    {kUnnamed, RGB(140, 155, 196), 1},  // 22
    {kUnnamed, RGB(255, 3, 3), 1},  // 23
    {kUnnamed, RGB(66, 72, 101), 1},  // 24
    {kUnnamed, RGB(0, 0, 55), 1},  // 25
    {kUnnamed, RGB(33, 32, 79), 1},  // 26
    {kUnnamed, RGB(13, 22, 63), 1},  // 27
    {kUnnamed, RGB(30, 32, 56), 1},  // 28
    {kUnnamed, RGB(69, 100, 236), 1},  // 29
    {kUnnamed, RGB(87, 85, 138), 1},  // 30
    {kUnnamed, RGB(186, 201, 255), 1},  // 31
    {kUnnamed, RGB(195, 198, 211), 1},  // 32
    {kUnnamed, RGB(30, 44, 158), 1},  // 33
    {kUnnamed, RGB(13, 22, 63), 1},  // 34
    {kUnnamed, RGB(160, 164, 180), 1},  // 35
    {kUnnamed, RGB(160, 164, 180), 1},  // 36
    {kNoName, RGB(0, 0, 0), 0},  // 37
    {kUnnamed, RGB(188, 192, 210), 1},  // 38
    {kUnnamed, RGB(219, 221, 231), 1},  // 39
    {kUnnamed, RGB(227, 228, 233), 1},  // 40
    {kUnnamed, RGB(255, 255, 255), 1},  // 41
    {kUnnamed, RGB(0, 0, 0), 1},  // 42
    {kUnnamed, RGB(150, 156, 185), 1},  // 43
    {kUnnamed, RGB(173, 175, 187), 1},  // 44
    {kUnnamed, RGB(0, 0, 200), 1},  // 45
    {kUnnamed, RGB(255, 0, 0), 1},  // 46
    {kUnnamed, RGB(16, 21, 71), 1},  // 47
    {kUnnamed, RGB(0, 0, 55), 1},  // 48
    {kUnnamed, RGB(160, 164, 180), 1},  // 49
    {kUnnamed, RGB(0, 0, 204), 1},  // 50
    {kUnnamed, RGB(234, 235, 238), 1},  // 51
    {kUnnamed, RGB(138, 144, 157), 1},  // 52
    {kUnnamed, RGB(71, 88, 124), 1},  // 53
    {kUnnamed, RGB(255, 134, 174), 1},  // 54
    {kUnnamed, RGB(160, 164, 180), 1},  // 55
    {kUnnamed, RGB(255, 255, 255), 1},  // 56
    {kUnnamed, RGB(160, 164, 180), 1},  // 57
    {kUnnamed, RGB(0, 0, 0), 1},  // 58
    {kUnnamed, RGB(255, 255, 255), 1},  // 59
    {kUnnamed, RGB(166, 55, 55), 1},  // 60
    {kUnnamed, RGB(35, 104, 91), 1},  // 61
    {kUnnamed, RGB(161, 54, 97), 1},  // 62
    {kUnnamed, RGB(35, 106, 64), 1},  // 63
    {kUnnamed, RGB(155, 52, 134), 1},  // 64
    {kUnnamed, RGB(36, 107, 36), 1},  // 65
    {kUnnamed, RGB(142, 55, 164), 1},  // 66
    {kUnnamed, RGB(63, 104, 35), 1},  // 67
    {kUnnamed, RGB(115, 64, 191), 1},  // 68
    {kUnnamed, RGB(86, 99, 33), 1},  // 69
    {kUnnamed, RGB(78, 78, 196), 1},  // 70
    {kUnnamed, RGB(108, 93, 36), 1},  // 71
    {kUnnamed, RGB(52, 94, 156), 1},  // 72
    {kUnnamed, RGB(134, 81, 45), 1},  // 73
    {kUnnamed, RGB(39, 101, 117), 1},  // 74
    {kUnnamed, RGB(160, 164, 180), 1},  // 75
    {kNoName, RGB(0, 0, 0), 0},  // 76
    {kUnnamed, RGB(239, 240, 246), 1},  // 77
    {kUnnamed, RGB(13, 22, 63), 1},  // 78
    {kUnnamed, RGB(44, 56, 96), 1},  // 79
    {kUnnamed, RGB(172, 187, 221), 1},  // 80
    {kUnnamed, RGB(44, 56, 96), 1},  // 81
    {kUnnamed, RGB(100, 110, 169), 1},  // 82
    {kUnnamed, RGB(202, 205, 218), 1},  // 83
    {kUnnamed, RGB(227, 228, 233), 1},  // 84
    {kUnnamed, RGB(188, 192, 210), 1},  // 85
    {kUnnamed, RGB(227, 228, 233), 1},  // 86
    {kUnnamed, RGB(223, 224, 228), 1},  // 87
    {kUnnamed, RGB(172, 188, 255), 1},  // 88
    {kUnnamed, RGB(0, 0, 55), 1},  // 89
    {kUnnamed, RGB(160, 164, 180), 1},  // 90
    {kUnnamed, RGB(147, 159, 228), 1},  // 91
    {kUnnamed, RGB(193, 158, 158), 1},  // 92
    {kUnnamed, RGB(67, 78, 102), 1},  // 93
    {kUnnamed, RGB(138, 149, 175), 1},  // 94
    {kUnnamed, RGB(171, 179, 197), 1},  // 95
    {kUnnamed, RGB(202, 205, 218), 1},  // 96
    {kUnnamed, RGB(44, 64, 108), 1},  // 97
    {kUnnamed, RGB(227, 228, 233), 1},  // 98
    {kUnnamed, RGB(113, 255, 5), 1},  // 99
    {kUnnamed, RGB(113, 255, 5), 1},  // 100
    {kUnnamed, RGB(160, 164, 180), 1},  // 101
    {kUnnamed, RGB(160, 164, 180), 1},  // 102
    {kUnnamed, RGB(16, 21, 71), 1},  // 103
    {kUnnamed, RGB(255, 55, 102), 1},  // 104
    {kUnnamed, RGB(160, 164, 180), 1},  // 105
    {kUnnamed, RGB(44, 56, 96), 1},  // 106
    {kUnnamed, RGB(13, 22, 63), 1},  // 107
    {kUnnamed, RGB(0, 0, 55), 1},  // 108
    {kUnnamed, RGB(221, 223, 228), 1},  // 109
    {kUnnamed, RGB(233, 234, 239), 1},  // 110
    {kUnnamed, RGB(13, 22, 63), 1},  // 111
    {kUnnamed, RGB(172, 188, 255), 1},  // 112
    {kUnnamed, RGB(17, 40, 145), 1},  // 113
    {kUnnamed, RGB(160, 164, 180), 1},  // 114
    {kUnnamed, RGB(160, 164, 180), 1},  // 115
    {kUnnamed, RGB(160, 164, 180), 1},  // 116
    {kUnnamed, RGB(160, 164, 180), 1},  // 117
    {kUnnamed, RGB(0, 0, 0), 1},  // 118
    {kUnnamed, RGB(170, 170, 170), 1},  // 119
    {kNoName, RGB(0, 0, 0), 0},  // 120
    {kUnnamed, RGB(174, 174, 174), 0},  // 121
    {kNoName, RGB(0, 0, 0), 0},  // 122
    {kUnnamed, RGB(160, 164, 180), 1},  // 123
    {kUnnamed, RGB(160, 164, 180), 1},  // 124
    {kUnnamed, RGB(160, 164, 180), 1},  // 125
    {kUnnamed, RGB(160, 164, 180), 1},  // 126
    {kUnnamed, RGB(160, 164, 180), 1},  // 127
    {kUnnamed, RGB(160, 164, 180), 1},  // 128
    {kNoName, RGB(0, 0, 0), 0},  // 129
    {kUnnamed, RGB(143, 149, 182), 1},  // 130
    {kUnnamed, RGB(42, 52, 144), 1},  // 131
    {kUnnamed, RGB(141, 70, 70), 1},  // 132
    {kUnnamed, RGB(96, 108, 153), 1},  // 133
    {kUnnamed, RGB(255, 255, 255), 1},  // 134
    {kUnnamed, RGB(13, 22, 63), 1},  // 135
    {kUnnamed, RGB(233, 234, 239), 1},  // 136
    {kUnnamed, RGB(0, 0, 55), 1},  // 137
    {kNoName, RGB(0, 0, 0), 0},  // 138
    {kUnnamed, RGB(160, 164, 180), 1},  // 139
    {kUnnamed, RGB(160, 164, 180), 1},  // 140
    {kNoName, RGB(0, 0, 0), 0},  // 141
    {kUnnamed, RGB(160, 164, 180), 1},  // 142
    {kUnnamed, RGB(160, 164, 180), 1},  // 143
    {kUnnamed, RGB(160, 164, 180), 1},  // 144
    {kUnnamed, RGB(94, 94, 94), 1},  // 145
    {kUnnamed, RGB(154, 158, 173), 1},  // 146
    {kUnnamed, RGB(192, 195, 205), 1},  // 147
    {kUnnamed, RGB(111, 111, 111), 1},  // 148
    {kUnnamed, RGB(102, 102, 102), 1},  // 149
    {kUnnamed, RGB(52, 52, 52), 1},  // 150
    {kUnnamed, RGB(83, 83, 83), 1},  // 151
    {kUnnamed, RGB(160, 164, 180), 1},  // 152
    {kUnnamed, RGB(125, 125, 255), 1},  // 153
    {kUnnamed, RGB(160, 164, 180), 1},  // 154
    {kUnnamed, RGB(160, 164, 180), 1},  // 155
    {kUnnamed, RGB(160, 164, 180), 1},  // 156
    {kUnnamed, RGB(255, 255, 0), 1},  // 157
    {kUnnamed, RGB(160, 164, 180), 1},  // 158
    {kUnnamed, RGB(255, 25, 41), 1},  // 159
    {kUnnamed, RGB(200, 200, 96), 1},  // 160
    {kUnnamed, RGB(146, 238, 124), 1},  // 161
    {kUnnamed, RGB(17, 136, 255), 1},  // 162
    {kUnnamed, RGB(211, 211, 211), 1},  // 163
    {kUnnamed, RGB(160, 164, 180), 1},  // 164
    {kUnnamed, RGB(160, 164, 180), 1},  // 165
    {kUnnamed, RGB(160, 164, 180), 1},  // 166
    {kUnnamed, RGB(160, 164, 180), 1},  // 167
    {kUnnamed, RGB(218, 220, 224), 1},  // 168
    {kUnnamed, RGB(75, 81, 114), 1},  // 169
    {kUnnamed, RGB(195, 197, 206), 1},  // 170
    {kUnnamed, RGB(255, 255, 255), 1},  // 171
    {kUnnamed, RGB(13, 22, 63), 1},  // 172
    {kNoName, RGB(0, 0, 0), 0},  // 173
    {kUnnamed, RGB(223, 224, 228), 1},  // 174
    {kUnnamed, RGB(187, 189, 202), 1},  // 175
    {kUnnamed, RGB(160, 164, 180), 1},  // 176
    {kUnnamed, RGB(160, 164, 180), 1},  // 177
    {kUnnamed, RGB(160, 164, 180), 1},  // 178
    {kUnnamed, RGB(160, 164, 180), 1},  // 179
    {kUnnamed, RGB(20, 26, 31), 1},  // 180
    {kUnnamed, RGB(160, 164, 180), 1},  // 181
    {kUnnamed, RGB(218, 220, 224), 1},  // 182
    {kUnnamed, RGB(75, 81, 114), 1},  // 183
    {kUnnamed, RGB(232, 234, 240), 1},  // 184
    {kUnnamed, RGB(187, 189, 202), 1},  // 185
    {kUnnamed, RGB(223, 224, 228), 1},  // 186
    {kUnnamed, RGB(71, 81, 114), 1},  // 187
    {kUnnamed, RGB(172, 178, 192), 1},  // 188
    {kUnnamed, RGB(201, 204, 212), 1},  // 189
    {kUnnamed, RGB(71, 80, 100), 1},  // 190
    {kNoName, RGB(0, 0, 0), 0},  // 191
    {kUnnamed, RGB(160, 164, 180), 1},  // 192
    {kUnnamed, RGB(13, 12, 63), 1},  // 193
    {kUnnamed, RGB(195, 197, 206), 1},  // 194
    {kUnnamed, RGB(104, 117, 147), 1},  // 195
    {kUnnamed, RGB(160, 164, 180), 1},  // 196
    {kUnnamed, RGB(168, 170, 202), 1},  // 197
    {kUnnamed, RGB(160, 164, 180), 1},  // 198
    {kUnnamed, RGB(160, 164, 180), 1},  // 199
    {kUnnamed, RGB(160, 164, 180), 1},  // 200
    {kUnnamed, RGB(160, 164, 180), 1},  // 201
    {kUnnamed, RGB(160, 164, 180), 1},  // 202
    {kNoName, RGB(0, 0, 0), 0},  // 203
    {kUnnamed, RGB(160, 164, 180), 1},  // 204
    {kUnnamed, RGB(60, 70, 101), 1},  // 205
    {kUnnamed, RGB(69, 75, 136), 1},  // 206
    {kUnnamed, RGB(255, 255, 255), 1},  // 207
    {kUnnamed, RGB(168, 170, 202), 1},  // 208
    {kUnnamed, RGB(49, 56, 96), 1},  // 209
    {kNoName, RGB(0, 0, 0), 0},  // 210
    {kUnnamed, RGB(160, 164, 180), 1},  // 211
    {kNoName, RGB(0, 0, 0), 0},  // 212
    {kUnnamed, RGB(56, 56, 56), 1},  // 213
    {kUnnamed, RGB(122, 126, 147), 1},  // 214
    {kUnnamed, RGB(160, 164, 180), 1},  // 215
    {kUnnamed, RGB(160, 164, 180), 1},  // 216
    {kUnnamed, RGB(230, 255, 213), 1},  // 217
    {kUnnamed, RGB(245, 194, 195), 1},  // 218
    {kUnnamed, RGB(208, 208, 208), 1},  // 219
    {kUnnamed, RGB(214, 215, 221), 1},  // 220
    {kUnnamed, RGB(159, 162, 176), 1},  // 221
    {kUnnamed, RGB(184, 186, 202), 1},  // 222
    {kUnnamed, RGB(160, 164, 180), 1},  // 223
    {kUnnamed, RGB(60, 174, 0), 1},  // 224
    {kUnnamed, RGB(197, 5, 0), 1},  // 225
    {kUnnamed, RGB(57, 72, 113), 1},  // 226
    {kUnnamed, RGB(0, 255, 65), 1},  // 227
    {kUnnamed, RGB(160, 164, 180), 1},  // 228
    {kUnnamed, RGB(102, 255, 0), 1},  // 229
    {kUnnamed, RGB(225, 225, 225), 1},  // 230
    {kUnnamed, RGB(199, 219, 185), 1},  // 231
    {kUnnamed, RGB(181, 181, 181), 1},  // 232
    {kUnnamed, RGB(211, 170, 170), 1},  // 233
    {kNoName, RGB(0, 0, 0), 0},  // 234
};

// Looks the colour up by position alone; the name id and the last value of the record are not
// consulted. So index 60 gives RGB(166, 55, 55), and index 121 gives its grey RGB(174, 174, 174)
// although its last value is 0. A caller that cares about that value has to read the table itself.
COLORREF GetSkinColor(int nIndex)
{
    // Both ends are tested because the index is signed: -1 would otherwise read before the table,
    // and SKIN_COLOR_COUNT itself is already one past the last record. The black returned here
    // looks the same as the colour of an empty record or of a real black one such as 42, so the
    // result does not tell a caller that its index was wrong.
    if (nIndex < 0 || nIndex >= SKIN_COLOR_COUNT)
        return RGB(0, 0, 0);
    // Each record keeps its own copy of its colour, even where many look alike: 11 and 15 both
    // hold RGB(160, 164, 180), and changing one leaves the other as it is.
    return SkinColorTable[nIndex].crColor;
}

COLORREF ScaleColorBrightness(COLORREF crColor, double dFactor)
{
    // The return type has to be spelled out: the returns below mix int constants with a BYTE, and
    // a lambda without a stated type must deduce the same one from each of them. One lambda serves
    // all three channels, so they share the same limits and rounding.
    auto scale = [dFactor](BYTE value) -> BYTE {
        // The product is formed as a double, so it can pass 255 without wrapping: 200 at factor
        // 2.0 is 400.0 here and is cut to 255 below, where byte arithmetic would leave 144.
        double scaled = value * dFactor;
        // Written as a negated "greater than" because every comparison with NaN is false: a plain
        // scaled <= 0.0 would let NaN through to the cast. An infinite factor on a channel of 0
        // also gives NaN and ends here as 0.
        if (!(scaled > 0.0))  // negative factors and NaN give 0
            return 0;
        // Needed before the cast, since converting a double that does not fit a BYTE is undefined
        // behaviour in C++. Positive infinity is caught here as well, so a nonzero channel with an
        // infinite factor becomes 255.
        if (scaled >= 255.0)
            return 255;
        // Only values above 0 and below 255 get here, so the cast always fits. It cuts towards
        // zero instead of rounding: 254.9 gives 254, and 0.5 gives 0.
        return static_cast<BYTE>(scaled);
    };
    // Since the channels are clipped separately, strong brightening can shift the hue as well:
    // RGB(39, 69, 203) at 2.0 becomes RGB(78, 138, 255), where blue stops at the limit while red
    // and green still double. Darkening with a factor between 0 and 1 clips nothing, so the
    // proportions hold apart from the dropped fractions: RGB(166, 55, 55) at 0.5 gives RGB(83, 27,
    // 27). The result is built from the three channels alone, so anything in the top byte of
    // crColor is not carried over.
    return RGB(scale(GetRValue(crColor)), scale(GetGValue(crColor)), scale(GetBValue(crColor)));
}

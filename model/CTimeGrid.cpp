/*
 * Turns a grid kind into a tick length or label, and rounds times to a grid, to measure starts or
 * to the slices of a groove clip. One constant table feeds the static lookups. The length methods
 * then bound a table value by the measure the host reports, and snapping divides time by that
 * length. The groove snapper handles its slice kind itself and passes everything else to its base.
 * Slices are fetched anew on each call, so nothing but the label string is kept between calls.
 */
#include "CTimeGrid.h"

#include "CMidiDoc.h"
#include "CPattern.h"
#include "IGroovePatternClips.h"
#include "ITimePropertyHost.h"
#include "ResStrings.h"

#include <algorithm>
#include <vector>

namespace
{
    // Lengths count 960 ticks to the quarter note, so kind 2 has 960 and kind 6, the sixteenth,
    // has 240.
    struct GridRow
    {
        LONG lKind;
        LONG lTicks;
        UINT nLabel;
        UINT nShortLabel;
    };

    // The 25 rows in table order (kinds are keys, not indexes); the labels are string ids.
    const GridRow kRows[CTimeGrid::kKindCount] = {
        {0, 15360, 34100, 34150},  {12, 23040, 34101, 34151}, {13, 10240, 34102, 34152}, {14, 2880, 34103, 34153},
        {1, 1920, 34104, 34154},   {15, 1280, 34105, 34155},  {17, 1440, 34106, 34156},  {2, 960, 34107, 34157},
        {3, 640, 34108, 34158},    {16, 720, 34109, 34159},   {4, 480, 34110, 34160},    {5, 320, 34111, 34161},
        {18, 360, 34112, 34162},   {6, 240, 34113, 34163},    {7, 160, 34114, 34164},    {19, 180, 34115, 34165},
        {8, 120, 34116, 34166},    {9, 80, 34117, 34167},     {20, 90, 34118, 34168},    {10, 60, 34119, 34169},
        {11, 40, 34120, 34170},    {22, 45, 34121, 34171},    {21, 30, 34122, 34172},    {23, 20, 34123, 34173},
        {24, 2, 34124, 34174},
    };

    // Searches by key because position and kind differ: row 1 holds kind 12, for instance. Null
    // means the kind is not in the table, and callers must handle it.
    const GridRow* FindRow(LONG lKind)
    {
        for (const GridRow& row : kRows)
        {
            if (row.lKind == lKind)
                return &row;
        }
        return nullptr;
    }

    // The one string the labels are loaded into.
    CString& SharedLabel()
    {
        // Being static, it keeps the characters alive after a label method returns its pointer;
        // the next label call replaces them.
        static CString s_label;
        return s_label;
    }

    // The start of the measure that holds the time, and the next measure's start.
    void MeasureBounds(LONG lTime, ITimePropertyHost* pHost, int* pnMeasure, LONG* plStart, LONG* plNext)
    {
        int nMeasure = 1;
        int nBeat = 1;
        int nTick = 0;
        pHost->TicksToMbt(lTime, &nMeasure, &nBeat, &nTick);
        // Both bounds start at 0, so a host that leaves them unset yields a measure length of 0,
        // not a random one.
        int nStart = 0;
        int nNext = 0;
        pHost->MbtToTicks(&nStart, nMeasure, 1, 0);
        pHost->MbtToTicks(&nNext, nMeasure + 1, 1, 0);
        *pnMeasure = nMeasure;
        *plStart = nStart;
        *plNext = nNext;
    }
}

LONG CTimeGrid::GridTicks(LONG lKind)
{
    const GridRow* pRow = FindRow(lKind);
    // An unknown kind gives 1 rather than 0, so the result can still serve as a divisor or step.
    return pRow ? pRow->lTicks : 1;
}

LPCWSTR CTimeGrid::GridLabel(LONG lKind)
{
    const GridRow* pRow = FindRow(lKind);
    SharedLabel() = pRow ? LoadResString(pRow->nLabel) : u"";
    return SharedLabel();
}

LPCWSTR CTimeGrid::GridShortLabel(LONG lKind)
{
    const GridRow* pRow = FindRow(lKind);
    SharedLabel() = pRow ? LoadResString(pRow->nShortLabel) : u"";
    return SharedLabel();
}

LONG CTimeGrid::GridFromLabel(LPCWSTR pszText)
{
    if (!pszText)
        return 0;
    const CString text(pszText);
    for (const GridRow& row : kRows)
    {
        if (text == LoadResString(row.nLabel))
            return row.lTicks;
    }
    // No row has a length of 0, so 0 can only mean that nothing matched.
    return 0;
}

LONG CTimeGrid::KindAt(int nRow)
{
    return (nRow >= 0 && nRow < kKindCount) ? kRows[nRow].lKind : -1;
}

LONG CTimeGrid::GridLengthAt(LONG lTime, ITimePropertyHost* pHost) const
{
    const LONG lTicks = GridTicks(m_lKind);
    if (!pHost)
        return lTicks;
    int nMeasure = 1;
    LONG lStart = 0;
    LONG lNext = 0;
    MeasureBounds(lTime, pHost, &nMeasure, &lStart, &lNext);
    const LONG lLength = lNext - lStart;
    switch (m_lKind)
    {
    case kMeasureDotted:
        // Divides before multiplying: a measure of 3840 ticks gives 1920 * 3 = 5760, well below
        // the table's 23040.
        return std::min(lTicks, (lLength / 2) * 3);
    case kMeasureTriplet:
        return std::min(lTicks, (lLength / 3) * 2);
    default:
        return std::min(lTicks, lLength);
    }
}

LONG CSnapper::GridLengthAt(LONG lTime, ITimePropertyHost* pHost) const
{
    return m_bSnapOn ? CTimeGrid::GridLengthAt(lTime, pHost) : 1;
}

LONG CSnapper::GetGridTicks() const
{
    return m_bSnapOn ? GridTicks(m_lKind) : 1;
}

LONG CSnapper::Snap(LONG lTime, ITimePropertyHost* pHost, int nMode) const
{
    // Widened to 64 bits so that rounding up near the top of the LONG range cannot overflow before
    // the final clamp.
    const long long t = std::max<LONG>(lTime, 0);
    if (!m_bSnapOn)
        return static_cast<LONG>(t);
    // Measures need the host's own bounds because their lengths can vary. If a measure of 3840
    // ticks is followed by one of 2880, time 5000 lies in the second, which starts at 3840;
    // multiples of 2880 from tick 0 would give 2880 instead.
    if (m_lKind == kMeasure && pHost && nMode >= 0 && nMode <= 2)
    {
        int nMeasure = 1;
        int nBeat = 1;
        int nTick = 0;
        pHost->TicksToMbt(static_cast<int>(t), &nMeasure, &nBeat, &nTick);
        int nLow = 0;
        int nHigh = 0;
        // Measures count from 1, so a lower number is treated as measure 1, with measure 2 as its
        // upper bound.
        pHost->MbtToTicks(&nLow, std::max(nMeasure, 1), 1, 0);
        pHost->MbtToTicks(&nHigh, nMeasure < 1 ? 2 : nMeasure + 1, 1, 0);
        if (nMode == 0)
            return nLow;
        if (nMode == 2)
            return nHigh;
        return (nLow + (nHigh - nLow) / 2 < t) ? nHigh : nLow;
    }
    // At least 1, since a measure length of 0 would otherwise make the divisions below fail.
    const long long b = std::max<LONG>(GridLengthAt(static_cast<LONG>(t), pHost), 1);
    const long long c = nMode == 1 ? b / 2 : (nMode == 2 ? b : 0);
    // Grid lines are multiples of b from tick 0, and c decides when the remainder carries to the
    // next one. With b = 240 and t = 360 the remainder is 120: mode 0 gives 240, mode 1 adds 120
    // and reaches 480. In mode 2, t = 480 moves on to 720.
    const long long r = (t - t % b) + b * ((c + t % b) / b);
    return r > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(r);
}

namespace
{
    // The slices of the clip of the document's active pattern; FALSE when that pattern is not a
    // groove pattern or has no clip.
    BOOL ActiveClipSlices(CMidiDoc* pDocument, std::vector<IGroovePatternClips::SliceTicks>* pSlices)
    {
        IGroovePatternClips* pClips = GetGroovePatternClips();
        CPattern* pPattern = nullptr;
        if (!pDocument || !pClips || FAILED(pDocument->GetActivePattern(&pPattern)) || !pPattern ||
            pPattern->GetType() != PATTERN_GROOVE)
            return FALSE;
        return pClips->GetSliceTicks(pPattern->GetId(), pSlices);
    }

    // The first slice (in order) whose end lies after the time; null when none does.
    const IGroovePatternClips::SliceTicks* SliceEndingAfter(const std::vector<IGroovePatternClips::SliceTicks>& slices,
                                                           LONG lTime)
    {
        for (const IGroovePatternClips::SliceTicks& slice : slices)
        {
            // The end is exclusive: with slices 0 to 100 and 100 to 250, time 100 belongs to the
            // second.
            if (slice.lEnd > lTime)
                return &slice;
        }
        return nullptr;
    }
}

LONG CGrooveClipSnapper::GridLengthAt(LONG lTime, ITimePropertyHost* pHost) const
{
    if (m_lKind != kSlice || !m_bSnapOn)
        return CSnapper::GridLengthAt(lTime, pHost);
    std::vector<IGroovePatternClips::SliceTicks> slices;
    if (!ActiveClipSlices(m_pDocument, &slices))
        return 1;
    const IGroovePatternClips::SliceTicks* pSlice = SliceEndingAfter(slices, lTime);
    return pSlice ? pSlice->lLength : 1;
}

LONG CGrooveClipSnapper::GetGridTicks() const
{
    if (!m_bSnapOn)
        return 1;
    // Slices differ in length and no time is given here, so the slice kind reports its nominal
    // table value of 2.
    return m_lKind == kSlice ? 2 : GridTicks(m_lKind);
}

LONG CGrooveClipSnapper::Snap(LONG lTime, ITimePropertyHost* pHost, int nMode) const
{
    if (m_lKind != kSlice || !m_bSnapOn)
        return CSnapper::Snap(lTime, pHost, nMode);
    const LONG t = std::max<LONG>(lTime, 0);
    std::vector<IGroovePatternClips::SliceTicks> slices;
    if (!ActiveClipSlices(m_pDocument, &slices))
        return t;
    // Must precede the search: an empty list also makes it return null, and back() on an empty
    // vector is undefined.
    if (slices.empty())
        return 0;
    const IGroovePatternClips::SliceTicks* pSlice = SliceEndingAfter(slices, t);
    // Past the last slice, every mode lands on the end of the clip's last slice.
    if (!pSlice)
        return slices.back().lEnd;
    switch (nMode)
    {
    case 0:
        return pSlice->lStart;
    case 1:
        // The distances to both edges are compared in 64 bits, so the subtractions cannot
        // overflow.
        return (static_cast<LONGLONG>(pSlice->lEnd) - t < static_cast<LONGLONG>(t) - pSlice->lStart) ? pSlice->lEnd
                                                                                                   : pSlice->lStart;
    case 2:
        return pSlice->lEnd;
    default:
        return slices.back().lEnd;
    }
}

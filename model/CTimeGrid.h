#pragma once

#include "Win32.h"

struct ITimePropertyHost;

// CTimeGrid: a musical grid: one of the 25 grid kinds ("Measure" to "Slice"), each with a tick
// length, a long and a short label (string resources). The measure kinds take their real
// length from the meter at the time in question; their table length is an upper bound.
// Ownership: a value; the time host is borrowed for each call. Threads: [ui] never blocks
// (the labels share one string: the next call overwrites it).
class CTimeGrid
{
public:
    static constexpr LONG kMeasure = 0;
    static constexpr LONG kQuarterNote = 2;
    static constexpr LONG kSixteenthNote = 6;
    static constexpr LONG kMeasureDotted = 12;
    static constexpr LONG kMeasureTriplet = 13;
    static constexpr LONG kSlice = 24;
    static constexpr int kKindCount = 25;

    explicit CTimeGrid(LONG lKind = kMeasure) : m_lKind(lKind) {}
    virtual ~CTimeGrid() = default;
    CTimeGrid(const CTimeGrid&) = default;
    CTimeGrid& operator=(const CTimeGrid&) = default;

    virtual void SetKind(LONG lKind) { m_lKind = lKind; }
    virtual LONG GetKind() const { return m_lKind; }
    // The grid's length at a time: the table length, bounded by the length of the measure that
    // holds the time (1.5 and 2/3 of it for the dotted and triplet measure).
    virtual LONG GridLengthAt(LONG lTime, ITimePropertyHost* pHost) const;
    virtual LONG GetGridTicks() const { return GridTicks(m_lKind); }

    // The table: 1 and empty labels for a kind not in it.
    static LONG GridTicks(LONG lKind);
    static LPCWSTR GridLabel(LONG lKind);
    static LPCWSTR GridShortLabel(LONG lKind);
    // The ticks of the first kind whose long label is the text exactly; 0 when none.
    static LONG GridFromLabel(LPCWSTR pszText);
    // The kind at a table position (0..24), in table order; -1 outside.
    static LONG KindAt(int nRow);

protected:
    LONG m_lKind;
};

// CSnapper: a grid with a snap switch (on at first) and the snapping of times to it.
// Threads: [ui] never blocks.
class CSnapper : public CTimeGrid
{
public:
    CSnapper() : CTimeGrid(kMeasure) {}

    // Stores the kind and turns snapping on.
    virtual void SetGrid(LONG lKind)
    {
        m_lKind = lKind;
        m_bSnapOn = TRUE;
    }
    LONG GridLengthAt(LONG lTime, ITimePropertyHost* pHost) const override;
    LONG GetGridTicks() const override;
    // Mode 0 down, 1 nearest (halves up), 2 up (a time on the grid moves on). A negative time
    // counts as 0; with snapping off the time is returned.
    virtual LONG Snap(LONG lTime, ITimePropertyHost* pHost, int nMode) const;
    virtual void SetSnapOn(BOOL bOn) { m_bSnapOn = bOn ? TRUE : FALSE; }
    virtual BOOL IsSnapOn() const { return m_bSnapOn; }
    virtual LPCWSTR GetLabel() const { return GridLabel(m_lKind); }
    virtual LPCWSTR GetShortLabel() const { return GridShortLabel(m_lKind); }

protected:
    BOOL m_bSnapOn = TRUE;
};

class CMidiDoc;

// CGrooveClipSnapper: a snapper whose kind "Slice" snaps to the slices of the groove clip of the
// document's active pattern (a groove pattern; its clip is the one under the pattern's id in the
// groove-clip manager, reached through the installed IGroovePatternClips). Without such a clip
// Slice snapping returns the time and its length is 1.
// Ownership: the document is borrowed. Threads: [ui].
class CGrooveClipSnapper : public CSnapper
{
public:
    explicit CGrooveClipSnapper(CMidiDoc* pDocument) : m_pDocument(pDocument) {}
    LONG GridLengthAt(LONG lTime, ITimePropertyHost* pHost) const override;
    LONG GetGridTicks() const override;
    LONG Snap(LONG lTime, ITimePropertyHost* pHost, int nMode) const override;

private:
    CMidiDoc* m_pDocument;   // borrowed
};

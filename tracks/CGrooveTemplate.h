#pragma once

#include "Win32.h"

#include <cstddef>

// CGroovePoint: one entry of a groove cycle: the distance from the previous point (entry 0:
// from the start of the cycle; the closing entry: to the end of the cycle), the duration of
// the point it leads to and the velocity of the point before it (0: none stored).
struct CGroovePoint
{
    LONG Gap;
    LONG Duration;
    BYTE Velocity;
};
static_assert(sizeof(CGroovePoint) == 12, "a groove point is 12 bytes in memory");

// CGrooveTemplate: a groove, a cycle of PointCount entries (PointCount - 1 points) in
// TicksPerQuarter, with the quantize settings saved with it (Flags 0x8000), its name and an
// optional description. A plain record: made by GrvNewTemplate and freed by GrvFreeTemplate,
// which own the points, the name and the description.
// Ownership: whoever GrvNewTemplate or a reader handed it to. Threads: [ui] (no locks).
struct CGrooveTemplate
{
    // Flags.
    static constexpr LONG kGap16Bit = 0x0001;
    static constexpr LONG kGridRelative = 0x0008;
    static constexpr LONG kDuration8Bit = 0x0010;
    static constexpr LONG kDuration16Bit = 0x0020;
    static constexpr LONG kVelocities = 0x0100;
    static constexpr LONG kVelocityOffsets = 0x0800;
    static constexpr LONG kWrittenHere = 0x4000;
    static constexpr LONG kSettings = 0x8000;
    static constexpr LONG kNewFlags = 0x4111;

    LONG TicksPerQuarter;
    LONG LengthBeats;
    LONG BeatValue;
    LONG Flags;
    LONG PointCount;
    CGroovePoint* Points;   // PointCount entries, owned
    LONG Resolution;
    LONG Sensitivity;
    LONG OutsideWindow;
    LONG TimeStrength;
    LONG DurationStrength;
    LONG VelocityStrength;
    WCHAR* Name;            // owned, never null after GrvNewTemplate
    WCHAR* Description;     // owned, may be null
};

// The groove library's one error code, reported once per operation by the shell: 0 none,
// 1 read error, 2 write error, 3 out of memory or another error. [ui] only.
enum
{
    GRV_ERR_NONE = 0,
    GRV_ERR_READ = 1,
    GRV_ERR_WRITE = 2,
    GRV_ERR_OTHER = 3
};
extern LONG GrvError;

// [ui] never blocks. A new groove with the defaults (Flags 0x4111, the resolution of one beat,
// sensitivity and strengths 100) and a zero-filled block of nPoints entries; null and GrvError
// 3 when memory runs out (or a count is negative).
CGrooveTemplate* GrvNewTemplate(LONG nTicksPerQuarter, LONG nLengthBeats, LONG nBeatValue, LONG nPoints,
                                LPCWSTR pszName, LPCWSTR pszDescription);
// [ui] never blocks. Frees the groove with its points, name and description (null: nothing).
void GrvFreeTemplate(CGrooveTemplate* pGroove);
// [ui] never blocks. Replace the owned copy (null: an empty name, no description). 0 and
// GrvError 3 without memory (the old text stays).
int GrvSetName(CGrooveTemplate* pGroove, LPCWSTR pszName);
int GrvSetDescription(CGrooveTemplate* pGroove, LPCWSTR pszDescription);
// [ui] never blocks. A new zero-filled block of nPoints entries in place of the old one. 0 and
// GrvError 3 without memory (the old block stays).
int GrvAllocPoints(CGrooveTemplate* pGroove, LONG nPoints);
// [ui] never blocks. A copy of the groove (null and GrvError 3 without memory).
CGrooveTemplate* GrvCopyTemplate(const CGrooveTemplate* pGroove);

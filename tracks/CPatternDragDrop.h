#pragma once

#include "CString.h"
#include "Win32.h"

// CPatternDragDrop: one pattern carried by a drag of patterns or pattern instances: the pattern,
// its name, a 64-bit value the drag source gives the receiver and a position in ticks (-1: none).
// Ownership: a value. Threads: [ui].
class CPatternDragDrop
{
public:
    CPatternDragDrop() = default;
    CPatternDragDrop(LONG lPatternId, LPCWSTR pszName, DWORD dwValueLow, DWORD dwValueHigh, LONG lTime);
    CPatternDragDrop(const CPatternDragDrop&) = default;
    CPatternDragDrop& operator=(const CPatternDragDrop&) = default;
    virtual ~CPatternDragDrop() = default;

    short GetPatternId() const { return static_cast<short>(m_lPatternId); }
    const CString& GetName() const { return m_strName; }
    ULONGLONG GetTimePair() const { return (static_cast<ULONGLONG>(m_dwValueHigh) << 32) | m_dwValueLow; }
    LONG GetTime() const { return m_lTime; }

private:
    LONG m_lPatternId = -1;
    CString m_strName;
    DWORD m_dwValueLow = 0;
    DWORD m_dwValueHigh = 0;
    LONG m_lTime = -1;
};

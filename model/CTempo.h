#pragma once

#include "CJovPersistObject.h"
#include "PersistClassIds.h"
#include "CSelectableObject.h"

// CTempo: one tempo change of a tempo map: the tick at which a tempo (beats per minute x 100)
// starts, and the real time at which it falls (in 1/960 microsecond, derived by the map,
// never stored). Persisted as class 0x600B, version 0: i32 tempo, then i32 tick.
// Ownership: a value held by its map. Threads: its map's.
class CTempo : public CJovPersistObject, public CSelectableObject
{
public:
    static constexpr WORD kClassId = PersistClassId::Tempo;
    // The range of tempos the program works with (8.00 to 1000.00 BPM).
    static constexpr int kMinTempo = 800;
    static constexpr int kMaxTempo = 100000;

    CTempo() : CJovPersistObject(0, kClassId) {}
    CTempo(int nTick, int nTempo) : CJovPersistObject(0, kClassId), m_nTick(nTick), m_nTempo(nTempo) {}
    CTempo(const CTempo&) = default;
    CTempo& operator=(const CTempo&) = default;
    ~CTempo() override = default;

    // [any] Version 0: tempo, then tick; JOV_E_UNKNOWNVERSION for any other.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    // [any] never blocks. A tempo brought into the working range (a tempo of 0 or below
    // would divide by zero in every conversion).
    static int ClampTempo(int nTempo)
    {
        return nTempo < kMinTempo ? kMinTempo : (nTempo > kMaxTempo ? kMaxTempo : nTempo);
    }

    int m_nTick = 0;                // the tick at which the tempo starts
    int m_nTempo = 12000;           // beats per minute x 100
    ULONGLONG m_ullStartTime = 0;   // 1/960 microsecond units; derived by the map
};

#pragma once

#include "CJovPersistObject.h"
#include "PersistClassIds.h"

// CMeterKey: one change of the meter/key map: the measure at which a time signature (beats
// per measure over a beat value, a power of two: 2 = quarter) and a key signature start,
// with the derived start tick and lengths. Persisted as class 0x600D, version 0: i32 measure,
// i8 beats, u8 beat value, i8 key (the derived fields are not stored).
// Ownership: a value held by its map. Threads: its map's.
class CMeterKey : public CJovPersistObject
{
public:
    static constexpr WORD kClassId = PersistClassId::MeterKey;
    // The time signatures the program offers: 1 to 127 beats (what the stored byte holds)
    // over a whole note (0) to a 32nd note (5).
    static constexpr int kMinBeats = 1;
    static constexpr int kMaxBeats = 127;
    static constexpr int kMaxBeatValue = 5;

    CMeterKey() : CJovPersistObject(0, kClassId) {}
    CMeterKey(int nMeasure, int nBeats, int nBeatValue, int nKey)
        : CJovPersistObject(0, kClassId), m_nMeasure(nMeasure), m_nBeats(nBeats), m_nBeatValue(nBeatValue), m_nKey(nKey)
    {
    }
    CMeterKey(const CMeterKey&) = default;
    CMeterKey& operator=(const CMeterKey&) = default;
    ~CMeterKey() override = default;

    // [any] Version 0 only; JOV_E_UNKNOWNVERSION for any other.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    // [any] never blocks. Whether the time signature is one the program can count with.
    BOOL IsValidSignature() const
    {
        return m_nBeats >= kMinBeats && m_nBeats <= kMaxBeats && m_nBeatValue >= 0 && m_nBeatValue <= kMaxBeatValue;
    }

    int m_nMeasure = 1;          // 1-based measure at which the change starts
    int m_nBeats = 4;            // beats per measure
    int m_nBeatValue = 2;        // power of two of the beat's note value
    int m_nKey = 0;              // key signature (stored as a signed byte)
    int m_nStart = 0;            // derived: the tick at which the measure starts
    int m_nTicksPerBeat = 0;     // derived: 3840 >> beat value
    int m_nTicksPerMeasure = 0;  // derived: ticks per beat x beats
};

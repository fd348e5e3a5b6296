#pragma once

#include "CJovPersistObject.h"
#include "PersistClassIds.h"
#include "CMeterKey.h"
#include "CUndoVector.h"

class CMidiDoc;
class CMvCommand;

// CMeterKeySigMap: the project's time and key signatures, one list of changes each starting
// at a measure, with the tick at which each starts, and the conversions between ticks and
// measure:beat:tick ("%u:%02u:%03u", 1-based measure and beat) at 960 ticks per quarter.
// Invariants: never empty; the first change starts at measure 1 and tick 0; measures ascend
// and each start = previous start + measures between x previous ticks per measure.
// Every change's signature is one the program counts with (CMeterKey::IsValidSignature):
// others are refused by the edits and brought into range when loaded.
// Persisted as class 0x600E, version 0: u32 count, then each change's data.
// Ownership: the document owns its map; changes are values.
// Threads: edited on [ui] inside commands; read by views, the MIDI file reader and the
// MIDI-effect host. No lock of its own.
class CMeterKeySigMap : public CUndoVector<CMeterKey>, public CJovPersistObject
{
public:
    static constexpr WORD kClassId = PersistClassId::MeterKeySigMap;
    static constexpr int kResolution = 960;
    // Room for the longest measure:beat:tick text and its NUL.
    static constexpr size_t kMbtChars = 24;

    CMeterKeySigMap();
    CMeterKeySigMap(const CMeterKeySigMap& other);
    CMeterKeySigMap& operator=(const CMeterKeySigMap& other);
    ~CMeterKeySigMap() override;

    // Container operations; the derived fields are recomputed from the position on.
    // [ui] E_INVALIDARG for a position outside [0, count] or a signature out of range.
    HRESULT Insert(const int& nPos, const CMeterKey& change) override;
    // [ui] E_INVALIDARG for a position outside [0, count) or a signature out of range.
    HRESULT Set(const int& nPos, const CMeterKey& change) override;
    // [ui] E_INVALIDARG outside [0, count).
    HRESULT Remove(const int& nPos) override;
    // [any] never blocks. E_POINTER for a null out, E_INVALIDARG outside.
    HRESULT Get(const int& nPos, CMeterKey* pChange) override;

    // [ui] Puts the change at the start of the measure that contains the tick, replacing a
    // change already at that measure. With bOpenCommand and no command: in a command of its
    // own "Insert Time Signature", submitted on success.
    HRESULT InsertMeterKey(int nTick, CMeterKey* pChange, bool bOpenCommand, CMvCommand* pCommand);
    // [ui] Deletes the change at the position; deleting the first lets the next one (or 4/4)
    // start at measure 1. Own command "Delete Time Signature" as above.
    HRESULT DeleteMeterKey(int nPos, bool bOpenCommand, CMvCommand* pCommand);
    // [ui] While another program dictates the meter: overwrites the change in force at the
    // tick (keeping the overwritten one), and puts it back. No undo.
    HRESULT ApplyHostMeterKey(int nTick, CMeterKey* pChange);
    HRESULT RestoreHostMeterKey();

    // [ui] Recomputes the derived fields from the position on.
    void Recalc(int nPos);

    // Queries. [any] never block.
    int IndexAtTime(int nTick) const;
    int IndexAtMeasure(int nMeasure) const;
    int MeasureAtTime(int nTick) const;
    HRESULT TicksToMbt(int nTick, int* pnMeasure, short* pnBeat, short* pnTickInBeat) const;
    int MbtToTicks(int nMeasure, int nBeat, int nTick) const;
    // The buffer holds at least kMbtChars characters.
    HRESULT FormatMbt(int nTick, WCHAR* pszBuffer, bool bPadded) const;
    HRESULT ParseMbt(const WCHAR* pszText, int* pnTicks) const;
    int PreviousBeat(int nTick) const;
    int NextBeat(int nTick) const;

    // [any] Version 0: the changes; derived fields are recomputed after loading.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    // [any] never blocks. Whether a host-applied meter holds an entry aside.
    BOOL HasSavedHostEntry() const { return m_saved.m_nTicksPerBeat > 0; }

    // [ui] The document whose map this is (borrowed; null for a map of no document): the
    // commands the map opens itself are that document's. An assignment keeps its own document.
    void SetDocument(CMidiDoc* pDocument) { m_pDocument = pDocument; }
    CMidiDoc* GetDocument() const { return m_pDocument; }

private:
    void NormaliseLoaded();
    const CMeterKey& At(int nPos) const { return (*this)[static_cast<size_t>(nPos)]; }

    CMeterKey m_saved;   // the entry overwritten by a host meter; ticks per beat > 0 while held
    int m_nResolution = kResolution;
    CMidiDoc* m_pDocument = nullptr;   // borrowed
};

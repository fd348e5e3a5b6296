#pragma once

#include "CJovPersistObject.h"
#include "CPatternInstanceBase.h"

#include <vector>

struct IPatternSource;

// CPatternInstance: a placement of a pattern on a track's arrangement timeline: a start and an
// exclusive end in ticks, an offset into the looping pattern, and, for audio patterns, a
// placement in samples. Persisted as class 0x6006 (current version 3, oldest 0).
// Ownership: a value held by the track's timeline (and copied into undo steps and the
// clipboard); the pattern and the pattern source are borrowed.
// Threads: [ui] edits, inside the timeline's write lock; RenderEvents, SeekRenderCursor and
// ChaseEvents run on [audio] under the timeline's read lock.
// Locks: rendering only tries the pattern's lock and renders nothing for a window in which
// an editor holds it. Render rules: see engine/README.md.
class CPatternInstance : public CPatternInstanceBase, public CJovPersistObject
{
public:
    static constexpr WORD kClassId = 0x6006;

    // Empty: no pattern, start and end -1 (filled by loading or assignment).
    CPatternInstance();
    // From a pattern: new id, start 0, end = the pattern's length.
    explicit CPatternInstance(CPattern* pPattern);
    // From a pattern as above, with the given instance id (no id drawn from the counter).
    CPatternInstance(CPattern* pPattern, DWORD dwInstanceId);
    // Same instance id.
    CPatternInstance(const CPatternInstance& other);
    // A new instance id when asked.
    CPatternInstance(const CPatternInstance& other, BOOL bNewId);
    // From any placement: start 0, end = its length.
    CPatternInstance(const CPatternInstanceBase& base, BOOL bNewId);
    // Persistence header, values (CopyValues), then instance id and pattern.
    CPatternInstance& operator=(const CPatternInstance& other);
    ~CPatternInstance() override = default;

    // The copies the clipboard and the device-chain transfer make: a copy under a new instance
    // id; a timeline instance of any placement (start 0, end its length) under a new id.
    static CPatternInstance CopyConstructNewId(const CPatternInstance& other) { return CPatternInstance(other, TRUE); }
    static CPatternInstance ConstructFromBase(const CPatternInstanceBase& base) { return CPatternInstance(base, TRUE); }
    // An instance the program makes for its own use (previews, the active pattern's loop): its
    // id is the own-use id, so making it leaves the saved counter where it is.
    static CPatternInstance ConstructForOwnUse(CPattern* pPattern);

    // CPatternInstanceBase
    HRESULT SetOffset(LONG lTicks) override;
    BOOL IsValid() const override { return m_lStart >= 0 && m_lStart < GetEnd(); }
    BOOL Contains(LONG lTime) const override { return m_lStart <= lTime && lTime < GetEnd(); }
    BOOL Overlaps(LONG t0, LONG t1) const override { return m_lStart < t1 && t0 < GetEnd(); }
    const CNivoEvent& GetPlacementEvent(BOOL bWithLength) override;
    // Assign plus start, end and sample length.
    virtual void CopyValues(const CPatternInstance& other);

    // E_INVALIDARG for null.
    HRESULT SetPatternSource(IPatternSource* pSource);

    LONG GetStart() const { return m_lStart; }
    // The end, or in the sample time base the end sample in ticks.
    LONG GetEnd() const;
    // E_INVALIDARG unless ticks > start.
    HRESULT SetEnd(LONG lTicks);
    // The sample time base keeps the end sample (E_FAIL, sample length 0, when it would be
    // before the new start).
    HRESULT SetStart(LONG lTicks);
    LONG GetOffset() const;
    LONGLONG GetSampleOffset() const { return m_llSampleOffset; }
    LONGLONG GetStartSample() const;
    LONGLONG GetEndSample() const;
    LONGLONG GetSampleLength() const;
    // E_UNEXPECTED in the tick time base.
    HRESULT SetSampleLength(LONGLONG llSamples);
    // S_FALSE when unchanged; E_INVALIDARG for an unknown base.
    HRESULT SetTimeBase(LONG lTimeBase);
    // E_INVALIDARG for negative, S_FALSE for the same start, E_FAIL when the result is invalid.
    HRESULT MoveTo(LONG lTicks);
    // Moves the start edge, keeping the content in place.
    HRESULT TrimStart(LONG lTicks);
    // (time - start - offset + length) mod length, 0 when negative or without length.
    LONG ToPatternTime(LONG lTime) const;
    LONG GetLoopOrigin() const;
    LONGLONG GetLoopStartSample() const;
    LONGLONG GetNextLoopStartSample() const;
    // E_INVALIDARG when both are null, E_UNEXPECTED without pattern.
    HRESULT GetAudioSampleRange(LONGLONG* pllStart, LONGLONG* pllEnd) const;

    // [audio] never blocks. Appends the events of [t0, t1) at their track times: S_OK,
    // S_FALSE when the length is 0, the pattern is empty or its lock is busy, E_UNEXPECTED
    // without an open document. With plDropped the vector never grows past its capacity (the
    // render path's rule): what does not fit is counted there; without it the vector grows.
    HRESULT RenderEvents(LONG t0, LONG t1, std::vector<CNivoEvent>& events, float fSwing, LONG* plDropped = nullptr);
    // [audio] never blocks. The latest non-note event of every target before the time:
    // S_FALSE when the length is 0, the pattern is empty or its lock is busy.
    HRESULT ChaseEvents(LONG lTime, CChaseSet& set);
    // [audio] never blocks. Mixes a groove pattern's clip, placed as the instance, into the
    // buffer holding the engine's frames [first, first + count) (see RenderGrooveClipAt).
    HRESULT RenderGrooveClip(float* pBuffer, const WAVEFORMATEX* pFormat, LONGLONG llFirst, LONGLONG llCount);

    // IJovPersist
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    void SeekRenderCursorLocked(LONG lTime) override;
    // Values read from a file that later arithmetic depends on are brought into range.
    void FixLoadedValues();

    LONG m_lStart = 0;
    LONG m_lEnd = 0;
    LONGLONG m_llSampleLength = 0;
    IPatternSource* m_pPatternSource = nullptr;   // borrowed
};

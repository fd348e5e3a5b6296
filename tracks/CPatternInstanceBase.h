#pragma once

#include "CNivoEvent.h"
#include "CSelectableObject.h"
#include "CString.h"

#include <memory_resource>
#include <set>
#include <vector>

class CPattern;
struct IPatternSource;
struct WAVEFORMATEX;

// Orders a chase set: one entry per event target.
struct CNivoEventTargetOrder
{
    bool operator()(const CNivoEvent& a, const CNivoEvent& b) const { return a.TargetLess(b) != FALSE; }
};

// The latest non-note event of every target at a position (controllers, patches, wheel,
// automation), as collected by the chase of an instance. Its nodes come from the memory
// resource it is made with: the render path gives it an arena made off the render thread.
typedef std::pmr::set<CNivoEvent, CNivoEventTargetOrder> CChaseSet;

// CPatternInstanceBase: what every placement of a pattern on a track has: the pattern played,
// the instance id, a channel override, a transposition, the render cursor and the placement
// event that stands for the instance in trigger-key lanes.
// Ownership: a value, copied freely; the pattern is borrowed (the document owns it).
// Threads: [ui] edits under the owning list's write lock; the render path ([audio]) reads
// the fields and writes the render cursor under the list's read lock.
// Instance ids: (counter << 16) | pattern id from a program-wide counter; a new id is never
// one that a live instance (in a list, an undo step, a clipboard) still carries.
class CPatternInstanceBase : public CSelectableObject
{
public:
    static constexpr LONG kUnbounded = 0x7FFFFFFF;
    static constexpr DWORD kNoInstanceId = 0xFFFFFFFF;
    enum ETimeBase : LONG
    {
        TIMEBASE_TICKS = 0,
        TIMEBASE_SAMPLES = 1,
    };

    // No pattern, instance id -1 (filled by loading or assignment).
    CPatternInstanceBase();
    // From a pattern, with a new instance id.
    explicit CPatternInstanceBase(CPattern* pPattern);
    // A copy with the same instance id.
    CPatternInstanceBase(const CPatternInstanceBase& other);
    // A copy, with a new instance id when asked.
    CPatternInstanceBase(const CPatternInstanceBase& other, BOOL bNewId);
    // Values, then the instance id and the pattern.
    CPatternInstanceBase& operator=(const CPatternInstanceBase& other);
    virtual ~CPatternInstanceBase();

    // Copies time base, offsets, render cursor, channel override, placement event, transpose
    // and selected flag (not the instance id, not the pattern).
    virtual void Assign(const CPatternInstanceBase& other);
    // E_INVALIDARG unless 0 <= ticks < length; tick time base; resets the render cursor.
    virtual HRESULT SetOffset(LONG lTicks);
    // E_UNEXPECTED without a pattern, E_INVALIDARG for a length of 0; wraps into [0, length).
    virtual HRESULT SetOffsetWrapped(LONG lTicks);
    virtual SHORT GetChannel() const { return m_nChannel; }
    // 0xFFFF (-1) = none, 0..15, else E_FAIL; the placement event follows.
    virtual HRESULT SetChannel(SHORT nChannel);
    virtual void ResetRenderCursor() { m_lRenderCursor = -1; }
    virtual LONG GetTriggerKey() const;
    virtual BOOL HasTriggerKey() const { return GetTriggerKey() != -1; }
    virtual DWORD GetInstanceId() const { return m_dwInstanceId; }
    virtual BOOL IsPatternSelected() const;
    virtual LONG GetPatternType() const;
    // The pattern's name with the transpose appended: "%s (+%d)" or "%s (%d)".
    virtual CString GetDisplayName() const;
    virtual COLORREF GetPatternColour() const;
    // The low 16 bits of the instance id (signed), -1 without a pattern.
    virtual short GetPatternId() const;
    virtual CPattern* GetPattern() const { return m_pPattern; }
    // In track ticks: 0 without pattern; a step pattern's duration scaled; else the duration.
    virtual LONG GetLength() const;
    // Samples of the pattern's audio event, 0x7FFFFFFF without one.
    virtual LONGLONG GetAudioLength() const;
    // [any] never blocks. No pattern, or one without events; a pattern whose lock an editor
    // holds counts as not empty.
    virtual BOOL IsPatternEmpty() const;
    // Step patterns: the step length exponent, then the modifier (x 2/3 or x 1.5, truncated);
    // other types unchanged. Results beyond 32 bits are held at 0x7FFFFFFF.
    virtual LONG PatternToTrackTicks(LONG lTicks) const;
    // The inverse; 0 without pattern.
    virtual LONG TrackToPatternTicks(LONG lTicks) const;
    virtual LONG GetTranspose() const { return m_lTranspose; }
    // Stores it; a groove pattern's clip follows.
    virtual HRESULT SetTranspose(LONG lSemitones);
    virtual BOOL IsValid() const { return TRUE; }
    virtual BOOL Contains(LONG lTime) const;
    virtual BOOL Overlaps(LONG t0, LONG t1) const;
    // The placement event (with the instance length, or 0 when bWithLength is FALSE).
    virtual const CNivoEvent& GetPlacementEvent(BOOL bWithLength);

    // [audio] never blocks. Positions the render cursor for a render starting at the time
    // (leaves it to the next render when the pattern's lock is busy: S_FALSE).
    HRESULT SeekRenderCursor(LONG lTime);

    LONG GetTimeBase() const { return m_lTimeBase; }
    LONG GetStartOffset() const { return m_lStartOffset; }
    LONG GetRenderCursor() const { return m_lRenderCursor; }

    // [ui] The program-wide counter of instance ids (saved with and restored from the project).
    static DWORD GetInstanceCounter();
    static void SetInstanceCounter(DWORD dwCounter);
    // [ui] A new instance id for the pattern id: (counter << 16) | pattern id, skipping ids
    // that live instances carry; the counter advances past the id taken.
    static DWORD MakeNewInstanceId(short nPatternId);
    // [any] Whether a live instance carries the id.
    static BOOL IsInstanceIdInUse(DWORD dwInstanceId);
    // [any] The id of an instance the program makes for its own use (a preview or the active
    // pattern's loop): 0xFFFF << 16 | pattern id, drawn from no counter, so that making one
    // changes nothing a project saves.
    static DWORD MakeOwnUseInstanceId(short nPatternId);

protected:
    // From a pattern, with the given instance id.
    CPatternInstanceBase(CPattern* pPattern, DWORD dwInstanceId);
    // [audio] never blocks. Mixes a groove pattern's clip, placed at [start, end) with its loop
    // origin (ticks; an end of kUnbounded plays on endlessly), into the engine's frames
    // [first, first + count) held by the buffer: E_INVALIDARG for another pattern, E_UNEXPECTED
    // without buffer, clip manager or clip, E_FAIL when the tempo map cannot place it.
    HRESULT RenderGrooveClipAt(float* pBuffer, const WAVEFORMATEX* pFormat, LONGLONG llFirst, LONGLONG llCount,
                               LONG lStart, LONG lEnd, LONG lOrigin);
    // [audio] The render loop over the pattern's events for [t0, t1), given the placement
    // (start, exclusive end, offset) and the loop length L > 0. The pattern's lock is held
    // and the pattern has events. With plDropped the vector does not grow (see RenderEvents).
    void RenderLocked(LONG t0, LONG t1, std::vector<CNivoEvent>& events, float fSwing, LONG lStart, LONG lEnd, LONG lOffset,
                      LONG lLength, LONG* plDropped);
    // [audio] Positions the render cursor for a render at the time (pattern lock held).
    virtual void SeekRenderCursorLocked(LONG lTime);
    // [audio] Puts the render cursor on the first event at or after the position in the
    // instance's loop (in track ticks; pattern lock held), or on 0 when that event lies at or
    // past the pattern's end.
    void SeekRenderCursorToLoopPosition(LONG lLoopTicks);
    // [audio] never blocks. fnBody() under the pattern's lock, when there is a pattern and its
    // lock is free; S_FALSE otherwise (an editor changes the pattern: nothing of it this time).
    template <typename TBody>
    HRESULT CallUnderPatternLock(TBody fnBody)
    {
        if (!m_pPattern)
            return S_FALSE;
        CRITICAL_SECTION* pLock = GetPatternLock();
        if (pLock && !TryEnterCriticalSection(pLock))
            return S_FALSE;
        const HRESULT hr = fnBody();
        if (pLock)
            LeaveCriticalSection(pLock);
        return hr;
    }
    // The pattern's lock (there is a pattern).
    CRITICAL_SECTION* GetPatternLock() const;
    // [audio] The chase walk over the pattern's events (pattern lock held, length > 0).
    void ChaseLocked(LONG lTime, CChaseSet& set, LONG lOrigin, LONG lEnd, LONG lLength, BOOL bUnboundedAtZero);
    // [audio] Index of the first event at or after the pattern time (pattern lock held).
    int FindFirstEventAtOrAfter(LONG lPatternTime) const;
    // A copy of a pattern event at a track time, with the instance's channel and transpose; null
    // (and one more in *plDropped) when the vector is full and may not grow.
    CNivoEvent* AppendRendered(std::vector<CNivoEvent>& events, const CNivoEvent& e, LONGLONG llTime, LONG* plDropped) const;

    // Changes the instance id (keeps the register of live ids true).
    void SetInstanceId(DWORD dwInstanceId);
    void SetPattern(CPattern* pPattern) { m_pPattern = pPattern; }
    // [ui] The pattern a loading instance plays: the document's pattern of the id, else the
    // one the source gives (the lookup's failure, or E_UNEXPECTED, without a source).
    static HRESULT FindPatternForLoad(SHORT nPatternId, IPatternSource* pSource, CPattern** ppPattern);
    // The swing grid of an exponent: 960 / 2^(H - 1) ticks; exponents below 1 keep doubling
    // it (1920, 3840, ...); 0 when the grid would be shorter than a tick.
    static LONG SwingGrid(LONG lExponent);
    // The placement event's fields that follow the instance.
    void UpdatePlacementEvent(LONG lStart, LONG lLength);

    LONG m_lTimeBase = TIMEBASE_TICKS;
    LONG m_lStartOffset = 0;
    LONGLONG m_llSampleOffset = 0;
    LONG m_lRenderCursor = -1;      // written by the render path and the instance's own edits
    CPattern* m_pPattern = nullptr; // borrowed
    SHORT m_nChannel = 0;           // -1 none, else 0..15
    CNivoEvent m_placement;
    LONG m_lTranspose = 0;

private:
    DWORD m_dwInstanceId = kNoInstanceId;
};

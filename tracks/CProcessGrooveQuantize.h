#pragma once

#include "CProcessCommand.h"

#include <vector>

struct CGrooveTemplate;
class CMeterKeySigMap;

// The settings of one groove quantize run, as the application shell's dialog leaves them.
struct GrooveQuantizeParams
{
    // The groove chosen and loaded at 960 ticks per quarter (borrowed: the shell keeps it until
    // the command is asked again); null when none could be loaded.
    const CGrooveTemplate* pGroove = nullptr;
    LONG nResolution = 0;          // ticks: the window's width and "Quantize to Resolution"
    LONG nSensitivity = 100;       // window, percent of half the resolution (1..100)
    LONG nTimeStrength = 100;      // percent (0..100)
    LONG nDurationStrength = 100;
    LONG nVelocityStrength = 100;
    LONG nOutsideWindow = 0;       // 0 leave, 1 quantize to the resolution, 2 and 3 snap anyway
    BOOL bOnlyNotes = FALSE;       // "Only Note Events": other events stay where they are
};

// CProcessGrooveQuantize: "Groove Quantize": pulls each event towards the nearer of the two
// groove points around it, by a percentage for its start, its duration and its velocity, and
// only within a window around the point unless asked otherwise. The groove's cycle is laid
// from the measure of the first event snapped in a run (the anchor), and every later event and
// pattern of the run keeps to that anchor.
// Ownership: made per use; the groove is the shell's, borrowed for the run. Threads: [ui].
class CProcessGrooveQuantize : public CProcessCommand
{
public:
    explicit CProcessGrooveQuantize(CMidiDoc* pDocument, CDocument* pMfcDocument = nullptr)
        : CProcessCommand(pDocument, kGrooveQuantize, pMfcDocument)
    {
    }
    // [ui] S_OK, or the first failure; patterns other than MIDI patterns are left alone.
    HRESULT Apply(CPattern* pPattern, BOOL bAllEvents) override;
    // [ui] may block (the dialog). 0 to run, S_FALSE on Cancel, E_FAIL without a usable groove.
    int AskParameters() override;

    // [ui] The run's settings (for a run without the dialog); PrepareApply then checks them.
    void SetParams(const GrooveQuantizeParams& params) { m_params = params; }
    const GrooveQuantizeParams& GetParams() const { return m_params; }
    // [ui] False without a usable groove (none, fewer than two entries, or a cycle of no length);
    // else normalises the outside-window choice and sets the window and a fresh anchor.
    bool PrepareApply();
    // [ui] Snaps the time to the nearer groove point around it (ties to the later one) and gives
    // that point's duration and velocity (velocity offsets added to the one given). False for a
    // null time or an unusable groove, with nothing changed.
    bool SnapToGroove(const CGrooveTemplate* pGroove, LONG* plTime, LONG* plDuration, LONG* plVelocity);

    LONG GetAnchor() const { return m_lAnchor; }
    LONG GetWindow() const { return m_lWindow; }

    // [any] Moves the time towards the nearest point of the resolution's grid (measured from its
    // measure's first beat) by the strength in percent; plNext (optional) receives the grid
    // point after the target. Always true.
    static bool QuantizeToResolution(const CMeterKeySigMap* pMeters, LONG* plTime, LONG lResolution, LONG lStrength,
                                     LONG* plNext);
    // [any] a at 0, b at 100, else a + (b - a) x s / 100 truncated.
    static LONG InterpolateByStrength(LONG a, LONG b, LONG s);
    // [any] Whether a groove can be snapped to: two entries or more, gaps not negative, a
    // cycle of some length.
    static bool IsUsableGroove(const CGrooveTemplate* pGroove);

private:
    GrooveQuantizeParams m_params;
    LONG m_lWindow = 0;
    LONG m_lAnchor = -1;
    // The groove's point offsets within one cycle and the cycle's length, for m_pOffsetsOf.
    const CGrooveTemplate* m_pOffsetsOf = nullptr;
    std::vector<long long> m_offsets;
    long long m_lCycle = 0;
};

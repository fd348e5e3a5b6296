#pragma once

// CGroovePlayerWrap: holds one groove player filter of the main bus, the preview player, which
// plays the groove clips the user auditions on top of the mix. CMetronome derives from it for
// the other one. The wrapper makes the filter, connects its soft synth to the engine's host
// site and hands the player the engine's groove-clip manager; the player does the rest.
// Ownership: owned by the main bus; holds one reference on the filter and one on its
// IGroovePlayer (the graph holds its own on the filter).
// Threads: [ui] (the main bus's filter creation and release, the document's previews); every
// operation is a no-op (E_UNEXPECTED or 0) while the wrapper holds no player.

#include "IGroovePlayer.h"
#include "StrmIf.h"

class CGroovePlayerWrap
{
public:
    CGroovePlayerWrap() = default;
    virtual ~CGroovePlayerWrap();
    CGroovePlayerWrap(const CGroovePlayerWrap&) = delete;
    CGroovePlayerWrap& operator=(const CGroovePlayerWrap&) = delete;

    // [ui] Makes the filter "GroovePlayer" (its construction's failure; E_OUTOFMEMORY when none
    // was made; REGDB_E_CLASSNOTREG while the grooves have not installed its creator), then
    // Init's result. A filter held already is released first.
    HRESULT CreateFilter();
    // [ui] Connects the filter's soft synth to the engine's host site and takes its player:
    // E_FAIL without a filter, a soft synth or a player; the connection's failure.
    virtual HRESULT Init();
    // [ui] Releases the player and the filter. S_OK.
    HRESULT ReleaseFilter();

    // [ui] Adds a copy of the clip with that id to the preview list. E_UNEXPECTED without a player.
    HRESULT AddPreviewClip(ULONG clipId);
    // [ui] Stops the previews and empties the list. E_UNEXPECTED without a player.
    HRESULT ResetPlayer();
    // [ui] Whether the metronome clicks, read back from the player (0 without one); the value
    // the transport's metronome mode gave, passed unchanged.
    LONG GetClickMode();
    // [ui] The player's result; 0 without a player.
    HRESULT SetClickMode(LONG mode);

    // [any] never blocks. The filter (for the main bus's segment) and its player, borrowed;
    // null without them.
    IBaseFilter* GetFilter() const { return m_pFilter; }
    IGroovePlayer* GetPlayer() const { return m_pPlayer; }

protected:
    IBaseFilter* m_pFilter = nullptr;
    IGroovePlayer* m_pPlayer = nullptr;
    float m_volume = 0.5f;   // the metronome's
    LONG m_clickMode = 1;    // the metronome's, as last read back
};

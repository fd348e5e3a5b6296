#pragma once

// CPSEQControlsView: the pattern editor's first control strip (new, save, duplicate, record,
// send). Its pattern commands are built: New and Duplicate make a pattern in one command and
// place it on the active track at the now time; Send places the active pattern on the active
// track in the track's own command.
// Stand-in: a blank strip without its controls until the control strip is built; Save As and
// Record answer E_NOTIMPL.
// Ownership: made by the editor's splitter through dynamic creation; deletes itself with its
// window. Threads: [ui].

#include "CViewBar.h"

class CMidiDoc;
class CMvCommand;
class CPattern;
class CTrack;

class CPSEQControlsView : public CEmptyView
{
    DECLARE_DYNCREATE(CPSEQControlsView)
public:
    static constexpr UINT kIdsCreateNewPattern = 16583;
    static constexpr UINT kIdsDuplicatePattern = 16592;
    static constexpr int kNewPatternHint = 0x149;

    CPSEQControlsView() = default;

    // [ui] A new MIDI pattern of one measure, made active and placed on the active track, as
    // one command. E_FAIL without a model or while another command is open.
    HRESULT NewPattern();
    // [ui] A copy of the active pattern, made active and placed, as one command; 1 without an
    // active pattern.
    HRESULT DuplicatePattern();
    // [ui] Places the active pattern on the active track (else the first) at the now time in the
    // track's own command and makes it the active instance: 0; 1 without tracks or an active
    // pattern, or when the track refuses; E_FAIL without a model.
    HRESULT SendPatternToTrack();
    // [ui] Within the command: places a pattern on the active track (else the first; a track is
    // added when there is none) at the now time. 1 when new patterns are not placed; 0 (nothing
    // placed) for a frozen or missing track.
    HRESULT AddPatternToActiveTrack(CPattern* pPattern, CMvCommand* pCommand);
    // [ui] E_UNEXPECTED without a model; 1 when a pattern and a container are active, else 0.
    HRESULT CanSendPattern();
    // [ui] The now time in ticks; in pattern preview, modulo the pattern's duration.
    static LONG PlacementTime(const CPattern* pPattern);

    // [ui] Stand-in: E_NOTIMPL, nothing done.
    HRESULT SavePatternAs() { return E_NOTIMPL; }
    HRESULT ToggleRecord() { return E_NOTIMPL; }

protected:
    // [ui] The active container's track, else the first track; null with none.
    static HRESULT FindTargetTrack(CMidiDoc* pModel, CTrack** ppTrack);
    HRESULT RunNewCommand(const CString& strLabel, short nSourceId);
};

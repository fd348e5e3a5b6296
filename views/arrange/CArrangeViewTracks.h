#pragma once

// CArrangeViewTracks: the arrangement's track lanes (row 1, column 2) in the main window's
// arrangement splitter: one lane per track in the document's track order, the track's pattern
// instances as strips, and the edit commands of the Edit menu while the lanes hold the edit
// focus (delete, nudges, select all, split, combine, unlink, the process commands). Files
// dropped from the desktop (".wav", ".mid") are imported at the drop point.
// Its right-click menu offers the clip edits (cut, copy, paste, delete, combine, split, unlink)
// and brings an overlapped clip to the front.
// While the MIDI recorder records, a pass of the groove matrix's recorder shows the instances it
// recorded so far in their tracks' lanes (from its snapshot), an open one reaching to the now line.
// While the audio recorder records, the span of each take is shaded in its track's lane, an open
// take reaching to the now line. A track's first active instance is drawn on top of the others.
// The menu also offers the project's and the disk's patterns, trigger notes and an automation
// lane's reassignment; the keys transpose clips and toggle groove-clip looping.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window.
// Threads: [ui].

#include "CArrangeViewBase.h"
#include "CAudioRecorder.h"

class CGroovePaneRecorder;

class CArrangeViewTracks : public CArrangeViewBase
{
    DECLARE_DYNCREATE(CArrangeViewTracks)
public:
    CArrangeViewTracks() = default;

    // [ui] The screen rows of the active track's lane, clipped to the client area; FALSE
    // without a model, when the active container is not a track or the clipped range is empty.
    BOOL GetActiveTrackScreenSpan(int* pTop, int* pBottom);

    // The lane base's operations.
    void GetAutomationRect(CRect* pRect, int nLane) override;
    int GetLaneCount() override;
    int GetScrollRowCount() override;
    void DrawLanes(CDC* pDC) override;
    short GetLaneContainerId(int nLane) override;
    int GetContainerLane(short nId) override;
    HRESULT CollectSelectedAutomation(std::vector<CMidiDoc::CSelectedAutomation>* pList) override;
    CPatternInstance* GetInstanceAtPoint(CPoint pt) override;
    HRESULT CollectInstancesAtPoint(CPoint pt, UINT nFlags, std::vector<CPatternInstance*>* pList) override;
    BOOL IsAutomationShown(int nLane) override;
    BOOL CanDropOnContainer(short nId) override;
    int GetClipboardKind() const override;

    // [ui] Selects what the rectangle covers (toggling against the previous one with bToggle).
    int SetLassoRect(BOOL bOn, const RECT* pRect, BOOL bToggle) override;

    // The edit target.
    int OnUpdateEditCommand(UINT nId, CCmdUI* pCmdUI) override;
    int OnEditCommand(UINT nId) override;

    // [ui] Deletes the selected instances as one command; 1 when nothing was selected.
    HRESULT DeleteSelection();
    // [ui] Transposes every selected instance by the step as one command ("Transpose
    // Pattern(s) by %d"): a groove clip's instance within -24..24 semitones, any other within
    // -127..127. 1 when nothing was selected or a tool holds the mouse; the failure of a step
    // (the command is cancelled and nothing changes).
    HRESULT TransposeSelection(int nStep);
    // [ui] Groove-Clip Looping: every selected instance of an audio pattern gives way to one of
    // a groove clip made from what it plays, and every selected groove clip's to one of an audio
    // pattern, at the same starts and selected, as one command ("Toggle Pattern Groove-Clip
    // Looping"). Without such an instance selected it only cancels the mode; 1 while a tool
    // holds the mouse; the failure of a step (the command is cancelled and nothing changes).
    HRESULT ToggleGrooveClipLooping();
    // [ui] Accepts a dropped file's name by its extension (".wav", ".mid", any case).
    static BOOL IsAcceptedDropFile(LPCTSTR pszPath);
    // The base of the menu's own command ids.
    static constexpr UINT kMenuBase = 0x50000000;
    // The first id of each range of the menu that depends on a count: the shared MIDI pattern
    // files (item = base + file number), the shared audio pattern files, the project's patterns
    // (base + pattern id) and "Bring to Front" (base + item). Each range starts at its usual
    // place unless the range below it holds more items than fit, so none reaches into the next.
    struct MenuRanges
    {
        UINT nDiskMidi;
        UINT nDiskAudio;
        UINT nProject;
        UINT nFront;
    };
    static MenuRanges GetMenuRanges(int nMidiFiles, int nAudioFiles);
    // The spans (start and end ticks, end exclusive) shaded for an audio take from lStart to
    // lEnd, recorded with the loop from lLoopStart to lLoopEnd when bLoop is set. A take that
    // began before the loop end and runs past it is shaded to the loop end and, when it began
    // after the loop start, again from the loop start for the part beyond, at most up to the
    // take's start. The number of spans written (0 to 2).
    static int GetTakeShadeSpans(LONG lStart, LONG lEnd, BOOL bLoop, LONG lLoopStart, LONG lLoopEnd, LONG spans[2][2]);
    // [ui] A pattern menu choice: a shared pattern file imported, or a project pattern, and an
    // instance of it placed at the time on the track and made active, as one command ("Create
    // Pattern"). E_INVALIDARG for an id no file has; the failure (the command cancelled).
    HRESULT PlacePatternFromMenu(UINT nChoice, const MenuRanges& ranges, short nTrackId, LONG lTime);
    // [ui] A trigger note chosen from the menu: the clicked clip's trigger pattern (when given)
    // plays that note under its name, without a command; otherwise a new MIDI pattern of one
    // bar with the note as trigger key and the name is placed at the time on the track as one
    // command ("Create Pattern").
    HRESULT ChooseTriggerNote(LONG lNote, const CString& strName, CPattern* pPattern, short nTrackId, LONG lTime);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnDropFiles(HDROP hDropInfo);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    // [ui] The instances the groove matrix's recorder holds for the track in its snapshot (taken
    // with its guard, skipped while the guard is held elsewhere): strips in pass 0, edge bars in
    // pass 1; an instance still open ends at the now line last drawn.
    void DrawGrooveRecording(CDC* pDC, int nLaneOffset, short nTrackId, int nPass, BOOL bGreyed,
                             CGroovePaneRecorder* pRecorder);
    // [ui] may block (the audio recorder's lock). Shades the spans of the takes the audio
    // recorder holds for the track across the lane's strip area; an open take ends at the now
    // line last drawn.
    void DrawAudioTakes(CDC* pDC, int nLaneOffset, short nTrackId, CAudioRecorder* pRecorder, CHatchOverlay* pShade);

    BOOL AnythingSelected();
    // [ui] A nudge (32807, 32808, 32812, 32813): refused while a tool holds the mouse.
    int Nudge(int nTime, int nLanes);
    // [ui] Places an instance of the pattern at the time (not below 0) on the track and makes it
    // the active one, recorded into the command. May throw a failed undo step's code.
    HRESULT PlaceActiveInstance(CMidiDoc* pModel, CTrack* pTrack, CPattern* pPattern, LONG lTime, CMvCommand* pCommand);

    CPatternInstance m_recordedInstance;   // the recorded instance being drawn, reused
    std::vector<CAudioRecorder::Take> m_takes;   // the takes of the lane being drawn, reused
};

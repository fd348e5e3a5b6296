// CPatternEditorView: the edit commands and keys it takes as the document's active edit target.

#include "CPatternEditorView.h"
#include "PatternEditorEdits.h"

#include "CCmdUI.h"
#include "CHScrollZoomMgr.h"
#include "CMidiDoc.h"
#include "CMouseTool.h"
#include "CMvCommand.h"
#include "CPSEQControlsView.h"
#include "CPSEQControlsView2.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CProcessCommand.h"
#include "CRecorder.h"
#include "CTimeGrid.h"
#include "CTransport.h"
#include "CVScrollMgr.h"
#include "ResStrings.h"

#include <algorithm>
#include <memory>

namespace
{
constexpr UINT kCmdDelete = 32806;
constexpr UINT kCmdRight = 32807;
constexpr UINT kCmdLeft = 32808;
constexpr UINT kCmdNudgeUp = 32809;
constexpr UINT kCmdNudgeDown = 32810;
constexpr UINT kCmdDown = 32812;
constexpr UINT kCmdUp = 32813;
constexpr UINT kCmdTab = 32814;
constexpr UINT kCmdEscape = 32827;
constexpr UINT kCmdSelectAll = 32837;
constexpr UINT kCmdZoomOut = 32860;
constexpr UINT kCmdZoomIn = 32861;
constexpr UINT kCmdRowsOut = 32862;
constexpr UINT kCmdRowsIn = 32863;
constexpr UINT kCmdSnap = 32872;
constexpr UINT kCmdCycleTool = 32873;
constexpr UINT kCmdNewPattern = 32874;
constexpr UINT kCmdSaveAs = 32875;
constexpr UINT kCmdDuplicate = 32876;
constexpr UINT kCmdSendToTrack = 32877;
constexpr UINT kCmdRecord = 32878;
constexpr UINT kCmdDotted = 32883;
constexpr UINT kCmdTriplet = 33076;
constexpr UINT kCmdSplitUntil = 32925;
constexpr UINT kCmdSplitFrom = 32926;
// The step-duration commands of the second strip's menu and the step modifier codes.
constexpr UINT kCmdStepDotted = 32848;
constexpr UINT kCmdStepTriplet = 32849;
constexpr int kModifierDotted = 11;
constexpr int kModifierTriplet = 12;
constexpr UINT kCmdCopy = 57634;
constexpr UINT kCmdCut = 57635;
constexpr UINT kCmdPaste = 57637;
constexpr LPARAM kCommandEditHint = 0x80;
constexpr LPARAM kSelectionHint = 0x100;

// The note-length keys (1, 2, 4, 8, 6, 3, 9, 0), each with its step-duration command; the
// position in the table is the step-record size index.
struct NoteLengthKey
{
    UINT nId;
    UINT nStepCommand;
};
// The order of the rows matters: EditNoteLength hands the row's index to SetRecordStepSize, so
// moving a row would change the size a key records with. Key 32886, for instance, stands at index
// 2 and carries step command 32844.
constexpr NoteLengthKey kNoteLengthKeys[] = {
    {32884, 32842}, {32885, 32843}, {32886, 32844}, {32887, 32845},
    {32888, 32846}, {32889, 32847}, {33018, 32919}, {33017, 32920},
};

// Returns -1 for a command that is not a note-length key, which lets FindEditHandler use it as a
// membership test. The ids do not run in one sequence (33018 is at index 6), so the index has to
// be looked up and cannot be computed from the id.
int NoteLengthIndex(UINT nId)
{
    for (int i = 0; i < static_cast<int>(std::size(kNoteLengthKeys)); ++i)
        if (kNoteLengthKeys[i].nId == nId)
            return i;
    return -1;
}

// The result is null both without a transport and when its MIDI recorder is not a CRecorder, since
// dynamic_cast passes a null pointer through. Callers have to test it before use.
CRecorder* GetRecorder()
{
    CTransport* pTransport = GetTransport();
    return pTransport ? dynamic_cast<CRecorder*>(pTransport->GetMidiRecorder()) : nullptr;
}
}

// Returns 1 when the command is one of those decided here, enabled or not, and 0 after disabling
// any other. pCmdUI may be null, in which case the caller gets the return value alone.
int CPatternEditorView::OnUpdateEditCommand(UINT nId, CCmdUI* pCmdUI)
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    const BOOL bEvents = pPattern && pPattern->GetEventCount() > 0;
    BOOL bSelected = FALSE;
    if (pPattern)
    {
        std::vector<int> selected;
        pPattern->GetSelectedEventIndexes(&selected, nullptr);
        bSelected = !selected.empty();
    }
    // bSelected can be TRUE only when a pattern was found, so the branches that test it first may
    // go on to use pPattern without a null check of their own.
    BOOL bEnable;
    if (nId == kCmdDelete || nId == kCmdCopy || nId == kCmdCut)
        bEnable = bSelected;
    else if (nId == kCmdSelectAll)
        bEnable = bEvents;
    else if (CProcessCommand::IsMenuCommand(nId))
        bEnable = bSelected && pPattern->GetType() != PATTERN_STEP;
    else if (nId == kCmdSplitUntil || nId == kCmdSplitFrom)
        bEnable = CanSplitAtMarker(nId == kCmdSplitFrom);
    else
    {
        if (pCmdUI)
            pCmdUI->Enable(FALSE);
        return 0;
    }
    if (pCmdUI)
        pCmdUI->Enable(bEnable);
    return 1;
}

// Does nothing unless this editor is active and a tool holds the capture; in that case the pending
// commands stay as they are too. Otherwise the gesture ends first, then the two pending commands
// are dropped and their pointers cleared, so that a later call cannot cancel them a second time.
void CPatternEditorView::CancelDrag()
{
    if (!IsEditorActive() || !GetCapturingTool())
        return;
    CancelToolGesture();
    if (m_pPendingSteps)
        m_pPendingSteps->CancelAndDelete();
    if (m_pPendingCommand)
        m_pPendingCommand->CancelAndDelete();
    m_pPendingSteps = nullptr;
    m_pPendingCommand = nullptr;
}

// With no active pattern, the controls strip is asked to make one first. m_bMakingPattern stops
// the nested call that this causes from asking for another pattern; the nested call goes straight
// on to set the mode, and the outer one sets it again on its return.
void CPatternEditorView::SelectNotesTool()
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return;
    if (pModel->GetActivePatternId() == -1 && !m_bMakingPattern)
    {
        CPSEQControlsView* pStrip = m_pSplitter ? m_pSplitter->GetControlsView() : nullptr;
        if (!pStrip)
            return;
        // The strip's new pattern selects this tool again, once the pattern is there.
        m_bMakingPattern = TRUE;
        pStrip->NewPattern();
        m_bMakingPattern = FALSE;
    }
    m_nToolMode = kNotesMode;
    SyncToolMode();
}

void CPatternEditorView::SelectSelectionTool()
{
    m_nToolMode = kSelectionMode;
    SyncToolMode();
}

void CPatternEditorView::SelectAutomationTool()
{
    m_nToolMode = kAutomationMode;
    SyncToolMode();
}

// Brings the tools in line with m_nToolMode. A running gesture is cancelled before the tools
// change under it, and notes mode falls back to selection mode when IsNoteKind says no, so callers
// may set the mode they want and leave the check to this method.
void CPatternEditorView::SyncToolMode()
{
    CancelDrag();
    if (m_nToolMode == kNotesMode && !IsNoteKind())
        m_nToolMode = kSelectionMode;
    EnableToolsForMode();
    if (m_hWnd)
        Invalidate(FALSE);
    if (m_pSplitter)
        m_pSplitter->InvalidateControlStrips(FALSE);
    // The cursor takes the shape of the tools now enabled.
    POINT pt;
    // Windows looks again at what lies under the cursor when its position is set, even to the same
    // point, so the new shape shows without the user moving the mouse.
    if (m_hWnd && ::GetCursorPos(&pt))
        ::SetCursorPos(pt.x, pt.y);
}

// Entry point for edit commands. It gathers the document, the two scroll managers, the tool
// holding the capture and the active pattern into one EditCommand, then calls the handler found
// for the id. A result of 0 means the command was not handled here; that is also the answer when
// the document or either manager is missing, so handlers may use those three unchecked.
int CPatternEditorView::OnEditCommand(UINT nId)
{
    EditCommand c{nId, GetModel(), GetHMgr(), GetVMgr(), nullptr, FALSE, nullptr};
    if (!c.pModel || !c.pMgr || !c.pRows)
        return 0;
    c.pHolder = GetCapturingTool();
    // A tool can still be the holder although its capture is gone; such a leftover gesture is
    // cancelled before the command runs. Escape is left out because EditEscape does the cancelling
    // itself: with the holder already cleared here, the same key press would go on to deselect the
    // events.
    if (nId != kCmdEscape && c.pHolder && !c.pHolder->IsCapturing())
    {
        CancelDrag();
        c.pHolder = GetCapturingTool();
    }
    // Set from the second look at the holder, so a gesture that was just cancelled no longer
    // blocks the handlers that refuse to work during one. c.pPattern, fetched next, may stay null,
    // and handlers that need it check it.
    c.bCapturing = c.pHolder != nullptr;
    GetPattern(&c.pPattern);
    const EditHandler pHandler = FindEditHandler(nId);
    return pHandler ? (this->*pHandler)(c) : 0;
}

// The table is searched first, then the note-length keys, then the process menu, and null means no
// handler. One handler can serve several ids and tells them apart by c.nId, so a new id added for
// a shared handler needs its own branch there.
CPatternEditorView::EditHandler CPatternEditorView::FindEditHandler(UINT nId)
{
    struct Entry
    {
        UINT nId;
        EditHandler pHandler;
    };
    static const Entry kHandlers[] = {
        {kCmdDelete, &CPatternEditorView::EditDelete},
        {kCmdRight, &CPatternEditorView::EditMoveInTime},
        {kCmdLeft, &CPatternEditorView::EditMoveInTime},
        {kCmdNudgeUp, &CPatternEditorView::EditNudgeValues},
        {kCmdNudgeDown, &CPatternEditorView::EditNudgeValues},
        {kCmdDown, &CPatternEditorView::EditMoveInRows},
        {kCmdUp, &CPatternEditorView::EditMoveInRows},
        {kCmdTab, &CPatternEditorView::EditAdvanceStep},
        {kCmdEscape, &CPatternEditorView::EditEscape},
        {kCmdSelectAll, &CPatternEditorView::EditSelectAll},
        {kCmdZoomOut, &CPatternEditorView::EditZoom},
        {kCmdZoomIn, &CPatternEditorView::EditZoom},
        {kCmdRowsOut, &CPatternEditorView::EditZoom},
        {kCmdRowsIn, &CPatternEditorView::EditZoom},
        {kCmdSnap, &CPatternEditorView::EditToggleSnap},
        {kCmdCycleTool, &CPatternEditorView::EditCycleTool},
        {kCmdNewPattern, &CPatternEditorView::EditPatternStrip},
        {kCmdSaveAs, &CPatternEditorView::EditPatternStrip},
        {kCmdDuplicate, &CPatternEditorView::EditPatternStrip},
        {kCmdRecord, &CPatternEditorView::EditPatternStrip},
        {kCmdCopy, &CPatternEditorView::EditClipboard},
        {kCmdCut, &CPatternEditorView::EditClipboard},
        {kCmdPaste, &CPatternEditorView::EditClipboard},
        {kCmdDotted, &CPatternEditorView::EditStepModifier},
        {kCmdTriplet, &CPatternEditorView::EditStepModifier},
        {kCmdSplitUntil, &CPatternEditorView::EditSplit},
        {kCmdSplitFrom, &CPatternEditorView::EditSplit},
        {kCmdSendToTrack, &CPatternEditorView::EditSendToTrack},
    };
    for (const Entry& entry : kHandlers)
        if (entry.nId == nId)
            return entry.pHandler;
    if (NoteLengthIndex(nId) >= 0)
        return &CPatternEditorView::EditNoteLength;
    if (CProcessCommand::IsMenuCommand(nId))
        return &CPatternEditorView::EditProcess;
    return nullptr;
}

int CPatternEditorView::EditDelete(const EditCommand& c)
{
    // A tool's gesture in progress meets the events it copied: no edit of them meanwhile.
    if (c.bCapturing)
        return 0;
    const HRESULT hr = DeleteSelectedEvents(TRUE, nullptr);
    // While a recording runs the views are updated from here as well, whatever the result of the
    // delete.
    if (CRecorder* pRecorder = GetRecorder(); pRecorder && pRecorder->IsRecording())
        UpdateViews(kCommandEditHint);
    return SUCCEEDED(hr) ? 1 : 0;
}

// Moves the selection by one snap length when snap is on, else by one tick: with a snap length of
// 240, Left asks for -240 and Right for 240. DragSelection takes the distance by address, and the
// view scrolls to the first selected event only if a nonzero distance is left after the call.
int CPatternEditorView::EditMoveInTime(const EditCommand& c)
{
    if (c.bCapturing || !c.pPattern)
        return 0;
    CSnapper* pSnapper = GetActiveSnapper();
    const LONG lStep = pSnapper && pSnapper->IsSnapOn() ? GetSnapLength(0) : 1;
    int nTime = c.nId == kCmdRight ? static_cast<int>(lStep) : -static_cast<int>(lStep);
    int nRows = 0;
    if (SUCCEEDED(DragSelection(&nTime, &nRows, TRUE, TRUE)) && nTime != 0)
    {
        LONG lFirst = 0;
        if (c.pPattern->GetFirstSelectedTime(&lFirst))
        {
            // Tracking is on only for the length of this one scroll, so the two SetTracking calls
            // have to stay paired around it.
            c.pMgr->SetTracking(TRUE);
            EnsureTimeVisible(static_cast<int>(lFirst), TRUE);
            c.pMgr->SetTracking(FALSE);
        }
    }
    return 1;
}

// One key press changes the selected values by 1/32, or 0.03125, so 32 presses add up to 1.0.
int CPatternEditorView::EditNudgeValues(const EditCommand& c)
{
    if (c.bCapturing)
        return 0;
    NudgeSelectedValues(c.nId == kCmdNudgeUp ? 1.0f / 32 : -1.0f / 32);
    return 1;
}

// Rows count downwards from key 127, so Down is one row more and one key lower. As in
// EditMoveInTime, the row count is read back after DragSelection to see whether there is a move to
// follow.
int CPatternEditorView::EditMoveInRows(const EditCommand& c)
{
    if (c.bCapturing || !c.pPattern)
        return 0;
    int nTime = 0;
    int nRows = c.nId == kCmdDown ? 1 : -1;
    if (SUCCEEDED(DragSelection(&nTime, &nRows, TRUE, FALSE)) && nRows != 0)
    {
        // The highest selected note is the topmost one on screen, and its row is scrolled into
        // view: key 60 gives row 67. The value stays at -1 when no note is selected, and then
        // nothing scrolls.
        int nHighest = -1;
        for (const CNivoEvent& e : *c.pPattern)
            if (e.IsSelected() && e.IsNote())
                nHighest = std::max<int>(nHighest, e.note.bKey);
        if (nHighest >= 0)
            c.pRows->EnsureVisible(127 - nHighest, FALSE);
    }
    return 1;
}

// Takes the key only while a recording runs in mode 2. In every other case it returns 0, which
// leaves the key unhandled.
int CPatternEditorView::EditAdvanceStep(const EditCommand&)
{
    CRecorder* pRecorder = GetRecorder();
    if (pRecorder && pRecorder->IsRecording() && pRecorder->GetMode() == 2)
    {
        pRecorder->AdvanceStep();
        return 1;
    }
    return 0;
}

// One press does one thing: it ends a gesture if a tool holds the capture, and otherwise clears
// the selection. Dropping both takes two presses.
int CPatternEditorView::EditEscape(const EditCommand& c)
{
    if (c.pHolder)
        CancelDrag();
    else
    {
        DeselectAllEvents();
        UpdateViews(kCommandEditHint);
    }
    return 1;
}

int CPatternEditorView::EditSelectAll(const EditCommand& c)
{
    if (c.bCapturing || !c.pPattern)
        return 0;
    c.pPattern->SelectAllEvents(TRUE);
    // Passing this view as the sender makes MFC skip it in the update, which is why it invalidates
    // itself below.
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(this, kSelectionHint, nullptr);
    Invalidate(FALSE);
    return 1;
}

// Zooming is allowed during a tool's gesture. Rows-in is the final else, so any further id sent to
// this handler would zoom the rows in unless it gets a branch before that.
int CPatternEditorView::EditZoom(const EditCommand& c)
{
    if (c.nId == kCmdZoomOut)
        c.pMgr->ZoomOut();
    else if (c.nId == kCmdZoomIn)
        c.pMgr->ZoomIn();
    else if (c.nId == kCmdRowsOut)
        c.pRows->ZoomOut();
    else
        c.pRows->ZoomIn();
    Invalidate(FALSE);
    return 1;
}

int CPatternEditorView::EditToggleSnap(const EditCommand&)
{
    if (m_pSplitter)
    {
        CSnapper* pSnapper = m_pSplitter->GetNoteSnapper();
        pSnapper->SetSnapOn(!pSnapper->IsSnapOn());
        m_pSplitter->InvalidateControlStrips(FALSE);
    }
    Invalidate(FALSE);
    // The modified flag makes MFC offer to save the document when it is closed, so a change of the
    // snap state counts as an edit.
    if (CDocument* pDoc = GetDocument())
        pDoc->SetModifiedFlag(TRUE);
    return 1;
}

// Steps from selection to notes to automation and back to selection. Pattern kinds other than 1
// and 2 skip notes: SyncToolMode turns notes mode back into selection mode when IsNoteKind fails,
// and the cycle would then never get past selection.
int CPatternEditorView::EditCycleTool(const EditCommand& c)
{
    if (c.bCapturing)
        return 0;
    const int nKind = GetActivePatternKind(c.pModel);
    if (m_nToolMode == kSelectionMode)
        m_nToolMode = nKind == 1 || nKind == 2 ? kNotesMode : kAutomationMode;
    else if (m_nToolMode == kNotesMode)
        m_nToolMode = kAutomationMode;
    else
        m_nToolMode = kSelectionMode;
    SyncToolMode();
    return 1;
}

// Without a splitter or its strip the command counts as unhandled. Record has no test of its own
// and is what the last branch does.
int CPatternEditorView::EditPatternStrip(const EditCommand& c)
{
    CPSEQControlsView* pStrip = m_pSplitter ? m_pSplitter->GetControlsView() : nullptr;
    if (!pStrip)
        return 0;
    if (c.nId == kCmdNewPattern)
        pStrip->NewPattern();
    else if (c.nId == kCmdSaveAs)
        pStrip->SavePatternAs();
    else if (c.nId == kCmdDuplicate)
        pStrip->DuplicatePattern();
    else
        pStrip->ToggleRecord();
    return 1;
}

int CPatternEditorView::EditClipboard(const EditCommand& c)
{
    // Nothing leaves the pattern while a tool's gesture holds its events; otherwise the
    // document's clipboard does the work.
    return c.bCapturing ? 1 : 0;
}

// The same key has two targets. In a step pattern it goes to the strip as a step-duration command;
// in any other pattern, or with none, it sets the modifier for step recording.
int CPatternEditorView::EditStepModifier(const EditCommand& c)
{
    CPSEQControlsView2* pStrip = m_pSplitter ? m_pSplitter->GetControlsView2() : nullptr;
    if (!pStrip)
        return 0;
    if (c.pPattern && c.pPattern->GetType() == PATTERN_STEP)
        pStrip->SetStepDuration(c.nId == kCmdDotted ? kCmdStepDotted : kCmdStepTriplet);
    else
        pStrip->SetRecordStepModifier(c.nId == kCmdDotted ? kModifierDotted : kModifierTriplet, TRUE);
    pStrip->Invalidate(FALSE);
    return 1;
}

// Reports the command as handled once the split was tried, whatever SplitAtMarker returns.
int CPatternEditorView::EditSplit(const EditCommand& c)
{
    if (c.bCapturing || !c.pPattern)
        return 0;
    SplitAtMarker(c.nId == kCmdSplitFrom);
    return 1;
}

int CPatternEditorView::EditSendToTrack(const EditCommand&)
{
    CPSEQControlsView2* pStrip = m_pSplitter ? m_pSplitter->GetControlsView2() : nullptr;
    if (!pStrip)
        return 0;
    pStrip->SendPatternToTrack();
    return 1;
}

int CPatternEditorView::EditNoteLength(const EditCommand& c)
{
    CPSEQControlsView2* pStrip = m_pSplitter ? m_pSplitter->GetControlsView2() : nullptr;
    if (!pStrip)
        return 0;
    // The index needs no check for -1, because FindEditHandler picks this handler only for ids in
    // the table. Key 32886 sends step command 32844 to a step pattern and size index 2 to step
    // recording.
    const int nLength = NoteLengthIndex(c.nId);
    if (c.pPattern && c.pPattern->GetType() == PATTERN_STEP)
        pStrip->SetStepDuration(kNoteLengthKeys[nLength].nStepCommand);
    else
        pStrip->SetRecordStepSize(nLength, TRUE);
    pStrip->Invalidate(FALSE);
    return 1;
}

// Step patterns are refused here as in OnUpdateEditCommand, so the rule also holds when the
// command arrives without its menu state having been asked for.
int CPatternEditorView::EditProcess(const EditCommand& c)
{
    if (c.bCapturing || !c.pPattern || c.pPattern->GetType() == PATTERN_STEP)
        return 0;
    return SUCCEEDED(CProcessCommand::Create(c.nId, c.pModel, GetDocument())->RunOnEditorPattern(this)) ? 1 : 0;
}

// Says whether the split would have any events to take: those before the marker, or with bFrom
// those from the marker on. A marker at 0 or below, an empty pattern and a pattern without note
// rows all give FALSE.
BOOL CPatternEditorView::CanSplitAtMarker(BOOL bFrom)
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pPattern || !HasNoteRows(pPattern) || pPattern->GetEventCount() == 0)
        return FALSE;
    const LONG lMarker = pPattern->GetEditMarker();
    if (lMarker <= 0)
        return FALSE;
    if (!bFrom)
        return !pPattern->HasNoEventsInRange(0, lMarker);
    // Reads the last event's time as the latest start, which relies on the events being kept in
    // time order.
    const LONG lLastStart = (*pPattern)[static_cast<size_t>(pPattern->GetEventCount() - 1)].GetTime();
    // The range ends one tick past the last start so that an event exactly there is covered: with
    // the marker and the last start both at 3840, the range asked about is 3840 to 3841.
    return lLastStart < lMarker ? FALSE : !pPattern->HasNoEventsInRange(lMarker, lLastStart + 1);
}

// Without bFrom the range runs from 0 to the marker and the marker is also the new length. With
// bFrom the range starts at the marker and ends just past the latest event start, while the length
// is worked out separately.
HRESULT CPatternEditorView::SplitAtMarker(BOOL bFrom)
{
    CMidiDoc* pModel = GetModel();
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pModel || !pPattern)
        return E_UNEXPECTED;
    const LONG lMarker = pPattern->GetEditMarker();
    if (!bFrom)
        return pModel->SplitPattern(pPattern, 0, lMarker, lMarker);
    LONG lLastStart = -1;
    for (const CNivoEvent& e : *pPattern)
        lLastStart = std::max(lLastStart, e.GetTime());
    // The split-off part keeps the rest of the length, or two measures when none is left.
    LONG lLength = pPattern->GetDuration() - lMarker;
    // A pattern of 7680 ticks split at 3840 leaves 3840 for the new part. With the marker at the
    // end or beyond it nothing is left, and two measures at the meter of tick 0 are used instead,
    // so the new part never gets a length of zero or less.
    if (lLength < 1)
        lLength = 2 * CTimeGrid(CTimeGrid::kMeasure).GridLengthAt(0, pModel);
    return pModel->SplitPattern(pPattern, lMarker, lLastStart + 1, lLength);
}

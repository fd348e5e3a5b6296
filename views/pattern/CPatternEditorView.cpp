// CPatternEditorView: construction, the tools and their modes, the coordinates, the layout and
// scrolling, the update hints, the play position and the window messages.

#include "CPatternEditorView.h"

#include "AfxPriv.h"
#include "COurScrollBar.h"

#include "CClipboard.h"
#include "CCommandHistory.h"
#include "CAudEventDrawer.h"
#include "CAutomationTool.h"
#include "CCropTool.h"
#include "CVelocityBrush.h"
#include "CVelocityTool.h"
#include "CEditContext.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CHScrollZoomMgr.h"
#include "CLassoTool.h"
#include "CMessageView.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CNoteTool.h"
#include "CPSEQBlackSplitterWnd.h"
#include "CPSEQControlsView.h"
#include "CGrooveSliceAutoTool.h"
#include "CGrooveSliceTool.h"
#include "CPSEQSelectionTool.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternInstance.h"
#include "CPatternKbdView.h"
#include "CPropMBT.h"
#include "CRecorder.h"
#include "CTimeGrid.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CUndoMultiStep.h"
#include "CVScrollMgr.h"
#include "IAudioTransport.h"
#include "IModelDocument.h"
#include "SkinColors.h"
#include "ViewEditFocus.h"

#include <algorithm>
#include <climits>

// Runs the note grid of the pattern editor: it maps ticks and keys to pixels, hands the mouse to a
// list of tools and keeps the view in step with the document and the playback. OnInitialUpdate
// must come first, since it finds the splitter, makes the tools and registers the view with the
// shared scroll managers; methods that need the splitter test for it. Document changes arrive as
// hint bits in OnUpdate, which renews the layout, the enabled tools and the play line. Button
// messages pass through RouteButtonDown, which claims the edit target and the clipboard before a
// tool sees the click. A gesture can end early in several ways, and CancelToolGesture undoes it.
IMPLEMENT_DYNCREATE(CPatternEditorView, CView)

BEGIN_MESSAGE_MAP(CPatternEditorView, CView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_SETCURSOR()
    ON_WM_KEYDOWN()
    ON_WM_CANCELMODE()
    ON_WM_CAPTURECHANGED()
    ON_WM_CONTEXTMENU()
    ON_REGISTERED_MESSAGE(g_uOurScrollBarZoomModeOnMsg, OnZoomModeOn)
    ON_REGISTERED_MESSAGE(g_uOurScrollBarZoomModeOffMsg, OnZoomModeOff)
    ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

namespace
{
constexpr int kGridColour = 94;
constexpr int kFreeGridColour = 95;
constexpr int kOctaveColour = 97;
// Milliseconds between two updates of the play position, so at most about 50 a second.
constexpr DWORD kPlayTickPeriod = 20;
// The help context of the note grid.
constexpr LPARAM kHelpContext = 0x20087;
// The program clipboard's paste target kind of pattern events.
constexpr int kPatternEventsTarget = 3;
}

CPatternEditorView::CPatternEditorView()
{
    m_gridPen.CreatePen(PS_SOLID, 1, GetSkinColor(kGridColour));
    m_freeGridPen.CreatePen(PS_SOLID, 1, GetSkinColor(kFreeGridColour));
    m_octavePen.CreatePen(PS_SOLID, 1, GetSkinColor(kOctaveColour));
    m_noteOutlinePen.CreatePen(PS_SOLID, 1, GetSkinColor(kGridColour));
}

CPatternEditorView::~CPatternEditorView()
{
    // An open copy-drag dies with the view: what it did is taken back.
    if (m_pPendingSteps)
        m_pPendingSteps->CancelAndDelete();
    if (m_pPendingCommand)
        m_pPendingCommand->CancelAndDelete();
    // CancelAndDelete has disposed of both, so the pointers are only cleared, and this happens
    // before the tools are destroyed.
    m_pPendingSteps = nullptr;
    m_pPendingCommand = nullptr;
    // The clipboard belongs to the transport and can outlive the view. Its owner is cleared only
    // if it is still this view, as another one may have taken over.
    if (CClipboard* pClipboard = GetTransport() ? GetTransport()->GetClipboard() : nullptr)
        if (pClipboard->GetOwner() == this)
            pClipboard->SetOwner(nullptr);
    // The capture and the list hold plain pointers to the tools, so both are emptied before the
    // tools are deleted one by one.
    SetCapturingTool(nullptr);
    m_tools.clear();
    delete m_pCropTool;
    delete m_pVelocityTool;
    delete m_pVelocityBrush;
    delete m_pGrooveSliceTool;
    delete m_pGrooveSliceAutoTool;
    delete m_pAutomationTool;
    delete m_pNoteTool;
    delete m_pLassoTool;
    delete m_pSelectionTool;
    // The managers keep a list of windows; the view must leave both lists before it is gone.
    if (m_pSplitter)
    {
        m_pSplitter->GetHScrollMgr().RemoveWindow(this);
        m_pSplitter->GetVScrollMgr().RemoveWindow(this);
    }
}

// ---- The pattern ----

CMidiDoc* CPatternEditorView::GetModel() const
{
    return ModelOf(GetDocument());
}

// S_OK does not promise a pattern: it is also returned with no model or after a failed lookup,
// both with a null pointer. S_FALSE means that the view has no splitter yet. Callers have to test
// the pointer.
HRESULT CPatternEditorView::GetPattern(CPattern** ppPattern)
{
    if (!ppPattern)
        return E_POINTER;
    *ppPattern = nullptr;
    if (!m_pSplitter)
        return S_FALSE;
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return S_OK;
    CPattern* pPattern = nullptr;
    if (SUCCEEDED(pModel->GetActivePattern(&pPattern)))
        *ppPattern = pPattern;
    return S_OK;
}

// An active id alone is not enough; it must also lead to a pattern. The mouse handlers route to
// the tools only when this holds.
BOOL CPatternEditorView::IsEditorActive()
{
    CMidiDoc* pModel = GetModel();
    if (!pModel || !m_pSplitter || pModel->GetActivePatternId() == -1)
        return FALSE;
    CPattern* pPattern = nullptr;
    return GetPattern(&pPattern) == S_OK && pPattern ? TRUE : FALSE;
}

BOOL CPatternEditorView::IsStepPattern()
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    return pPattern && pPattern->GetType() == PATTERN_STEP;
}

BOOL CPatternEditorView::IsGroovePattern()
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    return pPattern && pPattern->GetType() == PATTERN_GROOVE;
}

BOOL CPatternEditorView::IsAudioPattern()
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    return pPattern && pPattern->GetType() == PATTERN_AUDIO;
}

BOOL CPatternEditorView::IsNoteKind()
{
    if (!m_pSplitter)
        return FALSE;
    const int nKind = GetActivePatternKind(GetModel());
    return nKind == 1 || nKind == 2;
}

BOOL CPatternEditorView::HasNoteRows(const CPattern* pPattern)
{
    return pPattern && (pPattern->GetType() == PATTERN_MIDI || pPattern->GetType() == PATTERN_STEP);
}

// Gives the scroll range in ticks, with 5% of room after the end. At 480 ticks per quarter an
// empty MIDI pattern counts as four quarters, 1920 ticks, and shows 2016. Step patterns have
// kMinStepDisplay as their least length instead.
LONG CPatternEditorView::GetDisplayLength(CPattern* pPattern)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return kMinStepDisplay;
    if (!pPattern)
        return static_cast<LONG>(kMinStepDisplay * 1.05);
    LONGLONG llEnd = pPattern->GetEndTime(FALSE);
    if (pPattern->GetType() == PATTERN_STEP)
        llEnd = std::max<LONGLONG>(llEnd, kMinStepDisplay);
    else
        llEnd = std::max<LONGLONG>(llEnd, 4LL * pModel->GetTicksPerQuarter());
    // The product is capped as a double, since a cast of a value beyond the LONG range would be
    // undefined.
    return static_cast<LONG>(std::min<double>(static_cast<double>(llEnd) * 1.05, kLongMax));
}

// ---- Managers and coordinates ----

CHScrollZoomMgr<LONG>* CPatternEditorView::GetHMgr() const
{
    return m_pSplitter ? &m_pSplitter->GetHScrollMgr() : nullptr;
}

CVScrollMgr* CPatternEditorView::GetVMgr() const
{
    return m_pSplitter ? &m_pSplitter->GetVScrollMgr() : nullptr;
}

int CPatternEditorView::GetTopRow()
{
    return GetScrollOriginY();
}

int CPatternEditorView::TickToClientX(LONG lTick)
{
    // The pixel of a far tick at a high zoom passes the 32-bit range: saturate.
    const LONGLONG x = static_cast<LONGLONG>(ViewXToPixels(lTick)) - GetScrollOriginXPixels();
    // Half the int range leaves room for callers to add to the result, as NoteRect does with its +
    // 1.
    return static_cast<int>(std::clamp<LONGLONG>(x, INT_MIN / 2, INT_MAX / 2));
}

// A point left of the pattern's start gives a negative tick; SnapTick and GetSnapLength raise it
// to 0 themselves.
LONG CPatternEditorView::ClientXToTick(int x)
{
    const LONGLONG t = static_cast<LONGLONG>(PixelsToViewX(x)) + GetScrollOriginX();
    return static_cast<LONG>(std::clamp<LONGLONG>(t, kLongMin, kLongMax));
}

int CPatternEditorView::RowToClientY(int nRow)
{
    return RowsToPixels(nRow - GetTopRow());
}

// Takes a client y in pixels and returns a key. With row 40 at the top, a point three rows down is
// key 127 - 40 - 3 = 84. Points below the last row give key 0, and -1 comes back only without a
// splitter.
int CPatternEditorView::RowToKey(int y)
{
    if (!m_pSplitter)
        return -1;
    const int nKey = 127 - GetTopRow() - PixelsToRows(y);
    return nKey < 0 ? 0 : nKey;
}

// The rectangle starts one pixel inside its cell, which leaves the grid lines at the left and top
// free. With rows of 16 pixels and row 0 at the top, key 127 spans y 1 to 16. However short the
// note, the width is at least one pixel, so it can still be seen and hit.
CRect CPatternEditorView::NoteRect(const CNivoEvent& event)
{
    if (!event.IsNote())
        return CRect(0, 0, 0, 0);
    const int nRow = 127 - event.note.bKey;
    const LONG lStart = event.GetTime();
    // The duration is unsigned and can take the end past a LONG, so the sum is made in 64 bits and
    // capped below.
    const LONGLONG llEnd = static_cast<LONGLONG>(lStart) + static_cast<DWORD>(event.note.dwDuration);
    CRect rc;
    rc.left = TickToClientX(lStart) + 1;
    rc.top = RowToClientY(nRow) + 1;
    rc.right = std::max<int>(rc.left + 1, TickToClientX(static_cast<LONG>(std::min<LONGLONG>(llEnd, kLongMax))));
    rc.bottom = RowToClientY(nRow + 1);
    return rc;
}

// ---- The grid ----

CSnapper* CPatternEditorView::GetActiveSnapper()
{
    if (!m_pSplitter)
        return nullptr;
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (pPattern && pPattern->GetType() == PATTERN_STEP)
        return m_pSplitter->GetStepSnapper();
    if (pPattern && pPattern->GetType() == PATTERN_GROOVE)
        return m_pSplitter->GetGrooveSnapper(GetModel());
    // MIDI and audio patterns use the note snapper, and so does the view when there is no pattern.
    return m_pSplitter->GetNoteSnapper();
}

LONG CPatternEditorView::GetSnapLength(LONG lTick)
{
    CSnapper* pSnapper = GetActiveSnapper();
    CMidiDoc* pModel = GetModel();
    if (!pSnapper || !pModel)
        return kStepTicks;
    // The length can depend on the tick, hence the argument. It is never below 1, so a caller can
    // step or divide by it.
    return std::max<LONG>(1, pSnapper->GridLengthAt(std::max<LONG>(0, lTick), pModel));
}

LONG CPatternEditorView::SnapTick(LONG lTick, int nMode)
{
    CSnapper* pSnapper = GetActiveSnapper();
    CMidiDoc* pModel = GetModel();
    // Even when there is nothing to snap with, the tick returned is not negative.
    lTick = std::max<LONG>(0, lTick);
    if (!pSnapper || !pModel)
        return lTick;
    return pSnapper->Snap(lTick, pModel, nMode);
}

// A step pattern's note is one step long whatever the recorder says. Otherwise the MIDI recorder
// gives the length at this tick, and kStepTicks stands in when there is no recorder of that class.
LONG CPatternEditorView::GetDefaultNoteLength(LONG lTick)
{
    if (IsStepPattern())
        return kStepTicks;
    CTransport* pTransport = GetTransport();
    CRecorder* pRecorder = pTransport ? dynamic_cast<CRecorder*>(pTransport->GetMidiRecorder()) : nullptr;
    if (pRecorder)
        return std::max<LONG>(1, pRecorder->GetStepLength(std::max<LONG>(0, lTick)));
    return kStepTicks;
}

// One key sounds at a time: a new key first silences the old one, and key -1 or velocity 0 only
// silences. With an active instance transposed by 5, key 60 sounds as 65.
HRESULT CPatternEditorView::AuditionNote(int nKey, int nVelocity)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    // A drag that stays on the same key does not strike it again.
    if (nKey == m_nAuditionKey && nVelocity != 0)
        return S_OK;
    if (m_nAuditionKey != -1)
    {
        // The note-off uses the transpose stored at the note-on. The active instance may have
        // changed since, and a fresh value would then release another pitch and leave this one
        // sounding.
        pModel->PreviewNoteOnEditTrack(static_cast<BYTE>(std::clamp(m_nAuditionKey + m_nAuditionTranspose, 0, 127)), 0);
        m_nAuditionKey = -1;
    }
    if (nKey == -1 || nVelocity == 0)
        return S_OK;
    int nTranspose = 0;
    CPatternInstance* pInstance = nullptr;
    CTrack* pTrack = nullptr;
    if (pModel->GetActivePatternInstanceId() != -1 &&
        pModel->FindPatternInstance(pModel->GetActivePatternInstanceId(), &pInstance, &pTrack) == S_OK && pInstance)
        nTranspose = static_cast<int>(pInstance->GetTranspose());
    // Key and transpose are noted before the note is sent, so the next call releases it whatever
    // the model returns.
    m_nAuditionTranspose = nTranspose;
    m_nAuditionKey = nKey;
    return pModel->PreviewNoteOnEditTrack(static_cast<BYTE>(std::clamp(nKey + nTranspose, 0, 127)),
                                          static_cast<BYTE>(std::clamp(nVelocity, 1, 127)));
}

// ---- Tools ----

void CPatternEditorView::CreateTools()
{
    // OnInitialUpdate can run more than once for a view; the tools are made once.
    if (m_bToolsMade)
        return;
    m_bToolsMade = TRUE;
    // The list order decides which tool gets a mouse message first.
    m_pCropTool = new CCropTool(this);
    m_pVelocityTool = new CVelocityTool(this);
    m_pNoteTool = new CNoteTool(GetModel(), this, this);
    m_pLassoTool = new CLassoTool(this);
    m_pSelectionTool = new CPSEQSelectionTool(this, this);
    m_pVelocityBrush = new CVelocityBrush(GetModel(), this, this);
    m_pGrooveSliceTool = new CGrooveSliceTool(GetModel(), this, this);
    m_pGrooveSliceAutoTool = new CGrooveSliceAutoTool(GetModel(), this, this);
    m_pAutomationTool = new CAutomationTool(GetModel(), this, this);
    // The list only routes messages. The member pointers stay the owners, and the destructor
    // deletes the tools through them.
    AppendTool(m_pCropTool);
    AppendTool(m_pVelocityTool);
    AppendTool(m_pNoteTool);
    AppendTool(m_pLassoTool);
    AppendTool(m_pSelectionTool);
    AppendTool(m_pVelocityBrush);
    AppendTool(m_pGrooveSliceTool);
    AppendTool(m_pGrooveSliceAutoTool);
    AppendTool(m_pAutomationTool);
}

// A mode outside the range from kAutomationMode to kSelectionMode is ignored. Setting the current
// mode again is useful: it leaves a running gesture alone and renews which tools are enabled,
// which OnUpdate relies on after a change of pattern.
void CPatternEditorView::SetToolMode(int nMode)
{
    if (nMode < kAutomationMode || nMode > kSelectionMode)
        return;
    if (CMouseTool* pHolder = GetCapturingTool(); pHolder && nMode != m_nToolMode)
        CancelToolGesture();
    m_nToolMode = nMode;
    EnableToolsForMode();
    if (m_hWnd)
        Invalidate(FALSE);
}

// Several tools can be enabled together: notes mode leaves the note, selection and crop tools on,
// and their order in the list settles who gets the click. The velocity tool also depends on the
// parameter shown in the lane, so a change of lane needs another call even when the mode stays the
// same.
void CPatternEditorView::EnableToolsForMode()
{
    const BOOL bAutomation = m_nToolMode == kAutomationMode;
    const BOOL bNotes = m_nToolMode == kNotesMode;
    const BOOL bSelection = m_nToolMode == kSelectionMode;
    const BOOL bVelocities = GetLaneParamKind() == 4 && GetLaneParamType() == 128;
    if (m_pAutomationTool)
        m_pAutomationTool->Enable(bAutomation);
    if (m_pVelocityBrush)
        m_pVelocityBrush->Enable(bAutomation);
    if (m_pGrooveSliceTool)
        m_pGrooveSliceTool->Enable(bAutomation);
    if (m_pGrooveSliceAutoTool)
        m_pGrooveSliceAutoTool->Enable(bAutomation);
    if (m_pVelocityTool)
        m_pVelocityTool->Enable(!bAutomation && bVelocities);
    if (m_pNoteTool)
        m_pNoteTool->Enable(bNotes);
    if (m_pSelectionTool)
        m_pSelectionTool->Enable(!bAutomation);
    if (m_pCropTool)
        m_pCropTool->Enable(!bAutomation);
    if (m_pLassoTool)
        m_pLassoTool->Enable(bSelection);
}

void CPatternEditorView::CancelToolGesture()
{
    // Letting go of the mouse sends WM_CAPTURECHANGED, whose handler calls this method again; the
    // flag stops that second round.
    if (m_bCancelling)
        return;
    m_bCancelling = TRUE;
    // A live crop goes back first, so that the tool's own end of the gesture finds nothing to
    // commit.
    RevertLiveEdit();
    if (CMouseTool* pHolder = GetCapturingTool())
    {
        pHolder->Cancel();
        // Cancel may have given up the capture already, or passed it on; only a tool that still
        // holds it is released here.
        if (GetCapturingTool() == pHolder)
        {
            if (pHolder->IsCapturing())
                pHolder->EndCapture();
            SetCapturingTool(nullptr);
        }
    }
    // A note that was sounding under the gesture would otherwise have nobody to stop it.
    AuditionNote(-1, 0);
    m_bCancelling = FALSE;
    if (m_hWnd)
        Invalidate(FALSE);
}

// ---- Layout ----

void CPatternEditorView::UpdateLayout(BOOL bZoom)
{
    // With bZoom the pattern is shown from tick 0, centred on its notes and fitted to the width.
    // Without it the origin and the zoom stay, and only the range and the visible width are
    // renewed.
    CMidiDoc* pModel = GetModel();
    CHScrollZoomMgr<LONG>* pMgr = GetHMgr();
    if (!pModel || !pMgr || !m_hWnd)
        return;
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (bZoom && m_bKeepLoadedView && pPattern)
    {
        // The view the project was saved with is the one it opens with.
        bZoom = FALSE;
        m_bKeepLoadedView = FALSE;
    }
    CRect rc;
    GetClientRect(&rc);
    if (pPattern)
    {
        const LONG lOrigin = bZoom ? 0 : pMgr->GetPosition();
        int nCode = SB_THUMBTRACK;
        pMgr->OnScroll(&nCode, lOrigin, rc.Width(), GetDisplayLength(pPattern));
        if (m_pSplitter)
            m_pSplitter->SetWindowText(pPattern->GetName());
        if (bZoom)
        {
            // The row zoom comes before CenterOnNotes, which counts the visible rows at the
            // current zoom.
            if (pPattern->GetType() == PATTERN_STEP)
                if (CVScrollMgr* pRows = GetVMgr())
                    pRows->SetZoom(30);
            CenterOnNotes();
            ZoomToFit();
        }
    }
    if (m_pSplitter)
    {
        // The rows scroll where notes have rows; time scrolls there and over a groove clip. An
        // audio pattern always fits the width, and without a pattern nothing scrolls.
        const BOOL bRows = HasNoteRows(pPattern);
        const BOOL bTime = bRows || (pPattern && pPattern->GetType() == PATTERN_GROOVE);
        // The bars are touched only on a change, because ShowPaneScrollBar repaints the grid each
        // time.
        if (m_pSplitter->IsPaneScrollBarVisible(0) != bTime)
            m_pSplitter->ShowPaneScrollBar(0, bTime);
        if (m_pSplitter->IsPaneScrollBarVisible(1) != bRows)
            m_pSplitter->ShowPaneScrollBar(1, bRows);
        // This can change the view's own size; OnSize then renews the extents that were taken from
        // rc above.
        m_pSplitter->UpdateControlStripLayout();
        m_pSplitter->GetInnerSplitter().Invalidate(FALSE);
        if (CWnd* pKbd = reinterpret_cast<CWnd*>(m_pSplitter->GetKbdView()))
            pKbd->Invalidate(FALSE);
        if (CWnd* pMessages = reinterpret_cast<CWnd*>(m_pSplitter->GetMessageView()))
            pMessages->Invalidate(FALSE);
    }
    Invalidate(FALSE);
}

void CPatternEditorView::CenterOnNotes()
{
    CVScrollMgr* pRows = GetVMgr();
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pRows || !m_hWnd)
        return;
    // With no notes these start values add up to 127, so the view centres on key 63 without a
    // special case.
    int nLow = 128;
    int nHigh = -1;
    if (pPattern)
        for (const CNivoEvent& e : *pPattern)
            if (e.IsNote())
            {
                nLow = std::min<int>(nLow, e.note.bKey);
                nHigh = std::max<int>(nHigh, e.note.bKey);
            }
    CRect rc;
    GetClientRect(&rc);
    const int nVisible = pRows->PixelsToUnits(rc.Height());
    // Rows count down from key 127. For notes from 48 to 72 and 20 visible rows, the top is 127 -
    // 60 - 10 = 57, which puts key 60, row 67, in the middle.
    const int nTop = 127 - (nLow + nHigh) / 2 - nVisible / 2;
    const int nCode = SB_THUMBTRACK;
    pRows->OnScroll(&nCode, std::max(nTop, 0), rc.Height(), CPatternEditorSplitter::kRowCount);
}

void CPatternEditorView::ZoomToFit()
{
    CMidiDoc* pModel = GetModel();
    CHScrollZoomMgr<LONG>* pMgr = GetHMgr();
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pModel || !pMgr || !pPattern || !m_hWnd)
        return;
    // An edit marker beyond the end of the pattern counts too, so that it is in sight after the
    // fit.
    LONGLONG llTarget = std::max<LONGLONG>(pPattern->GetDuration(), pPattern->GetEditMarker());
    if (pPattern->GetType() == PATTERN_STEP)
        llTarget = std::max<LONGLONG>(llTarget, kMinStepDisplay);
    else
        llTarget = std::max<LONGLONG>(llTarget, 4LL * pModel->GetTicksPerQuarter());
    // The line step is a quarter note, set in OnInitialUpdate, and the 1.05 matches the margin of
    // GetDisplayLength. With 480 ticks per quarter and a target of 1920, the zoom is 480 / 2016,
    // about 0.238.
    const double dZoom = static_cast<double>(pMgr->GetLineStep()) / (static_cast<double>(llTarget) * 1.05);
    // A line step of 0 would give a zoom of 0, so the old zoom is kept.
    if (dZoom > 0)
        pMgr->SetZoom(dZoom);
    CRect rc;
    GetClientRect(&rc);
    int nCode = SB_THUMBTRACK;
    pMgr->OnScroll(&nCode, 0, rc.Width(), GetDisplayLength(pPattern));
}

// Returns 1 when the wheel is used up here and 0 when the pointer is outside the view, so the
// caller can offer it elsewhere. During a captured gesture the wheel is swallowed without
// scrolling, since the rows would move under the drag.
int CPatternEditorView::HandleMouseWheel(CPoint ptScreen, short zDelta)
{
    if (!m_hWnd)
        return 0;
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    if (!client.PtInRect(ptScreen))
        return 0;
    if (GetCapturingTool() && GetCapturingTool()->IsCapturing())
        return 1;
    if (CVScrollMgr* pRows = GetVMgr())
    {
        const int nCode = SB_THUMBTRACK;
        // One notch is 120 and moves one row: from top row 40, a delta of 240 goes up to row 38. A
        // delta smaller than 120 divides to 0 and moves nothing.
        pRows->OnScroll(&nCode, std::max(pRows->GetTop() - zDelta / 120, 0), client.Height(), CPatternEditorSplitter::kRowCount);
    }
    Invalidate(FALSE);
    return 1;
}

void CPatternEditorView::EnsureLaneVisible(int nRow, BOOL bFlag)
{
    // Rows outside the 128 keys are brought to the nearest end before the base class scrolls.
    CToolView::EnsureLaneVisible(std::clamp(nRow, 0, 127), bFlag);
}

// ---- Messages and the edit target ----

void CPatternEditorView::ShowCursorInfo(LPCTSTR pszText, int nViewX)
{
    if (!m_pSplitter)
        return;
    // The view's x is already a tick, not a pixel.
    const LONG lTick = std::max(nViewX, 0);
    CString strPosition;
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    // Step patterns show the step, counted from 1, and the number of steps: a tick halfway through
    // the third of 16 steps reads 3/16. Other patterns show a musical time with its spaces taken
    // out.
    if (pPattern && pPattern->GetType() == PATTERN_STEP)
        strPosition.Format(u"%d/%d", static_cast<int>(lTick / kStepTicks + 1), static_cast<int>(pPattern->GetDuration() / kStepTicks));
    else
    {
        const int nValue = static_cast<int>(lTick);
        const int nMin = 0;
        const int nMax = INT_MAX;
        CPropMBT mbt(GetModel(), &nValue, &nMin, &nMax);
        mbt.Format(&strPosition);
        strPosition.Remove(u' ');
    }
    m_pSplitter->SetMessageText(pszText, strPosition);
}

void CPatternEditorView::MakeActiveEditTarget()
{
    if (CEditContext* pContext = GetViewEditContext(GetDocument()))
        if (pContext->GetActiveTarget() != this)
            pContext->SetActiveTarget(this);
}

void CPatternEditorView::OnActivateEditTarget()
{
    BringViewsFloatingFrameToTop(this);
    if (m_hWnd)
        Invalidate(FALSE);
}

void CPatternEditorView::OnDeactivateEditTarget()
{
    if (m_hWnd)
        Invalidate(FALSE);
}

void CPatternEditorView::UpdateViews(LPARAM lHint)
{
    // The null sender makes the document send the hint to every view, this one included, so
    // OnUpdate runs here as well.
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr, lHint, nullptr);
    else if (m_hWnd)
        Invalidate(FALSE);
}

// ---- Lifecycle and hints ----

int CPatternEditorView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CView::OnCreate(lpCreateStruct) == -1)
        return -1;
    // A failed registration costs only the drop support, not the view; the flag lets OnDestroy
    // revoke just what was registered.
    m_bDropTargetRegistered = m_dropTarget.Register(this);
    return 0;
}

void CPatternEditorView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    // The view's parent is the inner splitter and its grandparent the outer one; in another kind
    // of window m_pSplitter stays null.
    if (!m_pSplitter)
        if (CWnd* pInner = GetParent(); pInner && dynamic_cast<CPSEQBlackSplitterWnd*>(pInner))
            m_pSplitter = dynamic_cast<CPatternEditorSplitter*>(pInner->GetParent());
    if (!m_bToolsMade)
    {
        CreateTools();
        SetToolMode(kSelectionMode);
    }
    // The editor is the clipboard's paste target for pattern events.
    if (CClipboard* pClipboard = GetTransport() ? GetTransport()->GetClipboard() : nullptr)
        pClipboard->SetOwner(this);
    if (m_pNoteTool)
        m_pNoteTool->SetDocument(GetModel());
    if (!m_pSplitter)
        return;
    // ZoomToFit divides this step by the pattern's length, so it must be set before a fit.
    if (CMidiDoc* pModel = GetModel())
        m_pSplitter->GetHScrollMgr().SetLineStep(pModel->GetTicksPerQuarter());
    m_pSplitter->GetHScrollMgr().AddWindow(this);
    m_pSplitter->GetVScrollMgr().AddWindow(this);
    CRect rc;
    GetClientRect(&rc);
    CVScrollMgr& rows = m_pSplitter->GetVScrollMgr();
    // A null scroll code renews the extent and the range at the current top row. OnSize uses the
    // same form.
    rows.OnScroll(nullptr, rows.GetTop(), rc.Height(), CPatternEditorSplitter::kRowCount);
    // Remembering the id here keeps the first active-pattern hint from treating the same pattern
    // as a new one and zooming to it.
    if (CMidiDoc* pModel = GetModel())
        m_nLastActivePatternId = pModel->GetActivePatternId();
    UpdateLayout(FALSE);
}

// The hint is a set of bits, and several parts below can run for one call.
void CPatternEditorView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel || !m_hWnd)
        return;
    // The tools were made with the model of that time, so the current one is handed to them at
    // each update.
    if (m_pNoteTool)
        m_pNoteTool->SetDocument(pModel);
    if (m_pVelocityBrush)
        m_pVelocityBrush->SetDocument(pModel);
    if (m_pGrooveSliceTool)
        m_pGrooveSliceTool->SetDocument(pModel);
    if (m_pGrooveSliceAutoTool)
        m_pGrooveSliceAutoTool->SetModel(pModel);
    if (m_pAutomationTool)
        m_pAutomationTool->SetModel(pModel);
    if (lHint & (PatternEditorHints::kLayout | PatternEditorHints::kActivePattern))
    {
        const short nId = pModel->GetActivePatternId();
        // Only another id counts as new. A hint that names the same pattern again keeps the zoom,
        // the selection and the play position.
        const BOOL bNew = (lHint & PatternEditorHints::kActivePattern) && nId != m_nLastActivePatternId;
        m_nLastActivePatternId = nId;
        if (bNew)
        {
            m_lPlayPos = -1;
            DeselectAllEvents();
        }
        UpdateLayout(bNew);
        // A view kept from loaded settings lasts only until the first change of pattern.
        m_bKeepLoadedView = FALSE;
        // The mode does not change; the call enables the tools again to suit the new state.
        SetToolMode(m_nToolMode);
        if (m_pSplitter)
            m_pSplitter->GetInnerSplitter().Invalidate(FALSE);
    }
    if (lHint & PatternEditorHints::kRepaint)
        Invalidate(FALSE);
    if (lHint & (PatternEditorHints::kFit | PatternEditorHints::kRelayout))
        UpdateLayout((lHint & PatternEditorHints::kFit) ? TRUE : FALSE);
    // OnUpdate may get this hint far more often than the line has to move; UpdatePlayPosition
    // limits the rate itself.
    if (lHint & PatternEditorHints::kTick)
        UpdatePlayPosition(::GetTickCount());
    if (lHint & PatternEditorHints::kWaveformPictures)
    {
        // The audio pattern's picture waited for its overview, which is ready now.
        CPattern* pPattern = nullptr;
        GetPattern(&pPattern);
        CAudEventDrawer* pDrawer = PeekAudEventDrawer();
        if (pPattern && pPattern->GetType() == PATTERN_AUDIO && pDrawer && pDrawer->HasPictureFor(static_cast<WORD>(pPattern->GetId())))
            Invalidate(FALSE);
    }
    // The tool that holds the mouse hears of the update last, when layout and models are current.
    if (CMouseTool* pHolder = GetCapturingTool())
        pHolder->OnViewUpdate();
}

void CPatternEditorView::SetDraggedSlice(int nSlice, LONG lTick)
{
    // A repeated report does not repaint. With no slice dragged the tick has no meaning, so it is
    // not compared.
    if (nSlice == m_nDraggedSlice && (nSlice == -1 || lTick == m_lDraggedSliceTick))
        return;
    // Any negative slice is stored as -1 with tick 0, so there is a single state for no drag.
    m_nDraggedSlice = nSlice < 0 ? -1 : nSlice;
    m_lDraggedSliceTick = m_nDraggedSlice == -1 ? 0 : lTick;
    if (m_hWnd)
        Invalidate(FALSE);
}

// Gives the tick of the play line inside the pattern, or -1 when the active instance is not under
// the playback and no line should show. When neither case below applies the line rests at 0.
LONG CPatternEditorView::ComputePlayPosition(CPattern* pPattern)
{
    IAudioTransport* pTransport = GetAudioTransport();
    CMidiDoc* pModel = GetModel();
    if (!pTransport || !pModel || !pPattern)
        return 0;
    const LONGLONG llNow = pTransport->GetCurrentTick();
    if ((pTransport->GetPlayMode() & 1) && pModel->GetActivePatternId() != -1)
    {
        LONGLONG llCycle = std::max<LONG>(1, pPattern->GetDuration());
        if (pPattern->GetType() == PATTERN_STEP)
        {
            const LONG m = pPattern->GetStepMult();
            // Multiplier 8 leaves the length alone and each step up doubles it. A pattern of 1920
            // ticks with multiplier 9 cycles in 3840, and with modifier 1 in 2560. The result of
            // this branch is thus in scaled time, not in the pattern's own ticks.
            llCycle = m > 8 ? llCycle << (m - 8) : llCycle >> (8 - m);
            if (pPattern->GetStepMod() == 1)
                llCycle = llCycle * 2 / 3;
            else if (pPattern->GetStepMod() == 2)
                llCycle = llCycle * 3 / 2;
        }
        // A cycle of 0 plays nothing to wrap: the time stands as it is.
        return static_cast<LONG>(llCycle > 0 ? llNow % llCycle : llNow);
    }
    if (pTransport->IsPlaying() && pModel->GetActivePatternInstanceId() != -1)
    {
        CPatternInstance* pInstance = nullptr;
        CTrack* pTrack = nullptr;
        // The active instance counts only if it plays the pattern on show.
        if (pModel->FindPatternInstance(pModel->GetActivePatternInstanceId(), &pInstance, &pTrack) == S_OK && pInstance &&
            pInstance->GetPatternId() == pPattern->GetId())
        {
            // The end is exclusive: at that tick the instance is already over.
            if (llNow < pInstance->GetStart() || llNow >= pInstance->GetEnd())
                return -1;
            const LONGLONG llInside = llNow - pInstance->GetStart();
            const LONG lDuration = std::max<LONG>(1, pPattern->GetDuration());
            // An instance can be longer than its pattern, which then repeats. With a start of
            // 3840, a duration of 1920 and the time at 6000, the tick inside is 2160 and the line
            // stands at 240.
            return static_cast<LONG>(llInside % lDuration);
        }
    }
    return 0;
}

// True for a clip that is not sliced or that has its start-only switch on. A clip unknown to the
// manager gives FALSE.
BOOL CPatternEditorView::IsRealTimeGrooveClip(CPattern* pPattern)
{
    if (!pPattern || pPattern->GetType() != PATTERN_GROOVE)
        return FALSE;
    CTransport* pTransport = GetTransport();
    CGrooveClipManager* pManager = pTransport ? pTransport->GetGrooveClipManager() : nullptr;
    CGrooveClip* pClip = pManager ? pManager->FindClip(static_cast<ULONG>(pPattern->GetId())) : nullptr;
    return pClip && (!pClip->GetSliced() || pClip->GetStartOnly()) ? TRUE : FALSE;
}

void CPatternEditorView::UpdatePlayPosition(DWORD dwNow)
{
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pPattern || !m_hWnd)
        return;
    // The unsigned difference stays right when the system's tick count wraps round to 0. A stored
    // 0 means that no update has run yet, which is why a time of 0 is saved as 1 below.
    if (m_dwLastTick != 0 && dwNow - m_dwLastTick < kPlayTickPeriod)
        return;
    m_dwLastTick = dwNow ? dwNow : 1;
    const LONG lPos = ComputePlayPosition(pPattern);
    if (lPos == m_lPlayPos)
        return;
    const LONG lOld = m_lPlayPos;
    m_lPlayPos = lPos;
    // A clip drawn in real time shows the loop pass that sounds: a new pass (the position went
    // back, or came from none) redraws it.
    if (IsRealTimeGrooveClip(pPattern) && (lOld < 0 || lPos < lOld))
        Invalidate(FALSE);
    if (pPattern->GetType() == PATTERN_STEP)
    {
        Invalidate(FALSE);
    }
    else
    {
        // Only the old and the new place of the line are drawn, not the whole grid. A position of
        // -1 has no line, so it is left out on either side.
        CClientDC dc(this);
        if (lOld >= 0)
            DrawPlayLine(&dc, lOld);
        if (lPos >= 0)
            DrawPlayLine(&dc, lPos);
    }
    IAudioTransport* pTransport = GetAudioTransport();
    // The view follows only during playback, with Scroll Lock off and with both positions known;
    // the low bit of the key state is the lock's toggle. The first position after none therefore
    // does not page.
    if (!(::GetKeyState(VK_SCROLL) & 1) && lOld >= 0 && lPos >= 0 && m_pSplitter && pTransport && pTransport->IsPlaying())
    {
        CRect rc;
        GetClientRect(&rc);
        // A pattern that fits the width has nothing to page to. The FALSE keeps the scroll range
        // as it is.
        if (GetDisplayLength(pPattern) > PixelsToViewX(rc.Width()))
            m_pSplitter->FollowPlayPosition(lPos, FALSE);
    }
}

void CPatternEditorView::OnDestroy()
{
    // The gesture ends while the window still exists, because the undo and the release of the
    // mouse work on it.
    CancelToolGesture();
    // The edit context must not keep a target whose window is gone, but a target set by another
    // view is left alone.
    if (CEditContext* pContext = GetViewEditContext(GetDocument()))
        if (pContext->GetActiveTarget() == this)
            pContext->SetActiveTarget(nullptr);
    if (m_bDropTargetRegistered)
        m_dropTarget.Revoke();
    m_bDropTargetRegistered = FALSE;
    CView::OnDestroy();
}

LRESULT CPatternEditorView::OnCommandHelp(WPARAM, LPARAM)
{
    CFrameWnd* pFrame = GetParentFrame();
    if (!pFrame)
        return 0;
    // The help request goes to the frame with the grid's own context, and the 1 reports it as
    // handled.
    pFrame->PostMessage(WM_COMMANDHELP, 0, kHelpContext);
    return 1;
}

LRESULT CPatternEditorView::OnZoomModeOn(WPARAM wParam, LPARAM)
{
    // The pointer comes with the message and is borrowed until the message that ends the zoom mode
    // clears it.
    m_pZoomTime = reinterpret_cast<IZoomTime*>(wParam);
    Invalidate(FALSE);
    return 0;
}

LRESULT CPatternEditorView::OnZoomModeOff(WPARAM, LPARAM)
{
    m_pZoomTime = nullptr;
    Invalidate(FALSE);
    return 0;
}

void CPatternEditorView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    CHScrollZoomMgr<LONG>* pMgr = GetHMgr();
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!GetModel() || !pMgr)
        return;
    // The row manager posts WM_SIZE with the size the window had then; when the window was
    // sized again before it arrives, its size is stale, so the size is the window's own now.
    CRect rc;
    GetClientRect(&rc);
    // Without a pattern there is no length to give, so the time range is left as it was.
    if (pPattern)
        pMgr->OnScroll(nullptr, pMgr->GetPosition(), rc.Width(), GetDisplayLength(pPattern));
    // Both managers come from the same splitter, so the test of pMgr above covers this one too.
    CVScrollMgr* pRows = GetVMgr();
    pRows->OnScroll(nullptr, pRows->GetTop(), rc.Height(), CPatternEditorSplitter::kRowCount);
}

void CPatternEditorView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CView::OnHScroll(nSBCode, nPos, pScrollBar);
    CHScrollZoomMgr<LONG>* pMgr = GetHMgr();
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    if (!pMgr || !pPattern)
        return;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(SB_HORZ, &si);
    CRect rc;
    GetClientRect(&rc);
    const int nCode = static_cast<int>(nSBCode);
    // The message carries only 16 bits of the position, too few for a far tick. While the thumb is
    // dragged, the full 32-bit position is read from the scroll info instead.
    pMgr->OnScroll(&nCode, nSBCode == SB_THUMBTRACK ? si.nTrackPos : static_cast<LONG>(nPos), rc.Width(),
                   GetDisplayLength(pPattern));
}

void CPatternEditorView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CView::OnVScroll(nSBCode, nPos, pScrollBar);
    CVScrollMgr* pRows = GetVMgr();
    if (!pRows)
        return;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(SB_VERT, &si);
    CRect rc;
    GetClientRect(&rc);
    const int nCode = static_cast<int>(nSBCode);
    // As in OnHScroll, a drag takes its position from the scroll info.
    pRows->OnScroll(&nCode, nSBCode == SB_THUMBTRACK ? si.nTrackPos : static_cast<int>(nPos), rc.Height(),
                    CPatternEditorSplitter::kRowCount);
}

// ---- The mouse ----

void CPatternEditorView::RouteButtonDown(UINT nMsg, UINT nFlags, CPoint point)
{
    if (!IsEditorActive())
    {
        // The empty state's button makes a new pattern, unless a command is being built.
        if (nMsg == WM_LBUTTONDOWN && m_pSplitter && m_rcEmptyButton.PtInRect(point) && IsPatternEditorEmpty(GetModel()) &&
            GetModel() && !CMvCommand::IsOpen())
            if (CPSEQControlsView* pStrip = m_pSplitter->GetControlsView())
                pStrip->NewPattern();
        // Default hands the original message to the window's default handling, here and after the
        // tools.
        Default();
        return;
    }
    MakeActiveEditTarget();
    // The last editor clicked becomes the paste target, and the kind set here tells the clipboard
    // to expect pattern events.
    if (CClipboard* pClipboard = GetTransport() ? GetTransport()->GetClipboard() : nullptr)
    {
        pClipboard->SetTargetKind(kPatternEventsTarget);
        pClipboard->SetOwner(this);
    }
    // The focus is taken before the tool starts, so that Escape reaches OnKeyDown during the
    // gesture.
    if (::GetFocus() != m_hWnd)
        SetFocus();
    RouteMouseMessage(nMsg, nFlags, point.x, point.y);
    Default();
}

void CPatternEditorView::OnLButtonDown(UINT nFlags, CPoint point)
{
    RouteButtonDown(WM_LBUTTONDOWN, nFlags, point);
}

void CPatternEditorView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (IsEditorActive())
        RouteMouseMessage(WM_LBUTTONUP, nFlags, point.x, point.y);
    Default();
}

void CPatternEditorView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (IsEditorActive())
        RouteMouseMessage(WM_LBUTTONDBLCLK, nFlags, point.x, point.y);
    Default();
}

void CPatternEditorView::OnRButtonDown(UINT nFlags, CPoint point)
{
    RouteButtonDown(WM_RBUTTONDOWN, nFlags, point);
}

void CPatternEditorView::OnRButtonUp(UINT nFlags, CPoint point)
{
    // A tool that took the release ends there; otherwise the release brings the context menu.
    if (IsEditorActive() && RouteMouseMessage(WM_RBUTTONUP, nFlags, point.x, point.y))
        return;
    Default();
}

void CPatternEditorView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (IsEditorActive())
        RouteMouseMessage(WM_MOUSEMOVE, nFlags, point.x, point.y);
    Default();
}

BOOL CPatternEditorView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (nHitTest == HTCLIENT && IsEditorActive())
    {
        // A tool in the middle of a gesture chooses the cursor first, whatever lies under the
        // pointer.
        if (CMouseTool* pHolder = GetCapturingTool(); pHolder && pHolder->OnSetCursor(m_hWnd, nHitTest, message))
            return TRUE;
        if (m_nToolMode == kNotesMode && m_pNoteTool)
        {
            // The message has no position, so the pointer is asked for and brought into client
            // coordinates.
            CPoint pt;
            ::GetCursorPos(&pt);
            ScreenToClient(&pt);
            ToolHitInfo hit;
            // Only a free spot gets the note tool's cursor; over something that was hit, the base
            // class decides.
            if (!(HitTest(pt.x, pt.y, &hit, 0) && hit.hit))
                return m_pNoteTool->OnSetCursor(m_hWnd, nHitTest, message);
        }
    }
    return CView::OnSetCursor(pWnd, nHitTest, message);
}

void CPatternEditorView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Escape is used up here only while a tool holds the mouse; otherwise it goes on like any
    // other key.
    if (nChar == VK_ESCAPE && GetCapturingTool())
    {
        CancelDrag();
        return;
    }
    CView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CPatternEditorView::OnCancelMode()
{
    // Windows asks for this when, for example, a dialog opens; the gesture is undone before the
    // base class acts.
    CancelToolGesture();
    CView::OnCancelMode();
}

// A null window counts as a loss as well, while the mouse passing to this same view does not.
void CPatternEditorView::OnCaptureChanged(CWnd* pWnd)
{
    // A tool that loses the mouse to another window mid-gesture leaves nothing behind.
    if (CMouseTool* pHolder = GetCapturingTool(); pHolder && pHolder->IsCapturing() && (!pWnd || pWnd->m_hWnd != m_hWnd))
        CancelToolGesture();
    CView::OnCaptureChanged(pWnd);
}

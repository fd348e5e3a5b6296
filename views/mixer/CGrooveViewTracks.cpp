/*
 * Shows the groove matrix as a grid of tracks by grooves and turns mouse, keyboard and menu input
 * into triggers, selection, moves, copies and deletions of its cells. The model supplies the
 * grooves, the cell width and the play states, the main frame's row manager supplies the vertical
 * scroll, and the view itself holds focus, press, hover and blink state. HitTestCell and
 * GetCellRect are the two directions of the geometry that painting and mouse code share. The
 * document's tick hint drives blinking, progress and queued triggers. Undoable edits from keys and
 * menus each run inside one CMvCommand.
 */
#include "CGrooveViewTracks.h"

#include "AfxPriv.h"
#include "CAppConfig.h"
#include "CAutoDCRestorer.h"
#include "CClipboard.h"
#include "CEditContext.h"
#include "CGrooveColumns.h"
#include "CGrooveHeaderView.h"
#include "CGroovePane.h"
#include "CGroovePaneInstancesParams.h"
#include "CGroovePaneRecorder.h"
#include "CLassoTool.h"
#include "CSelectionTool.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CNWControl.h"
#include "CNWMultiBtn.h"
#include "CNWTooltipArea.h"
#include "COurToolTipCtrl.h"
#include "CPattern.h"
#include "CPatternInstanceGroove.h"
#include "CTimeGrid.h"
#include "CTrack.h"
#include "CVScrollMgr.h"
#include "IArrangeFrame.h"
#include "IAudioTransport.h"
#include "IViewHost.h"
#include "ViewEditFocus.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "UiResources.h"

#include <algorithm>
#include <memory>

IMPLEMENT_DYNCREATE(CGrooveViewTracks, CNWView)

BEGIN_MESSAGE_MAP(CGrooveViewTracks, CNWView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_VSCROLL()
    ON_WM_HSCROLL()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_CONTEXTMENU()
    ON_WM_SETCURSOR()
    ON_WM_TIMER()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeaveMessage)
    ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

namespace
{
    // Command ids that OnUpdateEditCommand and OnEditCommand handle. The Shift variants of the
    // arrows share the plain arrows' cases, while the Alt variants step one place at a time, empty
    // places included.
    enum : UINT
    {
        kCmdDelete = 32806,
        kCmdRight = 32807,
        kCmdShiftRight = 33081,
        kCmdAltRight = 33087,
        kCmdLeft = 32808,
        kCmdShiftLeft = 33080,
        kCmdAltLeft = 33086,
        kCmdDown = 32812,
        kCmdShiftDown = 33079,
        kCmdAltDown = 33085,
        kCmdUp = 32813,
        kCmdShiftUp = 33082,
        kCmdAltUp = 33088,
        kCmdEnter = 32811,
        kCmdCtrlEnter = 33069,
        kCmdAltEnter = 33070,
        kCmdEscape = 32827,
        kCmdSelectAll = 32837,
        kCmdCtrlUp = 32862,
        kCmdCopy = 57634,
        kCmdCut = 57635,
    };
    // String ids of the tooltips, the command labels and the quantize button's caption. The labels
    // come in pairs: a One string is used as it is, a Many string is a format that takes the
    // number of cells.
    enum : UINT
    {
        kIdsDeleteMany = 327,
        kIdsDeleteOne = 328,
        kIdsTipQuantize = 337,
        kIdsTipPlaySource = 338,
        kIdsTipRecordArm = 339,
        kIdsTipReset = 340,
        kIdsNewPattern = 16583,
        kIdsCopyMany = 322,
        kIdsCopyOne = 323,
        kIdsMoveMany = 324,
        kIdsMoveOne = 325,
        kIdsChangeNow = 17020,
    };
    // Used when there is no row manager, so that the geometry still has a row height to work with.
    constexpr int kDefaultRowHeight = 36;
    constexpr LPARAM kHelpContext = 0x203D0;
    constexpr LONG kStartRequest = 1;

    // A press in the grid makes the matrix's cells the program clipboard's paste target, so
    // that Cut, Copy and Paste address the cells.
    void MarkClipboardTarget(CMidiDoc* pDoc)
    {
        if (CClipboard* pClipboard = pDoc ? pDoc->GetClipboard() : nullptr)
            pClipboard->SetTargetKind(CClipboard::KIND_GROOVE_MATRIX);
    }

    // The quantize menu's length items in order, with their plain, dotted and triplet kinds.
    struct QuantizeRow
    {
        UINT nItem;
        LONG lPlain;
        LONG lDotted;
        LONG lTriplet;
    };
    // The two tables answer each other and must be changed together, along with IsDottedKind and
    // IsTripletKind. Kind 17 gives row 2, whose item is 32896, and that item with the dotted flag
    // gives 17 again. Kinds 12 and 13 stand in no column and fall on row 0, whose three kinds are
    // all 0.
    constexpr QuantizeRow kQuantizeRows[] = {
        {32894, 0, 0, 0},   {32895, 1, 14, 15}, {32896, 2, 17, 3},  {32897, 4, 16, 5},
        {32898, 6, 18, 7},  {32899, 8, 19, 9},  {32900, 10, 20, 11}, {32918, 21, 22, 23},
    };
    // Which item each grid kind (0..23) belongs to, by row of the table above.
    constexpr int kKindRow[24] = {0, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 0, 0, 1, 1, 3, 2, 4, 5, 6, 7, 7, 7};

    // An idle cell with a trigger request already counts as waiting, so it shows as pending before
    // its play state has changed.
    BOOL IsCellWaiting(const CPatternInstanceGroove& cell)
    {
        const LONG lState = cell.GetPlayState();
        return (lState == CPatternInstanceGroove::STATE_IDLE && cell.GetTriggerRequest() != 0) ||
               lState == CPatternInstanceGroove::STATE_WAITING;
    }
    BOOL IsCellStopping(const CPatternInstanceGroove& cell)
    {
        const LONG lState = cell.GetPlayState();
        return lState == CPatternInstanceGroove::STATE_STOP_REQUESTED || lState == CPatternInstanceGroove::STATE_STOPPING;
    }
    // A retriggering cell still counts as running and keeps the playing look, although PaintCell
    // draws no progress bar in that state.
    BOOL IsCellRunning(const CPatternInstanceGroove& cell)
    {
        const LONG lState = cell.GetPlayState();
        return lState == CPatternInstanceGroove::STATE_PLAYING || lState == CPatternInstanceGroove::STATE_RETRIGGER;
    }

    // Blends by stretching a one-pixel bitmap of the colour over the rectangle, with bAlpha as the
    // weight of the whole source: 64 gives about a quarter of the colour, 130 about half. An empty
    // rectangle or a failed bitmap leaves the drawing as it was, so callers need not check.
    void ShadeRect(CDC* pDC, const CRect& rc, COLORREF cr, BYTE bAlpha)
    {
        if (rc.IsRectEmpty())
            return;
        // A constant-alpha blend of one colour over what is drawn.
        CDC shade;
        if (!shade.CreateCompatibleDC(pDC))
            return;
        CBitmap bitmap;
        if (!bitmap.CreateCompatibleBitmap(pDC, 1, 1))
            return;
        CBitmap* pOld = shade.SelectObject(&bitmap);
        shade.SetPixel(0, 0, cr);
        BLENDFUNCTION blend{AC_SRC_OVER, 0, bAlpha, 0};
        pDC->AlphaBlend(rc.left, rc.top, rc.Width(), rc.Height(), &shade, 0, 0, 1, 1, blend);
        shade.SelectObject(pOld);
    }

    // The title bar of the colour over the rectangle: the colour, a bevel of grey at alpha 96, 64
    // and 32 (each pass shading the top row, the left and the right column, then one pixel in from
    // the left, top and right), and the colour again inside.
    void PaintTitleBar(CDC* pDC, const CRect& title, COLORREF crTitle)
    {
        pDC->FillSolidRect(&title, crTitle);
        // Each pass moves the left, top and right edges in by one and leaves the bottom, so the
        // bevel is three pixels deep and open below. The edges are cut to the title because on a
        // very narrow title the two sides cross before the last pass is done.
        CRect bevel = title;
        const BYTE alphas[] = {96, 64, 32};
        for (BYTE bAlpha : alphas)
        {
            CRect edge;
            edge.IntersectRect(CRect(bevel.left, bevel.top, bevel.right, bevel.top + 1), title);
            ShadeRect(pDC, edge, RGB(127, 127, 127), bAlpha);
            edge.IntersectRect(CRect(bevel.left, bevel.top, bevel.left + 1, bevel.bottom), title);
            ShadeRect(pDC, edge, RGB(127, 127, 127), bAlpha);
            edge.IntersectRect(CRect(bevel.right - 1, bevel.top, bevel.right, bevel.bottom), title);
            ShadeRect(pDC, edge, RGB(127, 127, 127), bAlpha);
            bevel.left += 1;
            bevel.top += 1;
            bevel.right -= 1;
        }
        CRect inner;
        if (inner.IntersectRect(bevel, title))
            pDC->FillSolidRect(&inner, crTitle);
    }

    // The high bit of GetKeyState tells whether the key was down as of the message being handled,
    // so a modifier is matched to the click it came with even if it has been let go since.
    BOOL ModifierDown(int nKey) { return (::GetKeyState(nKey) & 0x8000) != 0 ? TRUE : FALSE; }
}

CGrooveViewTracks::CGrooveViewTracks()
{
    m_skinPlaying.SetBitmap(17084, 4, 4, 11, 4);
    m_skinIdle.SetBitmap(17086, 4, 4, 11, 4);
    m_skinEmpty.SetBitmap(17085, 4, 4, 11, 4);
    m_skinStopping.SetBitmap(17110, 4, 4, 11, 4);
    m_oneShotMark.LoadBitmap(17128);
    m_inTimeMark.LoadBitmap(17127);
}

CGrooveViewTracks::~CGrooveViewTracks()
{
    // Cleared before the tools are deleted, so that the base class is not left with a capturing
    // tool that no longer exists.
    SetCapturingTool(nullptr);
    delete m_pLassoTool;
    delete m_pSelectionTool;
    delete m_pNewTrackCell;
    if (CGrooveColumns* pColumns = FindGrooveColumns(); pColumns && pColumns->GetCellGrid() == this)
        pColumns->SetCellGrid(nullptr);
    if (m_bLinked)
    {
        // The track-row manager is the main frame's; it may be gone already at exit.
        m_bLinked = FALSE;
    }
    // The buttons were handed over with AddControl; this destructor only drops its own pointers to
    // them.
    m_pRecordArm = nullptr;
    m_pQuantize = nullptr;
    m_pReset = nullptr;
}

// ---- helpers ----

CGroovePane* CGrooveViewTracks::Model() const
{
    return FindGroovePane();
}

CMidiDoc* CGrooveViewTracks::Document() const
{
    CGroovePane* pModel = Model();
    return pModel ? pModel->GetDocument() : nullptr;
}

// Null when there is no main frame; callers then fall back to the fixed row height and a scroll
// position of 0. The manager is asked for on each use and not stored, because it belongs to the
// frame and may be gone before this view.
CVScrollMgr* CGrooveViewTracks::RowMgr()
{
    IArrangeFrame* pFrame = GetArrangeFrame();
    return pFrame ? pFrame->GetTrackRowsMgr() : nullptr;
}

// The one place where a row becomes a track. A negative row, a row the document refuses and a
// missing document all give null, so callers can pass raw sums such as r + nRows.
CTrack* CGrooveViewTracks::TrackAt(int nRow)
{
    CMidiDoc* pDoc = Document();
    CTrack* pTrack = nullptr;
    if (!pDoc || nRow < 0 || pDoc->GetTrackByIndex(nRow, &pTrack) != S_OK)
        return nullptr;
    return pTrack;
}

int CGrooveViewTracks::TrackCount()
{
    CMidiDoc* pDoc = Document();
    return pDoc ? pDoc->GetTrackCount() : 0;
}

int CGrooveViewTracks::GetFirstRow()
{
    CVScrollMgr* pMgr = RowMgr();
    return pMgr ? pMgr->GetTop() : 0;
}

// At least 1 in all cases, because callers divide by it when there is no row manager.
int CGrooveViewTracks::GetRowHeight()
{
    CVScrollMgr* pMgr = RowMgr();
    const int h = pMgr ? pMgr->UnitsToPixels(1) : kDefaultRowHeight;
    return h > 0 ? h : 1;
}

// Left edge of a groove in client coordinates, negative for grooves scrolled off to the left. With
// cells 73 wide and groove 2 first in view, groove 5 starts at 219 and groove 1 at -73. GrooveAtX
// goes the other way through the columns object, so both must work from the same first groove and
// width.
int CGrooveViewTracks::GrooveX(int nGroove)
{
    CGroovePane* pModel = Model();
    const int nFirst = pModel ? pModel->GetFirstVisibleGroove() : 0;
    const int nWidth = pModel ? pModel->GetCellWidth() : CGroovePane::kDefaultCellWidth;
    return (nGroove - nFirst) * nWidth;
}

// ---- geometry ----

CRect CGrooveViewTracks::GetCellsArea()
{
    // The client area less the play-source strip on the right and the button band below. The max
    // calls keep the rectangle from turning inside out in a window smaller than either; it is then
    // empty, hit tests fail and no cell is painted.
    CRect rc;
    GetClientRect(&rc);
    rc.right = std::max(rc.left, rc.right - kStripWidth);
    rc.bottom = std::max(rc.top, rc.bottom - kBandHeight);
    return rc;
}

CRect CGrooveViewTracks::GetRowRect(int nRow)
{
    CVScrollMgr* pMgr = RowMgr();
    const int nFirst = GetFirstRow();
    const int h = GetRowHeight();
    // Takes an absolute row, unlike GetCellRect, which takes a row counted from the first one in
    // view. One pixel at the top is left out as the gap between rows: with 36-pixel rows and row 1
    // first in view, row 3 spans 73 to 108.
    const int top = pMgr ? pMgr->UnitsToPixels(nRow - nFirst) + 1 : (nRow - nFirst) * h + 1;
    const int bottom = pMgr ? pMgr->UnitsToPixels(nRow - nFirst + 1) : (nRow - nFirst + 1) * h;
    return CRect(0, top, GetCellsArea().right, bottom);
}

CRect CGrooveViewTracks::GetCellRect(int nVisibleRow, int nGroove)
{
    const int x0 = GrooveX(nGroove);
    const int x1 = GrooveX(nGroove + 1);
    const int h = GetRowHeight();
    // The cell is inset in its column and row by 1 pixel on the left, 2 on the right and 2 at the
    // top. With 73-pixel columns and no scrolling, groove 2 runs from 147 to 217. The height is a
    // constant and does not follow the row height.
    return CRect(x0 + 1, nVisibleRow * h + 2, std::max(x1, x0 + 1) - 2, nVisibleRow * h + 2 + kCellHeight);
}

int CGrooveViewTracks::GrooveAtX(int x)
{
    CGroovePane* pModel = Model();
    return pModel ? GetGrooveColumns()->GrooveAtX(x) : 0;
}

CRect CGrooveViewTracks::GetPlaySourceIconRect(int nRow)
{
    const CRect row = GetRowRect(nRow);
    // The icon is 20 by 17 pixels, the size of one image in the strip that OnDraw copies from.
    // ClickPlaySourceIcon and UpdateIconHover test against this same rectangle, so a change of
    // size has to be made here and in OnDraw together.
    const int x = GetCellsArea().right + 5;
    return CRect(x, row.top + 8, x + 20, row.top + 8 + 17);
}

short CGrooveViewTracks::GetTrackIdAtRow(int nRow)
{
    CTrack* pTrack = TrackAt(nRow);
    // A frozen track gives the same -1 as a row without a track, in line with HitTestCell, which
    // finds no cell on such a track either.
    if (!pTrack || pTrack->IsFrozen())
        return static_cast<short>(0xFFFF);
    return pTrack->GetId();
}

// The current cell is the crossing of the document's active track with the model's current groove.
// Both outputs stay -1 unless the active container is one of the tracks. Model() needs no check
// inside the loop, because Document() was itself reached through it.
void CGrooveViewTracks::GetCurrentCell(int* pnRow, int* pnGroove)
{
    *pnRow = -1;
    *pnGroove = -1;
    CMidiDoc* pDoc = Document();
    if (!pDoc)
        return;
    const short nActive = pDoc->GetActiveContainerId();
    const int nCount = pDoc->GetTrackCount();
    for (int i = 0; i < nCount; ++i)
    {
        CTrack* pTrack = TrackAt(i);
        if (pTrack && pTrack->GetId() == nActive)
        {
            *pnRow = i;
            *pnGroove = Model()->GetCurrentGroove();
            return;
        }
    }
}

// Finds the cell under a client point, or null. The outputs are optional and are set before the
// first test, so after a miss they read kPartNone and -1 whatever the reason. A hit needs an
// unfrozen track, a cell in the slot and a point more than 4 pixels inside both column edges. A
// found cell can still come with kPartNone, so callers that care must check the part as well.
CPatternInstanceGroove* CGrooveViewTracks::HitTestCell(CPoint pt, int* pnPart, int* pnRow, int* pnGroove,
                                                        CTrack** ppTrack)
{
    int nPartLocal = kPartNone;
    int nRowLocal = -1;
    int nGrooveLocal = -1;
    pnPart = pnPart ? pnPart : &nPartLocal;
    pnRow = pnRow ? pnRow : &nRowLocal;
    pnGroove = pnGroove ? pnGroove : &nGrooveLocal;
    *pnPart = kPartNone;
    *pnRow = -1;
    *pnGroove = -1;
    if (ppTrack)
        *ppTrack = nullptr;
    if (!GetCellsArea().PtInRect(pt) || !Model())
        return nullptr;
    CVScrollMgr* pMgr = RowMgr();
    const int h = GetRowHeight();
    const int nRow = GetFirstRow() + (pMgr ? pMgr->PixelsToUnits(pt.y) : pt.y / h);
    CTrack* pTrack = TrackAt(nRow);
    if (!pTrack || pTrack->IsFrozen())
        return nullptr;
    const int nGroove = GrooveAtX(pt.x);
    CPatternInstanceGroove* pCell = nullptr;
    if (pTrack->GetGrooveInstanceInSlotChecked(nGroove, &pCell) != S_OK || !pCell)
        return nullptr;
    if (!(GrooveX(nGroove) + 4 < pt.x && pt.x < GrooveX(nGroove + 1) - 4))
        return nullptr;
    *pnRow = nRow;
    *pnGroove = nGroove;
    if (ppTrack)
        *ppTrack = pTrack;
    // Parts go by the distance from the row's top, not by the cell's own rectangle: up to and
    // including kTitleHeight is the title, and what follows below 32 is the body. In a 36-pixel
    // row a point 33 pixels down gives the cell but neither part.
    const int top = (nRow - GetFirstRow()) * h;
    if (top <= pt.y && pt.y <= top + kTitleHeight)
        *pnPart = kPartTitle;
    else if (pt.y < top + 32)
        *pnPart = kPartBody;
    return pCell;
}

// ---- the model's and the main frame's calls ----

void CGrooveViewTracks::InvalidateGrooveColumn(int nGroove)
{
    if (!m_hWnd)
        return;
    const CRect area = GetCellsArea();
    CRect cell = GetCellRect(0, nGroove);
    // GetCellRect leaves out the column's margins, so the strip is widened to cover them: with
    // 73-pixel columns groove 0's cell spans 1 to 71 and the strip -1 to 73. The full height is
    // taken because the current groove's band also shows between the cells.
    InvalidateRect(CRect(cell.left - 2, area.top, cell.right + 2, area.bottom), FALSE);
}

void CGrooveViewTracks::InvalidateCell(LONG lInstanceId)
{
    if (!m_hWnd)
        return;
    int nRow = -1;
    int nGroove = -1;
    if (CGroovePane* pModel = Model())
        pModel->LocateCell(static_cast<DWORD>(lInstanceId), &nRow, &nGroove, nullptr);
    // An id the model cannot place has no rectangle to repaint, so the whole grid is redrawn; the
    // cell may just have left the place where it is still shown.
    if (nRow < 0 || nGroove < 0)
    {
        Invalidate(FALSE);
        return;
    }
    InvalidateRect(GetCellRect(nRow - GetFirstRow(), nGroove), FALSE);
}

void CGrooveViewTracks::InvalidatePlaySourceStrip()
{
    if (!m_hWnd)
        return;
    CRect rc;
    GetClientRect(&rc);
    rc.left = GetCellsArea().right;
    InvalidateRect(rc, TRUE);
}

// Returns 1 when the wheel turned over this window and 0 when the pointer is elsewhere, so that
// the caller can offer it to another view. While this window holds the capture the wheel is
// swallowed without scrolling, since a scroll would shift the rows under a press or drag in
// progress.
int CGrooveViewTracks::HandleMouseWheel(UINT, short zDelta, CPoint ptScreen)
{
    if (m_hWnd == nullptr)
        return 0;
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    if (!client.PtInRect(ptScreen))
        return 0;
    if (::GetCapture() == m_hWnd)
        return 1;
    if (CVScrollMgr* pMgr = RowMgr())
    {
        const int nCode = SB_THUMBTRACK;
        GetClientRect(&client);
        // A thumb position is passed instead of a line code, so several notches move in one call:
        // a delta of 240 at first row 5 asks for row 3. The range is one more than the track
        // count, which leaves a row below the last track where the cell of a drop there is shown.
        pMgr->OnScroll(&nCode, GetFirstRow() - zDelta / 120, client.Height(), TrackCount() + 1);
    }
    Invalidate(FALSE);
    return 1;
}

BOOL CGrooveViewTracks::IsActiveEditTarget()
{
    return IsViewEditTarget(GetDocument(), this);
}

void CGrooveViewTracks::TakeEditFocus()
{
    TakeViewEditFocus(GetDocument(), this);
}

// Runs the trigger queue and brings the Record button back in line with the model, which can also
// be armed from the grid's menu. The button is touched only when the two differ, so the repeated
// calls from the tick cost no repaint.
void CGrooveViewTracks::RefreshPeriodic()
{
    CGroovePane* pModel = Model();
    if (!pModel)
        return;
    pModel->ProcessTriggerQueue();
    if (m_pRecordArm && (m_pRecordArm->GetValue() >= 0.5) != (pModel->IsRecordArmed() != FALSE))
    {
        m_pRecordArm->SetValue(pModel->IsRecordArmed() ? 1.0 : 0.0, FALSE);
        OnControlLayout(m_pRecordArm);
        InvalidateControl(m_pRecordArm, nullptr);
    }
}

// ---- creation, layout and scrolling ----

namespace
{
    // The grid whose hover timer runs (one for the program).
    HWND g_hHoverTimerWnd = nullptr;
    constexpr UINT_PTR kHoverTimer = 77;
}


int CGrooveViewTracks::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CNWView::OnCreate(lpcs) == -1)
        return -1;
    // Made first because LayoutControls does nothing while there is no tooltip control, and the
    // buttons added below have to be laid out.
    GetToolTipCtrl();
    m_rcControls.SetRectEmpty();

    m_pRecordArm = new CNWMultiBtn(this, TRUE);
    m_pRecordArm->SetBitmap(17129, 1, 1, 0);
    m_pRecordArm->SetValue(0.0, FALSE);
    AddControl(m_pRecordArm, TRUE, FALSE);

    m_pQuantize = new CNWMultiBtn(this, FALSE);
    m_pQuantize->SetBitmap(17131, 1, 1, 0);
    // The caption in colour 8, centred, hot or not, in the button's own font.
    NWAppearance look{};
    look.crText = GetSkinColor(8);
    look.crTextOn = GetSkinColor(8);
    look.nTextAlign = 1;
    look.dwStyle = (1u << NWS_NAME) | (1u << NWS_OWNFONT);
    look.dwMask = NWM_TEXT | NWM_TEXTON | NWM_NAME | NWM_TEXTALIGN | NWM_TEXTMARGIN | NWM_OWNFONT;
    m_pQuantize->SetColors(look);
    LOGFONT lf{};
    if (CFont* pFont = CNWControl::GetSmallFont())
        pFont->GetLogFont(&lf);
    m_pQuantize->SetFont(lf);
    AddControl(m_pQuantize, TRUE, FALSE);

    m_pReset = new CNWMultiBtn(this, FALSE);
    m_pReset->SetBitmap(17130, 1, 1, 0);
    AddControl(m_pReset, TRUE, FALSE);

    // Invisible and disabled: presses over the strip reach the play-source icons.
    m_pSourceTip = new CNWTooltipArea(this);
    AddControl(m_pSourceTip, FALSE, FALSE);

    m_sourceStrip.Attach(static_cast<HBITMAP>(
        ::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(17135), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    // The setting is read once here, so a change reaches only grids made afterwards. It decides in
    // ClickCell and RightClickCell whether the press or the release acts.
    CAppConfig* pConfig = GetAppConfig();
    m_bTriggerOnPress = pConfig && pConfig->GetMouseDnTrigger() != 0 ? TRUE : FALSE;
    GetGrooveColumns()->SetCellGrid(this);
    // The lasso first, then the selection tool: a press on a cell is the selection tool's.
    m_pLassoTool = new CLassoTool(this);
    m_pLassoTool->Enable(TRUE);
    AppendTool(m_pLassoTool);
    m_pSelectionTool = new CSelectionTool(this);
    m_pSelectionTool->Enable(TRUE);
    AppendTool(m_pSelectionTool);
    // The result is kept so that OnDestroy revokes only a registration that succeeded.
    m_bDropTargetRegistered = m_dropTarget.Register(this);
    return 0;
}

void CGrooveViewTracks::OnDestroy()
{
    // The edit context must not keep a destroyed view as its target, or later edit commands would
    // still be routed to it.
    if (IsActiveEditTarget())
    {
        if (CEditContext* pContext = GetViewEditContext(GetDocument()))
            pContext->SetActiveTarget(nullptr);
    }
    if (CGrooveColumns* pColumns = FindGrooveColumns())
    {
        pColumns->GetColumnScrollMgr().RemoveWindow(this);
        if (pColumns->GetCellGrid() == this)
            pColumns->SetCellGrid(nullptr);
    }
    // The timer ends with the window, but the program-wide note of its owner does not. A window
    // made later could get the same handle and would then take its timer for already running.
    if (g_hHoverTimerWnd == m_hWnd)
        g_hHoverTimerWnd = nullptr;
    if (m_bDropTargetRegistered)
        m_dropTarget.Revoke();
    m_bDropTargetRegistered = FALSE;
    RemovePreviewCells();
    if (GetCapturingTool())
        GetCapturingTool()->Cancel();
    // A drag still under way can hold an open copy or move command. Each member is cleared before
    // its command is cancelled, so it does not point at a deleted one, and the commands are
    // cancelled because the drag did not end in a drop.
    for (CMvCommand** ppCommand : {&m_pCopyCommand, &m_pMoveCommand})
        if (CMvCommand* pCommand = *ppCommand)
        {
            *ppCommand = nullptr;
            pCommand->CancelAndDelete();
        }
    CView::OnDestroy();
}

void CGrooveViewTracks::OnInitialUpdate()
{
    CNWView::OnInitialUpdate();
    // The columns scroll with the header's.
    if (CGroovePane* pModel = Model(); pModel && m_hWnd)
    {
        GetGrooveColumns()->GetColumnScrollMgr().AddWindow(this);
        CRect client;
        GetClientRect(&client);
        GetGrooveColumns()->OnGrooveScroll(nullptr, 0, 0, client);
    }
    Invalidate(FALSE);
}

void CGrooveViewTracks::LayoutControls()
{
    if (!m_hWnd || GetToolTipPtr() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    m_rcControls = client;
    // An empty client area gives an empty band, and OnDraw and the hit tests take an empty
    // m_rcControls to mean that there are no buttons.
    m_rcControls.top = std::max(client.top, client.bottom - kBandHeight);
    if (client.Width() <= 0)
        m_rcControls.SetRectEmpty();
    CNWMultiBtn* buttons[] = {m_pRecordArm, m_pQuantize, m_pReset};
    if (m_pSourceTip)
    {
        const CRect strip(std::max(client.left, client.right - kStripWidth), client.top, client.right,
                          std::max(client.top, m_rcControls.IsRectEmpty() ? client.bottom : m_rcControls.top));
        m_pSourceTip->SetPosition(strip.TopLeft(), FALSE);
        m_pSourceTip->SetSize(strip.Size(), FALSE);
    }
    if (m_rcControls.IsRectEmpty())
    {
        for (CNWMultiBtn* p : buttons)
            if (p)
                p->SetVisible(FALSE);
        return;
    }
    // The 6 covers the two 3-pixel gaps between three buttons. With buttons 20 wide in a band of
    // 200 the total is 66, so they start at 67, 90 and 113 and end at 133, leaving 67 on both
    // sides. In a band narrower than the total the row starts at the left edge and runs out on the
    // right.
    int nTotal = 6;
    for (CNWMultiBtn* p : buttons)
        nTotal += p ? p->GetSize().cx : 0;
    int x = m_rcControls.left + std::max(0, m_rcControls.Width() - nTotal) / 2;
    for (CNWMultiBtn* p : buttons)
    {
        if (!p)
            continue;
        p->SetPosition(CPoint(x, m_rcControls.top + 1), FALSE);
        p->SetVisible(TRUE);
        OnControlLayout(p);
        x += p->GetSize().cx + 3;
    }
}

// Can be called for any control but acts on the quantize button alone, whose caption is the grid's
// label while snapping is on and a fixed text otherwise. Code that changes the snap setting has to
// call this to renew the caption, as RunTriggerQuantizeCommand does.
void CGrooveViewTracks::OnControlLayout(CNWControl* pControl)
{
    if (pControl != m_pQuantize || !m_pQuantize)
        return;
    CGroovePane* pModel = Model();
    CString caption;
    if (pModel && pModel->IsTriggerSnapOn())
        caption = CTimeGrid::GridLabel(pModel->GetTriggerGrid());
    else
        caption = LoadResString(kIdsChangeNow);
    m_pQuantize->SetName(caption);
}

void CGrooveViewTracks::OnSize(UINT nType, int cx, int cy)
{
    CNWView::OnSize(nType, cx, cy);
    CRect client;
    GetClientRect(&client);
    // The groove page and range follow the width, the rows' page the height.
    if (Model() != nullptr)
        GetGrooveColumns()->OnGrooveScroll(nullptr, 0, 0, client);
    if (CVScrollMgr* pMgr = RowMgr())
        pMgr->OnScroll(nullptr, 0, client.Height(), TrackCount() + 1);
}

void CGrooveViewTracks::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CView::OnHScroll(nSBCode, nPos, pScrollBar);
    if (FindGroovePane() != nullptr)
        GetGrooveColumns()->OnGrooveViewHScroll(this, nSBCode, nPos);
}

void CGrooveViewTracks::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    CView::OnVScroll(nSBCode, nPos, pScrollBar);
    if (CVScrollMgr* pMgr = RowMgr())
    {
        const int nCode = static_cast<int>(nSBCode);
        CRect client;
        GetClientRect(&client);
        pMgr->OnScroll(&nCode, static_cast<int>(nPos), client.Height(), TrackCount() + 1);
        Invalidate(FALSE);
    }
}

BOOL CGrooveViewTracks::OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT* pResult)
{
    // The test of pControl in each branch matters: an id without a control gives null, a button
    // that was not made is null too, and the two would compare equal. Ids that match none of the
    // four controls go to the base class.
    CNWControl* pControl = ControlFromId(static_cast<int>(nId));
    UINT nText = 0;
    if (pControl && pControl == m_pRecordArm)
        nText = kIdsTipRecordArm;
    else if (pControl && pControl == m_pQuantize)
        nText = kIdsTipQuantize;
    else if (pControl && pControl == m_pReset)
        nText = kIdsTipReset;
    else if (pControl && pControl == m_pSourceTip)
        nText = kIdsTipPlaySource;
    if (nText == 0)
        return CNWView::OnToolTipNeedText(nId, pNMHDR, pResult);
    COurToolTipCtrl* pTip = GetToolTipCtrl();
    if (pTip == nullptr)
        return FALSE;
    pTip->SetDispInfoText(reinterpret_cast<NMTTDISPINFO*>(pNMHDR), CString(LoadResString(nText)));
    return TRUE;
}

// ---- painting ----

void CGrooveViewTracks::OnDraw(CDC* pScreen)
{
    CRect clip;
    pScreen->GetClipBox(&clip);
    if (clip.IsRectEmpty())
        return;
    // Everything is drawn into a bitmap the size of the clip and copied over in one step, so that
    // blinking and progress redraws do not flicker. The window origin is moved to the clip's
    // corner, which lets the code below draw in plain client coordinates. If the bitmap cannot be
    // made, nothing is painted.
    CDC memDC;
    if (!memDC.CreateCompatibleDC(pScreen))
        return;
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(pScreen, clip.Width(), clip.Height()))
        return;
    CBitmap* pOldBitmap = memDC.SelectObject(&bitmap);
    memDC.SetWindowOrg(clip.left, clip.top);
    {
        CDC* pDC = &memDC;
        CAutoDCRestorer restore(pDC, 0x7FF);
        // The bold UI font's average character width, which a cell must pass three times to
        // show its name: once for the paint.
        m_nBoldAverageWidth = 6;
        if (CFont* pBold = CNWControl::GetBoldFont())
        {
            CFont* pOld = pDC->SelectObject(pBold);
            TEXTMETRIC tm{};
            if (pDC->GetTextMetrics(&tm))
                m_nBoldAverageWidth = tm.tmAveCharWidth;
            pDC->SelectObject(pOld);
        }
        CRect client;
        GetClientRect(&client);
        const CRect area = GetCellsArea();
        pDC->FillSolidRect(&client, GetSkinColor(214));

        // Layers go from back to front: background, the current groove's band, then for each row
        // the active track's band, the empty places, the cells, the icon, the focus frame and the
        // shade. The lasso, the button band, the outer frame and the header's drop mark follow
        // after all rows, so that no cell covers them.
        CGroovePane* pModel = Model();
        CMidiDoc* pDoc = Document();
        int nCurRow = -1;
        int nCurGroove = -1;
        GetCurrentCell(&nCurRow, &nCurGroove);
        if (pModel)
        {
            const int g = pModel->GetCurrentGroove();
            CRect band(GrooveX(g), area.top, std::min<int>(GrooveX(g + 1), area.right), area.bottom);
            if (band.Width() > 0)
                pDC->FillSolidRect(&band, GetSkinColor(147));
        }
        const int nFirst = GetFirstRow();
        const int nCount = TrackCount();
        const int h = GetRowHeight();
        const short nActive = pDoc ? pDoc->GetActiveContainerId() : static_cast<short>(0xFFFF);
        // Ends at the last track or at the first row that starts below the window, whichever comes
        // first. Without a model no row is drawn.
        for (int r = nFirst; pModel && r < nCount && (r - nFirst) * h < client.bottom; ++r)
        {
            CTrack* pTrack = TrackAt(r);
            const int v = r - nFirst;
            CRect row = GetRowRect(r);
            if (pTrack && pTrack->GetId() == nActive)
                pDC->FillSolidRect(CRect(0, row.top, client.right, row.bottom), GetSkinColor(147));
            const int gLast = GrooveAtX(area.right);
            for (int g = pModel->GetFirstVisibleGroove(); g <= gLast; ++g)
            {
                CRect cell = GetCellRect(v, g);
                CRect shown;
                shown.IntersectRect(cell, area);
                if (shown.IsRectEmpty() || !pDC->RectVisible(&shown))
                    continue;
                // Places that hold a cell are skipped here, because PaintCell below fills their
                // background itself.
                CPatternInstanceGroove* pCell = nullptr;
                if (pTrack && pTrack->GetGrooveInstanceInSlotChecked(g, &pCell) == S_OK && pCell)
                    continue;
                pDC->FillSolidRect(&cell, GetSkinColor(r == nCurRow || g == nCurGroove ? 222 : 221));
                m_skinEmpty.Draw(pDC, cell);
            }
            if (!pTrack)
                continue;
            pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) { PaintCell(pDC, v, cell, pTrack, nCurRow, nCurGroove); });
            const LONG lSource = pTrack->GetPlaySource();
            // The strip holds images 20 pixels wide: sources 0 to 2, then the same three for the
            // row under the pointer. Source 2 on the hot row gives image 5 and so offset 100. A
            // value other than 1 or 2 is shown as source 0.
            int nImage = lSource == 1 || lSource == 2 ? lSource : 0;
            if (r == m_nHotSourceRow)
                nImage += 3;
            if (m_sourceStrip.GetSafeHandle())
            {
                CDC icons;
                if (icons.CreateCompatibleDC(pDC))
                {
                    CBitmap* pOld = icons.SelectObject(&m_sourceStrip);
                    const CRect icon = GetPlaySourceIconRect(r);
                    pDC->BitBlt(icon.left, icon.top, 20, 17, &icons, nImage * 20, 0, SRCCOPY);
                    icons.SelectObject(pOld);
                }
            }
            if (IsActiveEditTarget())
            {
                // A focused cell is looked up by its id at each paint, so the frame follows it
                // when it moves to another row or groove. Without an id the stored row and groove
                // mark an empty place.
                int nFocusRow = m_nFocusRow;
                int nFocusGroove = m_nFocusGroove;
                if (m_lFocusId != -1)
                    pModel->LocateCell(static_cast<DWORD>(m_lFocusId), &nFocusRow, &nFocusGroove, nullptr);
                if (nFocusRow == r && nFocusGroove >= 0)
                {
                    CRect focus;
                    focus.IntersectRect(GetCellRect(v, nFocusGroove), area);
                    focus.DeflateRect(1, 1);
                    CPen pen(PS_SOLID, 2, GetSkinColor(230));
                    CPen* pOldPen = pDC->SelectObject(&pen);
                    CGdiObject* pOldBrush = pDC->SelectStockObject(NULL_BRUSH);
                    pDC->Rectangle(&focus);
                    pDC->SelectObject(pOldPen);
                    pDC->SelectObject(pOldBrush);
                }
            }
            // Drawn last in the row so that it dims the cells too. A bypassed track takes the
            // bypass shade even if it is frozen as well, and a frozen track loses its shade as
            // soon as its unfreezing is pending.
            CRect shade(0, row.top, area.right, row.bottom);
            if (pTrack->IsBypassed())
                ShadeRect(pDC, shade, ::GetSysColor(COLOR_3DDKSHADOW), 64);
            else if (pTrack->IsFrozen() && !pTrack->IsUnfreezePending())
                ShadeRect(pDC, shade, GetSkinColor(153), 64);
        }
        // A drop below the last track: the cell it would make, in the new track's row.
        if (pModel && m_pNewTrackCell)
            PaintCell(pDC, nCount - nFirst, *m_pNewTrackCell, nullptr, nCurRow, nCurGroove);
        if (IsLassoShown())
        {
            CRect lasso(GetLassoRect());
            // A lasso pulled up or to the left has its edges swapped, and without this step the
            // intersection below would come out empty.
            lasso.NormalizeRect();
            if (lasso.IntersectRect(lasso, area))
                ShadeRect(pDC, lasso, ::GetSysColor(COLOR_3DDKSHADOW), 130);
        }
        if (!m_rcControls.IsRectEmpty())
        {
            pDC->FillSolidRect(&m_rcControls, GetSkinColor(214));
            Paint(pDC);
        }
        CPen frame(PS_SOLID, 1, GetSkinColor(213));
        CPen* pOldPen = pDC->SelectObject(&frame);
        pDC->MoveTo(client.left, client.top);
        pDC->LineTo(client.left, client.bottom - 1);
        pDC->LineTo(client.right - 1, client.bottom - 1);
        pDC->LineTo(client.right - 1, client.top - 1);
        pDC->SelectObject(pOldPen);
        if (IsActiveEditTarget())
        {
            if (CEditContext* pContext = GetViewEditContext(GetDocument()))
                pContext->DrawFocusBrackets(pDC, client);
        }
        if (pModel && GetGrooveColumns()->IsHeaderDraggingGroove() && GetGrooveColumns()->GetHeaderDropGroove() >= 0)
        {
            // Where the header's dragged groove would land.
            const CRect cell = GetCellRect(0, GetGrooveColumns()->GetHeaderDropGroove());
            const CRect drop(cell.left, area.top, std::min<int>(cell.right, area.right), area.bottom);
            ShadeRect(pDC, drop, GetSkinColor(229), 64);
        }
    }
    pScreen->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memDC, clip.left, clip.top, SRCCOPY);
    // The old bitmap goes back into the DC because a bitmap cannot be deleted while it is
    // selected, and the local one is destroyed before the DC when the method ends.
    memDC.SelectObject(pOldBitmap);
}

// Paints one cell from its state at this moment. nVisibleRow counts from the first row in view.
// pTrack may be null and is not used, which lets OnDraw paint the preview of a drop below the last
// track, where there is no track yet.
void CGrooveViewTracks::PaintCell(CDC* pDC, int nVisibleRow, CPatternInstanceGroove& cell, CTrack* pTrack, int nCurRow,
                                  int nCurGroove)
{
    const int g = static_cast<int>(cell.GetSlot());
    const CRect area = GetCellsArea();
    CRect rc = GetCellRect(nVisibleRow, g);
    CRect shown;
    shown.IntersectRect(rc, area);
    if (shown.IsRectEmpty() || !pDC->RectVisible(&shown))
        return;
    (void)pTrack;
    const BOOL bPlaying = GetAudioTransport()->IsPlaying();
    const BOOL bWaiting = IsCellWaiting(cell);
    const BOOL bStopping = IsCellStopping(cell);
    const BOOL bActive = bWaiting || bStopping || IsCellRunning(cell);
    // The looks are 0 idle, 1 waiting, 2 playing and 3 stopping. Looks 1 and 3 blink by taking
    // their colours only while m_bBlinkPhase is set and falling to the idle branch otherwise. With
    // the transport stopped nothing blinks: a waiting cell shows steadily as playing and a
    // stopping one as idle.
    int nLook = bActive ? 2 : 0;
    if (bActive && bWaiting)
        nLook = bPlaying ? 1 : 2;
    else if (bActive && bStopping)
        nLook = bPlaying ? 3 : 0;

    COLORREF crFill;
    COLORREF crText;
    COneBorderSkin* pSkin;
    BOOL bHighlight = TRUE;
    if (nLook == 2 || (nLook == 1 && m_bBlinkPhase))
    {
        crFill = GetSkinColor(217);
        crText = GetSkinColor(224);
        pSkin = &m_skinPlaying;
    }
    else if (nLook == 3 && m_bBlinkPhase)
    {
        crFill = GetSkinColor(218);
        crText = GetSkinColor(225);
        pSkin = &m_skinStopping;
    }
    else
    {
        const int nRow = GetFirstRow() + nVisibleRow;
        crFill = GetSkinColor(nRow == nCurRow || g == nCurGroove ? 220 : 219);
        crText = GetSkinColor(226);
        pSkin = &m_skinIdle;
        bHighlight = FALSE;
    }
    pDC->FillSolidRect(&rc, crFill);
    pSkin->Draw(pDC, rc);

    // The title bar in the pattern's colour, bevelled: drawn once for its colour and size, then
    // copied.
    CRect title(rc.left, rc.top, rc.right, rc.top + kTitleHeight);
    // The bar sits inside the border that the skin has just drawn: 1 pixel in from the left, top
    // and right, and ending 2 pixels short of kTitleHeight.
    title.left += 1;
    title.top += 1;
    title.right -= 1;
    title.bottom -= 2;
    CAppConfig* pConfig = GetAppConfig();
    const COLORREF crTitle = !pConfig || pConfig->GetUsePatColors() != 0 ? cell.GetPatternColour() : GetSkinColor(54);
    CDC bitmaps;
    // Without a DC or a cached bitmap the bar is painted directly further down, so a shortage of
    // GDI resources costs speed but not the title. The marks, which need this DC, are then left
    // out.
    const BOOL bBitmaps = bitmaps.CreateCompatibleDC(pDC);
    if (CBitmap* pBar = bBitmaps ? TitleBar(pDC, crTitle, title.Width(), title.Height()) : nullptr)
    {
        CBitmap* pOld = bitmaps.SelectObject(pBar);
        pDC->BitBlt(title.left, title.top, title.Width(), title.Height(), &bitmaps, 0, 0, SRCCOPY);
        bitmaps.SelectObject(pOld);
    }
    else
        PaintTitleBar(pDC, title, crTitle);

    // The grip.
    const int yGrip = (title.top + title.bottom) / 2;
    for (int i = 0; i < 3; ++i)
    {
        // Three dots 10 pixels apart around the middle: a title from 2 to 70 gets them at 26, 36
        // and 46. Dots that would touch the ends of a narrow title are left out.
        const int x = (title.left + title.right) / 2 - 10 + 10 * i;
        if (x > title.left + 1 && x + 1 < title.right - 1)
        {
            pDC->FillSolidRect(x, yGrip, 2, 2, RGB(32, 32, 32));
            pDC->SetPixel(x + 1, yGrip + 1, RGB(192, 192, 192));
        }
    }

    // The one-shot and in-time marks.
    if (bBitmaps)
    {
        auto blit = [&](CBitmap& mark, int x, int y) {
            if (!mark.GetSafeHandle())
                return;
            // Cuts the 13-pixel mark at the right edge of the cell area, so that a cell only
            // partly in view does not draw it into the play-source strip.
            const int w = std::min(13, area.right - x);
            if (w <= 0)
                return;
            CBitmap* pOld = bitmaps.SelectObject(&mark);
            pDC->BitBlt(x, y, w, 9, &bitmaps, 0, 0, SRCCOPY);
            bitmaps.SelectObject(pOld);
        };
        if (cell.GetLoopMode() == CPatternInstanceGroove::LOOP_ONCE)
            blit(m_oneShotMark, title.right - 13 - 1, title.top + 1);
        if (cell.GetSync())
            blit(m_inTimeMark, title.left + 1, title.top + 1);
    }

    // The progress of a playing cell.
    const LONG lState = cell.GetPlayState();
    if (lState == CPatternInstanceGroove::STATE_PLAYING || bStopping)
    {
        // The length is at least 1 to avoid a division by zero, the position is held within the
        // length, and the product is 64-bit because ticks times pixels can pass the range of a
        // LONG. For a cell from 1 to 71 with length 1920 at position 960 the bar ends at 1 + 960 *
        // 69 / 1920 = 35, rounded down.
        const LONG lLength = std::max<LONG>(1, cell.GetLength());
        const LONG lPos = std::clamp<LONG>(cell.GetLoopPosition(), 0, lLength);
        const int right = rc.left + static_cast<int>(static_cast<LONGLONG>(lPos) * (rc.right - 1 - rc.left) / lLength);
        const COLORREF crBar = !bHighlight ? GetSkinColor(232) : GetSkinColor(bStopping ? 233 : 231);
        if (right > rc.left + 2)
            pDC->FillSolidRect(CRect(rc.left + 2, rc.top + kTitleHeight, right, rc.bottom - 4), crBar);
    }

    // The name.
    if (rc.Width() > 3 * m_nBoldAverageWidth)
    {
        // Reached only when the cell is wider than three average bold characters. With the width
        // of 6 that OnDraw assumes when it gets no font metrics, that means more than 18 pixels.
        CRect text(rc.left + 3, rc.top + 16, rc.right - 3, rc.bottom - 2);
        CFont* pOld = CNWControl::GetSmallFont() ? pDC->SelectObject(CNWControl::GetSmallFont()) : nullptr;
        pDC->SetTextColor(crText);
        pDC->SetBkMode(TRANSPARENT);
        pDC->DrawText(cell.GetDisplayName(), &text, DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS | DT_SINGLELINE);
        if (pOld)
            pDC->SelectObject(pOld);
    }

    if (cell.IsSelected())
    {
        CPen pen(PS_SOLID, 2, GetSkinColor(227));
        CPen* pOldPen = pDC->SelectObject(&pen);
        CGdiObject* pOldBrush = pDC->SelectStockObject(NULL_BRUSH);
        pDC->Rectangle(&rc);
        pDC->SelectObject(pOldPen);
        pDC->SelectObject(pOldBrush);
    }
}

// Returns a finished bar for the colour and size, made on first use. The bitmap stays owned by
// m_titleBars and is destroyed when a later call empties the cache, so a caller must copy from it
// at once, deselect it and not keep the pointer. Null comes back for an empty size or when GDI
// fails, and a failure caches nothing.
CBitmap* CGrooveViewTracks::TitleBar(CDC* pDC, COLORREF crTitle, int cx, int cy)
{
    if (cx <= 0 || cy <= 0)
        return nullptr;
    for (const std::unique_ptr<TitleBarBitmap>& pBar : m_titleBars)
    {
        if (pBar->crTitle == crTitle && pBar->cx == cx && pBar->cy == cy)
            return &pBar->bitmap;
    }
    // A project of many colours or sizes starts the cache again.
    if (m_titleBars.size() >= 64)
        m_titleBars.clear();
    auto pBar = std::make_unique<TitleBarBitmap>();
    pBar->crTitle = crTitle;
    pBar->cx = cx;
    pBar->cy = cy;
    CDC dc;
    if (!dc.CreateCompatibleDC(pDC) || !pBar->bitmap.CreateCompatibleBitmap(pDC, cx, cy))
        return nullptr;
    CBitmap* pOld = dc.SelectObject(&pBar->bitmap);
    PaintTitleBar(&dc, CRect(0, 0, cx, cy), crTitle);
    dc.SelectObject(pOld);
    // Added only once the bar is painted, so a search of the cache cannot find a blank one. The
    // vector holds pointers, so its growth does not move the bitmaps.
    m_titleBars.push_back(std::move(pBar));
    return &m_titleBars.back()->bitmap;
}

// ---- the document's hints and the tick ----

void CGrooveViewTracks::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    // The hint is a set of bits, and one call can carry several. Bit 0x800 is the tick and does
    // the timed work; the bits in 0x18 and 0x166 only repaint the whole grid. A double click on an
    // empty place sends at least 0x140, which shares bits with 0x166 and so redraws.
    if (!m_hWnd)
        return;
    if (lHint & 0x18)
        Invalidate(FALSE);
    if (lHint & 0x800)
    {
        CGroovePane* pModel = Model();
        // Other threads' triggers (remote control) run here, on the UI thread.
        if (pModel)
            pModel->RunRemoteTriggers();
        // The thinners let only some of the ticks through. The phase is flipped before the pending
        // cells are redrawn, so that they are painted in the new phase.
        if (m_blinkThinner.IsDue())
        {
            m_bBlinkPhase = m_bBlinkPhase ? 0 : 1;
            if (pModel)
                pModel->RedrawPendingCells();
        }
        if (m_progressThinner.IsDue())
        {
            const int nFirst = GetFirstRow();
            const int nCount = TrackCount();
            for (int r = nFirst; r < nCount; ++r)
            {
                CTrack* pTrack = TrackAt(r);
                if (!pTrack || pTrack->IsFrozen())
                    continue;
                pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
                    if (cell.GetPlayState() != CPatternInstanceGroove::STATE_PLAYING)
                        return;
                    CRect rc = GetCellRect(r - nFirst, static_cast<int>(cell.GetSlot()));
                    // Uses the same top and bottom offsets as the bar in PaintCell, so a playing
                    // cell repaints the part where its progress shows and not its title. A change
                    // to the bar's place has to be made in both methods.
                    InvalidateRect(CRect(rc.left, rc.top + kTitleHeight, rc.right, rc.bottom - 4), FALSE);
                });
            }
        }
        // The recorder's records, turned into recordings every tick while a pass runs, so the
        // arrangement's snapshot follows the performance.
        if (CGroovePaneRecorder* pRecorder = pModel ? pModel->GetRecorder() : nullptr; pRecorder && pRecorder->IsRecording())
            pRecorder->Drain();
        const DWORD dwNow = ::GetTickCount();
        // Unsigned subtraction keeps this right when the tick count wraps round: from 0xFFFFFFF0
        // to 0x64 it gives 116, which is over 100, and the periodic work runs.
        if (dwNow - m_dwLastPeriodic > 100)
        {
            m_dwLastPeriodic = dwNow;
            RefreshPeriodic();
        }
    }
    if (lHint & 0x166)
        Invalidate(FALSE);
}

// ---- mouse ----

int CGrooveViewTracks::ClickCell(CPoint pt, BOOL bLasso, BOOL bPress)
{
    // Serves both halves of a left click. For a press, 1 keeps the mouse tools out and 0 lets
    // OnLButtonDown offer it to them; the result of a release is not used. When presses trigger,
    // the release does nothing, and a press on a title returns 0 so that a tool can take it. When
    // releases trigger, the press is only remembered and the release does the work.
    int nPart = kPartNone;
    int nRow = -1;
    int nGroove = -1;
    CPatternInstanceGroove* pCell = HitTestCell(pt, &nPart, &nRow, &nGroove, nullptr);
    const BOOL bCtrl = ModifierDown(VK_CONTROL);
    const BOOL bShift = ModifierDown(VK_SHIFT);
    const BOOL bAlt = ModifierDown(VK_MENU);
    CGroovePane* pModel = Model();
    if (m_bTriggerOnPress)
    {
        if (!bPress || !pCell)
            return 0;
        SetFocusCell(static_cast<LONG>(pCell->GetInstanceId()), nRow, nGroove);
        // With Ctrl, Shift or a lasso the user is building up a selection, so the other cells must
        // keep theirs.
        if (!bCtrl && !bShift && !bLasso)
            SelectOnlyFocusCell();
        if (nPart != kPartBody)
            return 0;
        pModel->TriggerCell(pCell, nRow, nGroove, bCtrl, bShift, bAlt);
        return 1;
    }
    if (bPress)
    {
        // Cell and part are kept for the release to compare with. Shift on a body returns 1, so
        // the tools do not start a gesture on a press that is to become a shifted trigger.
        m_lPressedId = pCell ? static_cast<LONG>(pCell->GetInstanceId()) : -1;
        m_nPressedPart = nPart;
        return nPart == kPartBody && bShift ? 1 : 0;
    }
    if (!pCell)
        return 1;
    SetFocusCell(static_cast<LONG>(pCell->GetInstanceId()), nRow, nGroove);
    if (!bCtrl && !bShift && !bLasso)
        SelectOnlyFocusCell();
    // Triggers only when press and release both fall on the body of the same cell. Pressing cell 7
    // and letting go over cell 8 moves the focus to 8 but triggers neither.
    if (static_cast<LONG>(pCell->GetInstanceId()) == m_lPressedId && nPart == kPartBody && m_nPressedPart == kPartBody)
        pModel->TriggerCell(pCell, nRow, nGroove, bCtrl, bShift, bAlt);
    return 1;
}

void CGrooveViewTracks::RightClickCell(CPoint pt, BOOL bPress)
{
    // Follows the same setting as ClickCell: either the press opens the menu, or the press is
    // remembered and the release opens it if it falls on the same part of the same cell. The cell
    // gets the focus but the selection is left alone, and the menu's in-time, from-start and
    // one-shot commands act on the selected cells when there are some.
    int nPart = kPartNone;
    int nRow = -1;
    int nGroove = -1;
    CPatternInstanceGroove* pCell = HitTestCell(pt, &nPart, &nRow, &nGroove, nullptr);
    if (m_bTriggerOnPress)
    {
        if (bPress && pCell && (nPart == kPartTitle || nPart == kPartBody))
        {
            SetFocusCell(static_cast<LONG>(pCell->GetInstanceId()), nRow, nGroove);
            ShowCellMenu(pt, nRow, nGroove, pCell);
        }
        return;
    }
    if (bPress)
    {
        m_lPressedId = pCell ? static_cast<LONG>(pCell->GetInstanceId()) : -1;
        m_nPressedPart = nPart;
        return;
    }
    if (pCell && static_cast<LONG>(pCell->GetInstanceId()) == m_lPressedId && nPart == m_nPressedPart &&
        (nPart == kPartTitle || nPart == kPartBody))
    {
        SetFocusCell(static_cast<LONG>(pCell->GetInstanceId()), nRow, nGroove);
        ShowCellMenu(pt, nRow, nGroove, pCell);
    }
}

void CGrooveViewTracks::ClickPlaySourceIcon(CPoint pt, BOOL bAlt)
{
    CVScrollMgr* pMgr = RowMgr();
    const int nRow = GetFirstRow() + (pMgr ? pMgr->PixelsToUnits(pt.y) : pt.y / GetRowHeight());
    const CRect icon = GetPlaySourceIconRect(nRow);
    if (!icon.PtInRect(pt))
        return;
    CTrack* pTrack = TrackAt(nRow);
    if (!pTrack || pTrack->IsFrozen())
        return;
    const LONG c = pTrack->GetPlaySource();
    // Plain clicks go round from 0 to 1 to 2 and back to 0. With Alt the choice is between 2 and
    // 0: from 0 or 1 it goes to 2, and from 2 to 0.
    pTrack->SetPlaySource(bAlt ? (c == 2 ? 0 : 2) : (c + 1) % 3);
    if (CGroovePane* pModel = Model())
        pModel->PostViewUpdate();
    InvalidateRect(icon, FALSE);
}

void CGrooveViewTracks::OnLButtonDown(UINT nFlags, CPoint point)
{
    TakeEditFocus();
    MarkClipboardTarget(Document());
    CNWControl* pControl = ControlFromPoint(point);
    // Buttons get their press through the base class. The tip area over the play-source strip is a
    // control too, but it is let through, or the icons under it could not be clicked.
    if (m_rcControls.PtInRect(point) || (pControl && pControl != m_pSourceTip))
    {
        CNWView::OnLButtonDown(nFlags, point);
        return;
    }
    if (HitTestCell(point, nullptr, nullptr, nullptr, nullptr))
    {
        // A press on a cell may turn into a drag: 2 stands for a copy, 1 for a move. The cells
        // stay as they are until OnMouseMove sees the pointer go far enough, and the capture makes
        // the moves and the release arrive even from outside the window.
        m_nPendingPress = (nFlags & MK_CONTROL) ? 2 : 1;
        m_ptDragPress = point;
        m_ptDragLast = point;
        SetCapture();
    }
    const BOOL bInCells = GetCellsArea().PtInRect(point);
    // A tool in the middle of its gesture is asked first and can keep the press. After it come the
    // play-source icon and the cells, and the other tools get what ClickCell leaves to them.
    if (bInCells && GetCapturingTool() && CallTool(GetCapturingTool(), WM_LBUTTONDOWN, nFlags, point.x, point.y))
        return;
    ClickPlaySourceIcon(point, ModifierDown(VK_MENU));
    if (ClickCell(point, FALSE, TRUE) == 0 && bInCells)
        OfferToTools(WM_LBUTTONDOWN, nFlags, point);
    Invalidate(FALSE);
}

void CGrooveViewTracks::OnLButtonUp(UINT nFlags, CPoint point)
{
    const int nPending = m_nPendingPress;
    // Cleared at once so that no later mouse move starts a drag from a button that is already up.
    // The saved value still tells a press on a cell from a press on a button further down.
    m_nPendingPress = 0;
    // Asked before the tool sees the release, because the tool may take the lasso down. ClickCell
    // has to know that the release ended a lasso, or it would reduce the selection to one cell.
    const BOOL bLasso = IsLassoShown();
    if (GetCapturingTool() && CallTool(GetCapturingTool(), WM_LBUTTONUP, nFlags, point.x, point.y))
    {
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        ClickCell(point, bLasso, FALSE);
        return;
    }
    // Capture and a focused control without a pending cell press mean that a button of the band
    // was pressed, so the release belongs to that button.
    if (GetFocusControl() != nullptr && ::GetCapture() == m_hWnd && nPending == 0)
    {
        CNWView::OnLButtonUp(nFlags, point);
        return;
    }
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    ClickCell(point, bLasso, FALSE);
    OfferToTools(WM_LBUTTONUP, nFlags, point);
}

void CGrooveViewTracks::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // Beside the cells only the play-source icons count the second click.
    if (!GetCellsArea().PtInRect(point))
    {
        ClickPlaySourceIcon(point, ModifierDown(VK_MENU));
        return;
    }
    // The view's own double-click handling gives it to the control that the first click
    // focused; a click on the cells focuses none, so a control pressed before (a button of the
    // band) would take a press it never gets the release of.
    const auto finish = [&] {
        CNWControl* pFocus = GetFocusControl();
        if (pFocus && pFocus->HitTest(point))
            CNWView::OnLButtonDblClk(nFlags, point);
        else
            LetGoCapture();
    };
    if (GetCapturingTool() && CallTool(GetCapturingTool(), WM_LBUTTONDBLCLK, nFlags, point.x, point.y))
    {
        finish();
        return;
    }
    int nPart = kPartNone;
    int nRow = -1;
    int nGroove = -1;
    CPatternInstanceGroove* pCell = HitTestCell(point, &nPart, &nRow, &nGroove, nullptr);
    // Two clicks on a body act as two clicks.
    if (pCell && nPart == kPartBody)
    {
        OnLButtonDown(nFlags, point);
        return;
    }
    if (!pCell)
    {
        nRow = RowAtY(point.y);
        nGroove = GrooveAtX(point.x);
    }
    // Below the tracks or on a frozen track a double click only reaches the tools.
    CTrack* pTrack = TrackAt(nRow);
    if (CMidiDoc* pDoc = Document(); pDoc && Model() && pTrack && !pTrack->IsFrozen())
    {
        m_pHitCell = pCell;
        m_nHitPart = nPart;
        // The hint gathers what has changed, and the views are told once at the end. It starts at
        // 256, gains 0x20 when the active track changes and 0x40 when the active cell does, so a
        // cell on another track gives 352.
        LPARAM lHint = 256;
        const short nId = GetTrackIdAtRow(nRow);
        if (nId != pDoc->GetActiveContainerId())
        {
            pDoc->SetActiveContainer(nId, FALSE, nullptr);
            lHint = 288;
        }
        Model()->SetCurrentGroove(nGroove);
        if (pCell)
        {
            const LONG lId = static_cast<LONG>(pCell->GetInstanceId());
            if (lId != pDoc->GetActivePatternInstanceId())
                lHint |= 0x40;
            pDoc->SetActivePatternInstance(lId, nullptr);
            if (IViewHost* pHost = GetViewHost())
                pHost->ShowEditor();
        }
        else
        {
            // An empty place has neither instance nor pattern, so both are cleared; otherwise the
            // cell that was active before would stay active while the focus is here.
            pDoc->SetActivePatternInstance(-1, nullptr);
            pDoc->SetActivePattern(-1, nullptr);
            lHint |= 0x40;
        }
        if (CDocument* pDocument = GetDocument())
            pDocument->UpdateAllViews(nullptr, lHint, nullptr);
        SetFocusCell(pCell ? static_cast<LONG>(pCell->GetInstanceId()) : -1, nRow, nGroove);
    }
    OfferToTools(WM_LBUTTONDBLCLK, nFlags, point);
    finish();
}

void CGrooveViewTracks::OnRButtonDown(UINT nFlags, CPoint point)
{
    TakeEditFocus();
    MarkClipboardTarget(Document());
    // A tool in the middle of its gesture can take the press, and then no cell is remembered and
    // no menu opens for it.
    if (GetCapturingTool() && CallTool(GetCapturingTool(), WM_RBUTTONDOWN, nFlags, point.x, point.y))
        return;
    RightClickCell(point, TRUE);
    OfferToTools(WM_RBUTTONDOWN, nFlags, point);
}

void CGrooveViewTracks::OnRButtonUp(UINT nFlags, CPoint point)
{
    int nPart = kPartNone;
    int nRow = -1;
    int nGroove = -1;
    if (HitTestCell(point, &nPart, &nRow, &nGroove, nullptr))
    {
        RightClickCell(point, FALSE);
        return;
    }
    // Elsewhere a control under the pointer, or else the grid's own menu (WM_CONTEXTMENU
    // from the default processing); the play-source strip's tip area leaves the menu to the grid.
    if (m_pSourceTip && ControlFromPoint(point) == m_pSourceTip)
    {
        m_pSourceTip->OnRButtonUp(nFlags, point);
        Default();
        return;
    }
    CNWView::OnRButtonUp(nFlags, point);
}

void CGrooveViewTracks::OnMouseMove(UINT nFlags, CPoint point)
{
    // The timer is set once per visit of the pointer, because g_hHoverTimerWnd names this window
    // until OnTimer finds the pointer gone. It is not started while some window of the thread
    // holds the capture.
    if (::GetCapture() == nullptr && g_hHoverTimerWnd != m_hWnd)
    {
        g_hHoverTimerWnd = m_hWnd;
        SetTimer(kHoverTimer, 100, nullptr);
    }
    CNWView::OnMouseMove(nFlags, point);
    UpdateIconHover(point, TRUE);
    if (m_nPendingPress != 0)
    {
        // Less than 6 pixels on both axes is still a click: (5, 5) does nothing, (6, 0) starts the
        // drag. The pending state is cleared before the drag starts, so one press starts at most
        // one drag, and for a press with Ctrl the copies are made first.
        if (std::abs(point.x - m_ptDragPress.x) < 6 && std::abs(point.y - m_ptDragPress.y) < 6)
            return;
        const int nPress = m_nPendingPress;
        m_nPendingPress = 0;
        if (nPress == 2)
            CopyCellsForDrag();
        int nGrooves = 0;
        int nRows = 0;
        StartCellDrag(&nGrooves, &nRows);
        return;
    }
    // The hover part, and with it the cursor, is renewed only when no tool has taken the move. It
    // becomes 1 over a body, 2 over a title and 0 elsewhere, which is what OnSetCursor chooses by.
    if (OfferToTools(WM_MOUSEMOVE, nFlags, point) == 0 &&
        !(GetCapturingTool() && CallTool(GetCapturingTool(), WM_MOUSEMOVE, nFlags, point.x, point.y)))
    {
        int nPart = kPartNone;
        const BOOL bHit = HitTestCell(point, &nPart, nullptr, nullptr, nullptr) != nullptr;
        m_nHoverPart = !bHit ? 0 : nPart == kPartBody ? 1 : nPart == kPartTitle ? 2 : 0;
    }
}

void CGrooveViewTracks::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kHoverTimer)
    {
        // The real pointer position is polled because a window without capture gets no mouse moves
        // once the pointer has left it. WindowFromPoint also catches another window lying over
        // this one. A drag still marked as running over the grid is told that the pointer has
        // left.
        CPoint pt;
        ::GetCursorPos(&pt);
        CRect client;
        GetClientRect(&client);
        ClientToScreen(&client);
        if (!client.PtInRect(pt) || ::WindowFromPoint(pt) != m_hWnd)
        {
            KillTimer(kHoverTimer);
            if (g_hHoverTimerWnd == m_hWnd)
                g_hHoverTimerWnd = nullptr;
            if (m_bDragging)
                OnDragLeave();
        }
    }
    CView::OnTimer(nIDEvent);
}

int CGrooveViewTracks::OfferToTools(UINT uMsg, UINT nFlags, CPoint pt)
{
    // The first tool with a nonzero result ends the round. The capturing tool is skipped because
    // the mouse handlers give it the message themselves, and it would otherwise get the same
    // message twice.
    for (CMouseTool* pTool : GetTools())
    {
        if (!pTool || !pTool->IsEnabled() || pTool == GetCapturingTool())
            continue;
        if (const int nResult = CallTool(pTool, uMsg, nFlags, pt.x, pt.y))
            return nResult;
    }
    return 0;
}

LRESULT CGrooveViewTracks::OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam)
{
    // Windows sends the leave message once per request, so the flag is cleared and the next mouse
    // move asks again. UpdateIconHover gets FALSE below so that it does not ask while the pointer
    // is already outside.
    m_bLeaveTracked = FALSE;
    CNWView::OnMouseLeaveMessage(wParam, lParam);
    CPoint pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    UpdateIconHover(pt, FALSE);
    return 0;
}

LRESULT CGrooveViewTracks::OnCommandHelp(WPARAM, LPARAM)
{
    CFrameWnd* pFrame = GetParentFrame();
    if (pFrame == nullptr)
        return FALSE;
    pFrame->PostMessage(WM_COMMANDHELP, 0, kHelpContext);
    return TRUE;
}

void CGrooveViewTracks::UpdateIconHover(CPoint pt, BOOL bTracking)
{
    if (bTracking && !m_bLeaveTracked)
    {
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        m_bLeaveTracked = ::TrackMouseEvent(&tme);
    }
    CRect client;
    GetClientRect(&client);
    CVScrollMgr* pMgr = RowMgr();
    const int nRow = GetFirstRow() + (pMgr ? pMgr->PixelsToUnits(pt.y) : pt.y / GetRowHeight());
    // Only icons whose look changes are repainted: the old one when the pointer goes to another
    // row or off the icon, the new one when it arrives. The row is checked against the track count
    // below because GetPlaySourceIconRect also gives a rectangle for rows without a track.
    if (m_nHotSourceRow != -1 && m_nHotSourceRow != nRow)
    {
        InvalidateRect(GetPlaySourceIconRect(m_nHotSourceRow), FALSE);
        m_nHotSourceRow = -1;
    }
    const CRect icon = GetPlaySourceIconRect(nRow);
    if (client.PtInRect(pt) && nRow < TrackCount() && icon.PtInRect(pt))
    {
        if (m_nHotSourceRow != nRow)
            InvalidateRect(icon, FALSE);
        m_nHotSourceRow = nRow;
    }
    else if (m_nHotSourceRow != -1)
    {
        InvalidateRect(GetPlaySourceIconRect(m_nHotSourceRow), FALSE);
        m_nHotSourceRow = -1;
    }
}

BOOL CGrooveViewTracks::OnSetCursor(CWnd*, UINT, UINT)
{
    // Both cursors are loaded on first use and kept; LoadCursor gives shared cursors, which their
    // users do not destroy. The TRUE at the end stops further processing, which could set another
    // cursor over this one.
    if (!m_hPlayCursor)
        m_hPlayCursor = ::LoadCursor(AfxGetResourceHandle(), u"PLAYGROOVE");
    if (!m_hMoveCursor)
        m_hMoveCursor = ::LoadCursor(AfxGetResourceHandle(), u"MOVESELGROOVE");
    HCURSOR hCursor = m_nHoverPart == 1 ? m_hPlayCursor : m_nHoverPart == 2 ? m_hMoveCursor : nullptr;
    ::SetCursor(hCursor ? hCursor : ::LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
}

// ---- keyboard and edit commands ----

void CGrooveViewTracks::SetFocusCell(LONG lInstanceId, int nRow, int nGroove)
{
    // The focus is a cell's id, or -1 with a row and groove for an empty place. Only an unchanged
    // empty place ends here; otherwise the old and the new place are both repainted, since the
    // frame leaves the one and enters the other.
    if (nRow == m_nFocusRow && nGroove == m_nFocusGroove && lInstanceId == -1 && m_lFocusId == -1)
        return;
    if (m_hWnd)
    {
        InvalidateRect(GetCellRect(m_nFocusRow - GetFirstRow(), m_nFocusGroove), FALSE);
        InvalidateRect(GetCellRect(nRow - GetFirstRow(), nGroove), FALSE);
    }
    m_lFocusId = lInstanceId;
    m_nFocusRow = nRow;
    m_nFocusGroove = nGroove;
}

void CGrooveViewTracks::SelectOnlyFocusCell()
{
    CMidiDoc* pDoc = Document();
    if (!pDoc)
        return;
    // Clears first and selects afterwards, so with the focus on an empty place nothing stays
    // selected.
    pDoc->SelectAllGrooveInstances(FALSE);
    if (m_lFocusId != -1)
        pDoc->SelectGrooveInstance(m_lFocusId, TRUE);
    if (m_hWnd)
        Invalidate(FALSE);
}

void CGrooveViewTracks::ActivateRowAndGroove(int nRow, int nGroove)
{
    CMidiDoc* pDoc = Document();
    CGroovePane* pModel = Model();
    if (!pDoc || !pModel)
        return;
    if (nRow >= 0 && nRow < TrackCount())
    {
        // The views hear of the new active track through a posted message with hint 32, so they
        // update after the current key has been handled and not in the middle of it. Nothing is
        // posted when the track is active already. The groove below is set in either case.
        const short nId = GetTrackIdAtRow(nRow);
        if (nId != pDoc->GetActiveContainerId())
        {
            pDoc->SetActiveContainer(nId, FALSE, nullptr);
            IViewHost* pHost = GetViewHost();
            if (CWnd* pMain = pHost ? pHost->GetMainWnd() : nullptr)
                pMain->PostMessage(CGroovePane::kMsgUpdateViews, 32, 0);
        }
    }
    pModel->SetCurrentGroove(nGroove);
}

void CGrooveViewTracks::ScrollRowIntoView(int nRow)
{
    CVScrollMgr* pMgr = RowMgr();
    if (!pMgr || nRow < 0 || nRow >= TrackCount() || !m_hWnd)
        return;
    // Scrolls no further than needed. With first row 0 and a page of 5, rows 0 to 4 need nothing.
    // Row 7 gives 7 - 5 = 2, and 1 more if its rectangle ends below the window, which brings rows
    // 3 to 7 into view. The extra step is left out for a row at least as tall as the window.
    const int nFirst = GetFirstRow();
    const int nPage = std::max(1, pMgr->GetPage());
    int nPos;
    if (nRow < nFirst)
        nPos = nRow;
    else if (nRow <= nFirst + nPage - 1)
        return;
    else
    {
        CRect client;
        GetClientRect(&client);
        nPos = nRow - nPage;
        const CRect row = GetRowRect(nRow);
        if (row.bottom > client.bottom && row.Height() < client.Height())
            nPos += 1;
    }
    CRect client;
    GetClientRect(&client);
    const int nCode = SB_THUMBTRACK;
    pMgr->OnScroll(&nCode, nPos, client.Height(), TrackCount() + 1);
    Invalidate(FALSE);
}

void CGrooveViewTracks::MoveFocus(int nRowStep, int nGrooveStep, BOOL bByOne)
{
    // There are two ways to move. By one, as with the Alt arrows, the focus goes to the next
    // place, empty or not, wraps round at the edges and makes that track and groove current.
    // Otherwise it jumps from cell to cell and leaves the active track and current groove as they
    // are. Both ways select the focused cell alone and scroll to it.
    CGroovePane* pModel = Model();
    const int nTracks = TrackCount();
    if (!pModel || !Document() || nTracks == 0)
        return;
    int nRow = m_nFocusRow;
    int nGroove = m_nFocusGroove;
    LONG lId = m_lFocusId;
    if (bByOne)
    {
        const int nGrooves = std::max(1, pModel->GetGrooveCount(TRUE));
        // Adding the count before the second remainder keeps the result from being negative: going
        // up from row 0 among 5 tracks gives (-1 % 5 + 5) % 5 = 4.
        nRow = ((nRow + nRowStep) % nTracks + nTracks) % nTracks;
        nGroove = ((nGroove + nGrooveStep) % nGrooves + nGrooves) % nGrooves;
        CPatternInstanceGroove* pCell = pModel->GetCell(&nRow, &nGroove);
        lId = pCell ? static_cast<LONG>(pCell->GetInstanceId()) : -1;
    }
    else
    {
        CPatternInstanceGroove* pFound = nullptr;
        int nFoundRow = -1;
        if (lId == -1)
        {
            // With no cell focused, each arrow leads to the start of the matrix. The searches run
            // forward from the last track and the last groove and rely on wrapping round to the
            // first ones.
            if (CTrack* pTrack = pModel->FindNextTrackWithCells(nTracks - 1, TRUE))
            {
                pFound = pModel->FindCellInDirection(pTrack, pModel->GetGrooveCount(TRUE) - 1, TRUE);
                if (pFound)
                    pModel->LocateCell(pFound->GetInstanceId(), &nFoundRow, nullptr, nullptr);
            }
        }
        else
        {
            CTrack* pTrack = nullptr;
            pModel->LocateCell(static_cast<DWORD>(lId), &nRow, &nGroove, &pTrack);
            if (nRow >= 0 && nRowStep != 0)
            {
                if (CTrack* pNext = pModel->FindNextTrackWithCells(nRow, nRowStep > 0))
                    pFound = pModel->FindNearestCell(pNext, nGroove);
            }
            else if (pTrack && nGrooveStep != 0)
                pFound = pModel->FindCellInDirection(pTrack, nGroove, nGrooveStep > 0);
            if (pFound)
                pModel->LocateCell(pFound->GetInstanceId(), &nFoundRow, nullptr, nullptr);
            // The focused cell could not be located, so its last known place is put back. Nothing
            // was found to go to, so the id becomes -1 below and the focus stays there as on an
            // empty place.
            if (nRow < 0)
            {
                nRow = m_nFocusRow;
                nGroove = m_nFocusGroove;
            }
        }
        if (pFound && nFoundRow >= 0)
        {
            nRow = nFoundRow;
            nGroove = static_cast<int>(pFound->GetSlot());
            lId = static_cast<LONG>(pFound->GetInstanceId());
        }
        else
            lId = -1;
    }
    SetFocusCell(lId, nRow, nGroove);
    SelectOnlyFocusCell();
    if (bByOne)
        ActivateRowAndGroove(nRow, nGroove);
    ScrollRowIntoView(nRow);
    if (Model() != nullptr)
        GetGrooveColumns()->ScrollGrooveIntoView(nGroove, m_hWnd);
}

// A move is all or nothing: one selected cell that would leave the groove range, or land on a
// missing or frozen track, blocks it. With 8 grooves a selected cell in slot 6 blocks a move by 2,
// since 6 + 2 = 8 is past the last slot. Without a document or model the answer is blocked.
BOOL CGrooveViewTracks::IsMoveBlocked(int nGrooves, int nRows)
{
    CMidiDoc* pDoc = Document();
    CGroovePane* pModel = Model();
    if (!pDoc || !pModel)
        return TRUE;
    const int nCount = pModel->GetGrooveCount(TRUE);
    BOOL bBlocked = FALSE;
    for (int r = 0; r < TrackCount() && !bBlocked; ++r)
    {
        CTrack* pTrack = TrackAt(r);
        if (!pTrack || pTrack->IsFrozen())
            continue;
        pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
            if (!cell.IsSelected())
                return;
            const int g = static_cast<int>(cell.GetSlot()) + nGrooves;
            CTrack* pTarget = TrackAt(r + nRows);
            if (g < 0 || g >= nCount || !pTarget || pTarget->IsFrozen())
                bBlocked = TRUE;
        });
    }
    return bBlocked;
}

HRESULT CGrooveViewTracks::MoveSelectedCells(int nGrooves, int nRows, BOOL bCopy)
{
    CMidiDoc* pDoc = Document();
    if (!pDoc)
        return E_FAIL;
    // S_FALSE means that there was nothing to move, E_INVALIDARG that the move is blocked. These
    // tests come before the command is opened, so that neither case leaves an empty step behind.
    if (nGrooves == 0 && nRows == 0)
        return S_FALSE;
    const size_t nCells = SelectedCells().size();
    if (nCells == 0)
        return S_FALSE;
    if (IsMoveBlocked(nGrooves, nRows))
        return E_INVALIDARG;
    CString label;
    if (nCells == 1)
        label = LoadResString(bCopy ? kIdsCopyOne : kIdsMoveOne);
    else
        label.Format(LoadResString(bCopy ? kIdsCopyMany : kIdsMoveMany), static_cast<int>(nCells));
    CMvCommand* pCommand = nullptr;
    HRESULT hr = CMvCommand::Open(&pCommand, pDoc, label, bCopy ? 257 : 201);
    if (FAILED(hr) || !pCommand)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // Once opened, the command is handed to FinishOwn whatever the result. A return in between
    // would leave it open.
    hr = ApplyCellMove(nGrooves, nRows, pCommand, bCopy);
    hr = CMvCommand::FinishOwn(pCommand, hr);
    if (m_hWnd)
        Invalidate(FALSE);
    return hr;
}

HRESULT CGrooveViewTracks::ApplyCellMove(int nGrooves, int nRows, CMvCommand* pCommand, BOOL bCopy)
{
    CMidiDoc* pDoc = Document();
    if (!pDoc)
        return E_FAIL;
    // What moves: each selected cell's copy with its source and target track.
    struct Move
    {
        CTrack* pFrom;
        CTrack* pTo;
        CPatternInstanceGroove cell;
    };
    // The cells are copied into a list before the first change, because taking a cell out while
    // ForEachGrooveInstance walks its track would disturb the walk. The targets are checked right
    // after, so a bad one is refused before a single cell has moved.
    std::vector<Move> moves;
    std::vector<DWORD> movingIds;
    for (int r = 0; r < TrackCount(); ++r)
    {
        CTrack* pTrack = TrackAt(r);
        if (!pTrack || pTrack->IsFrozen())
            continue;
        pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove& cell) {
            if (!cell.IsSelected())
                return;
            moves.push_back(Move{pTrack, TrackAt(r + nRows), cell});
            movingIds.push_back(cell.GetInstanceId());
        });
    }
    for (const Move& m : moves)
        if (!m.pTo || m.pTo->IsFrozen())
            return E_INVALIDARG;
    // A moving cell leaves its track only to arrive in another: its remote control stays.
    CGroovePane::CKeepCellBindings keep(Model(), bCopy ? std::vector<DWORD>() : movingIds);
    // The guard declared above has to exist before the first removal and last until the last cell
    // has arrived, so it stands at the level of the whole method. A copy gives it no ids, since
    // its originals do not move.
    HRESULT hr = S_OK;
    if (!pCommand)
    {
        // A live preview without undo: the cells leave and arrive, replacing nothing (two cells
        // may share a groove until the drop).
        for (const Move& m : moves)
            if (SUCCEEDED(hr))
                hr = m.pFrom->RemoveGrooveInstance(static_cast<LONG>(m.cell.GetInstanceId()), FALSE, nullptr);
        for (Move& m : moves)
        {
            if (FAILED(hr))
                break;
            CPatternInstanceGroove cell = m.cell;
            cell.SetSlot(m.cell.GetSlot() + nGrooves);
            hr = m.pTo->AddGrooveInstance(cell, FALSE, nullptr);
        }
        return hr;
    }
    // For a move this is true for the cells on their way, which must not be removed as occupants.
    // For a copy it is false for all ids, so an original standing on a target place is replaced
    // like another cell.
    auto isMoving = [&](LONG lId) {
        for (const Move& m : moves)
            if (static_cast<LONG>(m.cell.GetInstanceId()) == lId)
                return !bCopy;
        return false;
    };
    // The moved cells leave first, then whatever else sits at a target place, then the cells
    // arrive (a copy under a new id, selected in place of its original).
    if (!bCopy)
        for (const Move& m : moves)
            if (SUCCEEDED(hr))
                hr = m.pFrom->RemoveGrooveInstance(static_cast<LONG>(m.cell.GetInstanceId()), FALSE, pCommand);
    // All target places are emptied before the first arrival. Copying slots 2 and 3 by one removes
    // the original in slot 3, and its saved copy still lands in slot 4. The inner loop repeats
    // because a slot can hold more than one cell.
    for (const Move& m : moves)
    {
        const LONG lSlot = m.cell.GetSlot() + nGrooves;
        CPatternInstanceGroove* pThere = nullptr;
        while (SUCCEEDED(hr) && m.pTo->GetGrooveInstanceInSlotChecked(lSlot, &pThere) == S_OK && pThere &&
               !isMoving(static_cast<LONG>(pThere->GetInstanceId())))
            hr = m.pTo->RemoveGrooveInstance(static_cast<LONG>(pThere->GetInstanceId()), FALSE, pCommand);
    }
    for (Move& m : moves)
    {
        if (FAILED(hr))
            break;
        // A moved cell keeps its id, so what refers to it by id still finds it. A copy needs a new
        // one, because the focus, the selection and the tracks' removal all go by id.
        CPatternInstanceGroove cell = bCopy ? CPatternInstanceGroove::CopyConstructNewId(m.cell) : m.cell;
        cell.SetSlot(m.cell.GetSlot() + nGrooves);
        hr = m.pTo->AddGrooveInstance(cell, FALSE, pCommand);
        if (SUCCEEDED(hr) && bCopy)
        {
            pDoc->SelectGrooveInstance(static_cast<LONG>(m.cell.GetInstanceId()), FALSE);
            pDoc->SelectGrooveInstance(static_cast<LONG>(cell.GetInstanceId()), TRUE);
        }
    }
    return hr;
}

// Turns the document's selected ids into cells and skips ids that no longer resolve. The list is
// empty when there is no document or the query fails. The pointers are borrowed from the tracks
// and should not be held across edits that add or remove cells.
std::vector<CPatternInstanceGroove*> CGrooveViewTracks::SelectedCells()
{
    std::vector<CPatternInstanceGroove*> cells;
    CMidiDoc* pDoc = Document();
    std::vector<CMidiDoc::CSelectedInstances> selected;
    if (!pDoc || FAILED(pDoc->GetSelectedGrooveInstances(&selected)))
        return cells;
    for (const auto& track : selected)
        for (LONG lId : track.instanceIds)
        {
            CPatternInstanceGroove* pCell = nullptr;
            CTrack* pTrack = nullptr;
            if (pDoc->FindGrooveInstance(lId, &pCell, &pTrack) == S_OK && pCell)
                cells.push_back(pCell);
        }
    return cells;
}

HRESULT CGrooveViewTracks::DeleteSelectedCells()
{
    CMidiDoc* pDoc = Document();
    if (!pDoc)
        return E_FAIL;
    std::vector<CMidiDoc::CSelectedInstances> selected;
    if (FAILED(pDoc->GetSelectedGrooveInstances(&selected)))
        return E_FAIL;
    size_t nCells = 0;
    for (const auto& track : selected)
        nCells += track.instanceIds.size();
    // With nothing selected the call still cancels a cell drag, and no command is opened.
    if (nCells == 0)
    {
        CancelCellDrag();
        return S_FALSE;
    }
    CString label;
    if (nCells == 1)
        label = LoadResString(kIdsDeleteOne);
    else
        label.Format(LoadResString(kIdsDeleteMany), static_cast<int>(nCells));
    CMvCommand* pCommand = nullptr;
    HRESULT hr = CMvCommand::Open(&pCommand, pDoc, label, 0x41);
    if (FAILED(hr) || !pCommand)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // Works from ids and not from pointers, as each removal changes the track. The first failure
    // ends both loops, and its code goes to FinishOwn together with the command.
    for (const auto& track : selected)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(hr = pDoc->GetTrack(track.nTrackId, &pTrack)) || !pTrack)
        {
            hr = FAILED(hr) ? hr : E_FAIL;
            break;
        }
        for (LONG lId : track.instanceIds)
            if (FAILED(hr = pTrack->RemoveGrooveInstance(lId, FALSE, pCommand)))
                break;
        if (FAILED(hr))
            break;
    }
    hr = CMvCommand::FinishOwn(pCommand, hr);
    if (m_hWnd)
        Invalidate(FALSE);
    return hr;
}

// Returns 1 when the grid has set the item's state and 0 to leave the command to others. Frozen
// tracks do not count for Select All, so a matrix whose cells are all on frozen tracks leaves it
// disabled.
int CGrooveViewTracks::OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI)
{
    CMidiDoc* pDoc = Document();
    switch (nID)
    {
    case kCmdDelete:
    case kCmdCopy:
    case kCmdCut:
        pCmdUI->Enable(pDoc && pDoc->AnyGrooveInstanceSelected());
        return 1;
    case kCmdSelectAll:
    {
        BOOL bAny = FALSE;
        for (int r = 0; r < TrackCount() && !bAny; ++r)
            if (CTrack* pTrack = TrackAt(r); pTrack && !pTrack->IsFrozen())
                pTrack->ForEachGrooveInstance([&](CPatternInstanceGroove&) { bAny = TRUE; });
        pCmdUI->Enable(bAny);
        return 1;
    }
    default:
        return 0;
    }
}

int CGrooveViewTracks::OnEditCommand(UINT nID)
{
    // While a mouse gesture holds the capture, the arrow commands do nothing but still return 1,
    // so they are neither acted on nor passed to another target.
    const BOOL bCapturing = m_hWnd && ::GetCapture() == m_hWnd;
    CMidiDoc* pDoc = Document();
    auto trigger = [&](BOOL bCtrl, BOOL bAlt) {
        CGroovePane* pModel = Model();
        // The cell is located anew from its id, so a focused cell that has since left the matrix
        // is not triggered, and neither is an empty place.
        if (!pModel || m_lFocusId == -1)
            return;
        int nRow = -1;
        int nGroove = -1;
        pModel->LocateCell(static_cast<DWORD>(m_lFocusId), &nRow, &nGroove, nullptr);
        if (CPatternInstanceGroove* pCell = nRow >= 0 ? pModel->GetCell(&nRow, &nGroove) : nullptr)
            pModel->TriggerCell(pCell, nRow, nGroove, bCtrl, FALSE, bAlt);
    };
    switch (nID)
    {
    case kCmdDelete:
        DeleteSelectedCells();
        return 1;
    case kCmdRight:
    case kCmdShiftRight:
    case kCmdAltRight:
        if (!bCapturing)
            MoveFocus(0, 1, nID == kCmdAltRight);
        return 1;
    case kCmdLeft:
    case kCmdShiftLeft:
    case kCmdAltLeft:
        if (!bCapturing)
            MoveFocus(0, -1, nID == kCmdAltLeft);
        return 1;
    case kCmdDown:
    case kCmdShiftDown:
    case kCmdAltDown:
        if (!bCapturing)
            MoveFocus(1, 0, nID == kCmdAltDown);
        return 1;
    case kCmdUp:
    case kCmdShiftUp:
    case kCmdAltUp:
        if (!bCapturing)
            MoveFocus(-1, 0, nID == kCmdAltUp);
        return 1;
    case kCmdEnter:
        trigger(FALSE, FALSE);
        return 1;
    case kCmdCtrlEnter:
        trigger(TRUE, FALSE);
        return 1;
    case kCmdAltEnter:
        trigger(FALSE, TRUE);
        return 1;
    case kCmdEscape:
        // Escape works in two stages: during a gesture it ends the gesture and leaves the
        // selection, and only without one does it clear the selection.
        if (bCapturing)
        {
            // Ends a press, a lasso or a copy waiting for its drag without changing anything.
            m_nPendingPress = 0;
            CancelCellDrag();
            if (::GetCapture() == m_hWnd)
                ::ReleaseCapture();
            Invalidate(FALSE);
            return 1;
        }
        if (pDoc)
        {
            // Hint 128 is in none of the masks that OnUpdate tests, so the grid has to invalidate
            // itself below.
            pDoc->SelectAllGrooveInstances(FALSE);
            if (CDocument* pDocument = GetDocument())
                pDocument->UpdateAllViews(nullptr, 128, nullptr);
            Invalidate(FALSE);
        }
        return 1;
    case kCmdCtrlUp:
        if (CGroovePane* pModel = Model(); pModel && GetGrooveColumns()->GetHeaderView())
            GetGrooveColumns()->GetHeaderView()->TakeEditFocus();
        return 1;
    case kCmdSelectAll:
        if (pDoc)
        {
            pDoc->SelectAllGrooveInstances(TRUE);
            if (CDocument* pDocument = GetDocument())
                pDocument->UpdateAllViews(nullptr, 256, nullptr);
            Invalidate(FALSE);
        }
        return 1;
    default:
        return 0;
    }
}

int CGrooveViewTracks::IsEditTargetVisible()
{
    if (!m_hWnd || !IsWindowVisible())
        return 0;
    // A pane can be shrunk to nothing while its window still counts as visible, so the size is
    // tested as well.
    CRect client;
    GetClientRect(&client);
    return client.Width() > 0 && client.Height() > 0 ? 1 : 0;
}

void CGrooveViewTracks::OnActivateEditTarget()
{
    if (m_hWnd)
        Invalidate(FALSE);
}

void CGrooveViewTracks::OnDeactivateEditTarget()
{
    if (m_hWnd)
        Invalidate(FALSE);
}

// ---- menus and buttons ----

void CGrooveViewTracks::OnControlClicked(CNWControl* pControl, UINT)
{
    CGroovePane* pModel = Model();
    if (!pModel)
        return;
    // Only the model is changed here. RefreshPeriodic compares the button with it on a later tick
    // and corrects the button if the model did not follow.
    if (pControl == m_pRecordArm)
        pModel->SetRecordArm(pModel->IsRecordArmed() ? FALSE : TRUE);
    else if (pControl == m_pReset)
        pModel->ResetAllCells();
    else if (pControl == m_pQuantize)
        ShowTriggerQuantizeMenu();
}

void CGrooveViewTracks::OnContextMenu(CWnd*, CPoint point)
{
    CPoint client = point;
    CNWView::ScreenToClient(&client);
    int nPart = kPartNone;
    int nRow = -1;
    int nGroove = -1;
    // Cells get their own menu through RightClickCell, and the button band has none, so both are
    // left out here.
    if (m_rcControls.PtInRect(client) || HitTestCell(client, &nPart, &nRow, &nGroove, nullptr))
        return;
    CMenu menu;
    if (!menu.LoadMenu(17127))
        return;
    CMenu* pPopup = menu.GetSubMenu(0);
    if (!pPopup)
        return;
    PrepareGridMenu(pPopup, client);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a WM_COMMAND; 0 means
    // that the menu was closed without a choice.
    const UINT nCommand = static_cast<UINT>(pPopup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, this));
    if (nCommand != 0)
        RunGridCommand(nCommand, client);
}

void CGrooveViewTracks::PrepareGridMenu(CMenu* pPopup, CPoint ptClient)
{
    CGroovePane* pModel = Model();
    if (!pModel)
        return;
    // Arming can be changed from this menu only when the matrix is in use and no recording pass
    // runs. Play/stop and retrigger are one setting shown as two items, for the modes 1 and 0. A
    // cell width other than 47, 73 or 97 leaves all three width items unchecked.
    CGroovePaneRecorder* pRecorder = pModel->GetRecorder();
    const BOOL bArmable = pModel->IsMatrixInUse() && !(pRecorder && pRecorder->IsRecording());
    pPopup->EnableMenuItem(kCmdRecordArm, MF_BYCOMMAND | (bArmable ? MF_ENABLED : MF_GRAYED));
    pPopup->CheckMenuItem(kCmdRecordArm, MF_BYCOMMAND | (pModel->IsRecordArmed() ? MF_CHECKED : MF_UNCHECKED));
    pPopup->CheckMenuItem(kCmdPlayStop, MF_BYCOMMAND | (pModel->GetTriggerMode() == 1 ? MF_CHECKED : MF_UNCHECKED));
    pPopup->CheckMenuItem(kCmdRetrigger, MF_BYCOMMAND | (pModel->GetTriggerMode() == 0 ? MF_CHECKED : MF_UNCHECKED));
    const int nWidth = pModel->GetCellWidth();
    pPopup->CheckMenuItem(kCmdWidthSmall, MF_BYCOMMAND | (nWidth == 47 ? MF_CHECKED : MF_UNCHECKED));
    pPopup->CheckMenuItem(kCmdWidthNormal, MF_BYCOMMAND | (nWidth == 73 ? MF_CHECKED : MF_UNCHECKED));
    pPopup->CheckMenuItem(kCmdWidthLarge, MF_BYCOMMAND | (nWidth == 97 ? MF_CHECKED : MF_UNCHECKED));
    CVScrollMgr* pMgr = RowMgr();
    const int nRow = GetFirstRow() + (pMgr ? pMgr->PixelsToUnits(ptClient.y) : ptClient.y / GetRowHeight());
    // A new pattern's cell needs a track to sit on, so the item is taken out when the click was on
    // a row without one.
    if (!TrackAt(nRow))
        pPopup->DeleteMenu(kCmdNewPatternInCell, MF_BYCOMMAND);
}

void CGrooveViewTracks::RunGridCommand(UINT nCommand, CPoint ptClient)
{
    CGroovePane* pModel = Model();
    if (!pModel)
        return;
    switch (nCommand)
    {
    case kCmdRecordArm:
        pModel->SetRecordArm(pModel->IsRecordArmed() ? FALSE : TRUE);
        if (CDocument* pDocument = GetDocument())
            pDocument->UpdateAllViews(nullptr, 512, nullptr);
        // Brings the Record button up to date at once instead of at the next periodic pass.
        RefreshPeriodic();
        break;
    case kCmdPlayStop:
        pModel->SetTriggerMode(1);
        break;
    case kCmdRetrigger:
        pModel->SetTriggerMode(0);
        break;
    case kCmdWidthSmall:
        pModel->SetCellWidth(47);
        break;
    case kCmdWidthNormal:
        pModel->SetCellWidth(73);
        break;
    case kCmdWidthLarge:
        pModel->SetCellWidth(97);
        break;
    case kCmdResetAll:
        pModel->ResetAllCells();
        break;
    case kCmdNewPatternInCell:
        CreatePatternInCell(ptClient);
        break;
    default:
        return;
    }
    if (m_hWnd)
        Invalidate(FALSE);
}

void CGrooveViewTracks::ShowCellMenu(CPoint ptClient, int nRow, int nGroove, CPatternInstanceGroove* pCell)
{
    CGroovePane* pModel = Model();
    if (!pModel)
        return;
    // A caller without a cell can pass null with a row and groove, and the cell at that place is
    // taken. If there is none, no menu opens.
    if (!pCell)
        pCell = pModel->GetCell(&nRow, &nGroove);
    if (!pCell)
        return;
    CMenu menu;
    if (!menu.LoadMenu(17136))
        return;
    CMenu* pPopup = menu.GetSubMenu(0);
    if (!pPopup)
        return;
    PrepareCellMenu(pPopup, pCell);
    CPoint screen = ptClient;
    CNWView::ClientToScreen(&screen);
    const UINT nCommand = static_cast<UINT>(pPopup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, this));
    if (nCommand != 0)
        RunCellCommand(nCommand, pCell);
}

void CGrooveViewTracks::PrepareCellMenu(CMenu* pPopup, CPatternInstanceGroove* pCell)
{
    // The menu speaks for all selected cells, or for the clicked one when none is selected. In
    // time is checked only if all of them are in sync and from start only if none is, so 2 of 3 in
    // sync leave both unchecked. One-shot is checked as soon as one cell has it.
    std::vector<CPatternInstanceGroove*> cells = SelectedCells();
    BOOL bInTime;
    BOOL bFromStart;
    BOOL bOneShot = FALSE;
    if (cells.empty())
    {
        bInTime = pCell->GetSync() != 0;
        bFromStart = !bInTime;
        bOneShot = pCell->GetLoopMode() == CPatternInstanceGroove::LOOP_ONCE;
    }
    else
    {
        size_t nSync = 0;
        for (CPatternInstanceGroove* p : cells)
        {
            nSync += p->GetSync() ? 1 : 0;
            bOneShot = bOneShot || p->GetLoopMode() == CPatternInstanceGroove::LOOP_ONCE;
        }
        bInTime = nSync == cells.size();
        bFromStart = nSync == 0;
    }
    pPopup->CheckMenuItem(kCmdInTime, MF_BYCOMMAND | (bInTime ? MF_CHECKED : MF_UNCHECKED));
    pPopup->CheckMenuItem(kCmdFromStart, MF_BYCOMMAND | (bFromStart ? MF_CHECKED : MF_UNCHECKED));
    pPopup->CheckMenuItem(kCmdOneShot, MF_BYCOMMAND | (bOneShot ? MF_CHECKED : MF_UNCHECKED));
}

void CGrooveViewTracks::RunCellCommand(UINT nCommand, CPatternInstanceGroove* pCell)
{
    // Takes the cells by the same rule as PrepareCellMenu, so the checks shown and the cells
    // changed belong together. With a selection elsewhere, the clicked cell itself is not changed
    // by the sync and loop commands.
    std::vector<CPatternInstanceGroove*> cells = SelectedCells();
    if (cells.empty())
        cells.push_back(pCell);
    BOOL bChanged = FALSE;
    switch (nCommand)
    {
    case kCmdInTime:
    case kCmdFromStart:
        for (CPatternInstanceGroove* p : cells)
            p->SetSync(nCommand == kCmdInTime);
        bChanged = TRUE;
        break;
    case kCmdOneShot:
    {
        // Makes a mixed selection uniform: if one cell is one-shot, all are set to loop until
        // stopped, otherwise all become one-shot. Choosing the item twice therefore does not bring
        // back a mixture.
        BOOL bAnyOneShot = FALSE;
        for (CPatternInstanceGroove* p : cells)
            bAnyOneShot = bAnyOneShot || p->GetLoopMode() == CPatternInstanceGroove::LOOP_ONCE;
        for (CPatternInstanceGroove* p : cells)
            p->SetLoopMode(bAnyOneShot ? CPatternInstanceGroove::LOOP_UNTIL_STOPPED : CPatternInstanceGroove::LOOP_ONCE);
        bChanged = TRUE;
        break;
    }
    case kCmdCellRemote:
        // The clicked cell's parameter (made on first use), then the learn for it.
        if (CGroovePaneInstancesParams* pParams = pCell && Model() ? Model()->GetCellParams() : nullptr)
        {
            // The index is looked up again after adding, because AddCellParam gives back only a
            // result code. If no parameter can be made, no assignment starts. This command leaves
            // bChanged at FALSE, so it does not mark the document as modified here.
            int nIndex = pParams->FindParamIndex(pCell->GetInstanceId());
            if (nIndex < 0 && SUCCEEDED(pParams->AddCellParam(pCell->GetInstanceId(), pCell->GetDisplayName())))
                nIndex = pParams->FindParamIndex(pCell->GetInstanceId());
            if (nIndex >= 0)
                pParams->QuickAssign(CGroovePaneInstancesParams::kOwner, GUID_NULL, static_cast<DWORD>(nIndex));
        }
        break;
    default:
        break;
    }
    if (!bChanged)
        return;
    // Written straight into the cells, without undo; the project stores them, so it is modified.
    if (CDocument* pDocument = GetDocument())
        pDocument->SetModifiedFlag(TRUE);
    if (m_hWnd)
        Invalidate(FALSE);
}

// Gives 0 for a kind outside the table, which callers take to mean no item. Kind 22 is in row 7
// and gives item 32918.
UINT CGrooveViewTracks::QuantizeItemOfKind(LONG lKind)
{
    if (lKind < 0 || lKind >= 24)
        return 0;
    return kQuantizeRows[kKindRow[lKind]].nItem;
}

// These are the kinds in the dotted column of kQuantizeRows, without row 0, whose 0 is also its
// plain kind. A new dotted kind has to be added in both places.
BOOL CGrooveViewTracks::IsDottedKind(LONG lKind)
{
    switch (lKind)
    {
    case 14: case 16: case 17: case 18: case 19: case 20: case 22:
        return TRUE;
    default:
        return FALSE;
    }
}

// The triplet column of the same table, again without row 0. No kind is in both lists, so a grid
// cannot read as dotted and triplet at once.
BOOL CGrooveViewTracks::IsTripletKind(LONG lKind)
{
    switch (lKind)
    {
    case 3: case 5: case 7: case 9: case 11: case 15: case 23:
        return TRUE;
    default:
        return FALSE;
    }
}

// The triplet flag wins if both are set, though RunTriggerQuantizeCommand switches one off when it
// sets the other. An item that is not in the table gives kind 0.
LONG CGrooveViewTracks::QuantizeKindOf(UINT nItem, BOOL bDotted, BOOL bTriplet)
{
    for (const QuantizeRow& row : kQuantizeRows)
        if (row.nItem == nItem)
            return bTriplet ? row.lTriplet : bDotted ? row.lDotted : row.lPlain;
    return 0;
}

void CGrooveViewTracks::ShowTriggerQuantizeMenu()
{
    CMenu menu;
    if (!menu.LoadMenu(17147))
        return;
    CMenu* pPopup = menu.GetSubMenu(0);
    if (!pPopup)
        return;
    PrepareTriggerQuantizeMenu(pPopup);
    // The menu opens just under the quantize button, or at the window's top left corner if there
    // is no button.
    CPoint pt(0, 0);
    if (m_pQuantize)
        pt = CPoint(m_pQuantize->GetRect().left, m_pQuantize->GetRect().top + m_pQuantize->GetRect().Height());
    CNWView::ClientToScreen(&pt);
    const UINT nCommand = static_cast<UINT>(pPopup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, this));
    if (nCommand != 0)
        RunTriggerQuantizeCommand(nCommand);
}

void CGrooveViewTracks::PrepareTriggerQuantizeMenu(CMenu* pPopup)
{
    CGroovePane* pModel = Model();
    if (!pModel)
        return;
    const BOOL bOn = pModel->IsTriggerSnapOn();
    const LONG k = pModel->GetTriggerGrid();
    if (bOn)
    {
        const UINT nItem = QuantizeItemOfKind(k);
        if (nItem)
            pPopup->CheckMenuItem(nItem, MF_BYCOMMAND | MF_CHECKED);
        pPopup->CheckMenuItem(kCmdDotted, MF_BYCOMMAND | (IsDottedKind(k) ? MF_CHECKED : MF_UNCHECKED));
        pPopup->CheckMenuItem(kCmdTriplet, MF_BYCOMMAND | (IsTripletKind(k) ? MF_CHECKED : MF_UNCHECKED));
        // The measure item combines with neither dotted nor triplet, so both are greyed while it
        // is current. With snapping off they are greyed too, as no length is in force that they
        // could change.
        const UINT nState = nItem == kCmdMeasure ? MF_GRAYED : MF_ENABLED;
        pPopup->EnableMenuItem(kCmdDotted, MF_BYCOMMAND | nState);
        pPopup->EnableMenuItem(kCmdTriplet, MF_BYCOMMAND | nState);
    }
    else
    {
        pPopup->CheckMenuItem(kCmdChangeNow, MF_BYCOMMAND | MF_CHECKED);
        pPopup->EnableMenuItem(kCmdDotted, MF_BYCOMMAND | MF_GRAYED);
        pPopup->EnableMenuItem(kCmdTriplet, MF_BYCOMMAND | MF_GRAYED);
    }
}

void CGrooveViewTracks::RunTriggerQuantizeCommand(UINT nCommand)
{
    CGroovePane* pModel = Model();
    if (!pModel)
        return;
    const BOOL bOn = pModel->IsTriggerSnapOn();
    const LONG k = pModel->GetTriggerGrid();
    if (nCommand == kCmdChangeNow)
        pModel->SetTriggerSnapOn(bOn ? FALSE : TRUE);
    else
    {
        // The current kind is split into length, dotted and triplet, the command changes one part,
        // and the parts are joined again. From kind 2, Triplet gives 3, Dotted then gives 17, and
        // choosing item 32897 after that gives 16, which is still dotted. Dotted and triplet
        // switch each other off.
        BOOL bDotted = IsDottedKind(k);
        BOOL bTriplet = IsTripletKind(k);
        UINT nItem = QuantizeItemOfKind(k);
        if (nCommand == kCmdTriplet)
        {
            bTriplet = !bTriplet;
            if (bTriplet)
                bDotted = FALSE;
        }
        else if (nCommand == kCmdDotted)
        {
            bDotted = !bDotted;
            if (bDotted)
                bTriplet = FALSE;
        }
        else
            nItem = nCommand;
        const LONG lKind = QuantizeKindOf(nItem, bDotted, bTriplet);
        // Picking the current grid again does nothing while snapping is on. While it is off the
        // same pick goes through, because setting the grid is what turns snapping on.
        if (lKind == k && bOn)
            return;
        // SetTriggerGrid turns snapping on.
        pModel->SetTriggerGrid(lKind);
    }
    RecalcControls();
    if (m_pQuantize)
    {
        OnControlLayout(m_pQuantize);
        InvalidateControl(m_pQuantize, nullptr);
    }
}

HRESULT CGrooveViewTracks::CreatePatternInCell(CPoint ptClient)
{
    // Makes a MIDI pattern one measure long, makes it the active pattern and puts a cell for it at
    // the clicked place, all in one command. Each step runs only if the ones before it succeeded,
    // and FinishOwn gets the first error.
    CMidiDoc* pDoc = Document();
    if (!pDoc)
        return E_FAIL;
    CMvCommand* pCommand = nullptr;
    if (FAILED(CMvCommand::Open(&pCommand, pDoc, CString(LoadResString(kIdsNewPattern)), 0x149)))
        return E_FAIL;
    if (!pCommand)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    CPattern* pPattern = nullptr;
    const short nId = static_cast<short>(CPattern::GetNextFreeId());
    hr = pDoc->CreatePatternInCommand(nId, pCommand, &pPattern, PATTERN_MIDI);
    // The length comes from the first entry of the meter map, whatever meter applies later in the
    // song. A success code without a pattern is turned into a failure below, since the cell is
    // built from the pattern.
    if (SUCCEEDED(hr) && pPattern)
        hr = pPattern->SetDuration(pDoc->GetMeterKeySigMap()[0].m_nTicksPerMeasure);
    else if (SUCCEEDED(hr))
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = pDoc->SetActivePatternInstance(-1, pCommand);
    if (SUCCEEDED(hr))
        hr = pDoc->SetActivePattern(nId, pCommand);
    CVScrollMgr* pMgr = RowMgr();
    const int nRow = GetFirstRow() + (pMgr ? pMgr->PixelsToUnits(ptClient.y) : ptClient.y / GetRowHeight());
    if (SUCCEEDED(hr))
        if (CTrack* pTrack = TrackAt(nRow))
        {
            // Without a track at the clicked row no cell is added, which is not an error: the
            // pattern is still made and active.
            CPatternInstanceGroove cell(pPattern);
            cell.SetSlot(GrooveAtX(ptClient.x));
            hr = pTrack->AddGrooveInstance(cell, FALSE, pCommand);
        }
    return CMvCommand::FinishOwn(pCommand, hr);
}

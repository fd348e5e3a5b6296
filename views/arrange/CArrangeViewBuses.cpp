/*
 * Shows the buses as lanes, auxiliary buses first, then the main bus, then the tempo lane, and
 * handles their painting, menus, edit commands and mouse input. Bus lanes map to container ids,
 * and their automation goes through the base class. The tempo lane has no container id: CTempoTool
 * edits it, and the YToTempo and TempoToY pair ties its pixels to tempo values. Mouse messages
 * pass through TempoToolTakes, which sends them to the tempo tool or on to the base class. The
 * tempo tool exists from OnInitialUpdate to the destructor, so code that uses it checks the
 * pointer first.
 */
#include "CArrangeViewBuses.h"

#include "AutomationParamMenu.h"

#include "CAutomationTool.h"
#include "CClipboard.h"
#include "CCommandHistory.h"
#include "CHScrollZoomMgr.h"
#include "CMemDC.h"
#include "CMvCommand.h"
#include "CNivoEvent.h"
#include "CNWControl.h"
#include "CProcessCommand.h"
#include "CPattern.h"
#include "CTempoMap.h"
#include "CTempoTool.h"
#include "CTimeGrid.h"
#include "CTransport.h"
#include "CVScrollMgr.h"
#include "EngineServices.h"
#include "IArrangeFrame.h"
#include "IBus.h"
#include "ResStrings.h"
#include "SkinColors.h"

#include <algorithm>
#include <memory>

IMPLEMENT_DYNCREATE(CArrangeViewBuses, CArrangeViewBase)

BEGIN_MESSAGE_MAP(CArrangeViewBuses, CArrangeViewBase)
    ON_WM_DESTROY()
    ON_WM_HSCROLL()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

const float CArrangeViewBuses::s_scale[kScaleCount] = {800.0f,   10000.0f, 20000.0f, 30000.0f, 40000.0f, 50000.0f,
                                                       60000.0f, 70000.0f, 80000.0f, 90000.0f, 100000.0f};
// The lane height, top row and client height at the last paint that told the frame to refresh.
// They are static, so instances of the view share them. A client height is never -1, so the first
// paint finds a difference and notifies the frame.
int CArrangeViewBuses::s_nLastZoom = -1;
int CArrangeViewBuses::s_nLastTop = -1;
int CArrangeViewBuses::s_nLastHeight = -1;

namespace
{
    // The two colours are indexes for GetSkinColor. The command ids below are matched by the
    // switches in OnUpdateEditCommand and OnEditCommand, so a changed id has to change wherever
    // the command is sent.
    constexpr int kColourScale = 26;
    constexpr int kColourLinePreview = 91;
    constexpr UINT kCmdDelete = 32806;
    constexpr UINT kCmdEsc = 32827;
    constexpr UINT kCmdSelectAll = 32837;
}

// The scale pen is made once and takes its colour here, while DrawTempoScale reads the label
// colour again at each call.
CArrangeViewBuses::CArrangeViewBuses()
{
    m_scalePen.CreatePen(PS_SOLID, 1, GetSkinColor(kColourScale));
}

// The view owns the tempo tool. Deleting a null pointer does nothing, so a view that never got its
// initial update can be destroyed too.
CArrangeViewBuses::~CArrangeViewBuses()
{
    delete m_pTempoTool;
    m_pTempoTool = nullptr;
}

void CArrangeViewBuses::OnInitialUpdate()
{
    CArrangeViewBase::OnInitialUpdate();
    // OnInitialUpdate can run more than once for a view, so an existing tool is kept. Its document
    // may have changed since, which is why the button-down handlers pass the current model to
    // SetDocument.
    if (!m_pTempoTool)
        m_pTempoTool = new CTempoTool(GetModel(), this, this);
}

// The window still exists here, so a gesture in progress is cancelled before the base class tears
// down. The row manager comes from the frame, not from this view, so the view has to take itself
// out of it.
void CArrangeViewBuses::OnDestroy()
{
    if (m_pTempoTool)
        m_pTempoTool->Cancel();
    if (CVScrollMgr* pRows = GetRowScrollManager())
        pRows->RemoveWindow(this);
    CArrangeViewBase::OnDestroy();
}

BOOL CArrangeViewBuses::IsSetUp()
{
    return GetRowScrollManager() != nullptr && HasFrame() && GetModel() != nullptr;
}

// ---- Lanes ----

int CArrangeViewBuses::GetTempoLaneIndex()
{
    CMidiDoc* pModel = GetModel();
    return pModel ? pModel->GetAuxBusCount() + static_cast<int>(pModel->GetMainBuses().size()) : -1;
}

int CArrangeViewBuses::GetLaneCount()
{
    CMidiDoc* pModel = GetModel();
    return pModel ? pModel->GetAuxBusCount() + 2 : 0;
}

// The frame decides how many rows scroll; the count is not taken from GetLaneCount.
int CArrangeViewBuses::GetScrollRowCount()
{
    IArrangeFrame* pFrame = GetArrangeFrame();
    return pFrame ? pFrame->GetBusLaneCount() : 0;
}

// Gives the id of the bus shown in a lane. The tempo lane, a negative lane and a main bus that
// can't be fetched give -1, which callers read as "no container".
short CArrangeViewBuses::GetLaneContainerId(int nLane)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel || nLane < 0)
        return -1;
    const int nAux = pModel->GetAuxBusCount();
    if (nLane < nAux)
        return pModel->GetAuxBusIds()[static_cast<size_t>(nLane)];
    if (nLane == nAux)
    {
        IBus* pMain = nullptr;
        if (SUCCEEDED(pModel->GetMainBus(&pMain)) && pMain)
            return pMain->GetId();
    }
    return -1;
}

// The inverse of GetLaneContainerId. The early test for -1 matters: with no main bus,
// GetLaneContainerId(nAux) also returns -1, and the comparison at the end would take "no
// container" for the main bus lane.
int CArrangeViewBuses::GetContainerLane(short nId)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel || nId == -1)
        return -1;
    const int nAux = pModel->GetAuxBusCount();
    for (int i = 0; i < nAux; ++i)
        if (pModel->GetAuxBusIds()[static_cast<size_t>(i)] == nId)
            return i;
    if (GetLaneContainerId(nAux) == nId)
        return nAux;
    return -1;
}

void CArrangeViewBuses::GetAutomationRect(CRect* pRect, int nLane)
{
    if (!pRect)
        return;
    CRect rc(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&rc);
    // The rectangle keeps 3 pixels clear at the top and bottom of the lane. A lane 6 pixels high
    // leaves nothing (3 to 3) and gets the rectangle of -1s below, while one of 7 pixels leaves a
    // single row.
    const int t = RowsToPixels(nLane - GetTopLane()) + 3;
    const int b = RowsToPixels(nLane + 1 - GetTopLane()) - 3;
    if (b <= t)
    {
        pRect->SetRect(-1, -1, -1, -1);
        return;
    }
    pRect->SetRect(rc.left, t, rc.right, b);
}

HRESULT CArrangeViewBuses::CollectSelectedAutomation(std::vector<CMidiDoc::CSelectedAutomation>* pList)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel || !GetDocument())
        return E_UNEXPECTED;
    return pModel->GetSelectedBusAutomation(pList);
}

CVScrollMgr* CArrangeViewBuses::GetRowScrollManager()
{
    IArrangeFrame* pFrame = GetArrangeFrame();
    return pFrame ? pFrame->GetBusRowsMgr() : nullptr;
}

// Gives the active bus lane's top and bottom in screen coordinates, cut to the client area. FALSE
// means there is no active container, it has no lane here, or its lane is scrolled out of view;
// the outputs are then left unset.
BOOL CArrangeViewBuses::GetSelectedLaneSpan(int* pTop, int* pBottom)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel || !pTop || !pBottom || !m_hWnd)
        return FALSE;
    const short nActive = pModel->GetActiveContainerId();
    if (nActive == -1)
        return FALSE;
    const int nLane = GetContainerLane(nActive);
    if (nLane < 0)
        return FALSE;
    CRect client;
    GetClientRect(&client);
    const int nTop = std::max<int>(client.top, RowsToPixels(nLane - GetTopLane()));
    const int nBottom = std::min<int>(client.bottom, RowsToPixels(nLane + 1 - GetTopLane()));
    if (nBottom <= nTop)
        return FALSE;
    CPoint top(0, nTop), bottom(0, nBottom);
    ClientToScreen(&top);
    ClientToScreen(&bottom);
    *pTop = top.y;
    *pBottom = bottom.y;
    return TRUE;
}

// ---- The tempo lane's geometry ----

int CArrangeViewBuses::GetTempoZoom()
{
    IArrangeFrame* pFrame = GetArrangeFrame();
    const int nZoom = pFrame ? pFrame->GetTempoLaneZoom() : kDefaultZoom;
    // The scale's span stays positive, so that the mappings never divide by zero.
    return std::max(kMinTempo + 1, nZoom);
}

void CArrangeViewBuses::GetTempoLaneRect(RECT* pRect)
{
    if (!pRect)
        return;
    CRect client(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&client);
    const int nTop = RowsToPixels(GetTempoLaneIndex() - GetTopLane());
    *pRect = CRect(client.left, nTop, client.right, nTop + GetLaneHeight());
}

// Maps the lane's bottom edge to kMinTempo and its top edge to GetTempoZoom(), linearly between
// them. The result isn't limited: a point above the lane gives more than the zoom and one below it
// less than kMinTempo, so ClampTempo is there for callers that need the range. The product is
// taken in 64 bits so that it can't overflow, and a lane without height counts as 1 pixel.
int CArrangeViewBuses::YToTempo(int y)
{
    CRect rc;
    GetTempoLaneRect(&rc);
    const int nSpan = std::max(1, rc.bottom - rc.top);
    const LONGLONG v = kMinTempo + static_cast<LONGLONG>(rc.bottom - y) * (GetTempoZoom() - kMinTempo) / nSpan;
    return static_cast<int>(v);
}

// The inverse of YToTempo, except for what integer division drops in both directions: a tempo
// taken to a pixel and back may differ slightly. A tempo above the zoom lands above the lane
// unless it is clamped first.
int CArrangeViewBuses::TempoToY(int nTempo)
{
    CRect rc;
    GetTempoLaneRect(&rc);
    const LONGLONG v = static_cast<LONGLONG>(rc.bottom - rc.top) * (nTempo - kMinTempo) / (GetTempoZoom() - kMinTempo);
    return rc.bottom - static_cast<int>(v);
}

int CArrangeViewBuses::ClampTempo(int nTempo)
{
    return std::max(kMinTempo, std::min(nTempo, GetTempoZoom()));
}

// A negative tick is raised to 0 before snapping. Without a snapper the result is 0, not lTick.
LONG CArrangeViewBuses::SnapTempoTime(LONG lTick, int nMode)
{
    CSnapper* pSnapper = GetSnapper();
    if (!pSnapper)
        return 0;
    return pSnapper->Snap(std::max<LONG>(0, lTick), GetModel(), nMode);
}

void CArrangeViewBuses::SetTempoLinePreview(int, BOOL bOn, int x1, int y1, int x2, int y2)
{
    SetLinePreview(bOn, x1, y1, x2, y2);
}

void CArrangeViewBuses::InvalidateTempoLane(BOOL bErase)
{
    if (!m_hWnd)
        return;
    CRect rc;
    GetTempoLaneRect(&rc);
    InvalidateRect(&rc, bErase);
}

// Besides testing the point, this keeps the hover state that makes OnDraw show the tempo scale.
// The lane is repainted only when that state changes, not at each mouse move. The model is tested
// first because without one the lane index is -1, which LaneAtY could match.
BOOL CArrangeViewBuses::IsPointInTempoLane(CPoint pt)
{
    const BOOL bIn = GetModel() && LaneAtY(pt.y) == GetTempoLaneIndex();
    if (bIn != m_bTempoHover)
    {
        m_bTempoHover = bIn;
        InvalidateTempoLane(FALSE);
    }
    return bIn;
}

// ---- Painting ----

void CArrangeViewBuses::OnDraw(CDC* pDC)
{
    if (!pDC || !HasFrame())
        return;
    CRect rcClip;
    pDC->GetClipBox(&rcClip);
    if (rcClip.IsRectEmpty())
        return;
    {
        CMemDC memDC(pDC);
        const int nSaved = memDC.SaveDC();
        DrawContents(&memDC, rcClip);
        if (m_pTempoTool)
        {
            DrawTempoLane(&memDC);
            if (m_pTempoTool->IsCapturing() || m_bTempoHover)
                DrawTempoScale(&memDC);
        }
        DrawOverlay(&memDC);
        memDC.RestoreDC(nSaved);
    }
    CVScrollMgr* pRows = GetRowScrollManager();
    CRect client;
    GetClientRect(&client);
    const int nZoom = GetLaneHeight();
    const int nTop = pRows ? pRows->GetTop() : 0;
    // The frame's column edges and groove bus pane are refreshed only when lane height, top row or
    // client height differ from the last paint, since a refresh at each paint would repeat that
    // work for nothing.
    if (nZoom != s_nLastZoom || nTop != s_nLastTop || client.Height() != s_nLastHeight)
    {
        s_nLastZoom = nZoom;
        s_nLastTop = nTop;
        s_nLastHeight = client.Height();
        if (IArrangeFrame* pFrame = GetArrangeFrame())
        {
            pFrame->InvalidateColumnEdges();
            pFrame->RedrawGrooveBusPane();
        }
    }
}

void CArrangeViewBuses::DrawTempoLane(CDC* pDC)
{
    CMidiDoc* pModel = GetModel();
    const int nLane = GetTempoLaneIndex();
    if (!pModel || nLane < 0 || nLane >= GetLaneCount())
        return;
    CRect rc;
    GetTempoLaneRect(&rc);
    if (!pDC->RectVisible(&rc))
        return;
    DrawTempoCurve(pDC, pModel->GetTempoMap(), RGB(0, 0, 0));
}

void CArrangeViewBuses::DrawTempoCurve(CDC* pDC, const CTempoMap& map, COLORREF crColor)
{
    CRect client;
    GetClientRect(&client);
    CRect lane;
    GetTempoLaneRect(&lane);
    const int yb = TempoToY(kMinTempo);
    // The areas of all the tempos are gathered first and laid in one pass of one overlay; its
    // tiles are as tall as the lane, so that a narrow area is a single blend.
    const int nTileHeight = std::max(32, yb - static_cast<int>(lane.top));
    CHatchOverlay segments, tail;
    if (!segments.Create(pDC->GetSafeHdc(), 32, nTileHeight, 0, 0, CHatchOverlay::kSolid, 60, crColor) ||
        !tail.Create(pDC->GetSafeHdc(), 32, nTileHeight, 0, 0, CHatchOverlay::kSolid, 80, crColor))
        return;
    // An area is drawn for the tempo that ends at each change, so the loop works one step behind
    // the map. With the origin at tick 0 and changes at ticks 0 and 960, the first change has no
    // width and only sets the level, the second closes the area from 0 to 960, and the tail runs
    // from 960 to the right edge. Changes left of the origin just set the level, so the curve
    // enters the view at the right height.
    const LONG lOrigin = GetScrollPos();
    auto xOf = [&](LONG t) { return static_cast<int>(TicksToPixels(t) - TicksToPixels(lOrigin)); };
    m_tempoAreas.clear();
    LONG lPrevious = lOrigin;
    // Starting at the base line gives the stretch before the first change no height, so nothing is
    // drawn there.
    int nLevel = yb;
    for (size_t i = 0; i < map.size(); ++i)
    {
        const CTempo& change = map[i];
        const int x0 = xOf(lPrevious);
        const int x1 = xOf(change.m_nTick);
        if (x1 > x0 && nLevel < yb)
        {
            const RECT rc{std::max(x0, static_cast<int>(client.left)), nLevel, std::min(x1, static_cast<int>(client.right)), yb};
            if (rc.left < rc.right)
            {
                // Areas side by side at one level are one rectangle.
                if (!m_tempoAreas.empty() && m_tempoAreas.back().right == rc.left && m_tempoAreas.back().top == rc.top)
                    m_tempoAreas.back().right = rc.right;
                else
                    m_tempoAreas.push_back(rc);
            }
        }
        // Clamping keeps a tempo above the zoom at the lane's top edge instead of letting its area
        // spill into the lane above. The map itself is not changed.
        nLevel = TempoToY(ClampTempo(change.m_nTempo));
        lPrevious = change.m_nTick;
        // The level and tick are updated before leaving. The tail would then start right of the
        // client area, so the test below skips it.
        if (x1 > client.right)
            break;
    }
    segments.FillRects(pDC->GetSafeHdc(), m_tempoAreas.data(), static_cast<int>(m_tempoAreas.size()));
    const CRect rcTail(std::max(xOf(lPrevious), client.left), nLevel, client.right, yb);
    if (rcTail.left < rcTail.right && rcTail.top < rcTail.bottom)
        tail.Fill(pDC->GetSafeHdc(), &rcTail);
    if (m_bLinePreview)
    {
        // The preview is a filled shape: the dragged line with both of its ends dropped to the
        // lane's base line.
        const POINT pts[4] = {{m_ptLine1.x, yb}, {m_ptLine1.x, m_ptLine1.y}, {m_ptLine2.x, m_ptLine2.y}, {m_ptLine2.x, yb}};
        CBrush brush;
        CPen pen;
        const COLORREF cr = GetSkinColor(kColourLinePreview);
        if (brush.CreateSolidBrush(cr) && pen.CreatePen(PS_SOLID, 1, cr))
        {
            CBrush* pOldBrush = pDC->SelectObject(&brush);
            CPen* pOldPen = pDC->SelectObject(&pen);
            pDC->Polygon(pts, 4);
            pDC->SelectObject(pOldPen);
            pDC->SelectObject(pOldBrush);
        }
    }
}

void CArrangeViewBuses::DrawTempoScale(CDC* pDC)
{
    CRect rcLane;
    GetTempoLaneRect(&rcLane);
    pDC->SetTextColor(GetSkinColor(kColourScale));
    pDC->SetBkMode(TRANSPARENT);
    CPen* pOldPen = pDC->SelectObject(&m_scalePen);
    CFont* pOldFont = CNWControl::GetSmallFont() ? pDC->SelectObject(CNWControl::GetSmallFont()) : nullptr;
    const CSize label = pDC->GetTextExtent(CString(u"1000"));
    // The number of lines follows the zoom: 30000 gives z = 3 and n = 4, so the lines stand at
    // 800, 10000, 20000 and 30000. A zoom below 20000 has two lines, and one of 90000 or more has
    // ten, ending at 90000.
    const int z = GetTempoZoom() / 10000;
    const int n = z > 8 ? 10 : (z < 2 ? 2 : z + 1);
    const int s = rcLane.Height() / n;
    auto draw = [&](int i) { DrawTempoGridLine(pDC, rcLane, label.cx, label.cy, static_cast<int>(s_scale[i]), s); };
    // When the even spacing is less than a label's height, only the lowest and highest lines are
    // drawn, plus a middle one if the lane is taller than three labels.
    if (s < label.cy)
    {
        draw(0);
        draw(n - 1);
        if (rcLane.Height() > 3 * label.cy)
            draw(n / 2);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            draw(i);
    }
    if (pOldFont)
        pDC->SelectObject(pOldFont);
    pDC->SelectObject(pOldPen);
}

void CArrangeViewBuses::DrawTempoGridLine(CDC* pDC, const CRect& rcLane, int nLabelWidth, int nLabelHeight, int nTempo, int nSpacing)
{
    const int t = rcLane.top, b = rcLane.bottom;
    CString text;
    // The label shows a hundredth of the stored value, so 10000 reads as 100.
    text.Format(u"%d", static_cast<int>(nTempo * 0.01));
    int y = TempoToY(nTempo);
    CRect rcLabel(rcLane.left + 3, y - 5, rcLane.left + nLabelWidth, y + nLabelHeight);
    BOOL bLabel = TRUE;
    if (rcLabel.top < t)
        rcLabel.OffsetRect(0, t - rcLabel.top);
    else if (rcLabel.bottom > b)
    {
        // The lowest label is pushed up into the lane and dropped if the line above would cut
        // through it. With b = 200, a label 13 high and y = 198, the label moves to 182 to 200. A
        // spacing of 20 puts yInner at 183, inside it, so it is hidden; a spacing of 30 gives 173,
        // and it stays.
        rcLabel.OffsetRect(0, b - rcLabel.bottom);
        const int yInner = b - nSpacing + 3;
        if (yInner > rcLabel.top && yInner < rcLabel.bottom)
            bLabel = FALSE;
    }
    // A line on or beyond the lane's edge is moved one pixel inside, so that the lowest and
    // highest lines remain visible.
    if (y <= t)
        y = t + 1;
    else if (y >= b)
        y = b - 1;
    if (bLabel)
        pDC->DrawText(text, &rcLabel, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    pDC->MoveTo(rcLabel.right, y);
    pDC->LineTo(rcLane.right, y);
}

// ---- Edits ----

int CArrangeViewBuses::OnUpdateEditCommand(UINT nId, CCmdUI* pCmdUI)
{
    switch (nId)
    {
    case kCmdDelete:
    case CProcessCommand::kRetrograde:
    case CProcessCommand::kQuantize:
    case CProcessCommand::kGrooveQuantize:
    case CProcessCommand::kSlide:
    case 57634:
    case 57635:
    {
        std::vector<short> ids;
        CollectLanesWithSelectedAutomation(&ids);
        if (pCmdUI)
            pCmdUI->Enable(!ids.empty());
        return 1;
    }
    case kCmdSelectAll:
        if (pCmdUI)
            pCmdUI->Enable(AnyLaneAutomationEvents());
        return 1;
    default:
        return 0;
    }
}

int CArrangeViewBuses::OnEditCommand(UINT nId)
{
    switch (nId)
    {
    case kCmdDelete:
        if (!GetModel())
            return 0;
        DeleteSelectedAutomation();
        return 1;
    case kCmdEsc:
        // Escape is consumed only while a gesture is running. Otherwise the 0 reports it as
        // unhandled, so that it can still serve elsewhere.
        if (GetCapturingTool() || (m_pTempoTool && m_pTempoTool->IsCapturing()))
        {
            if (m_pTempoTool)
                m_pTempoTool->Cancel();
            CancelMode();
            return 1;
        }
        return 0;
    case kCmdSelectAll:
        // The tempo lane has no automation pattern: every other lane's events are selected.
        SelectAllLaneAutomation();
        UpdateViews(0x100);
        return 1;
    case CProcessCommand::kRetrograde:
    case CProcessCommand::kQuantize:
    case CProcessCommand::kGrooveQuantize:
    case CProcessCommand::kSlide:
    {
        CMidiDoc* pModel = GetModel();
        // While a tool is capturing, the command is swallowed without running, because it would
        // change events under the gesture. Without a model it counts as not handled.
        if (!pModel || GetCapturingTool())
            return pModel ? 1 : 0;
        return SUCCEEDED(CProcessCommand::Create(nId, pModel, GetDocument())->RunOnBusAutomation()) ? 1 : 0;
    }
    default:
        return CArrangeViewBase::OnEditCommand(nId);
    }
}

// Deletes the selected events as steps of one command. With nothing selected or no command opened
// it returns 1, which still passes SUCCEEDED, so a caller that must know whether anything was
// deleted has to compare with S_OK.
HRESULT CArrangeViewBuses::DeleteSelectedAutomation()
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_UNEXPECTED;
    std::vector<CMidiDoc::CSelectedAutomation> selected;
    HRESULT hr = CollectSelectedAutomation(&selected);
    if (FAILED(hr))
        return hr;
    if (!AnyAutomationSelected(selected))
    {
        CancelMode();
        return 1;
    }
    CMvCommand* pCommand = nullptr;
    hr = CMvCommand::Open(&pCommand, pModel, LoadResString(kIdsDeleteAutomation), 0x41);
    if (FAILED(hr) || !pCommand)
        return S_FALSE;
    hr = FinishEdit(pCommand, AddAutomationDeleteSteps(selected, pCommand));
    return FAILED(hr) ? hr : S_OK;
}

// ---- The lasso ----

int CArrangeViewBuses::SetLassoRect(BOOL bOn, const RECT* pRect, BOOL bToggle)
{
    if (bOn)
    {
        if (!pRect)
            return E_INVALIDARG;
        CRect rc(*pRect);
        rc.NormalizeRect();
        // The old lasso is read before CToolView::SetLassoRect receives the new one, because
        // LassoLaneAutomation needs both rectangles to work out a lane's selection. Lanes are
        // limited to those that exist, so a lasso dragged past the last row is fine.
        const RECT rcPrevious = GetLassoRect();
        const BOOL bHadPrevious = IsLassoShown();
        CRect previous(rcPrevious);
        previous.NormalizeRect();
        const int nFirst = std::max(0, LaneAtY(rc.top));
        const int nLast = std::min(GetLaneCount() - 1, LaneAtY(rc.bottom));
        for (int nLane = nFirst; nLane <= nLast; ++nLane)
            LassoLaneAutomation(nLane, rc, previous, bHadPrevious, bToggle);
    }
    CToolView::SetLassoRect(bOn, pRect, bToggle);
    Invalidate(FALSE);
    return 0;
}

// ---- Messages ----

int CArrangeViewBuses::GetClipboardKind() const
{
    return CClipboard::KIND_ARRANGE_BUSES;
}

// TRUE when the automation tool is enabled but idle and the point lies in the tempo lane, so a bus
// automation gesture in progress keeps its mouse messages. The lane test stands last because it
// also updates the hover state. TRUE also guarantees that m_pTempoTool is set, which the handlers
// rely on.
BOOL CArrangeViewBuses::TempoToolTakes(CPoint pt)
{
    CAutomationTool* pAutomation = GetAutomationTool();
    return pAutomation && pAutomation->IsEnabled() && !pAutomation->IsCapturing() && m_pTempoTool && IsPointInTempoLane(pt);
}

// The view becomes the edit and clipboard target whichever lane is hit. A press taken by the tempo
// tool does not reach the base class, so the two don't both start a gesture.
void CArrangeViewBuses::OnLButtonDown(UINT nFlags, CPoint point)
{
    MakeActiveEditTarget();
    MarkClipboardTarget();
    if (TempoToolTakes(point))
    {
        m_pTempoTool->SetDocument(GetModel());
        m_pTempoTool->OnLButtonDown(nFlags, point.x, point.y);
        Default();
        return;
    }
    CArrangeViewBase::OnLButtonDown(nFlags, point);
}

void CArrangeViewBuses::OnRButtonDown(UINT nFlags, CPoint point)
{
    MakeActiveEditTarget();
    MarkClipboardTarget();
    if (TempoToolTakes(point))
    {
        m_pTempoTool->SetDocument(GetModel());
        m_pTempoTool->OnRButtonDown(nFlags, point.x, point.y);
        Default();
        return;
    }
    CArrangeViewBase::OnRButtonDown(nFlags, point);
}

void CArrangeViewBuses::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (TempoToolTakes(point) && m_pTempoTool->IsCapturing())
    {
        m_pTempoTool->OnLButtonUp(nFlags, point.x, point.y);
        Default();
        return;
    }
    CArrangeViewBase::OnLButtonUp(nFlags, point);
}

void CArrangeViewBuses::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (TempoToolTakes(point) && m_pTempoTool->IsCapturing())
    {
        // The tempo tool took the release: no context menu after its gesture.
        m_pTempoTool->OnRButtonUp(nFlags, point.x, point.y);
        // Default() is not called here, unlike after a left release: Windows' default handling of
        // WM_RBUTTONUP sends WM_CONTEXTMENU.
        return;
    }
    CArrangeViewBase::OnRButtonUp(nFlags, point);
}

void CArrangeViewBuses::OnContextMenu(CWnd*, CPoint point)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel || !GetDocument())
        return;
    CPoint ptClient;
    const short nId = GetMenuContainer(&point, &ptClient);
    // The tempo lane has no container; a track has no lane here.
    if (nId == -1 || GetContainerLane(nId) < 0)
        return;
    const UINT M = kMenuBase;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    CPattern* pHit = nullptr;
    const BOOL bEvent = GetAutomationEventAtPoint(ptClient, 0, &pHit) >= 0;
    AppendEditItems(&menu, FALSE, bEvent, M);
    // A bus has no MIDI, instrument or arpeggiator: its outputs and effects are offered.
    LaneReassign lane;
    const BOOL bReassign =
        AppendReassignMenu(&menu, nId, GetLaneAutomation(GetContainerLane(nId), nullptr), 0, FALSE, FALSE, TRUE, &lane);
    if (menu.GetMenuItemCount() == 0)
        return;
    // The paste time comes from where the menu was opened, snapped, and is fixed before the menu
    // runs, so moving the pointer to an item doesn't shift it.
    const LONG lPasteTime = SnapTempoTime(ClientXToTime(ptClient.x), 1);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND; 0 means the
    // menu was dismissed. Ids below M are the reassign choices and those from M up are edit items,
    // so M + 2 runs edit item 2. The two ranges must not overlap.
    const UINT nChoice = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, this));
    if (nChoice == 0)
        return;
    if (nChoice < M)
    {
        if (bReassign)
            ReassignFromMenu(nChoice, lane, nId);
        return;
    }
    RunEditItem(nChoice - M, lPasteTime);
}

void CArrangeViewBuses::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (TempoToolTakes(point))
    {
        m_pTempoTool->OnLButtonDblClk(nFlags, point.x, point.y);
        Default();
        return;
    }
    CArrangeViewBase::OnLButtonDblClk(nFlags, point);
}

void CArrangeViewBuses::OnMouseMove(UINT nFlags, CPoint point)
{
    // The capture test keeps a drag with the tempo tool when the pointer leaves the lane.
    // TempoToolTakes comes first so that the hover state is updated as well.
    if (TempoToolTakes(point) || (m_pTempoTool && m_pTempoTool->IsCapturing()))
    {
        m_pTempoTool->OnMouseMove(nFlags, point.x, point.y);
        Default();
        return;
    }
    CArrangeViewBase::OnMouseMove(nFlags, point);
}

void CArrangeViewBuses::OnHScroll(UINT nSBCode, UINT, CScrollBar*)
{
    Default();
    CHScrollZoomMgr<LONG>* pMgr = GetHScrollMgr();
    if (!pMgr || !m_hWnd)
        return;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(SB_HORZ, &si);
    // The position comes from GetScrollInfo because the one in the message has just 16 bits, too
    // few for long content. During a thumb drag nTrackPos holds the live position, while nPos is
    // still the old one.
    const LONG lThumb = nSBCode == SB_THUMBTRACK ? si.nTrackPos : si.nPos;
    CRect client;
    GetClientRect(&client);
    const int nCode = static_cast<int>(nSBCode);
    pMgr->OnScroll(&nCode, lThumb, client.Width(), GetContentLength());
}

/*
 * Turns the window's mouse messages into calls on the site's controls, and the controls' callbacks
 * into edits of a parameter set. A control's user id doubles as its parameter handle, -1 standing
 * for no parameter. An edit runs through OnBeginEdit, OnValueChanged and OnEndEdit on the set from
 * GetParamSet, while values and their text are read from GetParamValueSet. Pan and width share one
 * place: lookups by point or id pass through PanOrWidth, which picks one by m_bCtrlHeld and holds
 * that choice while the window has the mouse capture. The rest builds the context menus and
 * supplies colours and painting helpers.
 */
#include "CNWHostStrip.h"

#include "AutomationParamMenu.h"
#include "CBitmapDropDownCtrl.h"
#include "CControlParamSet.h"
#include "CMidiDoc.h"
#include "CNWControl.h"
#include "CNWMeterCtrl.h"
#include "COurToolTipCtrl.h"
#include "CPattern.h"
#include "IModelDocument.h"
#include "IViewHost.h"
#include "ResStrings.h"
#include "SkinColors.h"

#include <algorithm>
#include <vector>

namespace
{
    // The current choice of the lane menu for the lane's kind and parameter.
    LONG LaneMenuChoice(LONG lKind, LONG lParam)
    {
        // Kind 4 splits by parameter: 7 gives 2, 128 gives 0 and 129 gives 5.
        if (lKind == 4 && lParam < 128)
            return 2;
        if (lKind == 4 && lParam == 128)
            return 0;
        if (lKind == 4 && lParam == 129)
            return 5;
        // Any other pair, such as kind 4 with parameter 130, gets a value distinct from the three
        // choices above.
        return 0x7FFFFFFF;
    }
}

BEGIN_MESSAGE_MAP(CNWHostStrip, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_RBUTTONUP()
    ON_WM_CONTEXTMENU()
    ON_WM_CAPTURECHANGED()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CNWHostStrip::CNWHostStrip(CDocument* pDocument) : m_pDocument(pDocument) {}

CNWHostStrip::~CNWHostStrip()
{
    // The controls go while the window still exists. Virtual calls made from here stop at this
    // class, because the derived part of the object is already destroyed.
    DeleteAllControls();
    if (m_hWnd != nullptr)
        DestroyWindow();
}

CMidiDoc* CNWHostStrip::GetModel() const
{
    // The result may be null, so callers test it before use.
    return ModelOf(m_pDocument);
}

void CNWHostStrip::SetStripIndex(int nIndex)
{
    m_nStripIndex = nIndex;
}

int CNWHostStrip::OnUpdateHint(int)
{
    return 0;
}

void CNWHostStrip::SetHighlight(BOOL bOn)
{
    // Reduced to TRUE or FALSE first, since the comparison below is by value: a caller passing 2
    // for a strip already highlighted must not cause a repaint.
    bOn = bOn ? TRUE : FALSE;
    if (bOn == m_bHighlight)
        return;
    // The state is stored even without a window, so a highlight set before creation shows at the
    // first paint.
    m_bHighlight = bOn;
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

BOOL CNWHostStrip::OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT*)
{
    // This lookup goes through PanOrWidth, so with Ctrl held the tip over the pan control gives
    // the width's text.
    CNWControl* pControl = ControlFromId(static_cast<int>(nId));
    // TRUE here too: the request counts as handled and the tip's text is left as it came.
    if (pControl == nullptr || pNMHDR == nullptr)
        return TRUE;
    CString text;
    pControl->GetDisplayText(&text);
    auto* pInfo = reinterpret_cast<NMTTDISPINFO*>(pNMHDR);
    // At most 80 characters are taken and the last of the buffer ends the text: 79 show.
    const int nCount = std::min(text.GetLength(), 80);
    // copy_n adds no terminator. A text of 10 characters is ended at index 10 by the next step;
    // one of 100 fills all 80 places and has its last character overwritten at index 79.
    std::copy_n(static_cast<LPCWSTR>(text), nCount, pInfo->szText);
    if (nCount < 80)
        pInfo->szText[nCount] = 0;
    pInfo->szText[79] = 0;
    // Points into the notification's own buffer, because the local string is gone once this
    // returns.
    pInfo->lpszText = pInfo->szText;
    return TRUE;
}

BOOL CNWHostStrip::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
    COurToolTipCtrl* pTip = GetToolTipPtr();
    // Answers requests from the strip's own tooltip window; those from other tooltips go on to the
    // base class.
    if (pHeader != nullptr && pHeader->code == TTN_GETDISPINFO && pTip != nullptr && pTip->m_hWnd != nullptr &&
        pHeader->hwndFrom == pTip->m_hWnd)
        return OnToolTipNeedText(static_cast<UINT>(pHeader->idFrom), pHeader, pResult);
    return CWnd::OnNotify(wParam, lParam, pResult);
}

BOOL CNWHostStrip::PreTranslateMessage(MSG* pMsg)
{
    // Never makes the tooltip: relays only to one whose window exists.
    RelayToolTipEvent(pMsg);
    return CWnd::PreTranslateMessage(pMsg);
}

BOOL CNWHostStrip::PreCreateWindow(CREATESTRUCT& cs)
{
    // Applies when the creator named no window class. Without CS_DBLCLKS Windows would send no
    // double-click messages; the two redraw styles repaint the whole strip when its size changes.
    // The class has no background brush.
    if (cs.lpszClass == nullptr)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW));
    return CWnd::PreCreateWindow(cs);
}

// ---- Messages ----

int CNWHostStrip::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    // The tooltip first: controls added later register their tools with it.
    GetToolTipCtrl();
    return 0;
}

void CNWHostStrip::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    LayoutControls();
}

void CNWHostStrip::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Ctrl is read from the press itself, before it finds its control, so that a gesture
    // starting with Ctrl held edits the width even when Ctrl is let go before the press is read.
    m_bCtrlHeld = (nFlags & MK_CONTROL) != 0 ? TRUE : FALSE;
    // Captured before the control is looked up: PanOrWidth leaves m_bCtrlHeld alone while this
    // window has the capture, so the value just taken from the press stands. The capture also
    // brings in moves and the release from outside the window.
    SetCapture();
    if (FocusControlAt(point))
        GetFocusControl()->OnLButtonDown(nFlags, point);
}

void CNWHostStrip::OnLButtonUp(UINT nFlags, CPoint point)
{
    // If this window holds the capture, Windows sends WM_CAPTURECHANGED from inside this call, so
    // OnCaptureChanged has run before the control gets its button-up.
    ReleaseCapture();
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnLButtonUp(nFlags, point);
}

BOOL CNWHostStrip::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // No capture is taken and nFlags is not read for Ctrl; with the capture free, PanOrWidth reads
    // the key itself. FALSE means that no control was hit.
    if (!FocusControlAt(point))
        return FALSE;
    GetFocusControl()->OnLButtonDblClk(nFlags, point);
    return TRUE;
}

void CNWHostStrip::OnMouseMove(UINT nFlags, CPoint point)
{
    CNWControlSite::OnMouseMove(point);
    // The move goes to the focused control rather than the one under the pointer, so a drag goes
    // on after the pointer has left the control.
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnMouseMove(nFlags, point);
}

void CNWHostStrip::OnRButtonUp(UINT nFlags, CPoint point)
{
    // Unlike the left button, this uses the control under the pointer and leaves the focus as it
    // is. A click beside the controls opens the strip's own menu, which takes its point in screen
    // coordinates.
    if (CNWControl* pControl = ControlFromPoint(point))
    {
        pControl->OnRButtonUp(nFlags, point);
        return;
    }
    CPoint screen = point;
    CWnd::ClientToScreen(&screen);
    OnStripContextMenu(nFlags, &screen);
}

void CNWHostStrip::OnCaptureChanged(CWnd*)
{
    // Runs for every loss of the capture, whether to another window or by the ReleaseCapture in
    // OnLButtonUp.
    CancelMouseTracking();
}

// ---- Host operations ----

void CNWHostStrip::OnControlContextMenu(CNWControl* pControl, UINT, CMenu* pMenu)
{
    SiteContextMenu(pControl, pMenu);
}

// ---- Parameter controls ----

CNWControl* CNWHostStrip::PanOrWidth(CNWControl* pControl)
{
    CNWControl* pPan = GetPanControl();
    CNWControl* pWidth = GetWidthControl();
    // Swapping needs both controls. Anything else, null included, is returned unchanged.
    if (pPan == nullptr || pWidth == nullptr || (pControl != pPan && pControl != pWidth))
        return pControl;
    // A gesture that started with Ctrl held edits the width until the button is released.
    if (m_hWnd == nullptr || ::GetCapture() != m_hWnd)
        m_bCtrlHeld = ::GetKeyState(VK_CONTROL) < 0 ? TRUE : FALSE;
    // Example: a press on pan with Ctrl down gives the width, and letting go of Ctrl during the
    // drag still gives the width, as the capture keeps the flag from being read again.
    return m_bCtrlHeld ? pWidth : pPan;
}

CNWControl* CNWHostStrip::ControlFromId(int nId)
{
    // The control returned may have another id than nId: asking for pan with Ctrl held yields the
    // width.
    return PanOrWidth(CNWControlSite::ControlFromId(nId));
}

CNWControl* CNWHostStrip::ControlFromPoint(POINT pt)
{
    return PanOrWidth(CNWControlSite::ControlFromPoint(pt));
}

void CNWHostStrip::OnBeginEdit(CNWControl* pControl)
{
    // The -1 test must come before the cast, which would turn it into the handle 0xFFFFFFFF.
    if (!IsParamControl(pControl) || pControl->GetUserId() == -1)
        return;
    if (CControlParamSet* pSet = GetParamSet())
        pSet->BeginParamEdit(static_cast<DWORD>(pControl->GetUserId()), 1);
}

void CNWHostStrip::OnValueChanged(CNWControl* pControl)
{
    if (!IsParamControl(pControl) || pControl->GetUserId() == -1)
        return;
    // The control's value is passed on as a normalized one, without scaling here; converting it is
    // left to the set.
    if (CControlParamSet* pSet = GetParamSet())
        pSet->ApplyNormalizedValue(static_cast<DWORD>(pControl->GetUserId()), pControl->GetValue());
}

void CNWHostStrip::OnEndEdit(CNWControl* pControl)
{
    if (!IsParamControl(pControl) || pControl->GetUserId() == -1)
        return;
    CControlParamSet* pSet = GetParamSet();
    CControlParamSet* pValues = GetParamValueSet();
    if (pSet == nullptr || pValues == nullptr)
        return;
    const DWORD dwHandle = static_cast<DWORD>(pControl->GetUserId());
    BOOL bEditing = FALSE;
    float fValue = 0.0f;
    float fStart = 0.0f;
    // Read while the edit is still open, since it compares the current value with the one at the
    // start. A fader moved from 0.5 to 0.7 and back to 0.5 counts as unchanged. If the state
    // cannot be read, the edit is still ended but the document is not marked.
    const BOOL bChanged =
        SUCCEEDED(pValues->GetParamEditState(dwHandle, &bEditing, &fValue, &fStart)) && bEditing && fValue != fStart;
    // The set records a changed value as one undoable step; the project saves the new value, so
    // the document is modified too (the step itself does not mark it).
    pSet->EndParamEdit(dwHandle, 1);
    if (bChanged)
        SetDocumentModified();
}

void CNWHostStrip::FormatParamValue(int nUserId, float fValue, CString* pText)
{
    if (pText == nullptr)
        return;
    // Emptied first, so a control without a parameter, or a missing set, gives an empty text
    // rather than the caller's old one.
    pText->Empty();
    if (CControlParamSet* pValues = GetParamValueSet(); pValues != nullptr && nUserId != -1)
        pValues->FormatValue(static_cast<DWORD>(nUserId), fValue, pText);
}

BOOL CNWHostStrip::ReadParamValue(CNWControl* pControl, float* pfValue)
{
    if (pControl == nullptr || pfValue == nullptr || pControl->GetUserId() == -1)
        return FALSE;
    CControlParamSet* pValues = GetParamValueSet();
    float fValue = 0.0f;
    // The caller's value is written on success alone; on FALSE it keeps what it held.
    if (pValues == nullptr || FAILED(pValues->GetParamValue(static_cast<DWORD>(pControl->GetUserId()), &fValue)))
        return FALSE;
    *pfValue = fValue;
    return TRUE;
}

void CNWHostStrip::RecalcAndRead()
{
    RecalcControls();
    // Walks a copy of the list, so a layout request that adds or removes controls cannot
    // invalidate the loop's iterators. The recalculation comes first so that the layouts work from
    // its result.
    for (CNWControl* pControl : std::vector<CNWControl*>(GetControls()))
        pControl->RequestLayout();
}

// ---- Menus ----

int CNWHostStrip::SiteContextMenu(CNWControl* pControl, CMenu* pMenu)
{
    if (pControl == nullptr || pMenu == nullptr)
        return 0;
    // Appends to whatever the menu already holds, using the ids 1 and 2 that OnControlMenuCommand
    // acts on.
    BuildRemoteControlMenu(pControl, pMenu);
    CPoint pt;
    // A press at (40, 60) opens the menu at (50, 65). Without a press point it opens at the
    // control's lower left corner. Both are client coordinates until the conversion below.
    if (pControl->GetPressPoint(&pt))
        pt.Offset(10, 5);
    else
    {
        const CRect rc = pControl->GetRect();
        pt = CPoint(rc.left, rc.top + rc.Height());
    }
    ClientToScreen(&pt);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND; 0 means
    // that nothing was chosen.
    const UINT nCommand = pMenu->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, this);
    return nCommand != 0 ? OnControlMenuCommand(static_cast<int>(nCommand), pControl) : 0;
}

int CNWHostStrip::BuildRemoteControlMenu(CNWControl* pControl, CMenu* pMenu)
{
    if (pControl == nullptr || pMenu == nullptr || pControl->GetUserId() == -1)
        return 0;
    pMenu->AppendMenu(MF_STRING, 1, LoadResString(16501));
    const short nContainer = GetContainerId();
    if (nContainer == -1)
        return 0;
    CMidiDoc* pModel = GetModel();
    CString target;
    // The second item names the edit target, so without one the menu keeps just the first item.
    if (pModel == nullptr || FAILED(pModel->GetEditTarget(nContainer, nullptr, &target)))
        return 1;
    CString label;
    if (CControlParamSet* pSet = GetParamSet())
        pSet->GetParamLabel(static_cast<DWORD>(pControl->GetUserId()), &label);
    CString item;
    item.Format(LoadResString(16841), static_cast<LPCWSTR>(label), static_cast<LPCWSTR>(target));
    pMenu->AppendMenu(MF_STRING, 2, item);
    return 2;
}

int CNWHostStrip::OnControlMenuCommand(int nCommand, CNWControl* pControl)
{
    if (pControl == nullptr)
        return 0;
    const DWORD dwHandle = static_cast<DWORD>(pControl->GetUserId());
    if (nCommand == 1)
    {
        // The learn dialog of the program's remote control for this parameter.
        CControlParamSet* pSet = GetParamSet();
        if (pSet == nullptr)
            return 0;
        GUID clsid = GUID_NULL;
        GUID instance = GUID_NULL;
        // The assignment needs the parameter's class and instance ids besides its handle; if they
        // cannot be had, nothing is assigned.
        if (FAILED(pSet->GetParamIdentity(dwHandle, nullptr, &clsid, &instance)))
            return 0;
        return static_cast<int>(pSet->QuickAssign(clsid, instance, dwHandle));
    }
    if (nCommand == 2)
    {
        CMidiDoc* pModel = GetModel();
        // The two vectors run in parallel, handle by handle. Here they hold one entry each: this
        // parameter and the control's present value.
        if (pModel != nullptr && GetContainerId() != -1)
            pModel->SetAutomationValues(GetContainerId(), std::vector<DWORD>{dwHandle},
                                        std::vector<float>{static_cast<float>(pControl->GetValue())});
    }
    return 0;
}

HRESULT CNWHostStrip::ShowLaneParamMenu(CNWControl* pControl, CMenu* pMenu)
{
    CMidiDoc* pModel = GetModel();
    if (pModel == nullptr || pControl == nullptr || pMenu == nullptr)
        return E_FAIL;
    const short nContainer = GetContainerId();
    CTrack* pTrack = nullptr;
    // A failure here is no error: the container is then treated as something other than a track,
    // and the menu is built with the three track flags off.
    const BOOL bTrack = SUCCEEDED(pModel->GetTrack(nContainer, &pTrack)) && pTrack != nullptr ? TRUE : FALSE;
    CPattern* pAutomation = nullptr;
    if (FAILED(pModel->GetContainerAutomation(nContainer, &pAutomation, nullptr)) || pAutomation == nullptr)
        return E_FAIL;
    const LONG lKind = pAutomation->GetLaneKind(nContainer);
    const LONG lParam = pAutomation->GetLaneParam(nContainer);
    AppendAutomationParamMenus(pMenu, pModel, nContainer, pAutomation, LaneMenuChoice(lKind, lParam), lParam, bTrack,
                               bTrack, bTrack, FALSE, TRUE);
    const CRect rc = pControl->GetRect();
    CPoint pt(rc.left, rc.top + rc.Height());
    ClientToScreen(&pt);
    const UINT nChoice = pMenu->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, this);
    // Dismissing the menu leaves the lane untouched. S_FALSE passes SUCCEEDED, so a caller that
    // needs to know whether something was chosen must compare with S_OK.
    if (nChoice == 0)
        return S_FALSE;
    LONG nIndex = 0;
    LONG nKind = 0;
    // One menu id carries both the parameter index and the lane kind, so both are written to the
    // lane together.
    DecodeParamMenuId(nChoice, &nIndex, &nKind);
    pAutomation->SetLaneParam(nContainer, nIndex);
    pAutomation->SetLaneKind(nContainer, nKind);
    RecalcControls();
    if (IViewHost* pHost = GetViewHost())
        if (CWnd* pMain = pHost->GetMainWnd())
            pMain->PostMessage(kMsgUpdateViews, 2, 0);
    return S_OK;
}

// ---- Painting helpers ----

void CNWHostStrip::SetMeterColors(CNWMeterCtrl* pMeter, BOOL bSelected)
{
    if (pMeter == nullptr)
        return;
    NWAppearance look{};
    pMeter->GetColors(&look);
    // Four consecutive skin colours are used: 17 to 20 for a selected strip, 21 to 24 otherwise.
    const int nFirst = bSelected ? 17 : 21;
    look.crFace = GetSkinColor(nFirst);
    look.crFaceOn = GetSkinColor(nFirst + 1);
    look.crText = GetSkinColor(nFirst + 2);
    look.crTextOn = GetSkinColor(nFirst + 3);
    // The mask names just the four colours set above.
    look.dwMask = NWM_FACE | NWM_FACEON | NWM_TEXT | NWM_TEXTON;
    pMeter->SetColors(look);
}

NWAppearance CNWHostStrip::StripColors()
{
    NWAppearance a{};
    // System colours are read at the time of the call, so a look made earlier does not follow a
    // later change of the colour scheme.
    a.crFace = a.crFaceOn = a.crFaceDisabled = ::GetSysColor(COLOR_BTNFACE);
    a.crText = a.crTextOn = ::GetSysColor(COLOR_BTNTEXT);
    a.crTextDisabled = ::GetSysColor(COLOR_GRAYTEXT);
    a.crFrame = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    a.dwStyle = 0x1150;
    a.nTextAlign = 0;
    a.nTextMargin = 0;
    a.nShortNameLength = 8;
    a.nLongNameLimit = 12;
    a.dwMask = 0x600;
    return a;
}

void CNWHostStrip::InitMeterLook(CNWMeterCtrl* pMeter, const NWAppearance& colors)
{
    if (pMeter == nullptr)
        return;
    // Works on a copy, because the caller's look is const and may serve other controls. Clearing
    // the two lowest style bits leaves the 0x1150 of StripColors as it is.
    NWAppearance meterColors = colors;
    meterColors.dwMask = 0x440;
    meterColors.dwStyle &= ~0x3u;
    pMeter->SetColors(meterColors);
    // Must come last: it reads back the look just set and replaces four of its colours with those
    // of an unselected strip.
    SetMeterColors(pMeter, FALSE);
}

void CNWHostStrip::InitLaneLook(CBitmapDropDownCtrl* pLane)
{
    if (pLane == nullptr)
        return;
    NWAppearance laneWhole{};
    laneWhole.crFace = laneWhole.crFaceOn = laneWhole.crFaceDisabled = ::GetSysColor(COLOR_BTNFACE);
    // Fixed black, while the other colours here follow the system's.
    laneWhole.crText = RGB(0, 0, 0);
    laneWhole.crTextOn = ::GetSysColor(COLOR_BTNTEXT);
    laneWhole.crTextDisabled = ::GetSysColor(COLOR_GRAYTEXT);
    laneWhole.crFrame = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    laneWhole.dwStyle = 0x1010;
    laneWhole.nTextAlign = 0;
    laneWhole.nTextMargin = 20;
    laneWhole.nShortNameLength = 8;
    laneWhole.nLongNameLimit = 12;
    laneWhole.dwMask = NWM_ALL;
    pLane->SetColors(laneWhole);
    pLane->SetThreePartStretch(TRUE, 20, 18);
}

void CNWHostStrip::PaintSelectionMarker(CDC* pDC)
{
    if (pDC == nullptr || m_hWnd == nullptr)
        return;
    IViewHost* pHost = GetViewHost();
    // The marker is left out when there is a main frame whose track inspector is closed. Without a
    // host or a main frame it is painted.
    if (pHost != nullptr && pHost->HasMainFrame() && !pHost->IsTrackInspectorOpen())
        return;
    CRect rc;
    GetClientRect(&rc);
    const int nMid = rc.top + (rc.bottom - rc.top) / 2;
    CPen pen(PS_SOLID, 1, GetSkinColor(31));
    CPen* pOld = pDC->SelectObject(&pen);
    // Three vertical lines form a small triangle pointing left. LineTo leaves out its end point,
    // hence the + 1: with nMid at 50 the columns cover 50, then 49 to 51, then 48 to 52.
    for (int i = 0; i < 3; ++i)
    {
        pDC->MoveTo(rc.left + i, nMid - i);
        pDC->LineTo(rc.left + i, nMid + i + 1);
    }
    // The old pen goes back before the local one is destroyed, as GDI cannot delete a pen that is
    // still selected.
    pDC->SelectObject(pOld);
}

CRect CNWHostStrip::GetDeflatedClient()
{
    CRect client;
    if (m_hWnd != nullptr)
        GetClientRect(&client);
    CRect d = client;
    d.DeflateRect(kMarginLeft, kMarginTop, kMarginRight, kMarginBottom);
    // In a client area smaller than the margins the edges cross. With a width of 4 and margins of
    // 3, left is 3 and right is 1; normalizing gives 1 to 3, and the intersection keeps the result
    // inside the client area. Without a window the client is empty, and so is the result.
    if (d.left > d.right || d.top > d.bottom)
    {
        d.NormalizeRect();
        d.IntersectRect(&d, &client);
    }
    return d;
}

void CNWHostStrip::SetDocumentModified()
{
    if (m_pDocument != nullptr)
        m_pDocument->SetModifiedFlag(TRUE);
}

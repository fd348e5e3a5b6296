// COutputCtlsView: the container inspector's aux-send section.

#include "COutputCtlsView.h"

#include "CAppConfig.h"
#include "CControlParamSet.h"
#include "CMidiDoc.h"
#include "CNWMultiBtn.h"
#include "COurToolTipCtrl.h"
#include "CTrack.h"
#include "CViewBar.h"
#include "IBus.h"
#include "IModelDocument.h"
#include "IViewHost.h"
#include "ResStrings.h"
#include "SkinColors.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(COutputCtlsView, CBaseInspectorView)

BEGIN_MESSAGE_MAP(COutputCtlsView, CBaseInspectorView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

namespace
{
    // Two bits, 0x20 and 0x08; since hints are tested with a bitwise and, either one alone causes
    // the rebuild.
    constexpr LPARAM kOutputsHintRebuild = 0x28;
    constexpr LPARAM kOutputsHintRefresh = 0x10;
    constexpr LPARAM kHintOutputs = 0x4000;
    constexpr LPARAM kHintBuses = 0x200;
    constexpr LPARAM kOutputsHintTick = 0x800;
    constexpr DWORD kTickPeriodMs = 100;
    constexpr DWORD kChangeBit = 4;

    constexpr UINT kStrOutputsTitle = 16252;
    constexpr UINT kStrShow = 17043;
    constexpr UINT kStrHide = 17044;
    constexpr UINT kStrSend = 17046;
    constexpr UINT kStrEnableTip = 17047;
    constexpr UINT kStrEnableName = 16484;
    constexpr UINT kStrOn = 16424;
    constexpr UINT kStrOff = 16425;
}

COutputCtlsView::COutputCtlsView() = default;

COutputCtlsView::~COutputCtlsView()
{
    // The controls were built with this view as their host, so they go while the view's own
    // members still exist.
    DeleteAllControls();
}

// ---- Track and handles ----

int COutputCtlsView::GetIdealHeight()
{
    // Asks about the document's active container rather than the held track, so the pane takes no
    // height as soon as something other than a track is active.
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (pModel == nullptr)
        return 0;
    return pModel->GetTrackMap().count(pModel->GetActiveContainerId()) != 0 ? m_nHeight : 0;
}

void COutputCtlsView::SelectContainer(short nId)
{
    // Both members are cleared first, so each early return leaves the pair at null and -1; they
    // are set again only together, once the model has delivered the track.
    m_pTrack = nullptr;
    m_nTrackId = -1;
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (pModel == nullptr || pModel->GetTrackMap().count(nId) == 0)
        return;
    CTrack* pTrack = nullptr;
    if (SUCCEEDED(pModel->GetTrack(nId, &pTrack)) && pTrack != nullptr)
    {
        m_pTrack = pTrack;
        m_nTrackId = nId;
    }
}

CControlParamSet* COutputCtlsView::GetParamSet()
{
    return m_pTrack;
}

short COutputCtlsView::GetContainerId()
{
    return m_pTrack != nullptr ? m_pTrack->GetId() : short(-1);
}

void COutputCtlsView::FormatValue(int nUserId, float fValue, CString* pText)
{
    if (pText == nullptr)
        return;
    // Emptied before the test, so an unbound control or a missing track yields an empty text
    // instead of whatever the caller passed in.
    pText->Empty();
    if (m_pTrack != nullptr && nUserId != -1)
        m_pTrack->FormatValue(static_cast<DWORD>(nUserId), fValue, pText);
}

DWORD COutputCtlsView::FirstHandle()
{
    // The track fills in the handle range of its outputs source, and the start of that range is
    // the base for the send and enable ids. Anything but S_OK, even another success code, gives 0.
    DWORD range[2] = {0, 0};
    if (m_pTrack == nullptr ||
        m_pTrack->ListSourceParams(GUID_TrackOutputsSource, GUID_NULL, nullptr, nullptr, range) != S_OK)
        return 0;
    return range[0];
}

// ---- Controls ----

void COutputCtlsView::DeleteAllControls()
{
    // The view's pointers are dropped before the site deletes the controls. A call to
    // LayoutControls in between then finds no expander and returns, instead of touching a control
    // that is gone.
    m_pExpander = nullptr;
    m_sends.clear();
    m_enables.clear();
    CNWControlSite::DeleteAllControls();
}

HRESULT COutputCtlsView::BuildControls()
{
    m_pExpander = new CNWMultiBtn(this, TRUE);
    m_pExpander->SetBitmap(17024, 9, 1, 0);
    m_pExpander->SetEnabled(TRUE);
    m_pExpander->SetValue(1.0, FALSE);
    AddControl(m_pExpander, TRUE, FALSE);
    RecomputeHeaderRect();
    LayoutControls();
    // The expander exists for any container, already placed by the two calls above; the rows below
    // it need a track.
    if (m_pTrack == nullptr)
        return S_OK;
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (pModel == nullptr)
        return E_UNEXPECTED;
    const DWORD f = FirstHandle();
    // Each aux bus gets one enable button and one send. Both lists are filled in the same order,
    // so index i means the same bus in m_enables, in m_sends and in the model's GetAuxBusByIndex.
    const int nBuses = static_cast<int>(pModel->GetAuxBusMap().size());

    NWAppearance enableLook{};
    enableLook.crFace = RGB(100, 100, 100);
    enableLook.crFaceOn = GetSkinColor(6);
    enableLook.dwStyle = 1u << NWS_HOTTRACK;
    enableLook.dwMask = 0x103;
    for (int i = 0; i < nBuses; ++i)
    {
        auto* pEnable = new CNWMultiBtn(this, FALSE);
        pEnable->SetBitmap(17171, 45, 1, 0);
        CString name;
        name.Format(LoadResString(kStrEnableName), i + 1, u"");
        pEnable->SetName(name);
        // This id lies in the first output's block. AssignParamIds, called at the end, moves it to
        // the block of the output that is selected.
        pEnable->SetUserId(static_cast<int>(f + kSendEnableOffset + i));
        pEnable->SetColors(enableLook);
        AddControl(pEnable, TRUE, FALSE);
        m_enables.push_back(pEnable);
    }

    NWAppearance sendLook{};
    sendLook.crText = GetSkinColor(209);
    sendLook.dwStyle = (1u << NWS_NAME) | (1u << NWS_OWNFONT);
    sendLook.nTextMargin = 4;
    sendLook.dwMask = 0x12048;
    LOGFONT lf{};
    if (CFont* pFont = CNWControl::GetNormalFont())
        pFont->GetLogFont(&lf);
    for (int i = 0; i < nBuses; ++i)
    {
        auto* pSend = new CFlatHorizCtrl(this, this, 0);
        // Enable handles follow one another, while level handles lie kSendLevelStride apart: the
        // third bus uses f + kSendEnableOffset + 2 and f + kSendLevelOffset + 2 *
        // kSendLevelStride.
        const DWORD dwHandle = f + kSendLevelOffset + kSendLevelStride * static_cast<DWORD>(i);
        pSend->SetUserId(static_cast<int>(dwHandle));
        pSend->SetColors(sendLook);
        pSend->SetFont(lf);
        pSend->SetColors(GetSkinColor(208), 0.0, GetSkinColor(206), TRUE, GetSkinColor(207), TRUE);
        float fNeutral = 0.0f;
        // Without a neutral value from the track, the send keeps the default it was constructed
        // with.
        if (SUCCEEDED(m_pTrack->GetNeutralNormalized(dwHandle, &fNeutral)))
            pSend->SetDefaultValue(fNeutral);
        pSend->SetSize(m_sizeSend, FALSE);
        AddControl(pSend, TRUE, FALSE);
        m_sends.push_back(pSend);
    }
    // Names and final ids come after both loops because they walk the finished lists;
    // AssignParamIds also starts the first reading of the values.
    UpdateSendNames();
    AssignParamIds();
    RecomputeHeaderRect();
    LayoutControls();
    return S_OK;
}

void COutputCtlsView::UpdateSendNames()
{
    CMidiDoc* pModel = ModelOf(GetDocument());
    for (size_t i = 0; i < m_sends.size(); ++i)
    {
        // A bus that cannot be fetched leaves this empty, and the send is still renamed, so the
        // name of a former bus does not linger.
        CString busName;
        IBus* pBus = nullptr;
        if (pModel != nullptr && SUCCEEDED(pModel->GetAuxBusByIndex(static_cast<int>(i), &pBus)) && pBus != nullptr)
            busName = pBus->GetName();
        CString name;
        name.Format(LoadResString(kStrSend), static_cast<LPCWSTR>(busName));
        m_sends[i]->SetName(name);
    }
}

void COutputCtlsView::AssignParamIds()
{
    if (m_pTrack == nullptr)
        return;
    CMidiDoc* pModel = ModelOf(GetDocument());
    const size_t nBuses = pModel != nullptr ? pModel->GetAuxBusMap().size() : 0;
    // Each output owns TRACK_OUTPUT_HANDLES consecutive handles, so output 2 starts at the first
    // handle plus twice that number. Changing the selected output only rebinds the existing
    // controls to another block; nothing is rebuilt.
    const DWORD dwBlock = FirstHandle() + TRACK_OUTPUT_HANDLES * m_pTrack->GetSelectedOutput();
    for (size_t i = 0; i < nBuses; ++i)
    {
        // The bus count is read from the model now and may differ from the count at the time the
        // controls were built, so each list is checked on its own.
        if (i < m_sends.size())
            m_sends[i]->SetUserId(static_cast<int>(dwBlock + kSendLevelOffset + kSendLevelStride * i));
        if (i < m_enables.size())
            m_enables[i]->SetUserId(static_cast<int>(dwBlock + kSendEnableOffset + i));
    }
    // After rebinding, the controls still show the values of their former handles until they are
    // read again.
    RefreshControls();
}

void COutputCtlsView::RefreshControls()
{
    // The site's recalculation raises no refresh of the values: each control asks for it.
    CNWControlSite::RecalcControls();
    // The loop runs over a copy, so it stays valid if the site's own list changes during a call.
    std::vector<CNWControl*> controls = GetControls();
    for (CNWControl* pControl : controls)
        pControl->RequestLayout();
}

void COutputCtlsView::RecomputeHeaderRect()
{
    CRect client(0, 0, 0, 0);
    // Before the window exists the header is computed from an empty client area; OnSize computes
    // it again later.
    if (m_hWnd != nullptr)
        GetClientRect(&client);
    m_rcHeader = CInspectorSectionFrame::HeaderRect(client);
}

void COutputCtlsView::LayoutControls()
{
    if (m_pExpander == nullptr)
        return;
    const int L = m_rcHeader.left;
    // Centres the expander in the header: a height of 24 and a button of 16 give 4. A button
    // taller than the header gives 0, which keeps its top at the header's top.
    const int d = std::max(0, (m_rcHeader.Height() - m_pExpander->GetRect().Height()) / 2);
    m_pExpander->SetPosition(CPoint(L, m_rcHeader.top + d), FALSE);
    if (m_pTrack == nullptr)
        return;
    const BOOL bShown = m_nHeight == kExpandedHeight;
    int y = m_rcHeader.bottom + 4;
    // Rows are placed even while collapsed and merely hidden, so opening the section needs no
    // rebuild. Each send starts where its enable button ends.
    for (size_t i = 0; i < m_enables.size(); ++i)
    {
        CNWMultiBtn* pEnable = m_enables[i];
        pEnable->SetPosition(CPoint(L, y), FALSE);
        pEnable->SetVisible(bShown);
        CFlatHorizCtrl* pSend = i < m_sends.size() ? m_sends[i] : nullptr;
        if (pSend != nullptr)
        {
            pSend->SetPosition(CPoint(L + pEnable->GetRect().Width(), y), FALSE);
            pSend->SetSize(m_sizeSend, FALSE);
            pSend->SetVisible(bShown);
        }
        // The step follows the send's height plus a gap of 4: a send 18 high puts the next row 22
        // lower. A row without a send counts as 20 high, thus a step of 24.
        y += (pSend != nullptr ? pSend->GetRect().Height() : 20) + 4;
    }
    InvalidateHost();
}

void COutputCtlsView::OnControlLayout(CNWControl* pControl)
{
    if (m_pTrack == nullptr || pControl == nullptr)
        return;
    // The expander stands for no parameter: its value comes from the pane's height, and the host
    // is asked to arrange the inspector again.
    if (pControl == m_pExpander)
    {
        m_pExpander->SetValue(m_nHeight == kExpandedHeight ? 1.0 : 0.0, FALSE);
        if (IViewHost* pHost = GetViewHost())
            pHost->UpdateInspectorLayout();
        return;
    }
    if (pControl->GetUserId() == -1)
        return;
    float fValue = 0.0f;
    // A failed read leaves the control showing its last value.
    if (SUCCEEDED(m_pTrack->GetParamValue(static_cast<DWORD>(pControl->GetUserId()), &fValue)))
        pControl->SetValue(fValue, FALSE);
}

void COutputCtlsView::OnValueChanged(CNWControl* pControl)
{
    if (pControl == nullptr)
        return;
    if (pControl == m_pExpander)
    {
        // The new state is derived from the present height, not from the value the click gave the
        // button; the button is then set to match. The choice is stored in the configuration, from
        // which OnInitialUpdate restores it.
        const BOOL bOpen = m_nHeight == kCollapsedHeight;
        m_nHeight = bOpen ? kExpandedHeight : kCollapsedHeight;
        GetAppConfig()->SetOutputCtlsViewIsOpen(bOpen ? 1 : 0);
        m_pExpander->SetValue(bOpen ? 1.0 : 0.0, FALSE);
        LayoutControls();
        if (IViewHost* pHost = GetViewHost())
            pHost->UpdateInspectorLayout();
        return;
    }
    // Applies the value to whatever handle the control is bound to at this moment. OnBeginEdit and
    // OnEndEdit look the handle up in the same way and bracket the change on the track.
    if (m_pTrack != nullptr && pControl->GetUserId() != -1)
        m_pTrack->ApplyNormalizedValue(static_cast<DWORD>(pControl->GetUserId()), pControl->GetValue());
}

void COutputCtlsView::OnBeginEdit(CNWControl* pControl)
{
    if (m_pTrack != nullptr && pControl != nullptr && pControl->GetUserId() != -1)
        m_pTrack->BeginParamEdit(static_cast<DWORD>(pControl->GetUserId()), 1);
}

void COutputCtlsView::OnEndEdit(CNWControl* pControl)
{
    if (m_pTrack != nullptr && pControl != nullptr && pControl->GetUserId() != -1)
        m_pTrack->EndParamEdit(static_cast<DWORD>(pControl->GetUserId()), 1);
}

// ---- Hints ----

void COutputCtlsView::OnInitialUpdate()
{
    Invalidate(TRUE);
    // A view that is initialised again starts with an empty site and without pointers to its
    // former controls.
    DeleteAllControls();
    CView::OnInitialUpdate();
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (pModel == nullptr)
        return;
    // The track must be chosen before the controls are built, since BuildControls makes rows only
    // for a held track.
    SelectContainer(pModel->GetActiveContainerId());
    BuildControls();
    if (m_pExpander != nullptr)
    {
        // Replaces the open state BuildControls gave the expander with the stored one.
        const BOOL bOpen = GetAppConfig()->GetOutputCtlsViewIsOpen() != 0;
        m_nHeight = bOpen ? kExpandedHeight : kCollapsedHeight;
        m_pExpander->SetValue(bOpen ? 1.0 : 0.0, FALSE);
    }
    if (IViewHost* pHost = GetViewHost())
        pHost->UpdateInspectorLayout();
    // BuildControls placed the rows before the stored height was known, so their visibility has to
    // be worked out again.
    LayoutControls();
}

void COutputCtlsView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (pModel == nullptr)
    {
        // Without a model neither the track nor controls bound to its handles may be kept.
        SelectContainer(-1);
        DeleteAllControls();
        return;
    }
    CTrack* pShown = nullptr;
    // The held pointer is only compared here, not followed. Comparing the object as well as the id
    // also catches an id that now belongs to a different track.
    if (m_pTrack != nullptr && (FAILED(pModel->GetTrack(m_nTrackId, &pShown)) || pShown != m_pTrack))
    {
        // The track went away without a hint of its own: never reach it again; the pane is
        // rebuilt for the active container.
        m_pTrack = nullptr;
        // Adding the bits to the hint makes the branch below run in this same call, whatever hint
        // arrived.
        m_nTrackId = -1;
        lHint |= kOutputsHintRebuild;
    }
    // The branches are independent tests, because one hint can carry several bits: 0x4200 both
    // rebinds the controls and renames the sends. The rebuild comes first so that the later steps
    // work on the new controls.
    if (lHint & kOutputsHintRebuild)
    {
        DeleteAllControls();
        SelectContainer(pModel->GetActiveContainerId());
        BuildControls();
        RefreshControls();
        Invalidate(TRUE);
    }
    if (lHint & kOutputsHintRefresh)
        RefreshControls();
    if (lHint & kHintOutputs)
    {
        AssignParamIds();
        Invalidate(TRUE);
    }
    // Renames the present sends only; the number of rows changes nowhere but in BuildControls.
    if (lHint & kHintBuses)
        UpdateSendNames();
    if (lHint & kOutputsHintTick)
    {
        const DWORD dwNow = ::GetTickCount();
        // The first tick always passes. The unsigned subtraction stays right when the tick count
        // wraps: from 0xFFFFFFF0 to 0x00000054 it gives 0x64, which is 100 ms and enough.
        if (!m_bTicked || dwNow - m_dwLastTick >= kTickPeriodMs)
        {
            m_bTicked = TRUE;
            m_dwLastTick = dwNow;
            // The values are read again only when the track answers S_OK for this flag, which
            // spares a full refresh on the other ticks.
            if (m_pTrack != nullptr && m_pTrack->ClearChangeFlags(kChangeBit) == S_OK)
                RefreshControls();
            // Runs on each accepted tick, whether or not a value changed.
            for (CFlatHorizCtrl* pSend : m_sends)
                pSend->UpdateRecentChange();
        }
    }
}

// ---- Window ----

int COutputCtlsView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    // Made here because relaying mouse messages does not create the tooltip; it needs one whose
    // window already exists.
    GetToolTipCtrl();
    return 0;
}

void COutputCtlsView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    // The header comes first, since LayoutControls measures every position from it.
    RecomputeHeaderRect();
    LayoutControls();
}

void COutputCtlsView::SendToBar(UINT uMsg, UINT nFlags, CPoint point)
{
    // Climbs to the nearest enclosing bar, however deeply the pane is nested; without one the
    // message is dropped.
    for (CWnd* pWnd = GetParent(); pWnd != nullptr; pWnd = pWnd->GetParent())
    {
        if (auto* pBar = dynamic_cast<CViewBar*>(pWnd))
        {
            ::MapWindowPoints(m_hWnd, pBar->m_hWnd, &point, 1);
            // The point is in the bar's client coordinates by now. Only the low 16 bits of each
            // coordinate travel, so -3 arrives as 0xFFFD and the receiver must read it as a signed
            // value.
            pBar->SendMessage(uMsg, nFlags, MAKELPARAM(point.x, point.y));
            return;
        }
    }
}

void COutputCtlsView::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A press on a control is the base's; on the empty pane it drags the inspector's bar.
    if (ControlFromPoint(point) != nullptr)
    {
        CBaseInspectorView::OnLButtonDown(nFlags, point);
        return;
    }
    // With no focused control, the matching OnLButtonUp does not mistake this press for one on a
    // control.
    SetFocusControl(nullptr);
    SendToBar(g_uViewBarStartDraggingMsg, nFlags, point);
}

void COutputCtlsView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // A double click on a control is the base's; on the empty pane it docks or floats the bar.
    if (ControlFromPoint(point) != nullptr)
    {
        CBaseInspectorView::OnLButtonDblClk(nFlags, point);
        return;
    }
    SendToBar(g_uViewBarToggleDockingMsg, nFlags, point);
}

void COutputCtlsView::OnLButtonUp(UINT nFlags, CPoint point)
{
    // The capture goes before the release reaches the control, as the press took it: only
    // when it was a control's press, and only when the pane still holds it.
    if (GetFocusControl() != nullptr)
    {
        LetGoCapture();
        ReleaseFocusControl(nFlags, point);
    }
    CView::OnLButtonUp(nFlags, point);
}

void COutputCtlsView::OnMouseMove(UINT nFlags, CPoint point)
{
    CBaseInspectorView::OnMouseMove(nFlags, point);
    CView::OnMouseMove(nFlags, point);
}

void COutputCtlsView::OnRButtonUp(UINT nFlags, CPoint point)
{
    // A control under the pointer takes the release; elsewhere the default processing.
    if (CNWControl* pControl = ControlFromPoint(point))
        pControl->OnRButtonUp(nFlags, point);
    else
        CView::OnRButtonUp(nFlags, point);
}

BOOL COutputCtlsView::PreTranslateMessage(MSG* pMsg)
{
    RelayToolTipEvent(pMsg);
    return CView::PreTranslateMessage(pMsg);
}

BOOL COutputCtlsView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
    COurToolTipCtrl* pTip = GetToolTipPtr();
    // Only requests from the pane's own tooltip are answered here; the id they carry is the one
    // ControlFromId looks up.
    if (pHeader != nullptr && pHeader->code == TTN_GETDISPINFO && pTip != nullptr && pTip->m_hWnd != nullptr &&
        pHeader->hwndFrom == pTip->m_hWnd)
        return OnToolTipNeedText(static_cast<UINT>(pHeader->idFrom), pHeader);
    return CView::OnNotify(wParam, lParam, pResult);
}

BOOL COutputCtlsView::OnToolTipNeedText(UINT nId, NMHDR* pNMHDR)
{
    CNWControl* pControl = ControlFromId(static_cast<int>(nId));
    if (pControl == nullptr || pNMHDR == nullptr)
        return TRUE;
    const BOOL bExpanded = m_nHeight == kExpandedHeight;
    CString text;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    // Control rectangles are in client coordinates, while GetCursorPos answers in screen
    // coordinates.
    ScreenToClient(&cursor);
    // The cursor is tested as well as the id, so a request made for another control still gets the
    // expander's text while the pointer is over the expander.
    if (pControl == m_pExpander || (m_pExpander != nullptr && m_pExpander->GetRect().PtInRect(cursor)))
    {
        // The text names what a click would do, hence the hide text while the section is open.
        text = LoadResString(bExpanded ? kStrHide : kStrShow);
    }
    else if (!bExpanded)
    {
        // The rows are hidden while the section is collapsed, so they supply no text.
        return FALSE;
    }
    else
    {
        // The position found in m_enables doubles as the aux bus index. Sends are not in this list
        // and fall through to their own display text.
        auto it = std::find(m_enables.begin(), m_enables.end(), pControl);
        if (it != m_enables.end())
        {
            CString busName;
            IBus* pBus = nullptr;
            CMidiDoc* pModel = ModelOf(GetDocument());
            if (pModel != nullptr &&
                SUCCEEDED(pModel->GetAuxBusByIndex(static_cast<int>(it - m_enables.begin()), &pBus)) && pBus != nullptr)
                busName = pBus->GetName();
            // Exactly 0.0 counts as off, any other value as on.
            text.Format(LoadResString(kStrEnableTip), static_cast<LPCWSTR>(busName),
                        LoadResString(pControl->GetValue() == 0.0 ? kStrOff : kStrOn));
        }
        else
        {
            pControl->GetDisplayText(&text);
        }
    }
    auto* pInfo = reinterpret_cast<NMTTDISPINFO*>(pNMHDR);
    // The szText buffer holds 80 characters, one of them for the closing null: a text of 100 is
    // cut to 79 and the null goes to index 79.
    const int nCount = std::min(text.GetLength(), 79);
    std::copy_n(static_cast<LPCWSTR>(text), nCount, pInfo->szText);
    pInfo->szText[nCount] = 0;
    // Points at the buffer inside the request, because the local string is gone once this method
    // returns.
    pInfo->lpszText = pInfo->szText;
    return TRUE;
}

// ---- Painting ----

void COutputCtlsView::OnDraw(CDC* pDC)
{
    // The frame gets the header rectangle, the expander and the title; the controls are drawn by
    // the site through the callback, into the DC it is handed. The expander pointer may be null
    // here, as after DeleteAllControls.
    m_frame.Paint(pDC, this, m_rcHeader, m_pExpander, kStrOutputsTitle, [this](CDC* pMemDC, const CRect&) { Paint(pMemDC); });
}

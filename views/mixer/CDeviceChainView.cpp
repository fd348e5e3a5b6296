/*
 * Shows and edits the device chain of the document's active track or bus as a scrolled column of
 * panels: MIDI effects, arpeggiator, instrument, then audio effects, with bars that add more.
 * RebuildPanels discards the panels and reads the chain afresh, LayoutControls stacks them and
 * applies the scroll offset, and Paint draws them and then covers the header and footer strips.
 * Mouse, control and command handlers find the panel concerned through GetPanels and hand it the
 * work, or change the chain themselves and rebuild or notify the views. The drag members are
 * shared by the mouse handlers and LayoutControls and point into the panel lists, so they must not
 * outlive a rebuild.
 */
#include "CDeviceChainView.h"

#include "CBus.h"
#include "CAutoDCRestorer.h"
#include "CHatchOverlay.h"
#include "COurFlatScrollBar.h"
#include "DropDownArrow.h"
#include "CNivoFilterWrap.h"
#include "CSynthWrap.h"
#include "CChainHost.h"
#include "CClipboard.h"
#include "COurToolTipCtrl.h"
#include "CPopupPatchBrowser.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "IModelDocument.h"
#include "PopupMenuBuilders.h"
#include "CControlParamSet.h"
#include "CControlGroupFx.h"
#include "CControlGroupNivo.h"
#include "CControlGroupSynth.h"
#include "CArpeggiator.h"
#include "CDeviceChainArpeggiatorView.h"
#include "CDeviceChainControlGroup.h"
#include "CEditContext.h"
#include "CFxInsertMenu.h"
#include "CNivoInsertMenu.h"
#include "CSynthInsertMenu.h"
#include "CFxWrap.h"
#include "AppMessageBox.h"
#include "IAudioTransport.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CNWMultiBtn.h"
#include "CNivoChain.h"
#include "COutputBranch.h"
#include "CTrack.h"
#include "IBus.h"
#include "ISynthWrap.h"
#include "IViewHost.h"
#include "ViewEditFocus.h"
#include "InstrumentClassIds.h"
#include "ResStrings.h"
#include "SkinColors.h"

#include <algorithm>

namespace
{
    // Bitmap, string and skin colour ids. They have to agree with the resources and the skin
    // table, as nothing here checks them.
    constexpr int kBmpAddFx = 17168;
    constexpr int kBmpAddNivo = 17169;
    constexpr int kBmpAddInstrument = 17170;
    constexpr UINT kIdsAddFx = 256;
    constexpr UINT kIdsAddNivo = 257;
    constexpr UINT kIdsAddInstrument = 258;
    constexpr int kSkinBarText = 174;
    constexpr int kSkinHeaderText = 205;
    constexpr int kBmpChooseChain = 17025;
    constexpr int kBmpSaveChain = 17184;
    constexpr UINT kIdsChooseChain = 250;
    constexpr UINT kIdsSaveChain = 117;
    constexpr UINT kIdsTitleTrack = 248;
    constexpr UINT kIdsTitleBus = 249;
    constexpr UINT kIdsPresets = 362;
    // Height that LayoutControls reserves for a bar. The instrument bar uses the first value too;
    // the second belongs to the effect bar that ends the column.
    constexpr int kNivoBarAdvance = 27;
    constexpr int kFxBarAdvance = 15;

    // The edit commands the view answers.
    constexpr UINT kCmdDelete = 32806;
    // Down and up move the selection between panels; they do not scroll by themselves.
    constexpr UINT kCmdEnter = 32811;
    constexpr UINT kCmdDown = 32812;
    constexpr UINT kCmdUp = 32813;
    constexpr UINT kCmdPreviousPreset = 32911;
    constexpr UINT kCmdNextPreset = 32945;
    constexpr UINT kCmdBypass = 32949;
    constexpr UINT kCmdCopy = 57634;
    constexpr UINT kCmdCut = 57635;
    constexpr UINT kCmdPaste = 57637;

    constexpr UINT kIdsPaste = 16676;
    constexpr UINT kIdsInsert = 17033;
    constexpr UINT kIdsInsertAudioEffect = 17036;
    constexpr UINT kIdsReplaceAudioEffect = 17038;
    constexpr UINT kIdsCut = 368;
    constexpr UINT kIdsCopy = 369;
    constexpr UINT kIdsPasteDevice = 370;
    constexpr UINT kIdsDelete = 371;
    // The program clipboard's target kinds: a track's chain, a bus's chain.
    constexpr int kTargetTrackChain = 10;
    constexpr int kTargetBusChain = 11;

    // Gives null for a null model, so callers need one test for both a missing document and a
    // missing clipboard.
    CClipboard* ProgramClipboard(CMidiDoc* pModel)
    {
        return pModel != nullptr ? pModel->GetClipboard() : nullptr;
    }
}

IMPLEMENT_DYNCREATE(CDeviceChainView, CNWView)

BEGIN_MESSAGE_MAP(CDeviceChainView, CNWView)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_DESTROY()
    ON_WM_CONTEXTMENU()
    ON_WM_CREATE()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_SIZE()
    ON_WM_VSCROLL()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

namespace
{
    // One wheel notch as Windows reports it; HandleMouseWheel divides by it to get whole scroll
    // units.
    constexpr int kWheelNotch = 120;
    constexpr UINT kScrollBarId = 100;
    constexpr int kFooterHeight = 8;
    constexpr int kSideInset = 15;
    constexpr int kBmpLeftEdge = 17023;
    constexpr int kBmpRightEdge = 17016;
    constexpr int kBmpBackground = 17093;
    constexpr int kBackgroundTile = 100;  // the background bitmap's height
    constexpr UINT kDragCursorId = 17009;
    constexpr DWORD kAutoScrollInterval = 100;
    // The view created last, not owned. OnCreate sets it and OnDestroy clears it if it still
    // points to the view being destroyed.
    CDeviceChainView* g_pLiveView = nullptr;
    // The last accepted auto-scroll, across every device-chain view.
    DWORD g_dwLastAutoScroll = 0;
    // Tells "no scroll yet" from a tick count of 0, so that the first scroll is not held back by
    // the interval test.
    BOOL g_bAutoScrolled = FALSE;
}

// Only resources are prepared here. The scroll bar needs a parent window and waits for OnCreate,
// and the panels need a document and wait for OnInitialUpdate.
CDeviceChainView::CDeviceChainView()
{
    m_skin.SetPiece(CBorderSkin::LeftEdge, kBmpLeftEdge);
    m_skin.SetPiece(CBorderSkin::RightEdge, kBmpRightEdge);
    m_background.SetBitmap(kBmpBackground);
    m_hDragCursor = ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(kDragCursorId));
}

CDeviceChainView* CDeviceChainView::FindLiveView()
{
    return g_pLiveView;
}

int CDeviceChainView::OnCreate(LPCREATESTRUCT lpcs)
{
    // The base window must exist first: the scroll bar below is created as its child, and a
    // failure here leaves the live view pointer untouched.
    if (CNWView::OnCreate(lpcs) == -1)
        return -1;
    g_pLiveView = this;
    m_pScrollBar = std::make_unique<COurFlatScrollBar>(this, COurScrollBar::styleVert, kScrollBarId);
    m_pScrollBar->m_crThumb = GetSkinColor(135);
    m_pScrollBar->m_crBackground = GetSkinColor(136);
    m_pScrollBar->m_crFrame = GetSkinColor(137);
    m_pScrollBar->m_nThickness = ::GetSystemMetrics(SM_CXVSCROLL);
    m_pScrollBar->m_pScrollMgr = &m_scrollMgr;
    m_pScrollBar->ShowWindow(SW_HIDE);
    return 0;
}

// Falls back to the system width while there is no scroll bar, before OnCreate and after
// OnDestroy, so that width calculations still work then.
int CDeviceChainView::GetScrollBarWidth() const
{
    return m_pScrollBar != nullptr ? m_pScrollBar->m_nThickness : ::GetSystemMetrics(SM_CXVSCROLL);
}

// The scroll position in pixels. The manager counts in its own units, so the two must be converted
// before they are mixed with client coordinates.
int CDeviceChainView::GetScrollTop()
{
    return m_scrollMgr.UnitsToPixels(m_scrollMgr.GetTop());
}

// The panel width depends on the client width and the scroll range on its height, so a resize ends
// in a full layout.
void CDeviceChainView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    if (m_pScrollBar != nullptr && m_pScrollBar->GetSafeHwnd() != nullptr)
    {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_ALL;
        // Copies the state of the window's own vertical bar to the flat bar. The mask is set again
        // after the read, naming just the fields to be written.
        if (GetScrollInfo(SB_VERT, &si, SIF_ALL))
        {
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
            m_pScrollBar->SetScrollInfo(&si, TRUE);
        }
    }
    LayoutControls();
}

// The manager turns the scroll code into a new position within the range given by the content
// height. The panels do not move until LayoutControls reads that position back.
void CDeviceChainView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    CRect client;
    GetClientRect(&client);
    const int nCode = static_cast<int>(nSBCode);
    m_scrollMgr.OnScroll(&nCode, static_cast<int>(nPos), client.Height(), m_scrollMgr.PixelsToUnits(m_nContentHeight));
    LayoutControls();
    Invalidate(FALSE);
}

BOOL CDeviceChainView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // During a drag the cursor is set here and TRUE ends the message; otherwise the default
    // handling would replace the drag cursor at the next mouse move.
    if (m_bDragging && m_hDragCursor != nullptr)
    {
        ::SetCursor(m_hDragCursor);
        return TRUE;
    }
    (void)pWnd, (void)nHitTest, (void)message;
    return static_cast<BOOL>(Default());
}

// Brings into view the content point dy pixels from the present scroll top. Returns 0 without
// scrolling if the last accepted scroll is less than 100 ms old, which paces a drag that sends
// many mouse moves. The interval is shared by all views of this class, and ScrollToPanel is
// subject to it as well.
BOOL CDeviceChainView::ScrollBy(int dy)
{
    const DWORD dwNow = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32, not a huge number.
    if (g_bAutoScrolled && dwNow - g_dwLastAutoScroll < kAutoScrollInterval)
        return 0;
    g_bAutoScrolled = TRUE;
    g_dwLastAutoScroll = dwNow;
    // The target is absolute within the content: with 200 pixels scrolled off and dy at 120, the
    // point at 320 is made visible.
    m_scrollMgr.EnsureVisible(m_scrollMgr.PixelsToUnits(GetScrollTop() + dy), FALSE);
    LayoutControls();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    return 1;
}

// Shows the bar between header and footer if the content is higher than the client area, and hides
// it otherwise. It relies on m_nContentHeight, so LayoutControls calls it after updating that
// value.
void CDeviceChainView::PlaceScrollBar()
{
    if (m_pScrollBar == nullptr || m_pScrollBar->GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int top = GetContentTop();
    const int nWidth = GetScrollBarWidth();
    if (m_nContentHeight > client.Height())
    {
        m_pScrollBar->SetWindowPos(nullptr, client.right - nWidth - 13, client.top + top, nWidth,
                                   std::max(0, client.Height() - top - kFooterHeight),
                                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    else if (m_pScrollBar->IsWindowVisible())
    {
        m_pScrollBar->ShowWindow(SW_HIDE);
    }
}

// Returns 0 when the pointer is outside this view, which tells the caller that the wheel was not
// used here. The test is made in screen coordinates, as the message delivers them.
BOOL CDeviceChainView::HandleMouseWheel(UINT, short zDelta, POINT ptScreen)
{
    if (GetSafeHwnd() == nullptr)
        return 0;
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    if (!client.PtInRect(ptScreen))
        return 0;
    const int nCode = SB_THUMBTRACK;
    // The wheel is passed on as a thumb move to an absolute position. A delta of 240 is two
    // notches and moves two units up; a delta of -120 moves one unit down.
    m_scrollMgr.OnScroll(&nCode, m_scrollMgr.GetTop() - zDelta / kWheelNotch, client.Height(),
                         m_scrollMgr.PixelsToUnits(m_nContentHeight));
    LayoutControls();
    Invalidate(FALSE);
    return 1;
}

CDeviceChainView::~CDeviceChainView()
{
    // The panels are raw pointers owned by this view, so they have to be deleted by hand.
    DeletePanels();
    m_scrollMgr.RemoveWindow(this);
    if (m_hDragCursor != nullptr)
        ::DestroyCursor(m_hDragCursor);
}

CMidiDoc* CDeviceChainView::GetModel() const
{
    return ModelOf(GetDocument());
}

// Returns null if no container is active (id -1) or if the active id is not a track's. The other
// methods read null as "a bus or nothing is shown".
CTrack* CDeviceChainView::GetActiveTrack()
{
    CMidiDoc* pModel = GetModel();
    CTrack* pTrack = nullptr;
    if (pModel == nullptr || pModel->GetActiveContainerId() == -1 || FAILED(pModel->GetTrack(pModel->GetActiveContainerId(), &pTrack)))
        return nullptr;
    return pTrack;
}

// Finds the owner of the effect chain on show: the selected output branch of the track, else an
// aux bus, else a main bus with the active id. Returns null if none matches; callers must allow
// for that.
CChainHost* CDeviceChainView::GetActiveChainHost()
{
    CMidiDoc* pModel = GetModel();
    if (pModel == nullptr)
        return nullptr;
    const short nId = pModel->GetActiveContainerId();
    if (nId == -1)
        return nullptr;
    if (CTrack* pTrack = GetActiveTrack())
    {
        // A layer has its effects on its master track. If no master is found, the layer itself is
        // used.
        CTrack* pMaster = pTrack->IsLayer() && pTrack->GetMasterTrack() != nullptr ? pTrack->GetMasterTrack() : pTrack;
        IOutputBranch* pBranch = pMaster->GetOutputBranch(static_cast<int>(pMaster->GetSelectedOutput()));
        return dynamic_cast<CChainHost*>(pBranch);
    }
    IBus* pBus = nullptr;
    if (SUCCEEDED(pModel->GetAuxBus(nId, &pBus)) && pBus != nullptr)
        return dynamic_cast<CChainHost*>(pBus);
    if (pModel->IsMainBusId(nId))
    {
        // Main buses can be fetched by index but not by id, so they are walked until the model has
        // no more.
        for (int i = 0;; ++i)
        {
            IBus* pMain = nullptr;
            if (FAILED(pModel->GetMainBusByIndex(i, &pMain)) || pMain == nullptr)
                break;
            if (pMain->GetId() == nId)
                return dynamic_cast<CChainHost*>(pMain);
        }
    }
    return nullptr;
}

// Makes one of the "Add" bars. The view keeps just a pointer to it: DeleteAllControls clears that
// pointer and leaves the control to the site's own DeleteAllControls.
CNWControl* CDeviceChainView::MakeBar(int nBitmapId, UINT nNameId)
{
    auto* pBar = new CNWMultiBtn(this, FALSE);
    pBar->SetBitmap(nBitmapId, 5, 1, 0);
    NWAppearance colors{};
    colors.crText = GetSkinColor(kSkinBarText);
    colors.crTextOn = GetSkinColor(kSkinBarText);
    colors.nTextAlign = 1;
    colors.dwStyle = NWSetField(NWSetField(0, 0, 1), 16, 1);
    colors.dwMask = 0x11058;
    pBar->SetColors(colors);
    LOGFONT lf{};
    if (CFont* pSmall = CNWControl::GetSmallFont())
        pSmall->GetLogFont(&lf);
    pBar->SetFont(lf);
    AddControl(pBar, TRUE, FALSE);
    LPCWSTR pszName = LoadResString(nNameId);
    // A missing string resource gives an empty name instead of a null pointer.
    pBar->SetName(pszName != nullptr ? pszName : u"");
    return pBar;
}

// Takes ownership of a panel made elsewhere and puts it at the end of the effect panels. It is
// listed before its controls are created, so DeleteAllControls deletes it even if that creation
// fails.
HRESULT CDeviceChainView::AdoptPanel(CDeviceChainControlGroupBase* pPanel)
{
    if (pPanel == nullptr)
        return E_POINTER;
    m_fxPanels.push_back(pPanel);
    return pPanel->CreateControls();
}

// Builds panels and bars from the current chain. Any panel or control pointer held from before the
// call is invalid afterwards, so callers must not touch one. A bus gets effect panels and the
// effect bar; a track also gets the MIDI effect and instrument parts.
HRESULT CDeviceChainView::RebuildPanels()
{
    DeleteAllControls();
    CMidiDoc* pModel = GetModel();
    if (pModel == nullptr)
        return E_FAIL;
    if (CTrack* pTrack = GetActiveTrack())
    {
        // The panels are added in chain order, so an index in m_nivoPanels is also the plug-in's
        // index in the chain. Dragging, pasting and replacing depend on this.
        if (auto* pNivo = dynamic_cast<CNivoChain*>(pTrack->GetNivoChain()))
        {
            for (int i = 0; i < pNivo->GetPlugInCount(); ++i)
            {
                auto* pPanel = new CControlGroupNivo(this, pNivo->GetPlugInClassId(i), pNivo->GetPlugInInstanceId(i), pNivo->GetPlugInName(i));
                m_nivoPanels.push_back(pPanel);
                pPanel->CreateControls();
            }
        }
        m_pAddNivo = MakeBar(kBmpAddNivo, kIdsAddNivo);
        CLSID clsid = GUID_NULL;
        GUID instance = GUID_NULL;
        pTrack->GetSynthIds(0, &clsid, &instance);
        // The null synth stands for an empty instrument slot: the track then shows the bar that
        // adds an instrument, and neither an arpeggiator nor an instrument panel. The two cases
        // exclude each other.
        if (clsid == CLSID_NullSynth)
        {
            m_pAddInstrument = MakeBar(kBmpAddInstrument, kIdsAddInstrument);
        }
        else
        {
            IArpeggiator* pArpeggiator = pTrack->GetArpeggiatorWrap()->GetArpeggiator();
            m_pArpPanel = new CDeviceChainArpeggiatorView(this, dynamic_cast<CArpeggiator*>(pArpeggiator));
            m_pArpPanel->CreateControls();
            ISynthWrap* pSynth = pTrack->GetSynth(0);
            const CString name = pSynth != nullptr ? pSynth->GetDisplayName() : CString();
            m_pSynthPanel = new CControlGroupSynth(this, clsid, instance, name);
            m_pSynthPanel->CreateControls();
        }
    }
    if (CChainHost* pHost = GetActiveChainHost())
    {
        CFxChain* pChain = pHost->GetChain();
        // As with the MIDI effects, panel index and effect index must stay the same.
        for (int i = 0; i < pChain->GetEffectCount(); ++i)
        {
            auto* pPanel = new CControlGroupFx(this, pChain->GetEffectClsid(i), pChain->GetEffectInstanceGuid(i), pChain->GetEffectName(i));
            m_fxPanels.push_back(pPanel);
            pPanel->CreateControls();
        }
        m_pAddFx = MakeBar(kBmpAddFx, kIdsAddFx);
        // The header's chain selector and save button belong to tracks; for a bus both pointers
        // stay null, which their users test.
        if (GetActiveTrack() != nullptr)
        {
            LOGFONT lf{};
            if (CFont* pSmall = CNWControl::GetSmallFont())
                pSmall->GetLogFont(&lf);
            NWAppearance colors{};
            colors.crText = GetSkinColor(kSkinHeaderText);
            colors.crTextOn = GetSkinColor(kSkinHeaderText);
            colors.nTextAlign = 0;
            colors.nTextMargin = 3;
            colors.dwStyle = NWSetField(NWSetField(0, 0, 1), 16, 1);
            colors.dwMask = 0x11058 | 0x2000;
            auto* pChain = new CNWMultiBtn(this, FALSE);
            pChain->SetBitmap(kBmpChooseChain, 1, 1, 0);
            pChain->SetColors(colors);
            pChain->SetFont(lf);
            pChain->m_nTextMarginLeft = 2;
            pChain->m_nTextMarginRight = 12;
            AddControl(pChain, TRUE, FALSE);
            pChain->SetName(LoadResString(kIdsChooseChain));
            pChain->SetCaption(GetDeviceChainName());
            m_pChainButton = pChain;
            auto* pSave = new CNWMultiBtn(this, FALSE);
            pSave->SetBitmap(kBmpSaveChain, 1, 1, 0);
            colors.dwStyle = NWSetField(colors.dwStyle, 0, 0);
            pSave->SetColors(colors);
            AddControl(pSave, TRUE, FALSE);
            pSave->SetName(LoadResString(kIdsSaveChain));
            m_pSaveChain = pSave;
        }
        // Reached with a chain host alone, since LayoutControls needs the effect bar created
        // above.
        LayoutControls();
    }
    return S_OK;
}

// Empties the view in a fixed order: focus control, panels, pointers, drag state, then the site's
// remaining controls. It can be called again on an empty view.
void CDeviceChainView::DeleteAllControls()
{
    // The focus control may belong to a panel about to go, so it is let go first.
    SetFocusControl(nullptr);
    auto drop = [](CDeviceChainControlGroupBase* pPanel) {
        if (pPanel != nullptr)
        {
            // The panel takes its controls out while it still exists; afterwards nothing could
            // tell whose they were.
            pPanel->ClearControls();
            delete pPanel;
        }
    };
    for (CDeviceChainControlGroupBase* pPanel : m_nivoPanels)
        drop(pPanel);
    drop(m_pArpPanel);
    drop(m_pSynthPanel);
    for (CDeviceChainControlGroupBase* pPanel : m_fxPanels)
        drop(pPanel);
    m_nivoPanels.clear();
    m_fxPanels.clear();
    m_pArpPanel = nullptr;
    m_pSynthPanel = nullptr;
    m_pAddFx = m_pAddNivo = m_pAddInstrument = nullptr;
    m_pChainButton = m_pSaveChain = nullptr;
    // The dragged panel pointers refer to panels just deleted, and the next LayoutControls would
    // place them.
    ResetDrag();
    CNWControlSite::DeleteAllControls();
}

void CDeviceChainView::DeletePanels()
{
    DeleteAllControls();
}

// Returns the panels from top to bottom as LayoutControls stacks them. The list is a copy of
// pointers and is good until the next rebuild. On request it also gives the index of the selected
// panel, or -1 if there is none.
std::vector<CDeviceChainControlGroupBase*> CDeviceChainView::GetPanels(int* pnSelected) const
{
    std::vector<CDeviceChainControlGroupBase*> panels(m_nivoPanels);
    if (m_pArpPanel != nullptr)
        panels.push_back(m_pArpPanel);
    if (m_pSynthPanel != nullptr)
        panels.push_back(GetInstrumentPanel());
    panels.insert(panels.end(), m_fxPanels.begin(), m_fxPanels.end());
    if (pnSelected != nullptr)
    {
        *pnSelected = -1;
        for (size_t i = 0; i < panels.size(); ++i)
            if (panels[i]->IsSelected())
                *pnSelected = static_cast<int>(i);
    }
    return panels;
}

CDeviceChainControlGroupBase* CDeviceChainView::GetInstrumentPanel() const
{
    return m_pSynthPanel;
}

CDeviceChainControlGroupBase* CDeviceChainView::GetArpeggiatorPanel() const
{
    return m_pArpPanel;
}

// Lets the site's control events reach the right panel. Null means that no panel owns the control,
// as with the bars and the header buttons.
CDeviceChainControlGroupBase* CDeviceChainView::PanelOfControl(CNWControl* pControl) const
{
    if (pControl == nullptr)
        return nullptr;
    for (CDeviceChainControlGroupBase* pPanel : GetPanels())
        if (pPanel->OwnsControl(pControl))
            return pPanel;
    return nullptr;
}

// The point is in client coordinates, so it matches panels as they are scrolled now. A panel may
// lie partly under the header; mouse handlers rule that out with IsMouseBlocked.
CDeviceChainControlGroupBase* CDeviceChainView::PanelFromPoint(POINT pt) const
{
    for (CDeviceChainControlGroupBase* pPanel : GetPanels())
        if (pPanel->HitTest(pt))
            return pPanel;
    return nullptr;
}

CDeviceChainControlGroupBase* CDeviceChainView::GetSelectedPanel() const
{
    for (CDeviceChainControlGroupBase* pPanel : GetPanels())
        if (pPanel->IsSelected())
            return pPanel;
    return nullptr;
}

// Selects one panel and deselects the others. Null, or a panel not in the list, clears the
// selection and returns FALSE.
BOOL CDeviceChainView::SelectPanel(CDeviceChainControlGroupBase* pPanel)
{
    BOOL bFound = FALSE;
    for (CDeviceChainControlGroupBase* p : GetPanels())
    {
        p->SetSelected(p == pPanel);
        bFound |= p == pPanel ? TRUE : FALSE;
    }
    // The controls are refreshed once all the selection flags are final, so that none is updated
    // from a half-changed state.
    for (CNWControl* pControl : GetControls())
        UpdatePanelControl(pControl);
    RecalcControls();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    return bFound;
}

// Wraps from the last panel to the first. Returns 1 even without panels, which OnEditCommand
// passes on as "handled".
BOOL CDeviceChainView::SelectNextPanel()
{
    int nSelected = -1;
    const auto panels = GetPanels(&nSelected);
    if (panels.empty())
        return 1;
    const int n = static_cast<int>(panels.size());
    const BOOL bNone = nSelected < 0 || nSelected >= n;
    // With three panels, index 2 leads to (2 + 1) % 3 = 0. With no selection the first panel is
    // taken, and the view does not scroll.
    SelectPanel(panels[static_cast<size_t>(bNone ? 0 : (nSelected + 1) % n)]);
    if (!bNone)
        ScrollToPanel(GetSelectedPanel());
    return 1;
}

BOOL CDeviceChainView::SelectPreviousPanel()
{
    int nSelected = -1;
    const auto panels = GetPanels(&nSelected);
    if (panels.empty())
        return 1;
    const int n = static_cast<int>(panels.size());
    const BOOL bNone = nSelected < 0 || nSelected >= n;
    // Adding n first keeps the value from going negative: from index 0 of three panels, (0 + 3 -
    // 1) % 3 = 2.
    SelectPanel(panels[static_cast<size_t>(bNone ? 0 : (nSelected + n - 1) % n)]);
    if (!bNone)
        ScrollToPanel(GetSelectedPanel());
    return 1;
}

void CDeviceChainView::ScrollToPanel(CDeviceChainControlGroupBase* pPanel)
{
    if (pPanel == nullptr)
        return;
    RECT rc{};
    pPanel->GetRect(&rc);
    // Panel rectangles are relative to the client area, as ScrollBy expects. A panel that starts
    // above the view is reached by its top, any other by its bottom: with 550 pixels scrolled off
    // and a top of -50, the target is content pixel 500.
    ScrollBy(rc.top < 0 ? rc.top : rc.bottom);
}

// Where a new device goes when a menu was opened at this point: the same midpoint rule as for a
// drag, with no panel left out.
int CDeviceChainView::InsertIndexAt(const std::vector<CDeviceChainControlGroupBase*>& panels, POINT pt)
{
    return DropIndexAt(panels, pt, nullptr);
}

// Gives the index in front of which a drop at pt would go, from 0 to the panel count. A panel
// counts as passed once the point is below its middle. The result refers to the list with the
// dragged panel still in it; OnLButtonUp turns it into a target index.
int CDeviceChainView::DropIndexAt(const std::vector<CDeviceChainControlGroupBase*>& panels, POINT pt,
                                  const CDeviceChainControlGroupBase* pDragged)
{
    int nFound = -1;
    for (size_t i = 0; i < panels.size(); ++i)
    {
        CDeviceChainControlGroupBase* pPanel = panels[i];
        // The dragged panel is drawn at the drop position, so counting its own middle would make
        // the index jump back and forth.
        if (pPanel == nullptr || (pDragged != nullptr && pPanel == pDragged))
            continue;
        RECT rc{};
        pPanel->GetRect(&rc);
        if (rc.top + (rc.bottom - rc.top) / 2 < pt.y)
            nFound = static_cast<int>(i);
    }
    // With A, B and C listed and A dragged below the middle of B, the last panel passed is 1 and
    // the result is 2. If nothing is passed, -1 + 1 gives 0.
    return nFound + 1;
}

int CDeviceChainView::GetEffectCount()
{
    CChainHost* pHost = GetActiveChainHost();
    return pHost != nullptr ? pHost->GetChain()->GetEffectCount() : 0;
}

// The width left for a panel beside the scroll bar and margins: a client width of 300 and a bar of
// 17 give 251. Without a window it is -1, which LayoutControls takes as a sign to do nothing.
int CDeviceChainView::GetPanelWidth()
{
    if (GetSafeHwnd() == nullptr)
        return -1;
    CRect client;
    GetClientRect(&client);
    return client.Width() - GetScrollBarWidth() - 32;
}

// The height of the header strip, which also sets where scrolled content starts. Tracks and buses
// have separate values, as a track's header holds the chain buttons as well.
int CDeviceChainView::GetContentTop()
{
    return GetActiveTrack() != nullptr ? kTrackContentTop : kBusContentTop;
}

void CDeviceChainView::UpdatePanelControl(CNWControl* pControl)
{
    if (CDeviceChainControlGroupBase* pPanel = PanelOfControl(pControl))
        pPanel->UpdateControl(pControl);
}

// Stacks the panels and bars, updates the scroll range, then moves everything by the scroll
// offset. During a drag it shows the dragged panel at its drop index without changing the panel
// lists or the chain.
void CDeviceChainView::LayoutControls()
{
    const int nWidth = GetPanelWidth();
    // Without an effect bar there is no chain host and nothing to lay out.
    if (nWidth < 0 || m_pAddFx == nullptr)
        return;
    const int top = GetContentTop();
    const int barLeft = (nWidth - kBarWidth) / 2 + 16;
    // Laid out unscrolled first: the scroll range follows the content, and the position is then
    // taken from the manager that range limits.
    int y = top + kPanelGap;
    std::vector<std::pair<CDeviceChainControlGroupBase*, int>> placed;
    // Places a panel at the running height and notes the unscrolled top for the second pass.
    // Layout returns the panel's height, so panels of different heights follow one another.
    auto place = [&](CDeviceChainControlGroupBase* pPanel) {
        placed.emplace_back(pPanel, y);
        y += pPanel->Layout(CPoint(kPanelLeft, y), nWidth) + kPanelGap;
    };
    // A column with the dragged panel shown at its drop index.
    auto column = [&](const std::vector<CDeviceChainControlGroupBase*>& panels, CDeviceChainControlGroupBase* pDragged, int nDrop) {
        const int n = static_cast<int>(panels.size());
        // For A, B, C with A dragged to index 2, A is skipped at 0, B is placed, and A comes
        // before C. An index equal to the count puts the dragged panel last, after the loop.
        for (int i = 0; i < n; ++i)
        {
            if (pDragged != nullptr && i == nDrop)
                place(pDragged);
            if (panels[static_cast<size_t>(i)] != pDragged || pDragged == nullptr)
                place(panels[static_cast<size_t>(i)]);
        }
        if (pDragged != nullptr && nDrop >= n)
            place(pDragged);
    };
    int yNivoBar = 0;
    int yInstrumentBar = 0;
    // Column order is the signal order shown: MIDI effects, arpeggiator, instrument, audio
    // effects. GetPanels has to list them the same way, or keyboard selection would jump about.
    column(m_nivoPanels, m_pDraggedNivo, m_nNivoDropIndex);
    if (m_pAddNivo != nullptr)
    {
        yNivoBar = y;
        y += kNivoBarAdvance;
    }
    if (m_pArpPanel != nullptr)
        place(m_pArpPanel);
    if (m_pSynthPanel != nullptr)
        place(m_pSynthPanel);
    if (m_pAddInstrument != nullptr)
    {
        yInstrumentBar = y;
        y += kNivoBarAdvance;
    }
    column(m_fxPanels, m_pDraggedFx, m_nFxDropIndex);
    const int yFxBar = y;
    y += kFxBarAdvance + kPanelGap;
    // The range counts the content top once more, as the scroll information always has: the
    // last bar can be scrolled a little above the footer.
    CRect client;
    GetClientRect(&client);
    // The range is passed on only when the content or client height has changed, so that a plain
    // scroll does not reset it. The null scroll code updates the range without a scroll action.
    if (top + y != m_nContentHeight || client.Height() != m_scrollMgr.GetVisibleExtent())
    {
        m_nContentHeight = top + y;
        m_scrollMgr.OnScroll(nullptr, 0, client.Height(), m_scrollMgr.PixelsToUnits(m_nContentHeight));
    }
    PlaceScrollBar();
    // Read after the range update: if the content has become shorter, the position may have been
    // pulled back, and an older value would misplace the panels.
    const int nOffset = GetScrollTop();
    for (const auto& [pPanel, yTop] : placed)
        pPanel->MoveTo(CPoint(kPanelLeft, yTop - nOffset));
    if (m_pAddNivo != nullptr)
        m_pAddNivo->SetPosition(CPoint(barLeft, yNivoBar - nOffset), FALSE);
    if (m_pAddInstrument != nullptr)
        m_pAddInstrument->SetPosition(CPoint(barLeft, yInstrumentBar - nOffset), FALSE);
    m_pAddFx->SetPosition(CPoint(barLeft, yFxBar - nOffset), FALSE);
    // The header's buttons stay where they are, whatever the scrolling.
    if (m_pChainButton != nullptr)
        m_pChainButton->SetPosition(CPoint(15, 18), FALSE);
    if (m_pSaveChain != nullptr)
        m_pSaveChain->SetPosition(CPoint(143, 18), FALSE);
    for (CDeviceChainControlGroupBase* pPanel : GetPanels())
        pPanel->UpdateControls();
    RecalcControls();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

// Header buttons are handled here, and panel controls go to their panel.
void CDeviceChainView::OnControlClicked(CNWControl* pControl, UINT nFlags)
{
    // The bars do their work in OnLButtonUp, which knows the release point and opens the browser
    // there.
    if (pControl == m_pAddFx || pControl == m_pAddNivo || pControl == m_pAddInstrument)
        return;
    if (pControl != nullptr && pControl == m_pChainButton)
    {
        const CRect rc = pControl->GetRect();
        // The browser opens under the button in mode 0; the bars ask for other modes.
        ShowBrowserPopup(rc.left, rc.bottom, 0);
        return;
    }
    if (pControl != nullptr && pControl == m_pSaveChain)
    {
        CMidiDoc* pModel = GetModel();
        CTrack* pTrack = GetActiveTrack();
        // A chain saved is offered at once by the menus that list the chain files.
        if (pModel != nullptr && pTrack != nullptr &&
            pModel->SaveTrackDeviceChain(pTrack->IsLayer() && pTrack->GetMasterTrack() != nullptr ? pTrack->GetMasterTrack() : pTrack) == S_OK)
            if (IViewHost* pHost = GetViewHost())
                pHost->RescanPresetMenus();
        return;
    }
    if (CDeviceChainControlGroupBase* pPanel = PanelOfControl(pControl))
        pPanel->OnControlClicked(pControl, nFlags);
}

// The caller supplies the menu and the owning panel adds its items to it. A control outside the
// panels adds nothing.
void CDeviceChainView::OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu)
{
    if (pMenu == nullptr)
        return;
    if (CDeviceChainControlGroupBase* pPanel = PanelOfControl(pControl))
        pPanel->OnParamContextMenu(pControl, nFlags, pMenu);
}

void CDeviceChainView::OnValueChanged(CNWControl* pControl)
{
    if (CDeviceChainControlGroupBase* pPanel = PanelOfControl(pControl))
        pPanel->OnParamChange(pControl);
}

void CDeviceChainView::OnBeginEdit(CNWControl* pControl)
{
    if (CDeviceChainControlGroupBase* pPanel = PanelOfControl(pControl))
        pPanel->OnParamBeginEdit(pControl);
}

void CDeviceChainView::OnEndEdit(CNWControl* pControl)
{
    if (CDeviceChainControlGroupBase* pPanel = PanelOfControl(pControl))
        pPanel->OnParamEndEdit(pControl);
}

// The text is left as the caller gave it if no panel owns the control.
void CDeviceChainView::FormatValueText(CNWControl* pControl, CString* pText)
{
    if (CDeviceChainControlGroupBase* pPanel = PanelOfControl(pControl))
        pPanel->FormatParamValue(pControl, pText);
}

// Draws from back to front: background, panels, controls, then the header and footer over whatever
// has scrolled beneath them. The title and the tint of a frozen track come last and must stay
// there, or the strips would cover them.
void CDeviceChainView::Paint(CDC* pDC)
{
    CAutoDCRestorer restore(pDC, 0xFFFF);
    pDC->SetBkMode(TRANSPARENT);
    CRect client;
    GetClientRect(&client);
    const int top = GetContentTop();
    m_background.Tile(pDC, client);
    m_skin.Draw(pDC, client, 0x18);
    if (GetActiveChainHost() != nullptr)
    {
        // Panel bodies go first, as the site then paints the controls on top of them.
        for (CDeviceChainControlGroupBase* pPanel : GetPanels())
            pPanel->Draw(pDC);
        CNWControlSite::Paint(pDC);
    }
    else
    {
        // Without a chain host the view is darkened in place of content.
        CHatchOverlay dark;
        if (dark.Create(pDC->GetSafeHdc(), 32, 32, 0, 0, CHatchOverlay::kSolid, 160, RGB(0, 0, 0)))
            dark.Fill(pDC->GetSafeHdc(), &client);
    }
    // The flow arrows under the bars that lead into the instrument and into the effects.
    const std::pair<CNWControl*, int> arrows[] = {{m_pAddNivo, 130}, {m_pAddInstrument, 131}};
    for (const auto& [pBar, nSkin] : arrows)
    {
        if (pBar == nullptr || !pBar->IsVisible())
            continue;
        CRect rc = pBar->GetRect();
        rc.OffsetRect(2, 0);
        DrawDropDownArrow(pDC, rc, 4, 5, GetSkinColor(nSkin));
    }
    // Scrolled content never shows over the header or the footer; the header's buttons stay.
    const CRect header(client.left + kSideInset, client.top, client.right - kSideInset, client.top + top);
    const CRect footer(client.left + kSideInset, client.bottom - kFooterHeight, client.right - kSideInset, client.bottom);
    for (const CRect& rc : {header, footer})
    {
        // Clipped to the strip, from the tile row above it, so that the tiles keep the phase
        // of the whole background and no more rows are drawn than the strip needs.
        const int nSaved = pDC->SaveDC();
        pDC->IntersectClipRect(&rc);
        // Starts at the tile row that holds the strip: with the client top at 0, a footer at 342
        // gives 342 / 100 * 100 = 300.
        CRect rows(client.left, client.top + (rc.top - client.top) / kBackgroundTile * kBackgroundTile, client.right, rc.bottom);
        m_background.Tile(pDC, rows);
        // Lifts the clipping before the next strip; the two strips do not overlap, so clipping to
        // both would leave nothing to draw.
        pDC->RestoreDC(nSaved);
    }
    // The header strip has just painted over the buttons, so they are drawn a second time.
    for (CNWControl* pButton : {m_pChainButton, m_pSaveChain})
        if (pButton != nullptr && pButton->IsVisible())
            pButton->Draw(pDC);
    CEditContext* pContext = GetViewEditContext(GetDocument());
    if (pContext != nullptr && pContext->GetActiveTarget() == this)
    {
        CRect focus(client);
        focus.DeflateRect(kSideInset, top, GetScrollBarWidth() + kSideInset, kFooterHeight);
        pContext->DrawFocusBrackets(pDC, focus);
    }
    const CRect title(15, 2, client.right - 16, 16);
    pDC->SelectObject(CNWControl::GetBoldFont());
    pDC->SetTextColor(GetSkinColor(kSkinHeaderText));
    pDC->SetBkMode(TRANSPARENT);  // the controls' drawing may have left it opaque
    LPCWSTR pszTitle = LoadResString(GetActiveTrack() != nullptr ? kIdsTitleTrack : kIdsTitleBus);
    const CString strTitle(pszTitle != nullptr ? pszTitle : u"");
    CRect text(title);
    pDC->DrawText(strTitle, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    // A rule fills the rest of the title row: text 80 pixels wide gives a start of 15 + 80 + 4 =
    // 99. A title that takes the whole width leaves no room, and the rule is left out.
    const int xLine = title.left + pDC->GetTextExtent(strTitle).cx + 4;
    if (xLine < title.right)
        pDC->FillSolidRect(xLine, (title.top + title.bottom) / 2, title.right - xLine, 1, GetSkinColor(kSkinHeaderText));
    CTrack* pTrack = GetActiveTrack();
    // The tint goes over the whole client area, header included. It disappears as soon as an
    // unfreeze is pending, while the mouse stays blocked until the track is no longer frozen.
    if (pTrack != nullptr && pTrack->IsFrozen() && !pTrack->IsUnfreezePending())
    {
        CHatchOverlay tint;
        if (tint.Create(pDC->GetSafeHdc(), 32, 32, 0, 0, CHatchOverlay::kSolid, 64, GetSkinColor(153)))
            tint.Fill(pDC->GetSafeHdc(), &client);
    }
}

// The caption of the chain button: the last part of the track's chain folder, or the preset text
// if there is no folder. A bus gives an empty string.
CString CDeviceChainView::GetDeviceChainName()
{
    CTrack* pTrack = GetActiveTrack();
    if (pTrack == nullptr)
        return CString();
    CString folder = pTrack->GetDeviceChainFolder();
    // Trailing separators are cut first, else the last part would be empty: "Chains\Bass\" becomes
    // "Chains\Bass" and gives "Bass".
    while (!folder.IsEmpty() && (folder.Right(1) == u"\\" || folder.Right(1) == u"/"))
        folder = folder.Left(folder.GetLength() - 1);
    if (folder.IsEmpty())
    {
        LPCWSTR psz = LoadResString(kIdsPresets);
        return CString(psz != nullptr ? psz : u"");
    }
    // The later of the two separator kinds counts. With neither, both searches give -1 and Mid(0)
    // returns the whole name.
    const int nSlash = std::max(folder.ReverseFind(u'\\'), folder.ReverseFind(u'/'));
    return folder.Mid(nSlash + 1);
}

void CDeviceChainView::OnInitialUpdate()
{
    CNWView::OnInitialUpdate();
    m_scrollMgr.AddWindow(this);
    // Needed for a document without a chain host, where RebuildPanels and its own clearing are not
    // reached.
    DeleteAllControls();
    if (GetActiveChainHost() != nullptr)
        RebuildPanels();
    if (IViewHost* pHost = GetViewHost())
        pHost->UpdateInspectorLayout();
    Invalidate(FALSE);
}

// Answers the hint bits, which may come together: rebuild, refresh and timer are tested one after
// another. Without a model the view is emptied, since its panels would describe a chain that is
// gone.
void CDeviceChainView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    if (GetModel() == nullptr)
    {
        DeleteAllControls();
        return;
    }
    if ((lHint & kHintRebuild) != 0)
    {
        RebuildPanels();
        if (IViewHost* pHost = GetViewHost())
            pHost->UpdateInspectorLayout();
        Invalidate(FALSE);
    }
    if ((lHint & kHintRefresh) != 0)
        RecalcControls();
    // The UI timer: at most every 100 ms, the sliders follow parameters that changed elsewhere
    // (automation, remote control). The chain shown is looked up only then, not at every tick.
    if ((lHint & kHintTimer) == 0 || GetTickCount() - m_dwLastRefresh <= 100)
        return;
    m_dwLastRefresh = GetTickCount();
    CChainHost* pHost = GetActiveChainHost();
    if (CControlParamSet* pOwner = pHost != nullptr ? pHost->GetOwner() : nullptr)
    {
        // Reading a change flag also clears it, so a change leads to one refresh. The second flag
        // is asked for only if the first was not set; otherwise it waits for a later pass.
        BOOL bChanged = pOwner->ClearChangeFlags(8) == S_OK;
        if (!bChanged)
            bChanged = pOwner->ClearChangeFlags(2) == S_OK;
        if (bChanged)
        {
            for (CNWControl* pControl : GetControls())
                UpdatePanelControl(pControl);
            RecalcControls();
        }
    }
}

// Tells the clipboard which kind of chain a paste would reach.
void CDeviceChainView::SetClipboardTarget(BOOL bOn)
{
    CClipboard* pClipboard = ProgramClipboard(GetModel());
    if (pClipboard == nullptr)
        return;
    // Switching off clears the kind only if it is one of this view's two. Another view may have
    // set its own by then, and that one must stand.
    if (bOn)
        pClipboard->SetTargetKind(GetActiveTrack() != nullptr ? kTargetTrackChain : kTargetBusChain);
    else if (pClipboard->GetTargetKind() == kTargetTrackChain || pClipboard->GetTargetKind() == kTargetBusChain)
        pClipboard->SetTargetKind(0);
}

// A frozen track takes no devices, so it does not offer itself as a paste target.
void CDeviceChainView::OnSetFocus(CWnd* pOldWnd)
{
    if (!IsTrackFrozen())
        SetClipboardTarget(TRUE);
    CNWView::OnSetFocus(pOldWnd);
}

void CDeviceChainView::OnKillFocus(CWnd* pNewWnd)
{
    SetClipboardTarget(FALSE);
    CNWView::OnKillFocus(pNewWnd);
}

BOOL CDeviceChainView::IsTrackFrozen()
{
    CTrack* pTrack = GetActiveTrack();
    return pTrack != nullptr && pTrack->IsFrozen();
}

// TRUE where the mouse must have no effect: anywhere on a frozen track, on the footer, and on the
// header apart from its buttons. Without the strip tests a click would reach panels hidden beneath
// them.
BOOL CDeviceChainView::IsMouseBlocked(POINT pt)
{
    if (IsTrackFrozen())
        return TRUE;
    CRect client;
    GetClientRect(&client);
    const CRect footer(client.left + kSideInset, client.bottom - kFooterHeight, client.right - kSideInset, client.bottom);
    if (footer.PtInRect(pt))
        return TRUE;
    const CRect header(client.left + kSideInset, client.top, client.right - kSideInset, client.top + GetContentTop());
    if (!header.PtInRect(pt))
        return FALSE;
    for (CNWControl* pButton : {m_pChainButton, m_pSaveChain})
        if (pButton != nullptr && pButton->GetRect().PtInRect(pt))
            return FALSE;
    return TRUE;
}

void CDeviceChainView::BecomeEditTarget()
{
    TakeViewEditFocus(GetDocument(), this);
}

// Both pointers null means that no drag is armed; the indices are -1 then.
void CDeviceChainView::ResetDrag()
{
    m_pDraggedFx = m_pDraggedNivo = nullptr;
    m_nFxDropIndex = m_nNivoDropIndex = m_nStartIndex = -1;
    m_bDragging = FALSE;
}

// Selects the panel under the pointer and then either gives the press to a control or arms a drag.
// The drag begins in OnMouseMove, once the pointer has moved far enough.
void CDeviceChainView::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (IsMouseBlocked(point))
        return;
    SetCapture();
    BecomeEditTarget();
    SetClipboardTarget(TRUE);
    CDeviceChainControlGroupBase* pPanel = PanelFromPoint(point);
    // A press on empty space passes null and clears the selection.
    SelectPanel(pPanel);
    // A control takes the press first, so dragging a slider does not drag its panel.
    if (FocusControlAt(point))
    {
        GetFocusControl()->OnLButtonDown(nFlags, point);
    }
    else if (pPanel != nullptr)
    {
        // Only effect panels of either kind can be dragged. The arpeggiator and the instrument are
        // in neither list, so a press on them just selects.
        auto fx = std::find(m_fxPanels.begin(), m_fxPanels.end(), pPanel);
        auto nivo = std::find(m_nivoPanels.begin(), m_nivoPanels.end(), pPanel);
        if (fx != m_fxPanels.end())
        {
            m_pDraggedFx = pPanel;
            m_nFxDropIndex = m_nStartIndex = static_cast<int>(fx - m_fxPanels.begin());
        }
        else if (nivo != m_nivoPanels.end())
        {
            m_pDraggedNivo = pPanel;
            m_nNivoDropIndex = m_nStartIndex = static_cast<int>(nivo - m_nivoPanels.begin());
        }
    }
    m_ptPress = point;
    m_bDragging = FALSE;
}

// While a control has the focus, the moves go to it; otherwise they drive an armed drag. Over the
// header or footer the drag pauses and keeps its last drop index.
void CDeviceChainView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (IsMouseBlocked(point))
        return;
    CNWControlSite::OnMouseMove(point);
    if (CNWControl* pControl = GetFocusControl())
    {
        pControl->OnMouseMove(nFlags, point);
        return;
    }
    CDeviceChainControlGroupBase* pDragged = m_pDraggedFx != nullptr ? m_pDraggedFx : m_pDraggedNivo;
    if (pDragged == nullptr)
        return;
    if (!m_bDragging)
    {
        // Small movements during a click must not become a drag. Only the vertical distance
        // counts, as panels move up and down.
        if (std::abs(point.y - m_ptPress.y) <= kDragThreshold)
            return;
        m_bDragging = TRUE;
        if (m_hDragCursor != nullptr)
            ::SetCursor(m_hDragCursor);
    }
    // Toward the pointer: the content under it and 20 pixels beyond comes into view.
    ScrollBy(point.y >= 20 ? point.y + 20 : point.y - 20);
    const BOOL bFx = m_pDraggedFx != nullptr;
    // A reference, so that LayoutControls finds the new index in the member. The index is worked
    // out after scrolling, when the panel rectangles already have their new places.
    int& nDrop = bFx ? m_nFxDropIndex : m_nNivoDropIndex;
    const int nNew = DropIndexAt(bFx ? m_fxPanels : m_nivoPanels, point, pDragged);
    if (nNew != nDrop)
    {
        nDrop = nNew;
        LayoutControls();
    }
}

// Ends a press in one of three ways: a drag moves the device, a release on a bar opens the
// browser, and anything else goes to the focus control.
void CDeviceChainView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (IsMouseBlocked(point))
    {
        // Nothing is done over the header or the footer, but a drag and the capture end.
        const BOOL bArmed = m_pDraggedFx != nullptr || m_pDraggedNivo != nullptr;
        ResetDrag();
        // The column is laid out again so that a panel shown at its drop place returns to its own.
        if (bArmed)
            LayoutControls();
        SetFocusControl(nullptr);
        if (GetCapture() == this)
            ReleaseCapture();
        return;
    }
    const BOOL bArmed = m_pDraggedFx != nullptr || m_pDraggedNivo != nullptr;
    if (bArmed)
    {
        const BOOL bFx = m_pDraggedFx != nullptr;
        const int nDrop = bFx ? m_nFxDropIndex : m_nNivoDropIndex;
        const int nStart = m_nStartIndex;
        const BOOL bDragged = m_bDragging;
        // The drag values are copied and cleared before the chain changes: the update that follows
        // may rebuild the panels, and a layout must no longer find a dragged one.
        ResetDrag();
        if (bDragged && nDrop != nStart && nDrop >= 0)
        {
            // The drop index counts the moved device itself, so a move down loses one place.
            // Dragging index 0 to drop index 2 gives target 1; dragging index 2 to drop index 0
            // keeps 0.
            const int nTo = nStart < nDrop ? nDrop - 1 : nDrop;
            HRESULT hr = E_FAIL;
            if (bFx)
            {
                if (CChainHost* pHost = GetActiveChainHost())
                    hr = pHost->MoveEffect(nStart, nTo);
            }
            else if (CTrack* pTrack = GetActiveTrack())
            {
                if (auto* pNivo = dynamic_cast<CNivoChain*>(pTrack->GetNivoChain()))
                    hr = pNivo->MovePlugIn(nStart, nTo);
            }
            // Null as the sender includes this view, so its panels follow the new order by the
            // same route as the others.
            if (SUCCEEDED(hr) && GetDocument() != nullptr)
                GetDocument()->UpdateAllViews(nullptr, kHintMoved, nullptr);
        }
        // Also brings the panel back to its old place if the move failed or no real drag took
        // place.
        LayoutControls();
    }
    else
    {
        // The "Add" bars open the popup browser on release, unless a MIDI recording runs.
        CNWControl* pBar = nullptr;
        int nMode = -1;
        // The numbers are the browser modes for an audio effect, a MIDI effect and an instrument.
        const std::pair<CNWControl*, int> bars[] = {{m_pAddFx, 3}, {m_pAddNivo, 4}, {m_pAddInstrument, 1}};
        for (const auto& [pCandidate, nCandidateMode] : bars)
            if (pCandidate != nullptr && pCandidate->GetRect().PtInRect(point))
            {
                pBar = pCandidate;
                nMode = nCandidateMode;
            }
        IMidiRecorder* pRecorder = GetTransport() != nullptr ? GetTransport()->GetMidiRecorder() : nullptr;
        if (pBar != nullptr && (pRecorder == nullptr || !pRecorder->IsRecording()))
            ShowBrowserPopup(point.x, point.y, nMode);
        else if (CNWControl* pControl = GetFocusControl())
            pControl->OnLButtonUp(nFlags, point);
    }
    // Releases what OnLButtonDown took: the focus control and the mouse capture.
    SetFocusControl(nullptr);
    ReleaseCapture();
}

void CDeviceChainView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (IsMouseBlocked(point))
        return;
    if (CDeviceChainControlGroupBase* pPanel = PanelFromPoint(point))
        pPanel->OnLButtonDblClk(nFlags, point);
}

void CDeviceChainView::OnRButtonDown(UINT, CPoint point)
{
    if (IsMouseBlocked(point))
        return;
    BecomeEditTarget();
    SetClipboardTarget(TRUE);
    // Unlike the left button, a right press on empty space keeps the selection.
    if (CDeviceChainControlGroupBase* pPanel = PanelFromPoint(point))
        SelectPanel(pPanel);
}

void CDeviceChainView::OnRButtonUp(UINT nFlags, CPoint point)
{
    // A panel's control: the panel decides what the release does (a menu of its own, or the
    // control's own handling).
    CNWControl* pControl = ControlFromPoint(point);
    if (CDeviceChainControlGroupBase* pPanel = PanelOfControl(pControl))
    {
        pPanel->OnRButtonUp(pControl, nFlags, point);
        return;
    }
    CNWView::OnRButtonUp(nFlags, point);
}

// Removes every outside reference to this window before the base class finishes: live view
// pointer, scroll manager entry and edit focus.
void CDeviceChainView::OnDestroy()
{
    if (g_pLiveView == this)
        g_pLiveView = nullptr;
    m_scrollMgr.RemoveWindow(this);
    m_pScrollBar.reset();
    DropViewEditFocus(GetDocument(), this);
    CNWView::OnDestroy();
}

// Returns whether the command can be used now and passes the same answer to pCmdUI if one is
// given; with null it is a plain query. On a frozen track everything is disabled.
int CDeviceChainView::OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI)
{
    BOOL bEnable = FALSE;
    const BOOL bPanels = !GetPanels().empty();
    if (!IsTrackFrozen())
    {
        switch (nID)
        {
        case kCmdDelete:
        case kCmdEnter:
        case kCmdBypass:
        case kCmdCopy:
        case kCmdCut:
            bEnable = bPanels && GetSelectedPanel() != nullptr;
            break;
        case kCmdDown:
        case kCmdUp:
            bEnable = bPanels;
            break;
        case kCmdPaste:
        {
            CMidiDoc* pModel = GetModel();
            CClipboard* pClipboard = pModel != nullptr ? pModel->GetClipboard() : nullptr;
            // The target kind is passed so that the clipboard can judge whether its content fits a
            // track's or a bus's chain. Paste does not need a selected panel.
            bEnable = pClipboard != nullptr && pClipboard->CanPasteTo(GetActiveTrack() != nullptr ? kTargetTrackChain : kTargetBusChain);
            break;
        }
        default:
            break;
        }
    }
    if (pCmdUI != nullptr)
        pCmdUI->Enable(bEnable);
    return bEnable;
}

// Returns 1 for a command that belongs to this view, even if there was no selection to act on, and
// 0 for one it leaves to others.
int CDeviceChainView::OnEditCommand(UINT nID)
{
    if (IsTrackFrozen())
        return 0;
    // Paste is let through with no panels, since it can put the first device into an empty chain.
    if (nID != kCmdPaste && GetPanels().empty())
        return 0;
    CDeviceChainControlGroupBase* pSelected = GetSelectedPanel();
    // Delete, cut and paste change the chain and are skipped while another command is open. The
    // other cases run regardless.
    const BOOL bCommandOpen = CMvCommand::GetOpenCommand() != nullptr;
    switch (nID)
    {
    case kCmdDelete:
        if (pSelected != nullptr && !bCommandOpen)
            pSelected->DeleteDevice();
        return 1;
    case kCmdEnter:
        if (pSelected != nullptr)
            pSelected->ShowPropertyPage();
        return 1;
    case kCmdDown:
        return SelectNextPanel();
    case kCmdUp:
        return SelectPreviousPanel();
    case kCmdPreviousPreset:
        if (pSelected != nullptr)
            pSelected->PreviousPreset();
        return 1;
    case kCmdNextPreset:
        if (pSelected != nullptr)
            pSelected->NextPreset();
        return 1;
    case kCmdBypass:
        if (pSelected != nullptr)
            pSelected->ToggleBypass();
        return 1;
    case kCmdCopy:
        if (pSelected != nullptr)
            pSelected->CopyDevice();
        return 1;
    case kCmdCut:
        if (pSelected != nullptr && !bCommandOpen)
            pSelected->CutDevice();
        return 1;
    case kCmdPaste:
        if (!bCommandOpen)
            PasteDevice(-1);
        return 1;
    default:
        return 0;
    }
}

void CDeviceChainView::OnActivateEditTarget()
{
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CDeviceChainView::OnDeactivateEditTarget()
{
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CDeviceChainView::CloseEditTarget()
{
    DropViewEditFocus(GetDocument(), this);
    IViewHost* pHost = GetViewHost();
    if (CWnd* pMain = pHost != nullptr ? pHost->GetMainWnd() : nullptr)
        pMain->SendMessage(WM_COMMAND, 32804, 0);
}

int CDeviceChainView::IsEditTargetVisible()
{
    return GetSafeHwnd() != nullptr && IsWindowVisible() ? 1 : 0;
}

void CDeviceChainView::OnContextMenu(CWnd*, CPoint point)
{
    if (IsTrackFrozen())
        return;
    // A menu asked for from the keyboard arrives as (-1, -1) and opens near the top left corner
    // instead.
    CPoint client(2, 2);
    if (point.x != -1 || point.y != -1)
    {
        client = point;
        ScreenToClient(&client);
    }
    ShowContextMenu(client);
}

namespace
{
    // Moves the popup that a builder appended to a menu of its own into the target, under the
    // title; a builder that made no popup gives an empty one (a manager without plug-ins).
    void AppendBuiltPopup(CMenu* pTarget, CMenu* pBuilt, UINT nFlags, UINT nTitleId)
    {
        HMENU hPopup = nullptr;
        for (int i = 0; i < pBuilt->GetMenuItemCount() && hPopup == nullptr; ++i)
            if (CMenu* pPopup = pBuilt->GetSubMenu(i))
            {
                hPopup = pPopup->GetSafeHmenu();
                // RemoveMenu takes the item out but leaves its popup alive, where DeleteMenu would
                // destroy it. The target menu owns the popup afterwards, and the builder's menu
                // can be destroyed without harm.
                pBuilt->RemoveMenu(static_cast<UINT>(i), MF_BYPOSITION);
            }
        if (hPopup == nullptr)
        {
            CMenu empty;
            empty.CreatePopupMenu();
            // Detached so that the local object does not destroy the handle when it goes out of
            // scope.
            hPopup = empty.Detach();
        }
        pTarget->AppendMenu(MF_POPUP | nFlags, reinterpret_cast<UINT_PTR>(hPopup), LoadResString(nTitleId));
    }

    constexpr UINT kIdsInsertNivo = 17034;
    constexpr UINT kIdsInsertInstrument = 17035;
    constexpr UINT kIdsReplaceNivo = 17037;
    constexpr UINT kIdsReplaceInstrument = 16430;
}

// The menu for empty space: paste, insert, and for a track with an instrument, replace. A point on
// a panel goes to ShowPanelMenu instead.
void CDeviceChainView::ShowContextMenu(POINT pt)
{
    if (PanelFromPoint(pt) != nullptr)
    {
        ShowPanelMenu(pt);
        return;
    }
    const BOOL bCommandOpen = CMvCommand::GetOpenCommand() != nullptr;
    CClipboard* pClipboard = ProgramClipboard(GetModel());
    CTrack* pTrack = GetActiveTrack();
    const BOOL bCanPaste = pClipboard != nullptr && pClipboard->CanPasteTo(pTrack != nullptr ? kTargetTrackChain : kTargetBusChain);
    CMenu menu;
    CMenu insert;
    if (!menu.CreatePopupMenu() || !insert.CreatePopupMenu())
        return;
    menu.AppendMenu(MF_STRING | (bCommandOpen || !bCanPaste ? MF_GRAYED : 0), 1, LoadResString(kIdsPaste));
    CPoint screen(pt);
    ClientToScreen(&screen);
    // Command 1 is paste. Each builder numbers its items from nNext and returns the next free
    // number: a first builder with ten items uses 2 to 11 and returns 12. The builders must live
    // until Execute, which looks the chosen number up in them.
    UINT nNext = 2;
    CNivoInsertMenu nivoMenu;
    CSynthInsertMenu synthMenu;
    CMenu synths;
    synths.CreatePopupMenu();
    BOOL bReplaceInstrument = FALSE;
    if (pTrack != nullptr)
    {
        CMenu built;
        built.CreatePopupMenu();
        nNext = nivoMenu.Build(&built, nNext, screen);
        AppendBuiltPopup(&insert, &built, 0, kIdsInsertNivo);
        built.DestroyMenu();
        nNext = synthMenu.Build(&synths, nNext, screen, GetModel());
        // The same instrument list is offered once, as "insert" while the slot is empty and
        // otherwise as "replace".
        if (pTrack->HasNullSynth())
            AppendBuiltPopup(&insert, &synths, 0, kIdsInsertInstrument);
        else
            bReplaceInstrument = TRUE;
    }
    CChainHost* pHost = GetActiveChainHost();
    CFxInsertMenu fxMenu;
    if (pHost != nullptr)
    {
        CMenu effects;
        effects.CreatePopupMenu();
        nNext = fxMenu.Build(&effects, nNext, screen);
        AppendBuiltPopup(&insert, &effects, 0, kIdsInsertAudioEffect);
        effects.DestroyMenu();
    }
    // The handle is given up here because the main menu owns the popup once it is appended.
    const HMENU hInsert = insert.Detach();
    menu.AppendMenu(MF_POPUP | (bCommandOpen ? MF_GRAYED : 0), reinterpret_cast<UINT_PTR>(hInsert), LoadResString(kIdsInsert));
    if (bReplaceInstrument)
        AppendBuiltPopup(&menu, &synths, 0, kIdsReplaceInstrument);
    synths.DestroyMenu();
    const UINT nCommand = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, this));
    menu.DestroyMenu();
    // 0 means that the menu was closed without a choice.
    if (nCommand == 0)
        return;
    if (nCommand == 1)
    {
        PasteDevice(-1);
        return;
    }
    BOOL bDone = FALSE;
    // Each builder is asked in turn whether the number is its own, and the first to act ends the
    // search. New effects go in at the height where the menu was opened.
    if (pTrack != nullptr)
        bDone = nivoMenu.Execute(nCommand, pTrack, InsertIndexAt(m_nivoPanels, pt), FALSE) || synthMenu.Execute(nCommand, pTrack);
    if (!bDone && pHost != nullptr)
        bDone = fxMenu.Execute(nCommand, pHost, InsertIndexAt(m_fxPanels, pt), FALSE);
    if (bDone)
        RebuildPanels();
}

// The menu for one device: replace it by another of its kind, cut, copy, paste, delete. The
// arpeggiator has no such menu.
void CDeviceChainView::ShowPanelMenu(POINT pt)
{
    CDeviceChainControlGroupBase* pPanel = PanelFromPoint(pt);
    if (pPanel == nullptr || pPanel == m_pArpPanel)
        return;
    const BOOL bCommandOpen = CMvCommand::GetOpenCommand() != nullptr;
    CClipboard* pClipboard = ProgramClipboard(GetModel());
    CTrack* pTrack = GetActiveTrack();
    const BOOL bCanPaste = pClipboard != nullptr && pClipboard->CanPasteTo(pTrack != nullptr ? kTargetTrackChain : kTargetBusChain);
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    CPoint screen(pt);
    ClientToScreen(&screen);
    const auto fx = std::find(m_fxPanels.begin(), m_fxPanels.end(), pPanel);
    const auto nivo = std::find(m_nivoPanels.begin(), m_nivoPanels.end(), pPanel);
    // Stays 0 for the instrument panel, so a paste from its menu puts an effect at the front of
    // its list.
    int nIndex = 0;
    CFxInsertMenu fxMenu;
    CNivoInsertMenu nivoMenu;
    CSynthInsertMenu synthMenu;
    UINT nNext = 1;
    CChainHost* pHost = GetActiveChainHost();
    const UINT nGray = bCommandOpen ? MF_GRAYED : 0;
    CMenu built;
    built.CreatePopupMenu();
    if (nivo != m_nivoPanels.end())
    {
        nIndex = static_cast<int>(nivo - m_nivoPanels.begin());
        nNext = nivoMenu.Build(&built, 1, screen);
        AppendBuiltPopup(&menu, &built, nGray, kIdsReplaceNivo);
    }
    else if (pPanel == m_pSynthPanel)
    {
        nNext = synthMenu.Build(&built, 1, screen, GetModel());
        AppendBuiltPopup(&menu, &built, nGray, kIdsReplaceInstrument);
    }
    else if (fx != m_fxPanels.end())
    {
        nIndex = static_cast<int>(fx - m_fxPanels.begin());
        nNext = fxMenu.Build(&built, 1, screen);
        AppendBuiltPopup(&menu, &built, nGray, kIdsReplaceAudioEffect);
    }
    built.DestroyMenu();
    menu.AppendMenu(MF_SEPARATOR);
    // The fixed commands follow the builder's numbers: if it used 1 to 12, cut is 13, copy 14,
    // paste 15 and delete 16.
    menu.AppendMenu(MF_STRING | nGray, nNext, LoadResString(kIdsCut));
    menu.AppendMenu(MF_STRING, nNext + 1, LoadResString(kIdsCopy));
    menu.AppendMenu(MF_STRING | (bCommandOpen || !bCanPaste ? MF_GRAYED : 0), nNext + 2, LoadResString(kIdsPasteDevice));
    menu.AppendMenu(MF_STRING | nGray, nNext + 3, LoadResString(kIdsDelete));
    const UINT nCommand = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, this));
    menu.DestroyMenu();
    if (nCommand == 0)
        return;
    // TRUE replaces the device at nIndex, where the menu for empty space passes FALSE to insert.
    if ((pTrack != nullptr && (nivoMenu.Execute(nCommand, pTrack, nIndex, TRUE) || synthMenu.Execute(nCommand, pTrack))) ||
        (pHost != nullptr && fxMenu.Execute(nCommand, pHost, nIndex, TRUE)))
    {
        RebuildPanels();
        // Leaves at once, as the rebuild has deleted pPanel.
        return;
    }
    if (nCommand == nNext)
        pPanel->CutDevice();
    else if (nCommand == nNext + 1)
        pPanel->CopyDevice();
    else if (nCommand == nNext + 2)
        PasteDevice(nIndex);
    else if (nCommand == nNext + 3)
        pPanel->DeleteDevice();
}

// Pastes the clipboard's device at nIndex, or at the end for -1. An effect kind is passed over if
// nIndex lies beyond its list: index 3 with one MIDI effect goes on to the audio effects. Returns
// 0 if nothing could be tried.
int CDeviceChainView::PasteDevice(int nIndex)
{
    CClipboard* pClipboard = ProgramClipboard(GetModel());
    if (pClipboard == nullptr)
        return 0;
    // What was copied last decides, in this order: a MIDI effect, an audio effect, an instrument.
    if (IClipboardDevice* pCopied = pClipboard->GetCopiedMidiEffect();
        pCopied != nullptr && nIndex <= static_cast<int>(m_nivoPanels.size()))
        return PasteMidiEffect(dynamic_cast<CNivoFilterWrap*>(pCopied), nIndex);
    if (IClipboardDevice* pCopied = pClipboard->GetCopiedAudioEffect();
        pCopied != nullptr && nIndex <= static_cast<int>(m_fxPanels.size()))
        return PasteEffect(dynamic_cast<CFxWrap*>(pCopied), nIndex);
    if (IClipboardDevice* pCopied = pClipboard->GetCopiedSynth())
        return PasteInstrument(dynamic_cast<CSynthWrap*>(pCopied));
    return 0;
}

int CDeviceChainView::PasteMidiEffect(CNivoFilterWrap* pWrap, int nIndex)
{
    CTrack* pTrack = GetActiveTrack();
    auto* pChain = pTrack != nullptr ? dynamic_cast<CNivoChain*>(pTrack->GetNivoChain()) : nullptr;
    if (pChain == nullptr || pWrap == nullptr)
        return 0;
    // A duplicate goes into the chain, so the clipboard keeps its own and can paste again.
    CNivoFilterWrap* pCopy = nullptr;
    if (FAILED(CNivoFilterWrap::Duplicate(pWrap, &pCopy)) || pCopy == nullptr)
        return 0;
    // The clipboard's copy keeps its state but lets its plug-in go until the next paste.
    pWrap->Unload(TRUE);
    const int nCount = pChain->GetPlugInCount();
    // -1 appends: with 4 plug-ins the new one goes to index 4. Other values are limited to 0
    // through the count.
    const int nAt = nIndex < 0 ? nCount : std::clamp(nIndex, 0, nCount);
    if (pChain->InsertPlugIn(nAt, pCopy) != S_OK)
    {
        // Not taken by the chain: the copy is still ours.
        if (!pChain->TookLastInsert(pCopy))
            CNivoFilterWrap::Destroy(pCopy);
        AppMessageBox(CFxInsertMenu::kIdsErrLoadEffect, MB_OK, nullptr);
    }
    else
    {
        RebuildPanels();
    }
    // 1 means that a paste was tried; a failure has already been reported to the user.
    return 1;
}

int CDeviceChainView::PasteInstrument(CSynthWrap* pWrap)
{
    CTrack* pTrack = GetActiveTrack();
    // A layer plays through its master's instrument slot, so the paste goes to the master track.
    CTrack* pMaster = pTrack != nullptr && pTrack->IsLayer() ? pTrack->GetMasterTrack() : pTrack;
    if (pMaster == nullptr || pWrap == nullptr)
        return 0;
    CSynthWrap* pCopy = nullptr;
    if (FAILED(CSynthWrap::Duplicate(pWrap, &pCopy, GetAudioTransport()->GetPluginBufferFrames(), FALSE)) || pCopy == nullptr)
        return 0;
    pWrap->Unload(TRUE);
    // Any result other than 0 counts as refused, success codes included.
    if (pMaster->ApplyInstrument(pCopy, nullptr) != 0)
    {
        // A refused replacement (a layer, an open ReWire panel, no command) leaves the copy ours.
        if (!pMaster->TookNewInstrument())
            CSynthWrap::Destroy(pCopy);
        AppMessageBox(CFxInsertMenu::kIdsErrLoadEffect, MB_OK, nullptr);
    }
    else
    {
        RebuildPanels();
    }
    return 1;
}

// Adds a duplicate to the chain of the active track or bus, so it works for both, unlike the two
// pastes above, which need a track.
int CDeviceChainView::PasteEffect(CFxWrap* pWrap, int nIndex)
{
    CChainHost* pHost = GetActiveChainHost();
    if (pHost == nullptr || pWrap == nullptr)
        return 0;
    CFxWrap* pCopy = nullptr;
    if (FAILED(CFxWrap::Duplicate(pWrap, &pCopy, GetAudioTransport()->GetPluginBufferFrames(), FALSE)) || pCopy == nullptr)
        return 0;
    const int nCount = pHost->GetChain()->GetEffectCount();
    const int nAt = nIndex < 0 ? nCount : std::clamp(nIndex, 0, nCount);
    // The chain owns the copy from the call on: a failed insert destroys it.
    if (FAILED(pHost->InsertEffectAt(nAt, pCopy)))
        AppMessageBox(CFxInsertMenu::kIdsErrLoadEffect, MB_OK, nullptr);
    else
        RebuildPanels();
    return 1;
}

namespace
{
    // {EE02E5EA-43F8-4508-83D0-E3D887918BF8}
    const GUID kSettingsId = {0xEE02E5EA, 0x43F8, 0x4508, {0x83, 0xD0, 0xE3, 0xD8, 0x87, 0x91, 0x8B, 0xF8}};
}

// Writes 24 bytes: the id that Load checks and two zero values. Load reads the same layout, so
// both must change together.
HRESULT CDeviceChainView::Save(CPersistArchive* pArchive, int)
{
    if (pArchive == nullptr)
        return E_POINTER;
    // SerializeBytes takes a writable pointer, so the constant is copied first.
    GUID id = kSettingsId;
    HRESULT hr = pArchive->SerializeBytes(sizeof(GUID), &id);
    DWORD dwZero = 0;
    for (int i = 0; i < 2 && SUCCEEDED(hr); ++i)
        hr = pArchive->SerializeBytes(sizeof(DWORD), &dwZero);
    return hr;
}

// Accepts only a block that starts with this view's id. The position is noted first so that a
// foreign block can be handed back unread.
HRESULT CDeviceChainView::Load(int, CPersistArchive* pArchive, int)
{
    if (pArchive == nullptr || pArchive->GetStream() == nullptr)
        return E_POINTER;
    IStream* pStream = pArchive->GetStream();
    LARGE_INTEGER zero{};
    ULARGE_INTEGER start{};
    HRESULT hr = pStream->Seek(zero, STREAM_SEEK_CUR, &start);
    if (FAILED(hr))
        return hr;
    GUID id = GUID_NULL;
    hr = pArchive->SerializeBytes(sizeof(GUID), &id);
    if (FAILED(hr) || id != kSettingsId)
    {
        LARGE_INTEGER back{};
        back.QuadPart = static_cast<LONGLONG>(start.QuadPart);
        // Puts the stream back where it was, so that another reader can try the same data.
        pStream->Seek(back, STREAM_SEEK_SET, nullptr);
        return E_FAIL;
    }
    DWORD dwIgnored = 0;
    for (int i = 0; i < 2 && SUCCEEDED(hr); ++i)
        hr = pArchive->SerializeBytes(sizeof(DWORD), &dwIgnored);
    return hr;
}

// Opens the shared browser at a client point, or closes it if it is open, so a second click on the
// same button hides it. The mode tells the browser what to list.
void CDeviceChainView::ShowBrowserPopup(int x, int y, int nMode)
{
    CPopupPatchBrowser* pBrowser = CPopupPatchBrowser::GetInstance();
    if (pBrowser == nullptr || pBrowser->GetSafeHwnd() == nullptr)
        return;
    if (pBrowser->IsWindowVisible())
    {
        pBrowser->ShowWindow(SW_HIDE);
        return;
    }
    pBrowser->ShowWindow(SW_HIDE);
    CPoint corner(x, y);
    ClientToScreen(&corner);
    CRect rc;
    pBrowser->GetWindowRect(&rc);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    CRect work(GetMonitorRectAt(corner));
    // The work area leaves out the taskbar; the full monitor rectangle serves if it cannot be
    // read.
    if (GetMonitorInfo(MonitorFromPoint(corner, MONITOR_DEFAULTTONEAREST), &info))
        work = info.rcWork;
    int left = corner.x;
    int top = corner.y;
    // Pushes the window back by what sticks out: at x 1800 with width 300 and a right edge of
    // 1920, 180 is taken off and it starts at 1620.
    if (left + rc.Width() > work.right)
        left -= left + rc.Width() - work.right;
    if (top + rc.Height() > work.bottom)
        top -= top + rc.Height() - work.bottom;
    pBrowser->SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pBrowser->ShowMode(nMode);
}

// Panel controls get their text from the panel, which can describe a parameter; the others show
// their own display text. Returns 0 when no tip should appear.
BOOL CDeviceChainView::OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT*)
{
    CNWControl* pControl = ControlFromId(static_cast<int>(nId));
    COurToolTipCtrl* pTip = GetToolTipCtrl();
    if (pControl == nullptr || pTip == nullptr)
        return 0;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    CRect client;
    GetClientRect(&client);
    // Controls scrolled under the header or footer are hidden but still have their place, so no
    // tip is shown for them there.
    if (cursor.y < GetContentTop() && pControl != m_pChainButton && pControl != m_pSaveChain)
        return 0;
    if (cursor.y >= client.bottom - 8)
        return 0;
    WCHAR buffer[CDeviceChainControlGroup::kToolTipChars] = {};
    if (CDeviceChainControlGroupBase* pPanel = PanelOfControl(pControl))
    {
        pPanel->GetToolTipText(pControl, buffer);
    }
    else
    {
        CString text;
        pControl->GetDisplayText(&text);
        // The copy is limited to the buffer and the last character is then set to 0, so a text
        // that is too long is cut. A shorter one ends at the zeros the buffer began with.
        const int n = std::min(text.GetLength(), CDeviceChainControlGroup::kToolTipChars);
        for (int i = 0; i < n; ++i)
            buffer[i] = text[i];
        buffer[CDeviceChainControlGroup::kToolTipChars - 1] = 0;
    }
    pTip->SetDispInfoText(reinterpret_cast<NMTTDISPINFO*>(pNMHDR), CString(buffer));
    return 1;
}

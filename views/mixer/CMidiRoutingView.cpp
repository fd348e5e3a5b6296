// CMidiRoutingView: the container inspector's MIDI input section.

#include "CMidiRoutingView.h"

#include "CAppConfig.h"
#include "CBitmapDropDownCtrl.h"
#include "CCellPropEditCtrl.h"
#include "CHatchOverlay.h"
#include "CMidiDoc.h"
#include "CMidiSource.h"
#include "CNWMultiBtn.h"
#include "CNWSpinner.h"
#include "COurToolTipCtrl.h"
#include "CPropInt.h"
#include "CPropPitch.h"
#include "CTrack.h"
#include "IAudioTransport.h"
#include "IMidiInputSource.h"
#include "IModelDocument.h"
#include "IViewHost.h"
#include "ResStrings.h"
#include "SkinColors.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CMidiRoutingView, CView)

BEGIN_MESSAGE_MAP(CMidiRoutingView, CView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_RBUTTONUP()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeaveMessage)
END_MESSAGE_MAP()

namespace
{
    // These two stand in for a port index. Real indexes count up from 0, so the two topmost values
    // do not collide with them.
    constexpr DWORD kNoPort = 0xFFFFFFFE;
    constexpr DWORD kAllPorts = 0xFFFFFFFF;
    // Channels are held as 0 to 15, so this value matches none of them.
    constexpr DWORD kAnyChannel = 0xFFFF;
    // Hints are tested bit by bit in OnUpdate, so one update can ask for several things at once.
    constexpr LPARAM kHintRebuild = 0x8;
    constexpr LPARAM kHintRefresh = 0x10;
    // This mask covers the instrument bit 0x8000, the tracks bit 0x2000 and 0x20, the bit for a
    // change of the active container.
    constexpr LPARAM kHintContainers = 0xA020;
    constexpr LPARAM kHintInstrument = 0x8000;
    constexpr LPARAM kHintTracks = 0x2000;

    // The strings of the section.
    constexpr UINT kStrNoPorts = 16419;
    constexpr UINT kStrAllPorts = 16420;
    constexpr UINT kStrOmni = 16421;
    constexpr UINT kStrMidiChannel = 16422;
    constexpr UINT kStrTranspose = 17021;
    constexpr UINT kStrSendToNone = 341;
    constexpr UINT kStrSendToChannel = 17022;
    constexpr UINT kStrNone = 121;
    constexpr UINT kStrChannel = 16441;
    constexpr UINT kStrTitle = 16250;
    constexpr UINT kStrTipInput = 16795;
    constexpr UINT kStrTipTranspose = 16816;
    constexpr UINT kStrTipNotes = 16814;
    constexpr UINT kStrTipVelocities = 16815;
    constexpr UINT kStrTipChannel = 16796;
    constexpr UINT kStrTipHide = 16269;
    constexpr UINT kStrTipShow = 367;
    constexpr UINT kStrSelectPatch = 16590;

    CString Formatted(UINT nId, int n)
    {
        CString text;
        text.Format(LoadResString(nId), n);
        return text;
    }

    CString NoteName(int nNote)
    {
        // A note outside 0 to 127 takes the name of the nearest end, so 130 reads as 127 does.
        CPropPitch pitch(std::clamp(nNote, 0, 127));
        CString text;
        pitch.Format(&text);
        return text;
    }

    // The look every control but the expander shares: face 168, text 169, its name drawn, no
    // hover state, not editable by the mouse, its own font; the text margin as given.
    void ApplyLook(CNWControl* pControl, int nTextMargin)
    {
        NWAppearance look{};
        look.crFace = GetSkinColor(168);
        look.crText = GetSkinColor(169);
        look.dwStyle = (1u << NWS_NAME) | (1u << NWS_OWNFONT);
        look.nTextAlign = 0;
        look.nTextMargin = nTextMargin;
        look.dwMask = 0x1B149;
        pControl->SetColors(look);
        // Zeroed first, so that SetFont gets defined contents even when there is no normal font to
        // copy from.
        LOGFONT lf{};
        if (CFont* pFont = CNWControl::GetNormalFont())
            pFont->GetLogFont(&lf);
        pControl->SetFont(lf);
    }
}

CMidiRoutingView::CMidiRoutingView() = default;

CMidiRoutingView::~CMidiRoutingView()
{
    DeleteAllControls();
}

// ---- Height, track, controls ----

int CMidiRoutingView::GetIdealHeight()
{
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (pModel == nullptr)
        return 0;
    // The active container is looked up afresh instead of using m_pTrack, so the answer does not
    // depend on whether this view has taken over the new track yet. The map is searched first, so
    // GetTrack is asked only for an id the map holds.
    const short nId = pModel->GetActiveContainerId();
    if (pModel->GetTrackMap().find(nId) == pModel->GetTrackMap().end())
        return 0;
    CTrack* pTrack = nullptr;
    // A track with a null synth gets height 0, as a missing track does, so the section takes no
    // room for it.
    if (FAILED(pModel->GetTrack(nId, &pTrack)) || pTrack == nullptr || pTrack->HasNullSynth())
        return 0;
    return m_nHeight;
}

// Only nulls the pointers and deletes nothing: the controls themselves were handed to the site
// with AddControl.
void CMidiRoutingView::ForgetControls()
{
    m_pExpander = nullptr;
    m_pInput = nullptr;
    m_pTranspose = nullptr;
    m_pNoteLow = m_pNoteHigh = nullptr;
    m_pVelLow = m_pVelHigh = nullptr;
    m_pChannel = nullptr;
}

void CMidiRoutingView::DeleteAllControls()
{
    // The pointers are cleared before the site drops the controls, so that code running meanwhile
    // finds null and not a control that is going away.
    ForgetControls();
    CNWControlSite::DeleteAllControls();
}

// Makes a complete new set without removing an old one, so DeleteAllControls has to run first, as
// it does at each call. The texts are still missing afterwards; RefreshControls fetches them from
// the track.
HRESULT CMidiRoutingView::BuildControls()
{
    if (m_pTrack == nullptr || ModelOf(GetDocument()) == nullptr)
        return E_UNEXPECTED;
    m_pExpander = new CNWMultiBtn(this, TRUE);
    m_pExpander->SetBitmap(17024, 9, 1, 0);
    m_pExpander->SetEnabled(TRUE);
    // The stored open state sets both the expander's value and m_nHeight. The height must be set
    // before LayoutControls runs, which compares it with kExpandedHeight to show or hide the rows.
    const BOOL bOpen = GetAppConfig()->GetMidiRoutingViewIsOpen() != 0;
    m_pExpander->SetValue(bOpen ? 1.0 : 0.0, FALSE);
    m_nHeight = bOpen ? kExpandedHeight : kCollapsedHeight;
    AddControl(m_pExpander, TRUE, FALSE);

    m_pInput = new CBitmapDropDownCtrl(this, 16922, 0, 0);
    ApplyLook(m_pInput, 25);
    AddControl(m_pInput, TRUE, FALSE);

    // Makes the four range spinners alike but for bitmap, split and text margin. The low and high
    // ends of a range later sit side by side in one row.
    auto makeSpinner = [this](int nBitmap, float fText, int nMargin) {
        auto* pSpinner = new CNWSpinner(this, nBitmap, 0);
        pSpinner->SetLeftRightHalves();
        pSpinner->SetSplit(fText);
        ApplyLook(pSpinner, nMargin);
        AddControl(pSpinner, TRUE, FALSE);
        return pSpinner;
    };
    m_pNoteLow = makeSpinner(17152, 0.7f, 25);
    m_pNoteHigh = makeSpinner(17151, 0.59f, 4);
    m_pVelLow = makeSpinner(17155, 0.59f, 25);
    m_pVelHigh = makeSpinner(17154, 0.59f, 4);

    m_pTranspose = new CNWSpinner(this, 547, 0);
    m_pTranspose->SetSplit(1.0f);
    m_pTranspose->SetHorizontalDrag();
    // The bar's length is not set here: OnControlLayout works out m_dLevelFraction from the
    // track's transpose.
    m_pTranspose->m_bLevelBar = TRUE;
    m_pTranspose->m_crLevelBar = GetSkinColor(208);
    m_pTranspose->m_rcLevelInset = CRect(22, 2, 2, 2);
    ApplyLook(m_pTranspose, 25);
    AddControl(m_pTranspose, TRUE, FALSE);

    m_pChannel = new CBitmapDropDownCtrl(this, 16984, 0, 0);
    m_pChannel->SetName(LoadResString(kStrSelectPatch));
    ApplyLook(m_pChannel, 25);
    AddControl(m_pChannel, TRUE, FALSE);

    // Has to come last, because LayoutControls does nothing until every control pointer is set.
    LayoutControls();
    return S_OK;
}

void CMidiRoutingView::RecomputeHeaderRect()
{
    CRect client(0, 0, 0, 0);
    if (m_hWnd != nullptr)
        GetClientRect(&client);
    // Without a window the client area stays empty and ends up here too. An empty header is the
    // sign for LayoutControls to hide the expander and for OnDraw to leave out the title.
    if (client.Height() < 14)
    {
        m_rcHeader.SetRectEmpty();
        return;
    }
    m_rcHeader = CInspectorSectionFrame::HeaderRect(client);
}

void CMidiRoutingView::LayoutControls()
{
    // The left control of each row, from top to bottom; the order here is the order on screen. The
    // checks below let OnSize call this while no controls exist.
    CNWControl* rows[] = {m_pInput, m_pNoteLow, m_pVelLow, m_pTranspose, m_pChannel};
    if (m_pExpander == nullptr || m_pNoteHigh == nullptr || m_pVelHigh == nullptr)
        return;
    for (CNWControl* p : rows)
        if (p == nullptr)
            return;
    const int L = m_rcHeader.left;
    // Centres the expander in the header: one 9 high in a header 14 high moves down by 2. The
    // lower limit of 0 keeps a taller one, or an empty header, from pushing it above the header's
    // top.
    const int d = std::max(0, (m_rcHeader.Height() - m_pExpander->GetRect().Height()) / 2);
    m_pExpander->SetPosition(CPoint(L, m_rcHeader.top + d), FALSE);
    m_pExpander->SetVisible(!m_rcHeader.IsRectEmpty());
    // The rows start below the header, which ends at 16. Each next row starts 6 below the bottom
    // of the left control, so a control 18 high at 20 puts the next row at 44.
    int y = 20;
    for (CNWControl* p : rows)
    {
        p->SetPosition(CPoint(L, y), FALSE);
        // Only the note and velocity rows have a right half. It is placed directly against the
        // left one and has no say in the row's height.
        CNWControl* pRight = p == m_pNoteLow ? m_pNoteHigh : p == m_pVelLow ? m_pVelHigh : nullptr;
        if (pRight != nullptr)
            pRight->SetPosition(CPoint(L + p->GetRect().Width(), y), FALSE);
        y = p->GetRect().bottom + 6;
    }
    const BOOL bShown = m_nHeight == kExpandedHeight;
    CNWControl* shown[] = {m_pInput, m_pNoteLow, m_pNoteHigh, m_pVelLow, m_pVelHigh, m_pTranspose, m_pChannel};
    for (CNWControl* p : shown)
        p->SetVisible(bShown);
    InvalidateHost();
}

// ---- Refresh and steps ----

void CMidiRoutingView::RefreshControls()
{
    // The site's recalculation raises no refresh of the texts: each control asks for it.
    CNWControlSite::RecalcControls();
    // Walks a copy of the list, so a control added or removed while the requests run cannot upset
    // the loop.
    std::vector<CNWControl*> controls = GetControls();
    for (CNWControl* pControl : controls)
        pControl->RequestLayout();
}

CString CMidiRoutingView::InputText(DWORD dwPort, DWORD dwChannel) const
{
    CString text;
    // Without a port the channel has no meaning and is left out of the text.
    if (dwPort == kNoPort)
        return LoadResString(kStrNoPorts);
    if (dwPort == kAllPorts)
    {
        text = LoadResString(kStrAllPorts);
    }
    else
    {
        // The buffer starts zeroed, so when there is no transport or no CMidiSource the name is
        // empty and the text begins with the separator.
        WCHAR szName[33] = {};
        IAudioTransport* pTransport = GetAudioTransport();
        auto* pSource = pTransport ? dynamic_cast<CMidiSource*>(pTransport->GetMidiInput()) : nullptr;
        if (pSource != nullptr)
            pSource->GetPortName(static_cast<int>(dwPort), szName, 33);
        text = szName;
    }
    text += u" - ";
    // Channels count from 0 in the track and from 1 on screen, so channel 9 is formatted as 10.
    text += dwChannel == kAnyChannel ? CString(LoadResString(kStrOmni))
                                     : Formatted(kStrMidiChannel, static_cast<int>(dwChannel) + 1);
    return text;
}

// Sets each control's text from the track's current state, so handlers that change the track need
// only call RequestLayout and never write a text themselves.
void CMidiRoutingView::OnControlLayout(CNWControl* pControl)
{
    if (m_pTrack == nullptr || pControl == nullptr)
        return;
    // The full range stands in when a getter writes nothing.
    short nLow = 0, nHigh = 127;
    if (pControl == m_pInput)
    {
        DWORD dwPort = 0, dwChannel = 0;
        // If the track cannot tell its input, the control keeps the text it had.
        if (SUCCEEDED(m_pTrack->GetMidiInput(&dwPort, &dwChannel)))
            m_pInput->SetName(InputText(dwPort, dwChannel));
    }
    else if (pControl == m_pNoteLow || pControl == m_pNoteHigh)
    {
        m_pTrack->GetKeyFilter(&nLow, &nHigh);
        pControl->SetName(NoteName(pControl == m_pNoteLow ? nLow : nHigh));
    }
    else if (pControl == m_pVelLow || pControl == m_pVelHigh)
    {
        m_pTrack->GetVelocityFilter(&nLow, &nHigh);
        CString text;
        text.Format(u"%d", pControl == m_pVelLow ? nLow : nHigh);
        pControl->SetName(text);
    }
    else if (pControl == m_pTranspose)
    {
        const int nTranspose = m_pTrack->GetInputTranspose();
        m_pTranspose->SetName(Formatted(kStrTranspose, nTranspose));
        // Maps -127 to 127 onto 0 to 1: a transpose of 0 gives 127 / 254 = 0.5, so the bar is half
        // full when nothing is transposed.
        m_pTranspose->m_dLevelFraction = std::clamp((nTranspose + 127) / 254.0, 0.0, 1.0);
    }
    else if (pControl == m_pChannel)
    {
        const int nChannel = m_pTrack->GetMidiChannel();
        m_pChannel->SetName(nChannel < 0 ? CString(LoadResString(kStrSendToNone))
                                         : Formatted(kStrSendToChannel, nChannel + 1));
    }
}

void CMidiRoutingView::MarkModified()
{
    if (CDocument* pDoc = GetDocument())
        pDoc->SetModifiedFlag(TRUE);
}

// Handles the expander and single steps of the spinners. The drop-downs fall through to the last
// branch and change nothing here.
void CMidiRoutingView::OnValueChanged(CNWControl* pControl)
{
    if (m_pTrack == nullptr || pControl == nullptr)
        return;
    if (pControl == m_pExpander)
    {
        // The height changes first, since LayoutControls and GetIdealHeight both read it. The open
        // state goes to the application's settings, so the document is not marked as modified.
        m_nHeight = m_nHeight == kExpandedHeight ? kCollapsedHeight : kExpandedHeight;
        GetAppConfig()->SetMidiRoutingViewIsOpen(m_nHeight == kExpandedHeight ? 1 : 0);
        LayoutControls();
        if (IViewHost* pHost = GetViewHost())
            pHost->UpdateInspectorLayout();
        return;
    }
    // A spinner reports its direction through its value: above 0.5 is a step up, anything else a
    // step down.
    const bool bUp = pControl->GetValue() > 0.5;
    short nLow = 0, nHigh = 127;
    if (pControl == m_pNoteLow || pControl == m_pNoteHigh)
    {
        m_pTrack->GetKeyFilter(&nLow, &nHigh);
        const BOOL bLow = pControl == m_pNoteLow;
        // Each end is limited by the other, so they may meet but not cross. With a range of 60 to
        // 64 the low end can rise to 64 and the high end can fall to 60.
        CPropPitch pitch(bLow ? nLow : nHigh, 0, bLow ? 0 : nLow, bLow ? nHigh : 127);
        pitch.KeyStep(bUp ? u'+' : u'-');
        const int nNote = std::clamp(pitch.GetNote(), pitch.m_nMin, std::min(pitch.m_nMax, 127));
        if (bLow)
            m_pTrack->SetKeyFilter(static_cast<short>(nNote), nHigh);
        else
            m_pTrack->SetKeyFilter(nLow, static_cast<short>(nNote));
    }
    else if (pControl == m_pVelLow)
    {
        m_pTrack->GetVelocityFilter(&nLow, &nHigh);
        // With both ends at 100, a step up gives 101 and is held at 100, the high end.
        const int n = std::clamp(nLow + (bUp ? 1 : -1), 0, std::min<int>(nHigh, 127));
        m_pTrack->SetVelocityFilter(static_cast<short>(n), nHigh);
    }
    else if (pControl == m_pVelHigh)
    {
        m_pTrack->GetVelocityFilter(&nLow, &nHigh);
        // The mirror case: with both ends at 100, a step down gives 99 and is held at 100, the low
        // end.
        const int n = std::clamp(nHigh + (bUp ? 1 : -1), static_cast<int>(nLow), 127);
        m_pTrack->SetVelocityFilter(nLow, static_cast<short>(n));
    }
    else if (pControl == m_pTranspose)
    {
        // At 127 a step up yields 128 and is held at 127; the bottom end behaves likewise.
        const int n = std::clamp(m_pTrack->GetInputTranspose() + (bUp ? 1 : -1), -127, 127);
        m_pTrack->SetInputTranspose(static_cast<short>(n));
    }
    else
    {
        return;
    }
    // Reached only after a setter was called, since the other controls have returned by now.
    pControl->RequestLayout();
    MarkModified();
}

// ---- In-place editing ----

BOOL CMidiRoutingView::EditControlText(CNWControl* pControl, CProperty* pProperty)
{
    // A copy is widened for the edit box, so the control keeps its place. A control from 15 to 115
    // gets a box from 11 to 123.
    CRect rect = pControl->GetRect();
    rect.left -= 4;
    rect.right += 8;
    // The caller's property carries the old value into the editor and the typed one back out; the
    // result tells the caller whether to read it.
    CCellPropEditCtrl editor(pProperty, -1);
    const BOOL bChanged =
        editor.Edit(this, rect, WS_BORDER | ES_AUTOHSCROLL, 0, 0, CNWControl::GetNormalFont(), 0, nullptr);
    UpdateFocusState(0);
    return bChanged;
}

// The typed counterpart of the steps in OnValueChanged, with the same limits. An edit that reports
// no change returns before the track or the modified flag is touched.
void CMidiRoutingView::OnControlClicked(CNWControl* pControl, UINT)
{
    if (m_pTrack == nullptr || pControl == nullptr)
        return;
    short nLow = 0, nHigh = 127;
    if (pControl == m_pTranspose)
    {
        CPropInt value(m_pTrack->GetInputTranspose(), -127, 127);
        if (!EditControlText(pControl, &value))
            return;
        m_pTrack->SetInputTranspose(static_cast<short>(std::clamp(value.m_nValue, -127, 127)));
    }
    else if (pControl == m_pNoteLow || pControl == m_pNoteHigh)
    {
        m_pTrack->GetKeyFilter(&nLow, &nHigh);
        const BOOL bLow = pControl == m_pNoteLow;
        // The property gets the opposite end of the range as its limit: for a range of 60 to 64,
        // the low end is edited within 0 to 64 and the high end within 60 to 127.
        CPropPitch pitch(bLow ? nLow : nHigh, 0, bLow ? 0 : nLow, bLow ? nHigh : 127);
        if (!EditControlText(pControl, &pitch))
            return;
        const short nNote = static_cast<short>(std::min(pitch.GetNote(), 127));
        // The track refuses a range whose ends would cross.
        if (bLow)
            m_pTrack->SetKeyFilter(nNote, nHigh);
        else
            m_pTrack->SetKeyFilter(nLow, nNote);
    }
    else if (pControl == m_pVelLow || pControl == m_pVelHigh)
    {
        m_pTrack->GetVelocityFilter(&nLow, &nHigh);
        const BOOL bLow = pControl == m_pVelLow;
        CPropInt value(bLow ? nLow : nHigh, bLow ? 0 : nLow, bLow ? nHigh : 127);
        if (!EditControlText(pControl, &value))
            return;
        const short n = static_cast<short>(std::clamp(value.m_nValue, 0, 127));
        if (bLow)
            m_pTrack->SetVelocityFilter(n, nHigh);
        else
            m_pTrack->SetVelocityFilter(nLow, n);
    }
    else
    {
        return;
    }
    // The text is read back from the track, so if it refused the range the control shows the old
    // ends again and not what was typed.
    pControl->RequestLayout();
    // A typed value is saved with the project like a stepped one: the close must not lose it.
    MarkModified();
}

// ---- Menus ----

UINT CMidiRoutingView::TrackControlMenu(CNWControl* pControl, CMenu* pMenu)
{
    // The menu opens at the control's lower left corner. The control's rectangle is in client
    // coordinates while TrackPopupMenu wants screen ones, hence the conversion.
    CPoint pt(pControl->GetRect().left, pControl->GetRect().bottom);
    ClientToScreen(&pt);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message. It
    // returns 0 when the menu is dismissed, so 0 cannot serve as an item's id.
    return static_cast<UINT>(
        pMenu->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, this, nullptr));
}

void CMidiRoutingView::OnControlContextMenu(CNWControl* pControl, UINT, CMenu* pMenu)
{
    if (pMenu == nullptr || pMenu->GetSafeHmenu() == nullptr || !::IsMenu(pMenu->GetSafeHmenu()))
        return;
    // The null test matters once the controls are forgotten: m_pInput is then null as well, and a
    // null control would match it.
    if (pControl == m_pInput && pControl != nullptr)
        RunInputMenu(pControl, pMenu);
    else if (pControl == m_pChannel && pControl != nullptr)
        RunChannelMenu(pControl, pMenu);
}

// Returns -1 when the menu cannot be filled, otherwise the number of ports that got a submenu.
// RunInputMenu takes that number as the upper limit of the port ids it accepts.
int CMidiRoutingView::FillInputMenu(CMenu* pMenu)
{
    DWORD dwPort = 0, dwChannel = 0;
    if (m_pTrack == nullptr || pMenu == nullptr || FAILED(m_pTrack->GetMidiInput(&dwPort, &dwChannel)))
        return -1;
    auto checked = [](BOOL b) { return b ? MF_CHECKED : MF_UNCHECKED; };
    pMenu->AppendMenu(MF_STRING | checked(dwPort == kNoPort), kIdNoPorts, LoadResString(kStrNoPorts));
    IAudioTransport* pTransport = GetAudioTransport();
    IMidiInputSource* pInput = pTransport ? pTransport->GetMidiInput() : nullptr;
    // Without a MIDI input the menu still works, but offers only the entry for no port.
    if (pInput == nullptr)
        return 0;
    // One block of "Omni" and the sixteen channels, checked for the port given.
    auto fillChannels = [&](CMenu& sub, UINT nOmniId, UINT nFirstChannelId, DWORD dwBlockPort) {
        // Port and channel must both match, so across the blocks at most one entry carries the
        // check mark.
        sub.AppendMenu(MF_STRING | checked(dwPort == dwBlockPort && dwChannel == kAnyChannel), nOmniId,
                       LoadResString(kStrOmni));
        for (UINT c = 0; c < 16; ++c)
            sub.AppendMenu(MF_STRING | checked(dwPort == dwBlockPort && dwChannel == c), nFirstChannelId + c,
                           Formatted(kStrMidiChannel, static_cast<int>(c) + 1));
    };
    CMenu all;
    if (all.CreatePopupMenu())
    {
        fillChannels(all, kIdAllPortsOmni, kIdAllPortsChannel1, kAllPorts);
        // A submenu appended with MF_POPUP belongs to its parent and is destroyed with it. Detach
        // gives up the handle, as the CMenu object would otherwise destroy it at the end of its
        // scope.
        pMenu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(all.Detach()), LoadResString(kStrAllPorts));
    }
    auto* pSource = dynamic_cast<CMidiSource*>(pInput);
    const int nCount = std::max(0, pInput->GetPortCount());
    for (int i = 0; i < nCount; ++i)
    {
        CMenu port;
        // The ports added so far stay usable: the count returned matches the submenus actually in
        // the menu.
        if (!port.CreatePopupMenu())
            return i;
        // Every port owns a run of kIdsPerPort ids: the first is omni, the next sixteen are the
        // channels. The run must be at least 17 long or neighbouring ports would share ids.
        const UINT nBase = kIdFirstPort + kIdsPerPort * static_cast<UINT>(i);
        fillChannels(port, nBase, nBase + 1, static_cast<DWORD>(i));
        WCHAR szName[33] = {};
        if (pSource != nullptr)
            pSource->GetPortName(i, szName, 33);
        pMenu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(port.Detach()), szName);
    }
    return nCount;
}

void CMidiRoutingView::RunInputMenu(CNWControl* pControl, CMenu* pMenu)
{
    const int nPorts = FillInputMenu(pMenu);
    if (nPorts < 0)
        return;
    const UINT nId = TrackControlMenu(pControl, pMenu);
    // The track is tested again because the popup menu runs its own message loop, in which an
    // update may have taken the track away.
    if (nId == 0 || m_pTrack == nullptr)
        return;
    if (nId == kIdNoPorts)
        m_pTrack->SetMidiInput(kNoPort, 0);
    else if (nId == kIdAllPortsOmni)
        m_pTrack->SetMidiInput(kAllPorts, kAnyChannel);
    else if (nId >= kIdAllPortsChannel1 && nId < kIdAllPortsChannel1 + 16)
        m_pTrack->SetMidiInput(kAllPorts, nId - kIdAllPortsChannel1);
    else if (nId >= kIdFirstPort && nId < kIdFirstPort + kIdsPerPort * static_cast<UINT>(nPorts))
    {
        // Undoes the numbering of FillInputMenu. For port 2 and channel index 5 the offset is 2 *
        // kIdsPerPort + 6: the division gives port 2, the remainder 6 less 1 gives channel 5. A
        // remainder of 0 is omni.
        const UINT n = nId - kIdFirstPort;
        m_pTrack->SetMidiInput(n / kIdsPerPort, n % kIdsPerPort == 0 ? kAnyChannel : n % kIdsPerPort - 1);
    }
    else
        return;
    // Only a choice that was applied gets here; a dismissed menu or an unknown id has already
    // returned.
    RefreshControls();
}

void CMidiRoutingView::RunChannelMenu(CNWControl* pControl, CMenu* pMenu)
{
    if (m_pTrack == nullptr)
        return;
    // The ids are the channel plus 2: -1 (none) becomes 1, channel 0 becomes 2 and channel 15
    // becomes 17. This keeps 0 free for a dismissed menu.
    const int nCurrent = m_pTrack->GetMidiChannel() + 2;
    pMenu->AppendMenu(MF_STRING | (nCurrent == 1 ? MF_CHECKED : MF_UNCHECKED), 1, LoadResString(kStrNone));
    for (int c = 0; c < 16; ++c)
        pMenu->AppendMenu(MF_STRING | (nCurrent == c + 2 ? MF_CHECKED : MF_UNCHECKED), static_cast<UINT>(c + 2),
                          Formatted(kStrChannel, c + 1));
    const UINT nId = TrackControlMenu(pControl, pMenu);
    if (nId < 1 || nId > 17 || m_pTrack == nullptr)
        return;
    // Takes the offset off again, so id 1 sets channel -1, which OnControlLayout shows as no
    // channel.
    m_pTrack->SetMidiChannel(static_cast<short>(static_cast<int>(nId) - 2));
    MarkModified();
    // The hint 16 equals kHintRefresh, and the null sender means that no view is passed over, this
    // one included.
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr, 16, nullptr);
    RefreshControls();
}

// Runs a command by its id. The two menu commands are passed to the drop-down as a mouse release,
// so they take the same way as a click; an unknown id gives E_FAIL.
HRESULT CMidiRoutingView::OnRoutingCommand(UINT nId)
{
    switch (nId)
    {
    case kCmdInputMenu:
    case kCmdChannelMenu:
    {
        CBitmapDropDownCtrl* pButton = nId == kCmdInputMenu ? m_pInput : m_pChannel;
        // The button is null while no controls are built; the command then does nothing but still
        // counts as handled.
        if (pButton != nullptr)
            pButton->OnLButtonUp(0, CPoint(0, 0));
        return S_OK;
    }
    case kCmdNextPatch:
    case kCmdPrevPatch:
        // Without a track no patch is stepped, yet the views are updated and the command succeeds.
        if (m_pTrack != nullptr)
            m_pTrack->StepPatch(nId == kCmdNextPatch ? 1 : -1);
        if (CDocument* pDoc = GetDocument())
            pDoc->UpdateAllViews(nullptr, 16, nullptr);
        return S_OK;
    default:
        return E_FAIL;
    }
}

// ---- Hints ----

void CMidiRoutingView::TakeTrack(CTrack* pTrack)
{
    // Pointer and id are always set together. The id is kept so that IsTrackStillThere can ask the
    // model about the track without touching the object, which may be gone.
    m_pTrack = pTrack;
    m_nTrackId = pTrack != nullptr ? pTrack->GetId() : short(-1);
}

// Compares addresses only and never reads through m_pTrack. It also answers no when the id now
// leads to a different track object.
BOOL CMidiRoutingView::IsTrackStillThere(CMidiDoc* pModel) const
{
    CTrack* pTrack = nullptr;
    return pModel != nullptr && m_pTrack != nullptr && SUCCEEDED(pModel->GetTrack(m_nTrackId, &pTrack)) &&
           pTrack == m_pTrack;
}

void CMidiRoutingView::OnInitialUpdate()
{
    Invalidate(TRUE);
    DeleteAllControls();
    CView::OnInitialUpdate();
    // Starting from no track leaves the section empty if one of the lookups below gives up.
    TakeTrack(nullptr);
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (pModel == nullptr)
        return;
    const short nId = pModel->GetActiveContainerId();
    if (pModel->GetTrackMap().find(nId) == pModel->GetTrackMap().end())
        return;
    CTrack* pTrack = nullptr;
    if (FAILED(pModel->GetTrack(nId, &pTrack)) || pTrack == nullptr)
        return;
    TakeTrack(pTrack);
    // The order matters: the controls must exist before RefreshControls can ask them for their
    // texts.
    BuildControls();
    RefreshControls();
}

// Clears out a vanished model or track first, then works through the hint bits. The branches are
// separate tests, so a combined hint can run more than one of them.
void CMidiRoutingView::OnUpdate(CView*, LPARAM lHint, CObject* pHint)
{
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (pModel == nullptr)
    {
        TakeTrack(nullptr);
        DeleteAllControls();
        return;
    }
    // Comes before any hint is acted on, because everything after it may use m_pTrack.
    if (m_pTrack != nullptr && !IsTrackStillThere(pModel))
    {
        // The track went away: its controls go with it, and the active container is looked up
        // again as for a change of the active container.
        TakeTrack(nullptr);
        DeleteAllControls();
        // This bit lies in kHintContainers, so the lookup below runs whatever hint came in. It
        // also makes an instrument hint 0x8020, which no longer equals kHintInstrument and so
        // cannot leave early.
        lHint |= 0x20;
    }
    const short nActive = pModel->GetActiveContainerId();
    // Rebuilds for the track already held. Without one, BuildControls returns an error and the
    // section stays without controls.
    if (lHint & kHintRebuild)
    {
        DeleteAllControls();
        BuildControls();
        RefreshControls();
    }
    if (lHint & kHintContainers)
    {
        if (pModel->GetTrackMap().find(nActive) == pModel->GetTrackMap().end())
        {
            // With no track, OnDraw paints just the background and the edges, so the repaint
            // removes the controls from view.
            TakeTrack(nullptr);
            Invalidate(TRUE);
        }
        else
        {
            CTrack* pTrack = nullptr;
            if (SUCCEEDED(pModel->GetTrack(nActive, &pTrack)) && pTrack != nullptr)
            {
                // An instrument change on its own matters only if it concerns the first synth of
                // the active track. The comparison is for the exact hint, so one with further bits
                // is still processed.
                if (lHint == kHintInstrument && reinterpret_cast<void*>(pHint) != pTrack->GetSynth(0))
                    return;
                // If the same track is still active and only the 0x20 bit is set, the existing
                // controls are kept.
                if (pTrack != m_pTrack || (lHint & (kHintInstrument | kHintTracks)) != 0)
                {
                    TakeTrack(pTrack);
                    DeleteAllControls();
                    BuildControls();
                    RefreshControls();
                    LayoutControls();
                    Invalidate(TRUE);
                }
            }
        }
    }
    if (lHint & kHintRefresh)
        RefreshControls();
}

// ---- Window ----

int CMidiRoutingView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    GetToolTipCtrl();
    return 0;
}

void CMidiRoutingView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    // The header must be renewed before the layout, which takes its left edge and the expander's
    // place from it.
    RecomputeHeaderRect();
    if (m_pTrack != nullptr)
        LayoutControls();
}

// The mouse handlers ask this first and ignore input while the track is frozen. Without a track
// the answer is no.
BOOL CMidiRoutingView::IsTrackFrozen()
{
    return m_pTrack != nullptr && m_pTrack->IsFrozen();
}

void CMidiRoutingView::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (IsTrackFrozen())
        return;
    // With the capture held, moves and the release still arrive here when the pointer leaves the
    // window during a drag.
    SetCapture();
    if (FocusControlAt(point))
        GetFocusControl()->OnLButtonDown(nFlags, point);
    CView::OnLButtonDown(nFlags, point);
}

void CMidiRoutingView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (IsTrackFrozen())
        return;
    if (FocusControlAt(point))
        GetFocusControl()->OnLButtonDblClk(nFlags, point);
    CView::OnLButtonDblClk(nFlags, point);
}

void CMidiRoutingView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (IsTrackFrozen())
        return;
    ReleaseCapture();
    // The release goes to the control with the focus and not to the one under the pointer, so a
    // drag ends at the control where it began.
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnLButtonUp(nFlags, point);
    CView::OnLButtonUp(nFlags, point);
}

void CMidiRoutingView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (IsTrackFrozen())
        return;
    // The site gets the move first, for the control under the pointer; the focused control then
    // gets it too, wherever the pointer is, so that a drag goes on.
    CNWControlSite::OnMouseMove(point);
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnMouseMove(nFlags, point);
    CView::OnMouseMove(nFlags, point);
}

void CMidiRoutingView::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (IsTrackFrozen())
        return;
    // A control under the pointer takes the release; elsewhere the default processing.
    if (CNWControl* pControl = ControlFromPoint(point))
        pControl->OnRButtonUp(nFlags, point);
    else
        CView::OnRButtonUp(nFlags, point);
}

LRESULT CMidiRoutingView::OnMouseLeaveMessage(WPARAM, LPARAM)
{
    OnMouseLeave();
    return 0;
}

void CMidiRoutingView::OnMouseLeave()
{
    // The pointer is cleared after the call, so a second leave in a row does nothing.
    if (m_pHot != nullptr)
    {
        m_pHot->OnMouseLeave();
        m_pHot = nullptr;
    }
}

BOOL CMidiRoutingView::PreTranslateMessage(MSG* pMsg)
{
    // The tooltip has to see the message before the base class, which may consume it.
    RelayToolTipEvent(pMsg);
    return CView::PreTranslateMessage(pMsg);
}

BOOL CMidiRoutingView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
    COurToolTipCtrl* pTip = GetToolTipPtr();
    // Only requests from this view's own tooltip window are answered here; other notifications go
    // on to the base class.
    if (pHeader != nullptr && pHeader->code == TTN_GETDISPINFO && pTip != nullptr && pTip->m_hWnd != nullptr &&
        pHeader->hwndFrom == pTip->m_hWnd)
        return OnToolTipNeedText(static_cast<UINT>(pHeader->idFrom), pHeader);
    return CView::OnNotify(wParam, lParam, pResult);
}

BOOL CMidiRoutingView::OnToolTipNeedText(UINT nId, NMHDR* pNMHDR)
{
    if (m_pTrack == nullptr)
        return FALSE;
    // The tool's id is used as the control's id. If no control has it, the request counts as
    // handled but no text is set.
    CNWControl* pControl = ControlFromId(static_cast<int>(nId));
    if (pControl == nullptr)
        return TRUE;
    CString text;
    short nLow = 0, nHigh = 127;
    // The tip is built around the text the control already shows, so the port and channel are not
    // looked up again.
    if (pControl == m_pInput)
        text.Format(LoadResString(kStrTipInput), static_cast<LPCWSTR>(m_pInput->GetName()));
    else if (pControl == m_pTranspose)
        text = Formatted(kStrTipTranspose, m_pTrack->GetInputTranspose());
    else if (pControl == m_pNoteLow || pControl == m_pNoteHigh)
    {
        m_pTrack->GetKeyFilter(&nLow, &nHigh);
        // Both halves of the row give the same tip with the whole range, whichever end the pointer
        // is on.
        text.Format(LoadResString(kStrTipNotes), static_cast<LPCWSTR>(NoteName(nLow)),
                    static_cast<LPCWSTR>(NoteName(nHigh)));
    }
    else if (pControl == m_pVelLow || pControl == m_pVelHigh)
    {
        m_pTrack->GetVelocityFilter(&nLow, &nHigh);
        text.Format(LoadResString(kStrTipVelocities), static_cast<int>(nLow), static_cast<int>(nHigh));
    }
    else if (pControl == m_pChannel)
        text = LoadResString(kStrTipChannel);
    else if (pControl == m_pExpander)
        text = LoadResString(m_nHeight == kExpandedHeight ? kStrTipHide : kStrTipShow);
    else
        pControl->GetDisplayText(&text);
    COurToolTipCtrl* pTip = GetToolTipPtr();
    if (pTip == nullptr)
        return FALSE;
    pTip->SetDispInfoText(reinterpret_cast<NMTTDISPINFO*>(pNMHDR), text);
    return TRUE;
}

void CMidiRoutingView::InvalidateHost()
{
    // The layout can run before the window exists, so the repaint is asked for only when there is
    // one.
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

void CMidiRoutingView::ClientToScreen(POINT* pPoint)
{
    // Without a window the point is left as it was.
    if (m_hWnd != nullptr && pPoint != nullptr)
        ::ClientToScreen(m_hWnd, pPoint);
}

void CMidiRoutingView::ScreenToClient(POINT* pPoint)
{
    if (m_hWnd != nullptr && pPoint != nullptr)
        ::ScreenToClient(m_hWnd, pPoint);
}

CWnd* CMidiRoutingView::GetWnd()
{
    return m_hWnd != nullptr ? this : nullptr;
}

// ---- Painting ----

void CMidiRoutingView::OnDraw(CDC* pDC)
{
    // A title of 0 makes the frame skip the header text, which happens without a track or when the
    // header has no room.
    const UINT nTitle = m_pTrack != nullptr && !m_rcHeader.IsRectEmpty() ? kStrTitle : 0;
    m_frame.Paint(pDC, this, m_rcHeader, m_pExpander, nTitle, [this](CDC* pMemDC, const CRect& client) {
        if (m_pTrack != nullptr)
            Paint(pMemDC);
        // The hatching comes after the controls so that it lies over them, and covers the whole
        // client area. It is left out as soon as an unfreeze is pending, though the track still
        // counts as frozen.
        if (m_pTrack != nullptr && m_pTrack->IsFrozen() && !m_pTrack->IsUnfreezePending())
        {
            CHatchOverlay overlay;
            // If the overlay cannot be made, the section is simply painted without hatching.
            if (overlay.Create(pMemDC->GetSafeHdc(), 32, 32, 0, 0, 2, 64, GetSkinColor(153)))
                overlay.Fill(pMemDC->GetSafeHdc(), &client);
        }
    });
}

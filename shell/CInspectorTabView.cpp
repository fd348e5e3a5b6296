// CInspectorTabView: the tabbed inspector's header strip.

#include "CInspectorTabView.h"
#include "CSizingControlBar.h"

#include "CAppConfig.h"
#include "CAutoDCRestorer.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMidiSink.h"
#include "COurToolTipCtrl.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "CNWMultiBtn.h"
#include "CTabInspectorBar.h"
#include "IInspectorTabNotify.h"
#include "SkinColors.h"
#include "UiFonts.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CInspectorTabView, CView)

BEGIN_MESSAGE_MAP(CInspectorTabView, CView)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_SETCURSOR()
    ON_WM_CAPTURECHANGED()
    ON_WM_KILLFOCUS()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeaveMessage)
END_MESSAGE_MAP()

namespace
{
    // The buttons' pictures and their columns (normal look first).
    constexpr int kTabBitmap = 16879;
    constexpr DWORD kTabColumns = NWMB_HOT | NWMB_ON;
    constexpr int kSizeBitmap = 17095;
    constexpr DWORD kSizeColumns = NWMB_PRESSED | NWMB_HOT | NWMB_ON | NWMB_ONPRESSED | NWMB_ONHOT;
    constexpr int kDockBitmap = 16881;
    constexpr DWORD kDockColumns = NWMB_HOT;
    constexpr int kKeyboardBitmap = 17119;
    constexpr DWORD kKeyboardColumns = NWMB_ON;
    constexpr int kBackgroundBitmap = 17094;

    // Texts: the tabs' names, the dock button's two captions.
    constexpr UINT kTabNames[CInspectorTabView::kTabCount] = {353, 354};
    constexpr UINT kFloatText = 18482;
    constexpr UINT kDockText = 18483;
    // Tooltips by the lit state: the size button's "Show" while lit (collapsed), else "Hide";
    // the dock button's "Dock view" while lit (floating), else "Float view".
    constexpr UINT kSizeTipShow = 303;
    constexpr UINT kSizeTipHide = 304;
    constexpr UINT kDockTipDock = 18478;
    constexpr UINT kDockTipFloat = 18479;

    // The computer keyboard: the octave keys' scan codes, the range of the octave offset, the
    // velocity of a key down.
    constexpr UINT kScanUp = 72;
    constexpr UINT kScanDown = 80;
    // Both limits are whole octaves (-5 and +3), so steps of 12 from 0 meet them exactly. Before
    // the track's transpose, the lowest key reaches 60 - 60 = 0 and the highest 84 + 36 = 120.
    constexpr int kOctaveMin = -60;
    constexpr int kOctaveMax = 36;
    constexpr int kKeyVelocity = 100;
    // One key and its note before octave offset and transpose. Scan codes stand for positions on
    // the keyboard, so the piano pattern stays the same under another language layout.
    struct KeyNote
    {
        UINT nScan;
        int nNote;
    };
    // Scan codes of a US layout: Z S X D C V G B H N J M , L . ; / from 60, Q 2 W 3 E 4 R T 6
    // Y 7 U from 65, then I 9 O 0 P - [ ] up to 84.
    constexpr KeyNote kKeyNotes[] = {
        {44, 60}, {31, 61}, {45, 62}, {32, 63}, {46, 64}, {47, 65}, {16, 65}, {34, 66}, {3, 66},
        {48, 67}, {17, 67}, {35, 68}, {4, 68},  {49, 69}, {18, 69}, {36, 70}, {5, 70},  {50, 71},
        {19, 71}, {51, 72}, {20, 72}, {38, 73}, {7, 73},  {52, 74}, {21, 74}, {39, 75}, {8, 75},
        {53, 76}, {22, 76}, {23, 77}, {10, 78}, {24, 79}, {11, 80}, {25, 81}, {12, 82}, {26, 83},
        {27, 84}};

    // The active container when it is a track of the open document, or null.
    CTrack* ActiveTrack()
    {
        CMidiDoc* pDoc = CMidiDoc::GetOpenDocument();
        if (pDoc == nullptr)
            return nullptr;
        CTrack* pTrack = nullptr;
        if (FAILED(pDoc->GetTrack(pDoc->GetActiveContainerId(), &pTrack)))
            return nullptr;
        return pTrack;
    }

    // The track of the open document with that id, or null (deleted meanwhile).
    CTrack* TrackOfId(short nId)
    {
        CMidiDoc* pDoc = CMidiDoc::GetOpenDocument();
        CTrack* pTrack = nullptr;
        if (pDoc == nullptr || FAILED(pDoc->GetTrack(nId, &pTrack)))
            return nullptr;
        return pTrack;
    }

    // The channel the keys play a track on: its MIDI channel when it is 0..15, else 1.
    int ChannelOf(CTrack* pTrack)
    {
        // SendNote puts the channel into the low four bits of the status byte, so a value such as
        // -1 would turn 0x90 into 0xFF. Channels count from 0 here.
        const short nTrackChannel = pTrack->GetMidiChannel();
        return nTrackChannel >= 0 && nTrackChannel <= 15 ? nTrackChannel : 1;
    }

    // One note message to the track's instrument, and to the recorder while it records.
    void SendNote(CTrack* pTrack, int nChannel, int nNote, int nVelocity)
    {
        // 0x90 is note-on, and channel 3 makes it 0x93. By the MIDI rule a note-on with velocity 0
        // ends the note, which is how the callers release one.
        const BYTE bStatus = static_cast<BYTE>(0x90 | nChannel);
        // Straight into the instrument: the track's input path would transpose it a second
        // time and could filter it out.
        pTrack->SendMessage3(bStatus, static_cast<BYTE>(nNote), static_cast<BYTE>(nVelocity));
        // The recorder gets the same three bytes in one DWORD, status lowest: note 60 with
        // velocity 100 on channel 0 is 0x643C90.
        IMidiRecorder* pRecorder = GetTransport()->GetMidiRecorder();
        if (pRecorder != nullptr && pRecorder->IsRecording())
            if (CMidiSink* pSink = pRecorder->GetInputListener())
                pSink->OnShortMsg(static_cast<DWORD>(bStatus) | (static_cast<DWORD>(nNote) << 8) |
                                      (static_cast<DWORD>(nVelocity) << 16),
                                  0, 0);
    }

    // The user ids of the buttons that are not tabs.
    enum : int
    {
        // The tabs use their index, from 0 up, as user id, and OnControlClicked reads it back as a
        // tab number; these ids must stay clear of that range.
        kSizeId = 10,
        kDockId = 11,
        kKeyboardId = 12
    };

    CString LoadText(UINT nId)
    {
        CString str;
        str.LoadString(nId);
        return str;
    }
}

CInspectorTabView::CInspectorTabView() = default;

CInspectorTabView::~CInspectorTabView()
{
    // The controls go before the site's lists they are in.
    for (auto& pTab : m_pTabButtons)
        if (pTab)
            RemoveControl(pTab.get());
    // The keyboard button is null when the configuration left it out, and all three are null if
    // the window was never created.
    for (CNWMultiBtn* pButton : {m_pSizeButton.get(), m_pDockButton.get(), m_pKeyboardButton.get()})
        if (pButton)
            RemoveControl(pButton);
}

CNWMultiBtn* CInspectorTabView::GetTabButton(int nTab) const
{
    return nTab >= 0 && nTab < kTabCount ? m_pTabButtons[nTab].get() : nullptr;
}

int CInspectorTabView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    LOGFONT lf{};
    if (g_fontNormal.GetSafeHandle() == nullptr || !g_fontNormal.GetLogFont(&lf))
        lf = LOGFONT{};
    NWAppearance look{};
    look.crFace = look.crFaceOn = look.crFaceDisabled = ::GetSysColor(COLOR_BTNFACE);
    look.crText = GetSkinColor(171);
    look.crTextOn = GetSkinColor(172);
    look.crTextDisabled = ::GetSysColor(COLOR_GRAYTEXT);
    look.nTextAlign = 1;
    look.dwStyle = (1u << NWS_NAME) | (1u << NWS_HOTTRACK) | (1u << NWS_OWNFONT);
    look.dwMask = NWM_FACE | NWM_FACEON | NWM_FACEDISABLED | NWM_TEXT | NWM_TEXTON | NWM_TEXTDISABLED | NWM_NAME |
                  NWM_HOTTRACK | NWM_OWNFONT | NWM_TEXTALIGN;
    // Builds, dresses and registers one button. The site gets the raw pointer while the caller
    // stores the owner. look and lf are captured by reference, so they must be filled in before
    // the first call.
    auto make = [&](int nBitmap, DWORD dwColumns, int nUserId, LPCTSTR pszName) {
        auto pButton = std::make_unique<CNWMultiBtn>(this, TRUE);
        pButton->SetBitmap(nBitmap, dwColumns, 1, 0);
        pButton->SetColors(look);
        if (lf.lfHeight != 0 || lf.lfFaceName[0] != 0)
            pButton->SetFont(lf);
        pButton->SetUserId(nUserId);
        pButton->SetName(pszName);
        AddControl(pButton.get(), TRUE, FALSE);
        return pButton;
    };
    for (int i = 0; i < kTabCount; ++i)
        m_pTabButtons[i] = make(kTabBitmap, kTabColumns, i, LoadText(kTabNames[i]));
    m_pSizeButton = make(kSizeBitmap, kSizeColumns, kSizeId, u"");
    m_pDockButton = make(kDockBitmap, kDockColumns, kDockId, LoadText(kFloatText));
    // Read once, at creation. When it is off the button stays null, so code that uses the button
    // has to allow for that.
    m_bKeyboardEnabled = GetAppConfig()->GetV2EE() != 0;
    if (m_bKeyboardEnabled)
        m_pKeyboardButton = make(kKeyboardBitmap, kKeyboardColumns, kKeyboardId, u"");
    m_tiler.SetBitmap(kBackgroundBitmap);
    // Comes after the buttons are made, since it sets their lit states.
    SelectTab(m_nSelectedTab);
    return 0;
}

// Changes the strip only and ignores a tab out of range. The listener that switches pages is not
// called here; OnControlClicked and PersistData tell it themselves, and a new caller that wants
// the page to follow must do so too.
void CInspectorTabView::SelectTab(int nTab)
{
    if (nTab < 0 || nTab >= kTabCount)
        return;
    m_nSelectedTab = nTab;
    for (int i = 0; i < kTabCount; ++i)
        if (m_pTabButtons[i])
            m_pTabButtons[i]->SetCheck(i == nTab, FALSE);
    RecalcControls();
    InvalidateHost();
}

void CInspectorTabView::SetDockText(BOOL bFloating)
{
    if (!m_pDockButton)
        return;
    // The caption names what a click will do, not the present state: a floating bar offers
    // kDockText.
    m_pDockButton->SetName(LoadText(bFloating ? kDockText : kFloatText));
    // Lit while floating: its tooltip offers to dock.
    m_pDockButton->SetCheck(bFloating, FALSE);
    InvalidateHost();
}

void CInspectorTabView::UpdateSizeButton()
{
    if (!m_pSizeButton)
        return;
    CTabInspectorBar* pBar = GetBar();
    const BOOL bDocked = pBar != nullptr && pBar->IsDocked();
    const CNWMultiBtn* pLastTab = m_pTabButtons[kTabCount - 1].get();
    // The button has room when the last tab ends at or before its left edge: a tab ending at 200
    // fits a button starting at 200, but not one at 199. The positions must therefore be set
    // before this runs.
    const BOOL bRoom = pLastTab == nullptr || pLastTab->GetRect().right <= m_pSizeButton->GetRect().left;
    m_pSizeButton->SetVisible(bDocked && bRoom);
    // Read from the bar, so the result of ToggleSize decides and not the button's own toggle on
    // the click.
    m_pSizeButton->SetCheck(pBar != nullptr && pBar->IsSizeToggled(), FALSE);
}

void CInspectorTabView::LayoutControls()
{
    if (m_hWnd == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    // The tabs and the keyboard button run from the left strip rightwards; the dock and size
    // buttons run from the right edge inwards.
    int x = kLeftStrip;
    for (auto& pTab : m_pTabButtons)
    {
        if (!pTab)
            continue;
        pTab->SetPosition(CPoint(x, 0), FALSE);
        x += pTab->GetSize().cx;
    }
    const int nTabsRight = x;
    if (m_pKeyboardButton)
    {
        m_pKeyboardButton->SetPosition(CPoint(nTabsRight + kKeyboardGap, 1), FALSE);
        x = nTabsRight + kKeyboardGap + m_pKeyboardButton->GetSize().cx;
    }
    int nRight = client.right;
    if (m_pDockButton)
    {
        const CSize size = m_pDockButton->GetSize();
        nRight -= size.cx;
        m_pDockButton->SetPosition(CPoint(nRight, 0), FALSE);
        // Hidden when it would cover a tab: with a client width of 300 and a button of 60, nRight
        // is 240, so tabs ending at 240 leave it visible and tabs ending at 241 hide it.
        m_pDockButton->SetVisible(nRight >= nTabsRight);
    }
    if (m_pSizeButton)
    {
        // nRight has moved past the dock button's place even when that button is hidden, so the
        // size button does not slide into the gap.
        nRight -= m_pSizeButton->GetSize().cx;
        m_pSizeButton->SetPosition(CPoint(nRight, 0), FALSE);
    }
    // Last, because it compares the positions just set.
    UpdateSizeButton();
    InvalidateHost();
}

void CInspectorTabView::OnControlLayout(CNWControl* pControl)
{
    if (pControl == m_pSizeButton.get())
        UpdateSizeButton();
}

void CInspectorTabView::OnControlClicked(CNWControl* pControl, UINT)
{
    if (pControl == nullptr || AfxGetMainWnd() == nullptr)
        return;
    CTabInspectorBar* pBar = GetBar();
    if (pControl == m_pSizeButton.get())
    {
        if (pBar)
            pBar->ToggleSize();
        // Only after ToggleSize, as it reads the new state back from the bar.
        UpdateSizeButton();
    }
    else if (pControl == m_pDockButton.get())
    {
        if (pBar)
            pBar->ToggleDocking();
    }
    else if (pControl == m_pKeyboardButton.get())
    {
        // The toggle control flipped its own lit state on the release; the strip redraws it.
        // Notes still sounding when it goes off would never hear their key's release.
        if (!m_pKeyboardButton->GetCheck())
            ReleaseHeldNotes();
        InvalidateHost();
    }
    else
    {
        for (int i = 0; i < kTabCount; ++i)
        {
            if (pControl != m_pTabButtons[i].get())
                continue;
            SelectTab(pControl->GetUserId());
            // Told on every tab click, also on the tab already selected. A collapsed bar is then
            // opened, so that the chosen page can be seen.
            if (m_pListener)
                m_pListener->OnTabSelected(m_nSelectedTab);
            if (pBar && pBar->IsSizeToggled())
                pBar->ToggleSize();
            UpdateSizeButton();
            break;
        }
    }
}

// Searches all ancestors, so the number of windows between the strip and its bar does not matter.
// The bar is looked up afresh on each call, and the result is null when the strip sits in none.
CTabInspectorBar* CInspectorTabView::GetBar() const
{
    for (CWnd* pWnd = GetParent(); pWnd != nullptr; pWnd = pWnd->GetParent())
        if (auto* pBar = dynamic_cast<CTabInspectorBar*>(pWnd))
            return pBar;
    return nullptr;
}

// One routine for both directions: Serialize writes dwTab when saving and fills it when loading,
// so everything after the IsSaving test belongs to loading.
HRESULT CInspectorTabView::CPersist::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (pArchive == nullptr)
        return E_POINTER;
    // Data of another version is passed over with S_OK, which keeps the current tab instead of
    // failing the load.
    if (PersistTagVersion(dwTag) != 0)
        return S_OK;
    DWORD dwTab = static_cast<DWORD>(m_pView->m_nSelectedTab);
    HRESULT hr = pArchive->Serialize(dwTab);
    if (FAILED(hr) || pArchive->IsSaving())
        return hr;
    // The unsigned comparison also rejects a stored negative number: -1 reads as 0xFFFFFFFF. A bad
    // value leaves the tab as it is and still counts as success.
    if (dwTab < static_cast<DWORD>(kTabCount))
    {
        m_pView->SelectTab(static_cast<int>(dwTab));
        if (m_pView->m_pListener)
            m_pView->m_pListener->OnTabSelected(static_cast<int>(dwTab));
    }
    return S_OK;
}

void CInspectorTabView::OnDraw(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    // Leaves before a bitmap of zero width or height would be asked for.
    if (client.IsRectEmpty())
        return;
    CDC memDC;
    memDC.CreateCompatibleDC(pDC);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(pDC, client.Width(), client.Height());
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    {
        CAutoDCRestorer restore(&memDC, ADR_BKCOLOR | ADR_TEXTCOLOR | ADR_BKMODE | ADR_PEN | ADR_BRUSH | ADR_FONT);
        // Painted from back to front: the tiled background, then the plain strip left of the first
        // tab, then the controls.
        m_tiler.Tile(&memDC, client);
        memDC.FillSolidRect(CRect(client.left, client.top, client.left + kLeftStrip, client.bottom), GetSkinColor(146));
        Paint(&memDC);
    }
    pDC->BitBlt(0, 0, client.Width(), client.Height(), &memDC, 0, 0, SRCCOPY);
    memDC.SelectObject(pOld);
}

void CInspectorTabView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    GetToolTipCtrl();
    LayoutControls();
}

void CInspectorTabView::OnUpdate(CView*, LPARAM, CObject*) {}

BOOL CInspectorTabView::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg != nullptr)
    {
        RelayToolTipEvent(pMsg);
        // TRUE keeps the message from being translated or dispatched, so a key used for playing
        // triggers nothing else.
        if (HandleComputerKey(*pMsg))
            return TRUE;
    }
    return CView::PreTranslateMessage(pMsg);
}

// Each scan code occurs once in the table, though two keys may share a note: 47 and 16 both give
// 65. Keys without a note give -1.
int CInspectorTabView::NoteForScanCode(UINT nScanCode)
{
    for (const KeyNote& key : kKeyNotes)
        if (key.nScan == nScanCode)
            return key.nNote;
    return -1;
}

// Returns TRUE for a key it has used up and FALSE for one that should go its normal way. While the
// button is lit, keys without a note are used up too, so that a slip in playing does not start a
// command; the space bar is let through. A press sends a note and records it in m_heldNotes, and
// the release looks it up there.
BOOL CInspectorTabView::HandleComputerKey(const MSG& msg)
{
    if (!m_bKeyboardEnabled || !m_pKeyboardButton || !m_pKeyboardButton->GetCheck())
        return FALSE;
    if ((msg.message != WM_KEYDOWN && msg.message != WM_KEYUP) || msg.wParam == VK_SPACE)
        return FALSE;
    const BOOL bDown = msg.message == WM_KEYDOWN;
    // Bits 16 to 23 of lParam hold the scan code. The extended-key bit is not looked at, so the
    // arrow keys and 8 and 2 on the numeric pad both move the octave.
    const UINT nScan = static_cast<UINT>((msg.lParam >> 16) & 0xFF);
    if (bDown && (nScan == kScanUp || nScan == kScanDown))
    {
        // Ends the sounding notes first. Keys still down then have no entry left, and their later
        // release ends nothing.
        ReleaseHeldNotes();
        // From 24 a step up gives 36, and a further one stays at 36.
        m_nOctaveOffset = nScan == kScanUp ? std::min(m_nOctaveOffset + 12, kOctaveMax)
                                           : std::max(m_nOctaveOffset - 12, kOctaveMin);
        return TRUE;
    }
    // Bit 30, tested below, says that the key was down before, which marks a repeat. It is tested
    // for presses only, because it is set in every WM_KEYUP and would swallow the releases.
    const int nTableNote = NoteForScanCode(nScan);
    // A held key repeating plays nothing more.
    if (nTableNote < 0 || (bDown && (msg.lParam & (1 << 30)) != 0))
        return TRUE;
    if (!bDown)
    {
        // The key ends the note it started, where it started it; a key that started none
        // (pressed before the octave moved, or while the keys played nothing) ends nothing.
        bool bEnded = false;
        // Entries are matched by scan code and not by note, as another key may hold the same note.
        // erase invalidates the iterator, so the loop goes on from the one it returns.
        for (auto held = m_heldNotes.begin(); held != m_heldNotes.end();)
        {
            if (held->nScan != nScan)
            {
                ++held;
                continue;
            }
            // If the track is gone there is nothing to silence, but the entry is still dropped.
            if (CTrack* pTrack = TrackOfId(held->nTrackId))
                SendNote(pTrack, held->nChannel, held->nNote, 0);
            held = m_heldNotes.erase(held);
            bEnded = true;
        }
        if (bEnded)
            return TRUE;
        // Mirrors the press, which is used up when there is an active track and passed on when
        // there is none.
        return ActiveTrack() != nullptr;
    }
    CTrack* pTrack = ActiveTrack();
    if (pTrack == nullptr)
        return FALSE;
    // Key 44 with an octave offset of 12 and a transpose of -5 gives 60 + 12 - 5 = 67. Key 27 at
    // +36 with a transpose of 12 would give 132 and is cut to 127, the highest MIDI note.
    const int nNote = std::clamp(nTableNote + m_nOctaveOffset + pTrack->GetInputTranspose(), 0, 127);
    const int nChannel = ChannelOf(pTrack);
    SendNote(pTrack, nChannel, nNote, kKeyVelocity);
    // Keeps the values that were sent, so the release ends that very note even if the octave,
    // transpose, channel or active track has changed since. The track is kept by id, because a
    // pointer would dangle once the track is deleted.
    m_heldNotes.push_back(CHeldNote{nScan, pTrack->GetId(), nChannel, nNote});
    return TRUE;
}

// Being a set, it names a note once even when two keys hold it.
std::set<int> CInspectorTabView::GetHeldNotes() const
{
    std::set<int> notes;
    for (const CHeldNote& held : m_heldNotes)
        notes.insert(held.nNote);
    return notes;
}

// Ends each note on the track and channel it was started on, then forgets them all. With nothing
// held it does nothing, so callers need not check.
void CInspectorTabView::ReleaseHeldNotes()
{
    for (const CHeldNote& held : m_heldNotes)
        if (CTrack* pTrack = TrackOfId(held.nTrackId))
            SendNote(pTrack, held.nChannel, held.nNote, 0);
    m_heldNotes.clear();
}

void CInspectorTabView::OnKillFocus(CWnd* pNewWnd)
{
    CView::OnKillFocus(pNewWnd);
    // After the focus has gone, key releases go to another window, and the notes would sound on
    // without this.
    ReleaseHeldNotes();
    if (m_pKeyboardButton && m_pKeyboardButton->GetCheck())
    {
        // The keyboard stays off when the focus returns, until its button is clicked again.
        m_pKeyboardButton->SetCheck(FALSE, FALSE);
        InvalidateHost();
    }
}

BOOL CInspectorTabView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The size and dock buttons' tooltips say what a click does, by their lit state.
    auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
    COurToolTipCtrl* pToolTip = GetToolTipPtr();
    if (pHeader != nullptr && pHeader->code == TTN_GETDISPINFO && pToolTip != nullptr && pToolTip->m_hWnd != nullptr &&
        pHeader->hwndFrom == pToolTip->m_hWnd)
    {
        UINT nTip = 0;
        if (m_pSizeButton && static_cast<int>(pHeader->idFrom) == m_pSizeButton->GetId())
            nTip = m_pSizeButton->GetCheck() ? kSizeTipShow : kSizeTipHide;
        else if (m_pDockButton && static_cast<int>(pHeader->idFrom) == m_pDockButton->GetId())
            nTip = m_pDockButton->GetCheck() ? kDockTipDock : kDockTipFloat;
        // Zero means neither of the two buttons asked; the site's general handler below then gets
        // the request.
        if (nTip != 0)
        {
            pToolTip->SetDispInfoText(reinterpret_cast<NMTTDISPINFO*>(pHeader), LoadText(nTip));
            if (pResult != nullptr)
                *pResult = 0;
            return TRUE;
        }
    }
    if (OnToolTipNeedText(reinterpret_cast<NMHDR*>(lParam)))
    {
        if (pResult != nullptr)
            *pResult = 0;
        return TRUE;
    }
    return CView::OnNotify(wParam, lParam, pResult);
}

LRESULT CInspectorTabView::OnMouseLeaveMessage(WPARAM, LPARAM)
{
    OnMouseLeave();
    return 0;
}

void CInspectorTabView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    LayoutControls();
}

BOOL CInspectorTabView::OnEraseBkgnd(CDC*)
{
    // OnDraw copies a complete picture over the client area, so erasing first would only flicker.
    return TRUE;
}

// Bare parts of the strip act as a sizing handle while the bar is docked; over a control the press
// belongs to the control. The press and the cursor shape both ask here, so they agree.
BOOL CInspectorTabView::CanDragHeight(CPoint point)
{
    CTabInspectorBar* pBar = GetBar();
    return pBar != nullptr && pBar->IsDocked() && ControlFromPoint(point) == nullptr;
}

void CInspectorTabView::OnLButtonDown(UINT nFlags, CPoint point)
{
    SetCapture();
    if (CanDragHeight(point))
    {
        m_bDragging = TRUE;
        // GetBar needs no null test here, as CanDragHeight has just required a bar.
        m_nPressHeight = GetBar()->GetDockedHeight();
        m_ptPress = point;
        // Kept in screen coordinates: the strip moves as the bar changes height, and client
        // coordinates would move along with it.
        CView::ClientToScreen(&m_ptPress);
        m_nLastOffset = 0;
        return;
    }
    if (FocusControlAt(point))
        GetFocusControl()->OnLButtonDown(nFlags, point);
}

void CInspectorTabView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bDragging)
    {
        CPoint screen(point);
        CView::ClientToScreen(&screen);
        const int nOffset = screen.y - m_ptPress.y;
        CTabInspectorBar* pBar = GetBar();
        // A move without a vertical change, such as a sideways one, causes no new layout.
        if (nOffset == m_nLastOffset || pBar == nullptr)
            return;
        m_nLastOffset = nOffset;
        // Dragging up makes the offset negative and the bar taller: 200 at the press and an offset
        // of -30 give 230. Counting from the press and not from the last move keeps errors from
        // adding up.
        int nHeight = m_nPressHeight - nOffset;
        if (CWnd* pMain = AfxGetMainWnd())
        {
            CRect main;
            pMain->GetClientRect(&main);
            // Stays 0 when there is no transport bar. With a client height of 800, a transport bar
            // of 40 and a smallest view height of 100, the bar may grow to 660.
            int nTransport = 0;
            if (CWnd* pTransport = pMain->GetDlgItem(CMainFrame::kTransportBarId))
            {
                CRect rc;
                pTransport->GetWindowRect(&rc);
                nTransport = rc.Height();
            }
            // The arrangement keeps the frame's smallest view area.
            nHeight = std::min(nHeight, static_cast<int>(main.Height()) - nTransport - CSizingControlBar::GetMinClientArea().cy);
        }
        pBar->SetDockedHeight(nHeight);
        return;
    }
    CNWControlSite::OnMouseMove(point);
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnMouseMove(nFlags, point);
}

void CInspectorTabView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_bDragging)
    {
        // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED and so runs
        // OnCaptureChanged before it returns.
        m_bDragging = FALSE;
        ReleaseCapture();
        return;
    }
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnLButtonUp(nFlags, point);
    ReleaseCapture();
}

void CInspectorTabView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // A double click on a control never reaches the bar, even when the control does not take the
    // focus.
    if (ControlFromPoint(point) != nullptr)
    {
        if (FocusControlAt(point))
            GetFocusControl()->OnLButtonDblClk(nFlags, point);
        return;
    }
    CTabInspectorBar* pBar = GetBar();
    if (pBar == nullptr)
        return;
    // On the bare strip a double click docks a floating bar, and collapses or reopens one that is
    // not floating.
    if (pBar->IsFloating())
        pBar->ToggleDocking();
    else
        pBar->ToggleSize();
}

BOOL CInspectorTabView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (nHitTest == HTCLIENT)
    {
        // WM_SETCURSOR carries no position, so the pointer is asked for directly. TRUE ends the
        // handling, else the default would set its own cursor again.
        CPoint point;
        ::GetCursorPos(&point);
        CView::ScreenToClient(&point);
        if (CanDragHeight(point))
        {
            ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
            return TRUE;
        }
    }
    return CView::OnSetCursor(pWnd, nHitTest, message);
}

void CInspectorTabView::OnCaptureChanged(CWnd* pWnd)
{
    // The capture can be lost without a button release, for instance to another window. Without
    // this, later moves would go on resizing the bar.
    m_bDragging = FALSE;
    CView::OnCaptureChanged(pWnd);
}

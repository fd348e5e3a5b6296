/*
 * Keeps a row of track strips in step with the document's tracks and handles the commands that
 * belong to the row as a whole. Document changes arrive as hint bits in OnUpdate, which rebuilds
 * the strip list through SyncStrips, scrolls to the active strip or renumbers output channels.
 * Strips are matched to tracks by id and stand in track order, so a track's position also serves
 * as the index of its strip. The menu of the empty area records its items in a command table while
 * it is built, and the chosen id is decoded from that table afterwards. New tracks made from that
 * table go after the last one and are followed by an update that brings in their strips.
 */
#include "CTrackView.h"

#include "AppMessageBox.h"
#include "CClipboard.h"
#include "CDirectoryMenu.h"
#include "CMidiDoc.h"
#include "CPlugInManager.h"
#include "CReWirePlugInManager.h"
#include "CRegPlugIn.h"
#include "CSynthPlugInManager.h"
#include "CWaitCursor.h"
#include "IArrangeFrame.h"
#include "InstrumentMenus.h"
#include "PlugInManagers.h"
#include "PopupMenuBuilders.h"
#include "ResStrings.h"
#include "CTrack.h"
#include "CTrackStrip.h"
#include "CTransport.h"
#include "CVScrollMgr.h"
#include "EngineServices.h"
#include "IViewHost.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CTrackView, CBaseStripView)

BEGIN_MESSAGE_MAP(CTrackView, CBaseStripView)
    ON_WM_LBUTTONDOWN()
    ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

namespace
{
    // Inserting an audio track has two ids: the one the menu returns and the one the main window
    // expects. OnEmptyAreaCommand translates between them.
    enum : UINT
    {
        kCmdNextTrack = 32812,
        kCmdPrevTrack = 32813,
        kCmdRoutingOverride = 32905,
        kCmdPaste = 57637,
        kMenuTracks = 136,
        kCmdEmptyAreaInsertAudioTrack = 32784,
        kCmdMainInsertAudioTrack = 32772,
        kIdsEmptyAreaErrInsertTrack = 16492,
        kIdsEmptyAreaErrLoadInstrument = 16493,
    };
    // A project holds at most a thousand tracks.
    constexpr int kEmptyAreaMaxTracksBeforeInsert = 999;

    BOOL IsMidiRecorderRecording()
    {
        CTransport* pTransport = GetTransport();
        IMidiRecorder* pRecorder = pTransport != nullptr ? pTransport->GetMidiRecorder() : nullptr;
        return pRecorder != nullptr && pRecorder->IsRecording() ? TRUE : FALSE;
    }
    constexpr DWORD kStripStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

    BOOL IsTransportInRewirePanelMode()
    {
        CTransport* pTransport = GetTransport();
        return pTransport != nullptr && pTransport->IsRewirePanelMode() ? TRUE : FALSE;
    }
}

CTrackView::~CTrackView()
{
    // The rows' manager is the main frame's: the view leaves it.
    UnlinkScrollMgr();
}

// In the main frame the rows share the frame's manager, which the destructor unlinks from.
// Elsewhere, or when the frame has none, the base class supplies its own.
CVScrollMgr* CTrackView::GetScrollMgr()
{
    IArrangeFrame* pFrame = GetArrangeFrame();
    if (CVScrollMgr* pMgr = m_bMainFrame && pFrame != nullptr ? pFrame->GetTrackRowsMgr() : nullptr)
        return pMgr;
    return CBaseStripView::GetScrollMgr();
}

// Counts one row more than there are tracks, so it is no bound for m_strips. With 5 tracks it
// returns 6, and GetTrackStrip(5) is null. Outside the main frame it returns 0.
int CTrackView::GetStripCount()
{
    CMidiDoc* pModel = GetModel();
    return m_bMainFrame && pModel != nullptr ? pModel->GetTrackCount() + 1 : 0;
}

// The cast is unchecked: m_strips must hold nothing but CTrackStrip objects, which is what
// SyncStrips puts there. A row outside the list gives null.
CTrackStrip* CTrackView::GetTrackStrip(int nRow) const
{
    if (nRow < 0 || nRow >= static_cast<int>(m_strips.size()))
        return nullptr;
    return static_cast<CTrackStrip*>(m_strips[static_cast<size_t>(nRow)]);
}

CTrackStrip* CTrackView::FindStripByTrackId(short nTrackId) const
{
    for (CNWHostStrip* pStrip : m_strips)
        if (auto* pTrackStrip = static_cast<CTrackStrip*>(pStrip); pTrackStrip->GetTrackId() == nTrackId)
            return pTrackStrip;
    return nullptr;
}

// Works in three passes: strips whose track still exists keep it, leftover strips are rebound to
// new tracks, and only then are strips created or destroyed. If tracks A, B, C become A, D, C, the
// strip of B is rebound to D and no window is made or lost.
void CTrackView::SyncStrips()
{
    CMidiDoc* pModel = GetModel();
    if (pModel == nullptr)
    {
        DestroyAllStrips();
        return;
    }
    const int n = pModel->GetTrackCount();
    std::vector<CNWHostStrip*> old = m_strips;
    std::vector<CNWHostStrip*> fresh(static_cast<size_t>(n), nullptr);
    std::vector<std::pair<int, short>> missing;
    int nTracks = 0;
    for (int i = 0; i < n; ++i)
    {
        CTrack* pTrack = nullptr;
        // A track that can't be read ends the scan. The list is later cut to the rows reached, so
        // strips of tracks beyond that point count as left over.
        if (FAILED(pModel->GetTrackByIndex(i, &pTrack)) || pTrack == nullptr)
            break;
        nTracks = i + 1;
        auto it = std::find_if(old.begin(), old.end(), [pTrack](CNWHostStrip* p) {
            return static_cast<CTrackStrip*>(p)->GetTrackId() == pTrack->GetId();
        });
        if (it != old.end())
        {
            fresh[static_cast<size_t>(i)] = *it;
            (*it)->SetStripIndex(i);
            // Taken out of old so that what remains there is free for reuse or destruction. A
            // strip left in it would be given to two tracks.
            old.erase(it);
        }
        else
            missing.emplace_back(i, pTrack->GetId());
    }
    fresh.resize(static_cast<size_t>(nTracks));
    for (auto [nPos, nId] : missing)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(pModel->GetTrack(nId, &pTrack)) || pTrack == nullptr)
            break;
        CTrackStrip* pStrip = nullptr;
        // New strips are made only when no old one is left to rebind. The window is created only
        // if the view has its own window to be the parent.
        if (old.empty())
        {
            pStrip = new CTrackStrip(nId, pTrack, GetDocument(), this);
            pStrip->SetStripIndex(nPos);
            if (m_hWnd != nullptr)
                pStrip->Create(nullptr, u"_chanstrip_", kStripStyle, CRect(0, 0, 0, 0), this, 0);
        }
        else
        {
            pStrip = static_cast<CTrackStrip*>(old.front());
            old.erase(old.begin());
            pStrip->SetStripIndex(nPos);
            pStrip->Rebind(nId, pTrack);
        }
        fresh[static_cast<size_t>(nPos)] = pStrip;
    }
    // Rows the second pass did not reach are still null. They are removed because the loops over
    // m_strips use its pointers without a test.
    fresh.erase(std::remove(fresh.begin(), fresh.end(), nullptr), fresh.end());
    m_strips = fresh;
    // By now m_strips lists only the strips in use, so none of those destroyed here can still be
    // reached through it.
    for (CNWHostStrip* pGone : old)
        DestroyStrip(pGone);
    if (m_nSelectedRow >= static_cast<int>(m_strips.size()))
        m_nSelectedRow = -1;

    // Numbering: a track counts up, its layers count n.1, n.2 after it.
    int nNumber = 0;
    int nLayer = 0;
    for (size_t i = 0; i < m_strips.size(); ++i)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(pModel->GetTrackByIndex(static_cast<int>(i), &pTrack)) || pTrack == nullptr)
            break;
        // A track, two layers and another track are numbered (1, 0), (1, 1), (1, 2) and (2, 0).
        // Setting nLayer back to 0 at each track is what restarts the layer count.
        if (pTrack->IsLayer())
            ++nLayer;
        else
        {
            ++nNumber;
            nLayer = 0;
        }
        GetTrackStrip(static_cast<int>(i))->SetDisplayNumber(nNumber, nLayer);
    }
    if (IsTransportInRewirePanelMode())
        AssignOutputChannels();
}

// Gives each strip its first channel in one running count over all tracks. With 2, 16 and 2
// outputs, of which outputs 0, 3 and 0 are selected, the strips get 0, 2 + 3 = 5 and 18. The sum
// grows by a track's full output count, whichever output is selected.
void CTrackView::AssignOutputChannels()
{
    int nSum = 0;
    for (CNWHostStrip* pStrip : m_strips)
    {
        auto* pTrackStrip = static_cast<CTrackStrip*>(pStrip);
        CTrack* pTrack = pTrackStrip->GetTrack();
        if (pTrack == nullptr)
            continue;
        pTrackStrip->SetFirstOutputChannel(nSum + static_cast<int>(pTrack->GetSelectedOutput()));
        nSum += pTrack->GetOutputCount();
    }
}

// S_OK does not mean a strip was found: with no active track, or one that has no strip yet, the
// strip is null and the row -1. Callers must test these. On E_FAIL neither result is written, so
// they should be initialised beforehand.
HRESULT CTrackView::GetActiveStrip(CNWHostStrip** ppStrip, int* pnRow)
{
    CMidiDoc* pModel = GetModel();
    if (pModel == nullptr || ppStrip == nullptr)
        return E_FAIL;
    *ppStrip = nullptr;
    int nRow = -1;
    CTrack* pActive = nullptr;
    if (SUCCEEDED(pModel->GetTrack(pModel->GetActiveContainerId(), &pActive)) && pActive != nullptr)
    {
        nRow = pModel->IndexOfTrack(pActive->GetId());
        if (nRow >= 0 && nRow < static_cast<int>(m_strips.size()))
            *ppStrip = m_strips[static_cast<size_t>(nRow)];
    }
    if (pnRow != nullptr)
        *pnRow = *ppStrip != nullptr ? nRow : -1;
    if (*ppStrip == nullptr && pnRow != nullptr)
        *pnRow = -1;
    return S_OK;
}

// Moves the track in the model only; m_strips is not reordered here.
HRESULT CTrackView::MoveStrip(int nFrom, int nTo)
{
    CMidiDoc* pModel = GetModel();
    return pModel != nullptr ? pModel->MoveTrack(nFrom, nTo) : E_FAIL;
}

// The focus shows only if the given strip is also the active track's strip. In all other strips it
// is cleared, so at most one shows it.
void CTrackView::ShowFocusInStrip(CNWHostStrip* pStrip)
{
    CNWHostStrip* pActive = nullptr;
    int nActive = -1;
    GetActiveStrip(&pActive, &nActive);
    for (size_t i = 0; i < m_strips.size(); ++i)
        m_strips[i]->UpdateFocusState(m_strips[i] == pStrip && static_cast<int>(i) == nActive ? 1 : 0);
}

// The hint is a set of bits, and several parts can run for one update: 40 is 0x8 + 0x20, which
// syncs the strips and then scrolls and repaints.
void CTrackView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // Must come first, since the parts below index m_strips by track position and need the list to
    // match the tracks.
    if (lHint & 0x8)
    {
        SyncStrips();
        LayoutToClient();
    }
    if (lHint & 0x2020)
    {
        CNWHostStrip* pActive = nullptr;
        int nRow = -1;
        if (SUCCEEDED(GetActiveStrip(&pActive, &nRow)) && nRow >= 0)
            EnsureStripVisible(nRow);
        for (CNWHostStrip* pStrip : m_strips)
            if (pStrip->m_hWnd != nullptr)
                pStrip->Invalidate(TRUE);
    }
    // The channels matter only in ReWire panel mode. A different selected output changes its
    // strip's first channel, so the strips are repainted.
    if ((lHint & 0x4000) && IsTransportInRewirePanelMode())
    {
        AssignOutputChannels();
        for (CNWHostStrip* pStrip : m_strips)
            if (pStrip->m_hWnd != nullptr)
                pStrip->Invalidate(TRUE);
    }
    CBaseStripView::OnUpdate(pSender, lHint, pHint);
}

void CTrackView::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBaseStripView::OnLButtonDown(nFlags, point);
    // Set after the base class has handled the click; from here on the clipboard's target is this
    // document, with track strips as the kind.
    SetClipboardTarget(GetModel(), CClipboard::KIND_TRACK_STRIP);
}

// Returns 1 only when the base class took the command or a paste succeeded. Stepping between
// tracks and toggling the selection return 0 even after they have acted.
int CTrackView::OnEditCommand(UINT nID)
{
    if (OnEditCommandBase(nID))
        return 1;
    CMidiDoc* pModel = GetModel();
    if (pModel == nullptr)
        return 0;
    CNWHostStrip* pStrip = nullptr;
    int nRow = -1;
    GetActiveStrip(&pStrip, &nRow);
    if (nID == kCmdNextTrack || nID == kCmdPrevTrack)
    {
        const int n = static_cast<int>(m_strips.size());
        if (pStrip == nullptr || n == 0)
            return 0;
        // Steps wrap at both ends. With 5 strips, next from row 4 gives 5 and becomes 0, and
        // previous from row 0 gives -1 and becomes 4.
        int nNew = nID == kCmdNextTrack ? nRow + 1 : nRow - 1;
        if (nNew >= n)
            nNew = 0;
        if (nNew < 0)
            nNew = n - 1;
        // The new strip takes over the focus index of the old one, so stepping through the tracks
        // stays on the same control.
        m_strips[static_cast<size_t>(nNew)]->FocusIndex(pStrip->GetFocusIndex());
        pModel->ActivateTrackAt(nNew, nullptr);
        if (CDocument* pDoc = GetDocument())
            pDoc->UpdateAllViews(nullptr, 32, nullptr);
        return 0;
    }
    if (nID == kCmdRoutingOverride)
    {
        CTrack* pActive = nullptr;
        if (SUCCEEDED(pModel->GetTrack(pModel->GetActiveContainerId(), &pActive)) && pActive != nullptr)
            pActive->SetSelected(!pActive->IsSelected(), TRUE);
        return 0;
    }
    if (nID == kCmdPaste)
        return pStrip != nullptr && PasteAtPlayPosition() ? 1 : 0;
    return 0;
}

// Uses the first popup of the same menu resource from which the strips take the second. The result
// belongs to pMenu, and its instrument ids can be decoded until the next Reset.
CMenu* CTrackView::BuildEmptyAreaMenu(CMenu* pMenu)
{
    m_menuIds.Reset();
    CMidiDoc* pModel = GetModel();
    if (pModel == nullptr || pMenu == nullptr || !pMenu->LoadMenu(kMenuTracks))
        return nullptr;
    CMenu* pPopup = pMenu->GetSubMenu(0);
    if (pPopup == nullptr)
        return nullptr;
    // Inserting is allowed up to 999 tracks, so the thousandth can still be added, and not while
    // MIDI is being recorded.
    const BOOL bAllowed = !IsMidiRecorderRecording() && pModel->GetTrackCount() <= kEmptyAreaMaxTracksBeforeInsert;
    if (!bAllowed)
        pPopup->EnableMenuItem(kCmdEmptyAreaInsertAudioTrack, MF_BYCOMMAND | MF_GRAYED);
    // Without the soft synths' popup the menu holds "Insert Audio Track" alone.
    if (GetSynthPlugInManager() == nullptr || GetSynthPlugInManager()->GetCount() <= 0)
        return pPopup;
    HMENU hInstruments =
        BuildInstrumentPopup(pModel, &m_menuIds, kMenuInsertSynth, kMenuInsertReWire, kMenuInsertChain, kIdsInsertFromChain, TRUE);
    if (hInstruments == nullptr)
        return nullptr;
    // The parent menu owns the instrument popup from here on and destroys it with itself.
    pPopup->AppendMenu(MF_POPUP | (bAllowed ? 0 : MF_GRAYED), reinterpret_cast<UINT_PTR>(hInstruments),
                       LoadResString(kIdsInsertInstrument));
    return pPopup;
}

void CTrackView::OnContextMenu(CWnd*, CPoint point)
{
    // Windows sends (-1, -1) when the menu is asked for from the keyboard. There is no mouse
    // position then, so the menu opens near the view's upper left corner.
    if (point.x == -1 && point.y == -1)
    {
        point = CPoint(2, 2);
        ClientToScreen(&point);
    }
    CMenu menu;
    CMenu* pPopup = BuildEmptyAreaMenu(&menu);
    if (pPopup == nullptr)
        return;
    const UINT nChoice = static_cast<UINT>(pPopup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, this));
    if (nChoice != 0)
        OnEmptyAreaCommand(nChoice);
}

void CTrackView::OnEmptyAreaCommand(UINT nCommand)
{
    CMidiDoc* pModel = GetModel();
    if (pModel == nullptr)
        return;
    // Handled before the table lookup because this id comes from the menu resource and is not in
    // m_menuIds. The work is left to the main window.
    if (nCommand == kCmdEmptyAreaInsertAudioTrack)
    {
        IViewHost* pHost = GetViewHost();
        if (CWnd* pMain = pHost != nullptr ? pHost->GetMainWnd() : nullptr)
            pMain->PostMessage(WM_COMMAND, kCmdMainInsertAudioTrack, 0);
        return;
    }
    const CMenuCommandTable::CAction* pAction = m_menuIds.Find(nCommand);
    if (pAction == nullptr)
        return;
    // Insertions go after the last track; they are refused as the menu was (recording, too
    // many tracks) should the state have changed while it was open.
    if (IsMidiRecorderRecording() || pModel->GetTrackCount() > kEmptyAreaMaxTracksBeforeInsert)
        return;
    // The track count is the position just past the last track, so using it as the insert position
    // appends.
    const int nEnd = pModel->GetTrackCount();
    HRESULT hr = S_OK;
    CWaitCursor wait;
    if (pAction->nKind == kMenuInsertChain)
    {
        CDirectoryMenu* pChains = GetDeviceChainDirMenu();
        const CString path = pChains != nullptr ? pChains->GetPathForId(static_cast<int>(nCommand)) : CString();
        // A missing chain menu gives an empty path as well, so this one test also makes sure that
        // pChains is not null in the calls that follow.
        if (path.IsEmpty())
            return;
        hr = pModel->CreateTrackFromFile(nEnd, TRUE, path, pChains->GetNameForId(static_cast<int>(nCommand)), nullptr);
        if (hr != S_OK)
            pChains->Reset();
    }
    else
    {
        CPlugInManager* pManager = pAction->nKind == kMenuInsertSynth ? static_cast<CPlugInManager*>(GetSynthPlugInManager())
                                                                         : GetReWirePlugInManager();
        CRegPlugIn* pRecord = pManager != nullptr ? pManager->GetPlugIn(static_cast<UINT>(pAction->nIndex)) : nullptr;
        if (pRecord == nullptr)
            return;
        hr = pModel->AddTrack(nEnd, TRUE, &pRecord->GetClassId(), pRecord->GetLabel().GetString(), nullptr);
        // An instrument that cannot be made has been reported by the track's factory, and no
        // track was added: one message is enough.
        if (hr == S_FALSE)
            return;
    }
    // Failure codes are sorted out first, so the second branch sees only success codes other than
    // S_OK, such as S_FALSE from loading a chain. Full success sends hint 40, which makes
    // SyncStrips run and the new strip appear.
    if (FAILED(hr))
        AppMessageBox(kIdsEmptyAreaErrInsertTrack, MB_OK, nullptr);
    else if (hr != S_OK)
        AppMessageBox(kIdsEmptyAreaErrLoadInstrument, MB_OK, nullptr);
    else if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr, 40, nullptr);
}

// CTrackStrip: the strip's menus (the strip menu, the preset and audio-input menus under the
// source label), the instrument's window and the rename in place.

#include "CTrackStrip.h"

#include "InstrumentOutputMenus.h"

#include "AppMessageBox.h"
#include "CAudioRecorder.h"
#include "CCellPropEditCtrl.h"
#include "CDirectoryMenu.h"
#include "CFilterWrap.h"
#include "CMidiSource.h"
#include "CMvCommand.h"
#include "CReWirePlugInManager.h"
#include "CRegPlugIn.h"
#include "CSynthPlugInManager.h"
#include "CWaitCursor.h"
#include "InstrumentMenus.h"
#include "PlugInManagers.h"
#include "CChainHost.h"
#include "CMidiDoc.h"
#include "CPresetMgr.h"
#include "CPropText.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "ISynthWrap.h"
#include "IViewHost.h"
#include "PopupMenuBuilders.h"
#include "ResStrings.h"
#include "ShellApi.h"
#include "UiFonts.h"

#include <algorithm>
#include <vector>

namespace
{
    // The kCmd ids are matched against what the loaded menus return or are posted to the main
    // window. Items made at run time get their ids from m_menuIds instead, so a menu can hold both
    // sorts.
    enum : UINT
    {
        kMenuAudioInput = 17097,
        kCmdPresetShowInstrument = 6,
        kCmdPresetFirst = 100,
        kCmdInputLeft = 33048,
        kCmdInputRight = 33049,
        kCmdInputStereo = 33050,
        kCmdInputNone = 33093,
        kIdsShowInstrumentItem = 310,
        kIdsInstrumentPresets = 17025,
        kMaxTrackName = 120,
        kMenuStrips = 136,
        kCmdShowInstrument = 33092,
        kCmdCloneInstrument = 32854,
        kCmdCreateLayer = 33030,
        kCmdCreateLayer2 = 33031,
        kCmdInsertAudioTrack = 32784,
        kCmdMainDeleteTrack = 32773,
        kCmdMainCloneInstrument = 32852,
        kIdsNoPorts = 16419,
        kIdsAllPorts = 16420,
        kIdsOmni = 16421,
        kIdsMidiChannel = 16422,
        kIdsAudioInput = 16917,
        kIdsPhaseInvert = 361,
        kIdsReplaceInstrument = 16430,
        kIdsReplaceFromChain = 16872,
        kIdsFreeze = 278,
        kIdsUnfreeze = 284,
        kIdsBypass = 16856,
        kIdsBypassPopup = 16873,
        kIdsSaveChain = 117,
        kIdsDelete = 16597,
        kIdsErrInsertTrack = 16492,
        kIdsErrLoadInstrument = 16493,
    };
    // A project holds at most a thousand tracks.
    constexpr int kMaxTracksBeforeInsert = 999;
    // Elsewhere a port is its zero-based index in the MIDI source, so these two top values stand
    // apart from real ports. They differ: one takes input from any port, the other from none.
    constexpr DWORD kAnyPort = 0xFFFFFFFF;
    constexpr DWORD kNoPort = 0xFFFFFFFE;
    // Channels are kept from zero: the item for channel 1 stores 0 and the one for channel 16
    // stores 15. This value lies outside that range and means Omni.
    constexpr DWORD kAnyChannel = 0xFFFF;

    // The name of an instrument output: the device's own for a ReWire device, else "Out n".
    const InstrumentOutputMenuKinds kOutputMenuKinds{CTrackStrip::kMenuOutput, CTrackStrip::kMenuFirstOnly, CTrackStrip::kMenuBypassAll,
                                                     CTrackStrip::kMenuEnableAll, CTrackStrip::kMenuBypassOutput};

    // The command is posted, not sent, so it runs from the message loop after the calling menu
    // handler has returned. Without a view host or a main window it is dropped silently.
    void PostToMainWindow(UINT nCommand)
    {
        IViewHost* pHost = GetViewHost();
        if (CWnd* pMain = pHost != nullptr ? pHost->GetMainWnd() : nullptr)
            pMain->PostMessage(WM_COMMAND, nCommand, 0);
    }

    // A missing transport or recorder counts as not recording, so callers can ask at any time
    // without their own null checks.
    BOOL IsAudioRecorderRecording()
    {
        CTransport* pTransport = GetTransport();
        CAudioRecorder* pRecorder = pTransport != nullptr ? pTransport->GetAudioRecorder() : nullptr;
        return pRecorder != nullptr && pRecorder->IsRecordingAudio() ? TRUE : FALSE;
    }

    // The audio-input menu's item of an input channel, and back.
    UINT InputItem(LONG lInput)
    {
        // Any input other than 0, 1 or -1 is shown as stereo. InputOfItem gives 2 for the stereo
        // item, so 2 survives the round trip, while a stored 3 would come back as 2 if stereo were
        // chosen.
        switch (lInput)
        {
        case 0:
            return kCmdInputLeft;
        case 1:
            return kCmdInputRight;
        case -1:
            return kCmdInputNone;
        default:
            return kCmdInputStereo;
        }
    }
    // The default case also swallows ids that are no input item, even 0. Callers therefore sort
    // out a dismissed menu and foreign ids before they convert.
    LONG InputOfItem(UINT nItem)
    {
        switch (nItem)
        {
        case kCmdInputLeft:
            return 0;
        case kCmdInputRight:
            return 1;
        case kCmdInputNone:
            return -1;
        default:
            return 2;
        }
    }
}

// Does nothing for an audio track or a track with no synth in slot 0. Whether the plug-in loaded
// decides between its properties window and the web lookup.
void CTrackStrip::ShowInstrument()
{
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr || IsAudioTrack(pTrack))
        return;
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    if (pSynth == nullptr)
        return;
    // A missing plug-in has no window of its own to show, so this branch must return before the
    // properties call below.
    if (pSynth->IsMissing())
    {
        // The maker's lookup page for the plug-in that failed to load, opened by the desktop's
        // handler (no shell).
        const CString address = CChainHost::GetLookupAddress(pSynth->GetClassId(), pSynth->GetName());
        IViewHost* pHost = GetViewHost();
        CWnd* pMain = pHost != nullptr ? pHost->GetMainWnd() : nullptr;
        ShellExecute(pMain != nullptr ? pMain->m_hWnd : nullptr, u"open", address, nullptr, nullptr, SW_HIDE);
        return;
    }
    pTrack->ShowInstrumentProperties(0);
}

// Runs an edit box over the name's rectangle, with a CPropText as the buffer between the track and
// the control. The track is renamed through the document and only after the edit was accepted, so
// a cancelled edit leaves the name alone.
void CTrackStrip::EditTrackName()
{
    CTrack* pTrack = GetTrack();
    CMidiDoc* pModel = GetModel();
    if (pTrack == nullptr || pModel == nullptr || m_rcName.IsRectEmpty())
        return;
    CPropText name(pTrack->GetName(), kMaxTrackName);
    CCellPropEditCtrl editor(&name, kMaxTrackName);
    if (!editor.Edit(this, m_rcName, WS_BORDER | ES_AUTOHSCROLL, 0, 0, &g_fontSmall, 0, nullptr))
        return;
    CString text;
    name.Format(&text);
    // The strip may have been rebound while the edit ran: the position is looked up again.
    const int nPos = pModel->IndexOfTrack(m_nTrackId);
    // A negative position means the model no longer has the track, and the typed text is then
    // dropped.
    if (nPos >= 0)
        pModel->SetTrackName(nPos, text, TRUE);
}

// Fills a menu that must not yet own a handle, since CreatePopupMenu is called on it here. The
// tests come first, so a FALSE result leaves no half-built menu. ShowPresetMenu decodes the ids
// given out here, so the two must change together.
BOOL CTrackStrip::BuildPresetMenu(CMenu* pMenu)
{
    CTrack* pTrack = GetTrack();
    if (pMenu == nullptr || pTrack == nullptr || IsAudioTrack(pTrack) || pTrack->GetSynth(0) == nullptr ||
        pTrack->GetSynth(0)->GetFilter() == nullptr)
        return FALSE;
    // A frozen track keeps both entries in view but grayed: neither the window nor the presets can
    // be reached until it is unfrozen.
    const BOOL bFrozen = pTrack->IsFrozen();
    if (!pMenu->CreatePopupMenu())
        return FALSE;
    pMenu->AppendMenu(MF_STRING | (bFrozen ? MF_GRAYED : 0), kCmdPresetShowInstrument, LoadResString(kIdsShowInstrumentItem));
    pMenu->AppendMenu(MF_SEPARATOR, 0, nullptr);
    if (m_pPresetMgr != nullptr)
    {
        CMenu presets;
        presets.CreatePopupMenu();
        const int nCount = m_pPresetMgr->GetPresetCount();
        std::vector<int> ids;
        std::vector<CString> names;
        for (int i = 0; i < nCount; ++i)
        {
            // The name as the manager holds it, cut at its limit.
            CString name;
            LONG lId = 0;
            m_pPresetMgr->GetPresetName(i, &name, &lId);
            // The preset's index is its id, counted from kCmdPresetFirst. Preset 7 becomes command
            // 107, and ShowPresetMenu subtracts 100 to get 7 back, so this order has to stay the
            // manager's own order.
            ids.push_back(i);
            names.push_back(name.Left(CPresetMgr::kMaxName));
        }
        AppendMenuItemsGrouped(&presets, ids, names, kCmdPresetFirst);
        const int nCurrent = m_pPresetMgr->GetCurrentPresetIndex();
        // The current index may lie outside the list, for instance when negative, and then no
        // preset is marked.
        if (nCurrent >= 0 && nCurrent < nCount)
            presets.CheckMenuItem(kCmdPresetFirst + nCurrent, MF_BYCOMMAND | MF_CHECKED);
        // Detach hands the popup to the parent menu, which destroys it with itself. Without it the
        // local CMenu would destroy the handle at the end of this block and leave the parent with
        // a dead submenu.
        pMenu->AppendMenu(MF_POPUP | (nCount == 0 || bFrozen ? MF_GRAYED : 0), reinterpret_cast<UINT_PTR>(presets.Detach()),
                          LoadResString(kIdsInstrumentPresets));
    }
    return TRUE;
}

void CTrackStrip::ShowPresetMenu()
{
    CMenu menu;
    if (!BuildPresetMenu(&menu))
        return;
    // The menu opens at the lower left corner of the source label. The rectangle is in client
    // coordinates and TrackPopupMenu wants screen ones, hence the conversion.
    CPoint pt(m_rcSource.left, m_rcSource.bottom);
    ClientToScreen(&pt);
    // With TPM_RETURNCMD the call returns the chosen id instead of sending WM_COMMAND, and 0 when
    // the menu is dismissed.
    const UINT nChoice = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, this));
    if (nChoice == kCmdPresetShowInstrument)
    {
        ShowInstrument();
        return;
    }
    // Catches the dismissed menu, as 0 is below 100. The track is looked up anew because messages
    // were handled while the menu was open and it may have gone.
    if (nChoice < kCmdPresetFirst || GetTrack() == nullptr)
        return;
    // The other views are told, and the document marked as modified, only after a successful load.
    if (m_pPresetMgr != nullptr && m_pPresetMgr->LoadPreset(static_cast<int>(nChoice - kCmdPresetFirst)) &&
        m_pDocument != nullptr)
    {
        m_pDocument->UpdateAllViews(nullptr, 16, nullptr);
        SetDocumentModified();
    }
    // Runs after a failed load too, so the strip again shows what the track really holds.
    RecalcAndRead();
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

// Changes the recording input of an audio track from the popup in the menu resource. The strip
// menu offers the same items, which OnContextCommand handles.
void CTrackStrip::ShowAudioInputMenu()
{
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr || !IsAudioTrack(pTrack))
        return;
    CMenu menu;
    if (!menu.LoadMenu(kMenuAudioInput))
        return;
    CMenu* pPopup = menu.GetSubMenu(0);
    if (pPopup == nullptr)
        return;
    // Kept for two uses: the check mark now, and after the menu closes the test that skips
    // choosing the input already set.
    const UINT nMarked = InputItem(pTrack->GetAudioInput());
    pPopup->CheckMenuItem(nMarked, MF_BYCOMMAND | MF_CHECKED);
    // Graying alone is not enough, as recording can start while the menu is open. The state is
    // therefore asked again once a choice is back.
    const BOOL bRecording = IsAudioRecorderRecording();
    if (bRecording)
        for (UINT nItem : {kCmdInputLeft, kCmdInputRight, kCmdInputStereo, kCmdInputNone})
            pPopup->EnableMenuItem(nItem, MF_BYCOMMAND | MF_GRAYED);
    CPoint pt(m_rcSource.left, m_rcSource.bottom);
    ClientToScreen(&pt);
    const UINT nChoice = static_cast<UINT>(pPopup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, this));
    if (nChoice == 0 || nChoice == nMarked || IsAudioRecorderRecording())
        return;
    // The track is fetched again after the menu's message loop. The input is written to the master
    // track, so choosing it on a layer changes the master.
    CTrack* pNow = GetTrack();
    CTrack* pMaster = pNow != nullptr ? pNow->GetMasterTrack() : nullptr;
    if (pMaster == nullptr)
        return;
    // The hint 48 is 0x30. Its 0x20 bit makes CTrackView::OnUpdate scroll to the active strip and
    // repaint the strips.
    if (SUCCEEDED(pMaster->SetAudioInput(InputOfItem(nChoice))) && m_pDocument != nullptr)
        m_pDocument->UpdateAllViews(nullptr, 48, nullptr);
}

// Loads the menu resource into pMenu and adapts its second popup to the track. The returned popup
// belongs to pMenu, which must outlive it; null means there is no menu to show. The run-time ids
// stay decodable through m_menuIds until the next Reset, so OnContextCommand has to run before
// another menu is built.
CMenu* CTrackStrip::BuildStripMenu(CMenu* pMenu)
{
    // Clears the previous menu's entries before any Add, so that an id can't be looked up as an
    // action of an older menu.
    m_menuIds.Reset();
    CTrack* pTrack = GetTrack();
    CMidiDoc* pModel = GetModel();
    if (pTrack == nullptr || pModel == nullptr || pMenu == nullptr || !pMenu->LoadMenu(kMenuStrips))
        return nullptr;
    CMenu* pStrip = pMenu->GetSubMenu(1);
    if (pStrip == nullptr)
        return nullptr;
    const BOOL bFrozen = pTrack->IsFrozen();
    const BOOL bInstrument = !IsAudioTrack(pTrack);
    const BOOL bCommandOpen = CMvCommand::IsOpen();
    const UINT nFrozenGray = bFrozen ? MF_GRAYED : 0;
    if (bFrozen)
    {
        pStrip->EnableMenuItem(kCmdShowInstrument, MF_BYCOMMAND | MF_GRAYED);
        pStrip->EnableMenuItem(kCmdCreateLayer, MF_BYCOMMAND | MF_GRAYED);
    }
    // These defaults mean any port and Omni, and they stand if GetMidiInput writes nothing.
    DWORD dwPort = kAnyPort;
    DWORD dwChannel = kAnyChannel;
    pTrack->GetMidiInput(&dwPort, &dwChannel);
    if (bInstrument)
    {
        pStrip->AppendMenu(MF_SEPARATOR);
        pStrip->AppendMenu(MF_STRING | nFrozenGray | (dwPort == kNoPort ? MF_CHECKED : 0), m_menuIds.Add(kMenuNoPorts, 0),
                           LoadResString(kIdsNoPorts));
    }
    else
        pStrip->DeleteMenu(kCmdShowInstrument, MF_BYCOMMAND);
    if (bInstrument)
    {
        // The port menus: all ports, then each port of the MIDI input, Omni and channels 1-16.
        auto portPopup = [&](int nKind, int nBase, DWORD dwOfPort, LPCWSTR pszTitle) {
            // Each port's popup uses 17 consecutive indexes from nBase: the base itself for Omni,
            // then base + n for channel n. The check mark compares with n - 1 because the track
            // keeps channels from zero, so channel 10 is marked when dwChannel is 9.
            CMenu popup;
            popup.CreatePopupMenu();
            const UINT nOmni = m_menuIds.Add(nKind, nBase);
            popup.AppendMenu(MF_STRING | (dwPort == dwOfPort && dwChannel == kAnyChannel ? MF_CHECKED : 0), nOmni,
                             LoadResString(kIdsOmni));
            for (int n = 1; n <= 16; ++n)
            {
                CString text;
                text.Format(LoadResString(kIdsMidiChannel), n);
                const UINT nId = m_menuIds.Add(nKind, nBase + n);
                popup.AppendMenu(MF_STRING | (dwPort == dwOfPort && dwChannel == static_cast<DWORD>(n - 1) ? MF_CHECKED : 0), nId,
                                 text);
            }
            pStrip->AppendMenu(MF_POPUP | nFrozenGray, reinterpret_cast<UINT_PTR>(popup.Detach()), pszTitle);
        };
        portPopup(kMenuAllPorts, 0, kAnyPort, LoadResString(kIdsAllPorts));
        CTransport* pTransport = GetTransport();
        CMidiSource* pSource = pTransport != nullptr ? pTransport->GetMidiSource() : nullptr;
        const int nPorts = pSource != nullptr ? pSource->GetPortCount() : 0;
        for (int i = 0; i < nPorts; ++i)
        {
            // The buffer starts zeroed and its last element is set to zero again after the call,
            // so the title is terminated whatever length the source wrote.
            WCHAR szName[256] = {};
            pSource->GetPortName(i, szName, 256);
            szName[255] = 0;
            // The step of 17 leaves room for Omni and sixteen channels per port. Port 2 starts at
            // 34, so its channel 5 has index 39. OnContextCommand divides by the same 17, and the
            // two must agree.
            portPopup(kMenuPort, i * 17, static_cast<DWORD>(i), szName);
        }
        // Cloning is not offered for a ReWire device.
        ISynthWrap* pSynth = pTrack->GetSynth(0);
        if (pSynth != nullptr && pSynth->IsRewireDevice())
            pStrip->EnableMenuItem(kCmdCloneInstrument, MF_BYCOMMAND | MF_GRAYED);
    }
    else if (!pTrack->IsLayer())
    {
        // An audio track that is not a layer gets the input and phase items. Layers are left out
        // here because the input belongs to their master track.
        CMenu inputs;
        if (inputs.LoadMenu(kMenuAudioInput))
        {
            if (CMenu* pInputs = inputs.GetSubMenu(0))
            {
                pInputs->CheckMenuItem(InputItem(pTrack->GetAudioInput()), MF_BYCOMMAND | MF_CHECKED);
                // The popup is moved from the loaded resource menu to the strip menu. RemoveMenu
                // unhooks a submenu without destroying it, so the handle outlives the local menu.
                // Leaving it attached would give it two owners, and it would die with the first.
                HMENU hInputs = pInputs->GetSafeHmenu();
                inputs.RemoveMenu(0, MF_BYPOSITION);
                pStrip->AppendMenu(MF_SEPARATOR);
                pStrip->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(hInputs), LoadResString(kIdsAudioInput));
            }
        }
        // Starts as not inverted, so the item stays unchecked when there is no parameter owner or
        // output handle. A value below 0.5 means inverted, the same threshold the phase command
        // uses when it toggles.
        float fPhase = 1.0f;
        CTrack* pOwner = GetParamOwner();
        const DWORD b = GetFirstOutputHandle();
        if (pOwner != nullptr && b != 0xFFFFFFFF)
            pOwner->GetParamValue(b + kPhaseOffset, &fPhase);
        pStrip->AppendMenu(MF_STRING | (fPhase < 0.5f ? MF_CHECKED : 0), m_menuIds.Add(kMenuPhase, 0), LoadResString(kIdsPhaseInvert));
    }

    // "Replace Instrument", then "Insert Instrument" before it, both second in the menu.
    HMENU hReplace = BuildInstrumentPopup(pModel, &m_menuIds, kMenuReplaceSynth, kMenuReplaceReWire, kMenuReplaceChain,
                                     kIdsReplaceFromChain, TRUE);
    if (hReplace == nullptr)
        return nullptr;
    // Position 1 is the second place. The insert popup goes in at the same position afterwards and
    // pushes this one to third, so the order of the two calls sets the order on screen.
    pStrip->InsertMenu(1, MF_BYPOSITION | MF_POPUP | (bFrozen || bCommandOpen ? MF_GRAYED : 0),
                       reinterpret_cast<UINT_PTR>(hReplace), LoadResString(kIdsReplaceInstrument));
    // With 999 tracks one more may be added, which makes a thousand; from a thousand on inserting
    // is grayed. The entry then gets an empty popup, which saves building the instrument list, and
    // cloning is grayed with it because it adds a track too.
    if (bCommandOpen || pModel->GetTrackCount() > kMaxTracksBeforeInsert)
    {
        CMenu empty;
        empty.CreatePopupMenu();
        pStrip->InsertMenu(1, MF_BYPOSITION | MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(empty.Detach()),
                           LoadResString(kIdsInsertInstrument));
        pStrip->EnableMenuItem(kCmdCloneInstrument, MF_BYCOMMAND | MF_GRAYED);
    }
    else
    {
        HMENU hInsert = BuildInstrumentPopup(pModel, &m_menuIds, kMenuInsertSynth, kMenuInsertReWire, kMenuInsertChain,
                                        kIdsInsertFromChain, FALSE);
        if (hInsert == nullptr)
            return nullptr;
        pStrip->InsertMenu(1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(hInsert), LoadResString(kIdsInsertInstrument));
    }

    // The output count shapes the rest: none gives no bypass item, one gives a plain toggle, and
    // two or more give the active-output and bypass popups.
    const int nOutputs = pTrack->GetOutputCount();
    if (nOutputs >= 2)
    {
        pStrip->AppendMenu(MF_SEPARATOR);
        pStrip->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(BuildActiveOutputPopup(pTrack, &m_menuIds, kOutputMenuKinds)),
                           LoadResString(kIdsActiveOutput));
    }
    pStrip->AppendMenu(MF_SEPARATOR);
    // One command serves both directions; just the label follows the frozen state.
    pStrip->AppendMenu(MF_STRING, m_menuIds.Add(kMenuFreeze, 0), LoadResString(bFrozen ? kIdsUnfreeze : kIdsFreeze));
    if (nOutputs == 1)
        pStrip->AppendMenu(MF_STRING | (pTrack->IsBypassed() ? MF_CHECKED : 0), m_menuIds.Add(kMenuBypassToggle, 0),
                           LoadResString(kIdsBypass));
    else if (nOutputs > 1)
    {
        const HMENU hBypass = BuildOutputBypassPopup(pTrack, &m_menuIds, kOutputMenuKinds);
        pStrip->AppendMenu(MF_POPUP | nFrozenGray, reinterpret_cast<UINT_PTR>(hBypass), LoadResString(kIdsBypassPopup));
        pStrip->AppendMenu(MF_SEPARATOR);
    }
    pStrip->AppendMenu(MF_STRING, m_menuIds.Add(kMenuSaveChain, 0), LoadResString(kIdsSaveChain));
    // A frozen layer can't be deleted on its own, while a frozen track that is no layer can. An
    // open command blocks both.
    pStrip->AppendMenu(MF_STRING | (bCommandOpen || (bFrozen && pTrack->IsLayer()) ? MF_GRAYED : 0), m_menuIds.Add(kMenuDelete, 0),
                       LoadResString(kIdsDelete));
    return pStrip;
}

// Builds the menu, runs it and passes the choice on. The local menu owns the popup, so it has to
// stay alive until TrackPopupMenu has returned.
void CTrackStrip::OnStripContextMenu(UINT, POINT* pScreenPoint)
{
    if (pScreenPoint == nullptr)
        return;
    CMenu menu;
    CMenu* pStrip = BuildStripMenu(&menu);
    if (pStrip == nullptr)
        return;
    const UINT nChoice =
        static_cast<UINT>(pStrip->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pScreenPoint->x, pScreenPoint->y, this));
    if (nChoice != 0)
        OnContextCommand(nChoice);
}

// Decodes a choice in two steps: first the fixed ids of the menu resource, then the ids handed out
// by BuildStripMenu, looked up in m_menuIds. In the second switch a break leads to the general
// refresh at the end, while a return skips it because nothing changed or the case has seen to it.
void CTrackStrip::OnContextCommand(UINT nCommand)
{
    CTrack* pTrack = GetTrack();
    CMidiDoc* pModel = GetModel();
    if (pTrack == nullptr || pModel == nullptr)
        return;
    // Audio input and instrument replacement act on the master when the strip shows a layer.
    // Freezing, MIDI input, outputs and bypass act on the strip's own track.
    CTrack* pMaster = pTrack->IsLayer() ? pTrack->GetMasterTrack() : pTrack;
    auto finish = [this](int nHint) {
        if (m_pDocument != nullptr)
            m_pDocument->UpdateAllViews(nullptr, nHint, nullptr);
    };
    switch (nCommand)
    {
    case kCmdShowInstrument:
        ShowInstrument();
        return;
    case kCmdCloneInstrument:
        // The menu's id and the main window's id for cloning differ, so one is translated into the
        // other. The two layer commands below share their ids with the main window and pass
        // unchanged.
        PostToMainWindow(kCmdMainCloneInstrument);
        return;
    case kCmdCreateLayer:
    case kCmdCreateLayer2:
        PostToMainWindow(nCommand);
        return;
    case kCmdInsertAudioTrack:
        // The new track goes in at this strip's own index, with no instrument, file or name given.
        pModel->AddTrack(m_nStripIndex, TRUE, nullptr, nullptr, nullptr);
        return;
    case kCmdInputLeft:
    case kCmdInputRight:
    case kCmdInputStereo:
    case kCmdInputNone:
        // The menu may have been opened before recording began, so the state is tested again here.
        // The comparison with the marked item made by ShowAudioInputMenu is not repeated.
        if (IsAudioRecorderRecording() || pMaster == nullptr || FAILED(pMaster->SetAudioInput(InputOfItem(nCommand))))
            return;
        finish(48);
        return;
    default:
        break;
    }
    const CMenuCommandTable::CAction* pAction = m_menuIds.Find(nCommand);
    if (pAction == nullptr)
        return;
    const int i = pAction->nIndex;
    switch (pAction->nKind)
    {
    case kMenuDelete:
        PostToMainWindow(kCmdMainDeleteTrack);
        return;
    case kMenuFreeze:
    {
        // The same command as the main window's Freeze Track, for the strip's track.
        CWaitCursor wait;
        pModel->FreezeTrack(pTrack);
        finish(48);
        return;
    }
    case kMenuNoPorts:
        pTrack->SetMidiInput(kNoPort, 0);
        break;
    case kMenuAllPorts:
        // Index 0 is Omni; index 10 is channel 10 and is stored as 9.
        pTrack->SetMidiInput(kAnyPort, i == 0 ? kAnyChannel : static_cast<DWORD>(i - 1));
        break;
    case kMenuPort:
        // Undoes the numbering of the port popups. Index 39 gives port 39 / 17 = 2 and remainder
        // 5, which is channel 5 and is stored as 4; index 34 leaves remainder 0 and means Omni on
        // port 2.
        pTrack->SetMidiInput(static_cast<DWORD>(i / 17), i % 17 == 0 ? kAnyChannel : static_cast<DWORD>(i % 17 - 1));
        break;
    case kMenuSaveChain:
        // Only S_OK means a chain was written. Other results, even successful ones, leave the
        // host's preset menus as they are.
        if (pModel->SaveTrackDeviceChain(pTrack) == S_OK)
            if (IViewHost* pHost = GetViewHost())
                pHost->RescanPresetMenus();
        return;
    case kMenuOutput:
        // The index dates from when the menu was built, so it is checked against the present
        // output count before use.
        if (i >= 0 && i < pTrack->GetOutputCount())
        {
            pTrack->SetSelectedOutput(static_cast<UINT>(i));
            // The 0x4000 hint makes CTrackView renumber the output channels when the transport is
            // in ReWire panel mode. The break then adds the general refresh.
            finish(0x4000);
        }
        break;
    case kMenuPhase:
    {
        CTrack* pOwner = GetParamOwner();
        const DWORD b = GetFirstOutputHandle();
        float fPhase = 0.0f;
        // The present value must be read before it can be flipped; if that fails, nothing is
        // written and the document stays unmodified.
        if (pOwner == nullptr || b == 0xFFFFFFFF || FAILED(pOwner->GetParamValue(b + kPhaseOffset, &fPhase)))
            return;
        // Flips between the two ends: a value under 0.5 becomes 1, any other becomes 0.
        pOwner->SetParamValue(b + kPhaseOffset, fPhase < 0.5f ? 1.0f : 0.0f);
        SetDocumentModified();
        break;
    }
    case kMenuBypassToggle:
    case kMenuBypassAll:
    case kMenuEnableAll:
    case kMenuFirstOnly:
    case kMenuBypassOutput:
    {
        // The toggle belongs to tracks with a single output and flips the whole track. The other
        // four kinds come from the bypass and output popups and share one helper with them, which
        // needs the output index as well.
        if (pAction->nKind == kMenuBypassToggle)
        {
            CWaitCursor wait;
            pTrack->SetAllOutputsDisabled(!pTrack->IsBypassed());
        }
        else
            ApplyOutputBypassChoice(pTrack, kOutputMenuKinds, pAction->nKind, i);
        SetDocumentModified();
        finish(0x4000);
        break;
    }
    case kMenuReplaceSynth:
    case kMenuReplaceReWire:
    {
        // The kind picks the manager and the index picks the plug-in within it. The cast gives
        // both arms of the conditional a common base type.
        CPlugInManager* pManager = pAction->nKind == kMenuReplaceSynth ? static_cast<CPlugInManager*>(GetSynthPlugInManager())
                                                                          : GetReWirePlugInManager();
        CRegPlugIn* pRecord = pManager != nullptr ? pManager->GetPlugIn(static_cast<UINT>(i)) : nullptr;
        if (pRecord == nullptr || pMaster == nullptr)
            return;
        CWaitCursor wait;
        // Any result but S_OK counts as a failure here, S_FALSE included. The message is shown and
        // the refresh skipped.
        if (pMaster->SetInstrument(pRecord->GetClassId(), pRecord->GetName()) != S_OK)
        {
            AppMessageBox(kIdsErrLoadInstrument, MB_OK, nullptr);
            return;
        }
        break;
    }
    case kMenuInsertSynth:
    case kMenuInsertReWire:
    {
        CPlugInManager* pManager = pAction->nKind == kMenuInsertSynth ? static_cast<CPlugInManager*>(GetSynthPlugInManager())
                                                                         : GetReWirePlugInManager();
        CRegPlugIn* pRecord = pManager != nullptr ? pManager->GetPlugIn(static_cast<UINT>(i)) : nullptr;
        if (pRecord == nullptr)
            return;
        CWaitCursor wait;
        // The track is inserted at this strip's index, with the class id and label taken from the
        // plug-in's record.
        pModel->AddTrack(m_nStripIndex, TRUE, &pRecord->GetClassId(), pRecord->GetLabel().GetString(), nullptr);
        break;
    }
    case kMenuInsertChain:
    case kMenuReplaceChain:
    {
        CDirectoryMenu* pChains = GetDeviceChainDirMenu();
        if (pChains == nullptr)
            return;
        // Chains are found by the command id itself, not by the table's index; the table only
        // tells inserting from replacing. An empty path means the directory menu has no file for
        // this id.
        const CString path = pChains->GetPathForId(static_cast<int>(nCommand));
        const CString name = pChains->GetNameForId(static_cast<int>(nCommand));
        if (path.IsEmpty())
            return;
        CWaitCursor wait;
        HRESULT hr = S_OK;
        if (pAction->nKind == kMenuInsertChain)
            hr = pModel->CreateTrackFromFile(m_nStripIndex, TRUE, path, name, nullptr);
        else
        {
            // Loading a chain needs a track position, so the master's id is turned into one. If
            // there is no master or it isn't in the model, E_UNEXPECTED sends the case to the
            // error message below.
            const int nPos = pMaster != nullptr ? pModel->IndexOfTrack(pMaster->GetId()) : -1;
            hr = nPos >= 0 ? pModel->LoadDeviceChain(nPos, TRUE, path, name, nullptr) : E_UNEXPECTED;
        }
        if (hr != S_OK)
        {
            // A failure code and a success code other than S_OK get different messages. In both
            // cases the chain menu is reset and the refresh is left out.
            AppMessageBox(FAILED(hr) ? kIdsErrInsertTrack : kIdsErrLoadInstrument, MB_OK, nullptr);
            pChains->Reset();
            return;
        }
        break;
    }
    default:
        return;
    }
    finish(48);
}

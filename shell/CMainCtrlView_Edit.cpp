// CMainCtrlView: the editing of the transport bar: the tempo gesture, tap tempo, the tempo and
// position steps and edit boxes, swing, the time-format and snap-size menus, and their rules.

#include "CMainCtrlView.h"

#include "CCellPropEditCtrl.h"
#include "CMainFrame.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CNWMultiBtn.h"
#include "CNWSpinner.h"
#include "CPropInt.h"
#include "CPropIntFix100.h"
#include "CCommandHistory.h"
#include "CTempoCommand.h"
#include "CTempoMap.h"
#include "ResStrings.h"
#include "CTimeGrid.h"
#include "CTransport.h"

#include <cmath>

#include <algorithm>
#include <climits>

// Turns input on the transport bar into new tempo, position, swing and snap values. The step and
// edit handlers read the current value from the transport or document, change it within its
// limits, write it back and show the result at once. A tempo edit made while stopped is bracketed:
// BeginTempoEdit remembers the starting state, SetTempoAt applies values, and EndTempoEdit rolls
// back and commits the outcome. m_nRememberedTempo and m_bTempoChangeAtStart carry that gesture
// between the calls, so BeginTempoEdit must run before the first change. Positions are split into
// fields, changed, and joined back into ticks before Locate.
int CMainCtrlView::StepTempo(int nTempo, BOOL bUp)
{
    // Tempos are in hundredths, so a step of 100 takes 12000 (120.00) to 12100. The last step up
    // lands on kMaxTempo instead of passing it.
    if (bUp)
        return nTempo >= kMaxTempo - 100 ? kMaxTempo : nTempo + 100;
    // 900 still steps to 800, but 850 goes straight to kMinSpinnerTempo.
    return nTempo < 900 ? kMinSpinnerTempo : nTempo - 100;
}

namespace
{
// The views' update hint of a tempo edit.
const int kTempoCommandHint = 0x1000;

// The index is clamped, so a lookup that gives -1 yields the first meter. Null comes back only for
// an empty map, and callers then use their own defaults.
const CMeterKey* MeterAt(CMeterKeySigMap& map, int nIndex)
{
    if (map.empty())
        return nullptr;
    nIndex = std::clamp(nIndex, 0, static_cast<int>(map.size()) - 1);
    return &map[static_cast<size_t>(nIndex)];
}
}  // namespace

// Steps one field (0 measure, 1 beat, otherwise tick) and returns the new tick. Only downward
// steps borrow from the larger field; a beat or tick above its meter's range is handed to
// MbtToTicks as it is. If the position cannot be split, the tick comes back unchanged.
int CMainCtrlView::StepMbtPosition(CMeterKeySigMap& map, int nTick, int nField, int nDelta)
{
    int nMeasure = 1;
    short nBeat = 1, nTickInBeat = 0;
    if (FAILED(map.TicksToMbt(nTick, &nMeasure, &nBeat, &nTickInBeat)))
        return nTick;
    // The sums are made in 64 bits so that a large delta cannot overflow before the clamps below.
    long long measure = nMeasure, beat = nBeat, tick = nTickInBeat;
    if (nField == 0)
        measure += nDelta;
    else if (nField == 1)
        beat += nDelta;
    else
        tick += nDelta;
    // A borrow lands on the last tick of the previous beat, however large the delta. In 4/4,
    // 2:1:000 less one tick becomes beat 0 with the last tick, and the next block turns that into
    // 1:4. At 1:1 there is nothing to borrow from, and the clamp holds the tick at 0.
    if (tick < 0 && (beat > 1 || measure > 1))
    {
        const CMeterKey* pMeter = MeterAt(map, map.IndexAtTime(nTick));
        tick = (pMeter != nullptr && pMeter->m_nTicksPerBeat > 0 ? pMeter->m_nTicksPerBeat : CMeterKeySigMap::kResolution) - 1;
        --beat;
    }
    // This must follow the tick borrow, which can itself bring the beat down to 0.
    if (beat < 1 && measure > 1)
    {
        --measure;
        // Looked up after the decrement, so the beat count is that of the measure being entered.
        const CMeterKey* pMeter = MeterAt(map, map.IndexAtMeasure(static_cast<int>(measure)));
        beat = pMeter != nullptr ? pMeter->m_nBeats : 4;
    }
    measure = std::clamp<long long>(measure, 1, INT_MAX);
    beat = std::clamp<long long>(beat, 1, SHRT_MAX);
    tick = std::clamp<long long>(tick, 0, INT_MAX);
    return map.MbtToTicks(static_cast<int>(measure), static_cast<int>(beat), static_cast<int>(tick));
}

// Steps hours, minutes or seconds in place, borrowing downward but not carrying upward: 0:00:59
// plus one second leaves 60 seconds for the caller to convert. With a null pointer nothing is
// changed.
void CMainCtrlView::StepHmsParts(int* pnHours, int* pnMinutes, int* pnSeconds, int nField, int nDelta)
{
    if (pnHours == nullptr || pnMinutes == nullptr || pnSeconds == nullptr)
        return;
    int& h = *pnHours;
    int& m = *pnMinutes;
    int& s = *pnSeconds;
    if (nField == 0)
        h += nDelta;
    else if (nField == 1)
        m += nDelta;
    else
        s += nDelta;
    // Seconds come before minutes so that a borrow can run through both: 1:00:00 less one second
    // gives minute -1, then 0:59:59.
    if (s < 0 && (m > 0 || h > 0))
    {
        s = 59;
        --m;
    }
    if (m < 0 && h > 0)
    {
        m = 59;
        --h;
    }
    // What is still negative had no larger field to borrow from, so 0:00:00 stays put.
    h = std::max(h, 0);
    m = std::max(m, 0);
    s = std::max(s, 0);
}

namespace
{
// The note items in order and their plain, dotted and triplet kinds (-1: none).
struct SnapNote
{
    UINT nId;
    LONG lPlain;
    LONG lDotted;
    LONG lTriplet;
};
// Each kind number occurs once, so a kind identifies both its note and its variant. The numbers
// follow no formula (dotted quarter is 17, dotted eighth 16), so conversions have to go through
// this table.
const SnapNote kSnapNotes[] = {
    {CMainCtrlView::ID_SNAP_MEASURE, 0, 12, 13},          {CMainCtrlView::ID_SNAP_HALF, 1, 14, 15},
    {CMainCtrlView::ID_SNAP_QUARTER, 2, 17, 3},           {CMainCtrlView::ID_SNAP_EIGHTH, 4, 16, 5},
    {CMainCtrlView::ID_SNAP_SIXTEENTH, 6, 18, 7},         {CMainCtrlView::ID_SNAP_THIRTYSECOND, 8, 19, 9},
    {CMainCtrlView::ID_SNAP_SIXTYFOURTH, 10, 20, 11},     {CMainCtrlView::ID_SNAP_ONETWENTYEIGHTH, 21, 22, 23},
};

const SnapNote* NoteOfKind(LONG lKind)
{
    for (const SnapNote& n : kSnapNotes)
        if (lKind == n.lPlain || lKind == n.lDotted || lKind == n.lTriplet)
            return &n;
    return nullptr;
}

const SnapNote* NoteOfId(UINT nId)
{
    for (const SnapNote& n : kSnapNotes)
        if (n.nId == nId)
            return &n;
    return nullptr;
}
}  // namespace

// Translates a grid kind into menu marks: 17 checks the quarter note and the dotted flag. Snap off
// or an unknown kind gives the default state.
CMainCtrlView::CSnapMenuState CMainCtrlView::GetSnapMenuState(LONG lKind, BOOL bSnapOn)
{
    CSnapMenuState state;
    if (!bSnapOn)
        return state;
    const SnapNote* pNote = NoteOfKind(lKind);
    if (pNote == nullptr)
        return state;
    state.nCheckedNote = pNote->nId;
    // The measure's own variants are neither: the flags are greyed for it.
    bool bMeasure = pNote->nId == ID_SNAP_MEASURE;
    state.bDotted = !bMeasure && lKind == pNote->lDotted;
    state.bTriplet = !bMeasure && lKind == pNote->lTriplet;
    state.bFlagsGrayed = bMeasure;
    return state;
}

// Applies a menu choice to the current kind and returns the new kind, or -1 if the choice is no
// snap item, as when the menu is dismissed. From 17 (dotted quarter), choosing the eighth keeps
// the dot and gives 16, choosing triplet gives 3, and choosing dotted again gives 2.
LONG CMainCtrlView::SnapKindForChoice(LONG lKind, BOOL bSnapOn, UINT nChoice)
{
    CSnapMenuState state = GetSnapMenuState(lKind, bSnapOn);
    const SnapNote* pNote = NoteOfId(state.nCheckedNote);
    BOOL bDotted = state.bDotted, bTriplet = state.bTriplet;
    if (nChoice == ID_SNAP_TRIPLET)
    {
        // Dotted and triplet exclude each other: turning one on clears the other, since the table
        // has no combined kind.
        bTriplet = !bTriplet;
        if (bTriplet)
            bDotted = FALSE;
    }
    else if (nChoice == ID_SNAP_DOTTED)
    {
        bDotted = !bDotted;
        if (bDotted)
            bTriplet = FALSE;
    }
    else if (const SnapNote* pChosen = NoteOfId(nChoice))
    {
        pNote = pChosen;
    }
    else
    {
        return -1;
    }
    // A flag chosen with no note checked also ends here, as does the measure, whose variants 12
    // and 13 are never returned.
    if (pNote == nullptr || pNote->nId == ID_SNAP_MEASURE)
        return CTimeGrid::kMeasure;
    return bTriplet ? pNote->lTriplet : bDotted ? pNote->lDotted : pNote->lPlain;
}

// ---- Tempo ----

BOOL CMainCtrlView::CanEditTempo()
{
    CMorvaApp* pApp = GetApp();
    if (pApp != nullptr && pApp->IsReWirePanelMode())
        return FALSE;
    return !IsRecording();
}

void CMainCtrlView::SetTempoAt(int nTempo, int nTick)
{
    if (CMidiDoc* pModel = GetMidiDoc())
        pModel->SetTempoFromUi(nTick, nTempo);
}

// Does nothing during playback, so tempo changes made then are not gathered into a gesture.
void CMainCtrlView::BeginTempoEdit()
{
    if (GetTransport()->IsPlaying() || GetMidiDoc() == nullptr)
        return;
    const int nTick = static_cast<int>(GetTransport()->GetPlayPosition(TRUE));
    m_nRememberedTempo = GetTempoAtTick(nTick);
    const CTempoMap& map = GetMidiDoc()->GetSongTempoMap();
    // True when the map has at most one entry or an entry lies exactly at the play position. With
    // changes at ticks 0 and 1920, position 960 gives false and 1920 gives true. EndTempoEdit uses
    // this to tell whether the gesture itself added the entry.
    m_bTempoChangeAtStart = map.size() <= 1 || map[static_cast<size_t>(map.IndexAtTick(nTick))].m_nTick == nTick;
}

void CMainCtrlView::EndTempoEdit()
{
    CMidiDoc* pModel = GetMidiDoc();
    if (GetTransport()->IsPlaying() || m_nRememberedTempo == 0 || pModel == nullptr)
        return;
    const int nTick = static_cast<int>(GetTransport()->GetPlayPosition(TRUE));
    // The final tempo has to be read before the rollback below overwrites it.
    const int nTempo = GetTempoAtTick(nTick);
    const int nIndex = pModel->GetSongTempoMap().IndexAtTick(nTick);
    const int nRemembered = m_nRememberedTempo;
    // Zero marks the gesture as closed, so a second EndTempoEdit returns at once.
    m_nRememberedTempo = 0;
    // The entry goes back to the tempo before the gesture, then to the new one as one command.
    pModel->SetTempoFromControlBar(nIndex, nRemembered, FALSE);
    const CTempoMap& map = pModel->GetSongTempoMap();
    // The index test keeps the first entry of the map from being deleted.
    if (!m_bTempoChangeAtStart && nIndex > 0 && map[static_cast<size_t>(nIndex)].m_nTick == nTick)
    {
        // The gesture's steps made a change at the play position, off the changes it began
        // with: it goes again (the map is as the gesture found it) and the gesture's one
        // command makes it, so that undoing the gesture removes it.
        pModel->DeleteTempo(nIndex, FALSE, nullptr);
        CString strLabel;
        strLabel.Format(LoadResString(16407), nRemembered / 100.0, nTempo / 100.0);
        CTempoCommand* pCommand = nullptr;
        if (SUCCEEDED(CTempoCommand::Open(&pCommand, pModel, strLabel, kTempoCommandHint, 1, 1)) && pCommand)
        {
            HRESULT hr = pModel->SetTempoFromUi(nTick, nTempo, pCommand);
            if (SUCCEEDED(hr))
                hr = pCommand->Submit(GetCommandHistory());
            // A failed edit or submit discards the command and returns without another attempt.
            if (FAILED(hr))
                pCommand->CancelAndDelete();
            return;
        }
    }
    else
        pModel->SetTempoFromControlBar(nIndex, nTempo, TRUE);
    // Also reached when no command could be opened, so the new tempo is still applied after the
    // deletion above.
    SetTempoAt(nTempo, nTick);
}

void CMainCtrlView::TapTempo()
{
    if (!CanEditTempo() || GetMidiDoc() == nullptr)
        return;
    int nTempo = 0;
    // Tap returns false while it has no tempo to give, and the song is then left alone.
    if (!m_tapTempo.Tap(&nTempo))
        return;
    BeginTempoEdit();
    SetTempoAt(nTempo, static_cast<int>(GetTransport()->GetPlayPosition(TRUE)));
    EndTempoEdit();
    ShowTempo(nTempo);
}

// Runs the box over the given rectangle and returns whether the entry was accepted; the typed
// value is then in the property.
BOOL CMainCtrlView::RunEditBox(CProperty* pProperty, const CRect& rect)
{
    CCellPropEditCtrl edit(pProperty, 130);
    const BOOL bAccepted = edit.Edit(this, rect, 0, 0, 0, m_pTempo ? m_pTempo->GetOwnFont() : nullptr, 0, nullptr);
    CancelMouseTracking();
    return bAccepted;
}

void CMainCtrlView::EditTempo(CNWControl* pControl)
{
    if (pControl == nullptr || !CanEditTempo() || GetMidiDoc() == nullptr)
        return;
    const int nTick = static_cast<int>(GetTransport()->GetPlayPosition(TRUE));
    CPropIntFix100 tempo(GetTempoAtTick(nTick), kMinSpinnerTempo, kMaxTempo, 100, 1000);
    CRect rc = pControl->GetRect();
    rc.DeflateRect(0, 2);
    // The double-click's release arrives while the box runs and ends the gesture its press
    // opened, unchanged; the typed tempo is a gesture of its own: one undoable step.
    if (RunEditBox(&tempo, rc))
    {
        BeginTempoEdit();
        SetTempoAt(tempo.m_nValue, nTick);
        ShowTempo(tempo.m_nValue);
    }
    // Runs after a cancelled box too, closing a gesture that is still open; if none is, it returns
    // at once.
    EndTempoEdit();
}

// ---- Position ----

void CMainCtrlView::StepPosition(int nField, int nDelta)
{
    CMidiDoc* pModel = GetMidiDoc();
    if (pModel == nullptr || IsRecording())
        return;
    CTransport* pTransport = GetTransport();
    const int nTick = static_cast<int>(pTransport->GetPlayPosition(TRUE));
    int nResult = nTick;
    if (m_nTimeFormat == kFormatMbt)
    {
        nResult = StepMbtPosition(pModel->GetMeterKeySigMap(), nTick, nField, nDelta);
    }
    else
    {
        int parts[4];
        // The fourth part, the frames, is not stepped but goes back into JoinPosition, so the
        // offset within the second is kept.
        SplitPosition(nTick, parts);
        StepHmsParts(&parts[0], &parts[1], &parts[2], nField, nDelta);
        nResult = JoinPosition(parts);
    }
    pTransport->Locate(std::max(nResult, 0));
    ShowPosition(std::max(nResult, 0));
}

void CMainCtrlView::EditPosition(CNWControl* pControl)
{
    CMidiDoc* pModel = GetMidiDoc();
    if (pControl == nullptr || pModel == nullptr || IsRecording())
        return;
    // The three field controls have consecutive ids, which give the index into the parts.
    const int nField = pControl->GetUserId() - kTimeField1;
    if (nField < 0 || nField > 2)
        return;
    CTransport* pTransport = GetTransport();
    int parts[4];
    SplitPosition(static_cast<int>(pTransport->GetPlayPosition(TRUE)), parts);
    CPropInt value(parts[nField]);
    if (m_nTimeFormat == kFormatMbt)
    {
        int nTicksPerBeat = CMeterKeySigMap::kResolution;
        CMeterKeySigMap& map = pModel->GetMeterKeySigMap();
        // The highest tick depends on the meter of the shown measure, with kResolution as the
        // fallback.
        if (const CMeterKey* pMeter = MeterAt(map, map.IndexAtMeasure(parts[0])); pMeter != nullptr && pMeter->m_nTicksPerBeat > 0)
            nTicksPerBeat = pMeter->m_nTicksPerBeat;
        static const int kMin[3] = {1, 1, 0};
        value.SetRange(kMin[nField], nField == 2 ? nTicksPerBeat - 1 : INT_MAX);
    }
    else
    {
        value.SetRange(0, nField == 0 ? 23 : 59);
    }
    // The current value may lie outside the box's range, such as hour 25 against a limit of 23, so
    // it is brought inside before editing.
    value.m_nValue = std::clamp(value.m_nValue, value.m_nMin, value.m_nMax);
    CRect rc = pControl->GetRect();
    rc.DeflateRect(0, 2);
    rc.left -= 5;
    if (!RunEditBox(&value, rc))
        return;
    parts[nField] = value.m_nValue;
    const int nTick = JoinPosition(parts);
    pTransport->Locate(std::max(nTick, 0));
    ShowPosition(std::max(nTick, 0));
}

// Offers a single item, the format not in use, and switches when it is chosen.
void CMainCtrlView::ShowTimeFormatMenu(CNWControl* pControl)
{
    CMenu menu;
    if (pControl == nullptr || !menu.CreatePopupMenu())
        return;
    const BOOL bMbt = m_nTimeFormat == kFormatMbt;
    CString str;
    str.LoadString(bMbt ? 33041 : 33042);
    menu.AppendMenu(MF_STRING, bMbt ? ID_TIME_HMS : ID_TIME_MBT, str);
    CRect rc = pControl->GetRect();
    CPoint pt(rc.left, rc.bottom);
    ClientToScreen(&pt);
    const UINT nChoice = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, this);
    if (nChoice == ID_TIME_HMS || nChoice == ID_TIME_MBT)
        SetTimeFormat(nChoice == ID_TIME_MBT ? kFormatMbt : kFormatHms);
    RefreshControls();
}

// ---- Swing ----

void CMainCtrlView::StepSwing(int nDelta)
{
    CMidiDoc* pModel = GetMidiDoc();
    if (pModel == nullptr)
        return;
    // Swing is a fraction from 0 to 1 and a step is one percent: 0.30 with a delta of 5 becomes
    // 0.35.
    const float fSwing = std::clamp(pModel->GetSwing() + 0.01f * static_cast<float>(nDelta), 0.0f, 1.0f);
    if (SUCCEEDED(pModel->SetSwing(fSwing)))
        SetModified();
    // Reads the value back from the document, so a refused change shows the old swing.
    ShowSwing();
}

void CMainCtrlView::EditSwing()
{
    if (!m_pSwing)
        return;
    CMidiDoc* pModel = GetMidiDoc();
    // Rounded, because the float product can fall just below the whole percent and truncation
    // would lose one.
    CPropInt value(pModel != nullptr ? static_cast<int>(std::lround(pModel->GetSwing() * 100.0f)) : 1, 0, 100);
    CRect rc = m_pSwing->GetRect();
    rc.DeflateRect(0, 2);
    if (!RunEditBox(&value, rc) || pModel == nullptr)
        return;
    if (SUCCEEDED(pModel->SetSwing(static_cast<float>(value.m_nValue) * 0.01f)))
        SetModified();
    ShowSwing();
}

// ---- Snap size ----

void CMainCtrlView::ShowSnapSizeMenu()
{
    CMainFrame* pMain = GetMainFrame();
    if (pMain == nullptr || !m_pSnapSize)
        return;
    CSnapper& snapper = pMain->GetLayout().GetSnapper();
    CMenu menu;
    if (!menu.LoadMenu(133))
        return;
    // The popup belongs to the loaded menu, which must therefore stay alive while it is tracked.
    CMenu* pPopup = menu.GetSubMenu(0);
    if (pPopup == nullptr)
        return;
    const LONG lKind = snapper.GetKind();
    const CSnapMenuState state = GetSnapMenuState(lKind, snapper.IsSnapOn());
    if (state.nCheckedNote != 0)
        pPopup->CheckMenuItem(state.nCheckedNote, MF_BYCOMMAND | MF_CHECKED);
    pPopup->CheckMenuItem(ID_SNAP_DOTTED, MF_BYCOMMAND | (state.bDotted ? MF_CHECKED : MF_UNCHECKED));
    pPopup->CheckMenuItem(ID_SNAP_TRIPLET, MF_BYCOMMAND | (state.bTriplet ? MF_CHECKED : MF_UNCHECKED));
    const UINT nFlagState = MF_BYCOMMAND | (state.bFlagsGrayed ? MF_GRAYED : MF_ENABLED);
    pPopup->EnableMenuItem(ID_SNAP_DOTTED, nFlagState);
    pPopup->EnableMenuItem(ID_SNAP_TRIPLET, nFlagState);
    CRect rc = m_pSnapSize->GetRect();
    CPoint pt(rc.left, rc.bottom);
    ClientToScreen(&pt);
    const UINT nChoice = pPopup->TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, this);
    const LONG lNew = SnapKindForChoice(lKind, snapper.IsSnapOn(), nChoice);
    if (lNew < 0)
        return;
    // The grid is set even if the kind is the same, but only a different kind marks the document
    // modified and refreshes the snap-size label.
    snapper.SetGrid(lNew);
    if (lNew != lKind)
    {
        SetModified();
        RefreshControls();
    }
}

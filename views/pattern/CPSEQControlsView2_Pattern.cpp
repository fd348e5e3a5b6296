// CPSEQControlsView2: the controls of the active pattern and instance: transpose, channel,
// swing, the step settings and the groove-clip settings, their menus and gestures.

#include "CPSEQControlsView2.h"

#include "CCellPropEditCtrl.h"
#include "CMidiDoc.h"
#include "CMultiStepCommand.h"
#include "CMvCommand.h"
#include "CNWControl.h"
#include "CNWSpinner.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CPatternTimeScaleView.h"
#include "CPropInt.h"
#include "CTimeGrid.h"
#include "CTrack.h"
#include "ResStrings.h"
#include "UiFonts.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr UINT kIdsTranspose = 212;
constexpr UINT kIdsChannelAny = 16442;
constexpr UINT kIdsChannel = 16441;
// Swing names lie at consecutive ids from this one: UpdatePatternControl adds the swing, held
// within 0 to 3, so swing 2 loads string 16863. Step patterns show kIdsSwingOn instead for a
// nonzero swing.
constexpr UINT kIdsSwingOff = 16861;
constexpr UINT kIdsSwingOn = 16874;
constexpr UINT kIdsDivisionTransient = 16988;
constexpr UINT kMenuSwing = 553;
constexpr UINT kMenuStepSwing = 582;
constexpr UINT kMenuDivision = 17116;
// ShowSwingMenu takes the chosen command minus this id as the swing: 32927 to 32930 give 0 to 3. A
// step pattern's "on" command, 32929, therefore stores swing 2.
constexpr UINT kCmdSwingOff = 32927;
constexpr UINT kCmdSwingOn = 32929;

// Gate and flam are stored as bytes up to these maxima and shown as percentages; PercentOf and
// ByteOf convert between the two.
constexpr LONG kMaxGate = 240;
constexpr LONG kMaxFlam = 239;
// The last valid index of kDivisionTexts and the upper limit of the slice arrows. Raising it needs
// a further text in that table and a further item in the division menu.
constexpr LONG kMaxDivision = 6;

// The short grid labels of the step multipliers 5 to 12, and the division texts.
constexpr LONG kKindOfMultiplier[8] = {21, 10, 8, 6, 4, 2, 1, 0};
constexpr UINT kDivisionTexts[7] = {kIdsDivisionTransient, 16749, 16697, 16632, 16698, 16701, 16703};
// The step-duration menu's items by multiplier 12 down to 5.
constexpr UINT kStepDurationItems[8] = {32842, 32843, 32844, 32845, 32846, 32847, 32919, 32920};

// The update code greys the controls while a command is open, so that no second edit starts inside
// the first. They need another refresh once that command has closed.
BOOL NoCommandOpen()
{
    return CMvCommand::GetOpenCommand() == nullptr;
}

// A fader's percentage: its value x 100, truncated, within 0..100.
LONG FaderPercent(double dValue)
{
    // The cast drops the fraction before the clamp: 0.456 gives 45, and a value of -0.2 or 1.3
    // ends at 0 or 100.
    return std::clamp<LONG>(static_cast<LONG>(dValue * 100.0), 0, 100);
}

// A byte's percentage of its maximum, rounded half up.
LONG PercentOf(LONG lValue, LONG lMaximum)
{
    // Doubling both sides adds the half in integer arithmetic. A gate of 100 out of 240 gives
    // (20000 + 240) / 480 = 42, where 41.67 was exact.
    return (lValue * 200 + lMaximum) / (2 * lMaximum);
}

// A percentage of a maximum as a byte, rounded half up.
BYTE ByteOf(LONG lPercent, LONG lMaximum)
{
    // Percentages of 0 to 100 keep the result within a byte, since the maxima are 240 and 239. A
    // byte may change on a round trip (100 is 42%, which gives 101), but the percentage does not:
    // 101 reads as 42% again.
    return static_cast<BYTE>((lPercent * lMaximum + 50) / 100);
}

// The cast makes the argument match the %d of the format, which variadic formatting cannot check.
// The format may also be a loaded resource string, so that string must hold exactly one integer
// placeholder.
CString Formatted(LPCWSTR pszFormat, LONG lValue)
{
    CString text;
    text.Format(pszFormat, static_cast<int>(lValue));
    return text;
}
}

// Multipliers 5 to 12 run from fine to coarse, so 8 picks entry 3, grid kind 6, and 12 picks kind
// 0. Outside that range the label is empty, though a step pattern still gets its suffix. Modifier
// 2 means dotted and 1 triplet; other pattern types show neither.
CString CPSEQControlsView2::GetStepDurationText(LONG lMultiplier, LONG lModifier, BOOL bStepPattern)
{
    CString text;
    if (lMultiplier >= 5 && lMultiplier <= 12)
        text = CTimeGrid::GridShortLabel(kKindOfMultiplier[lMultiplier - 5]);
    if (bStepPattern && lModifier == 2)
        text += LoadResString(kIdsStepDotted);
    else if (bStepPattern && lModifier == 1)
        text += LoadResString(kIdsStepTriplet);
    return text;
}

// Division 0 has a text of its own, and a value outside 0 to 6 gives an empty string instead of
// reading past the table.
CString CPSEQControlsView2::GetSliceDivisionText(LONG lDivision)
{
    return lDivision >= 0 && lDivision <= kMaxDivision ? CString(LoadResString(kDivisionTexts[lDivision])) : CString();
}

// Only a positive value needs the sign written out: 5 gives "+5", while 0 and -5 are printed as
// they are.
CString CPSEQControlsView2::GetTransposeText(LONG lTranspose)
{
    return Formatted(lTranspose > 0 ? u"+%d" : u"%d", lTranspose);
}

// Null means no model, a failed lookup or no pattern set by the model, so callers test the result
// before using it.
CPattern* CPSEQControlsView2::GetActivePattern() const
{
    CMidiDoc* pModel = GetModel();
    CPattern* pPattern = nullptr;
    if (!pModel || FAILED(pModel->GetActivePattern(&pPattern)))
        return nullptr;
    return pPattern;
}

// An active id of -1 means that no instance is active. Whenever the result is null, *ppTrack is
// null too, so a caller never receives a track left over from a failed search.
CPatternInstance* CPSEQControlsView2::GetActiveInstance(CTrack** ppTrack) const
{
    CMidiDoc* pModel = GetModel();
    CPatternInstance* pInstance = nullptr;
    CTrack* pTrack = nullptr;
    if (!pModel || pModel->GetActivePatternInstanceId() == -1 ||
        FAILED(pModel->FindPatternInstance(pModel->GetActivePatternInstanceId(), &pInstance, &pTrack)))
        pInstance = nullptr;
    if (ppTrack)
        *ppTrack = pInstance ? pTrack : nullptr;
    return pInstance;
}

// The type is taken from the pattern that the active instance refers to, not from
// GetActivePattern. Groove clips allow 24 semitones either way; with no instance, or when the
// pattern cannot be found, the wider 127 applies.
LONG CPSEQControlsView2::GetTransposeRange() const
{
    CPatternInstance* pInstance = GetActiveInstance();
    CMidiDoc* pModel = GetModel();
    CPattern* pPattern = nullptr;
    if (pInstance && pModel && SUCCEEDED(pModel->GetPattern(pInstance->GetPatternId(), &pPattern)) && pPattern &&
        pPattern->GetType() == PATTERN_GROOVE)
        return 24;
    return 127;
}

void CPSEQControlsView2::RepaintEditorAndRuler()
{
    // For changes that alter slices or loop length, which show in the time ruler as well as in the
    // editor. The ruler is skipped while no editor is attached.
    RepaintEditorView();
    if (CPatternTimeScaleView* pRuler = m_pEditor ? m_pEditor->GetTimeRuler() : nullptr)
        pRuler->Invalidate(FALSE);
}

// ---- The per-control update ----

void CPSEQControlsView2::UpdatePatternControl(CNWControl* pControl, int nUserId, int nKind)
{
    const BOOL bFree = NoCommandOpen();
    CPattern* pPattern = GetActivePattern();
    switch (nUserId)
    {
    case kChannel:
        if (CPatternInstance* pInstance = GetActiveInstance())
        {
            // The unsigned cast folds the "any" channel into the upper range: -1 becomes 65535,
            // which is above 15. Real channels are stored from 0 and named from 1, so a stored 9
            // shows as 10.
            const USHORT nChannel = static_cast<USHORT>(pInstance->GetChannel());
            pControl->SetName(nChannel > 15 ? CString(LoadResString(kIdsChannelAny))
                                            : Formatted(LoadResString(kIdsChannel), nChannel + 1));
            pControl->SetEnabled(bFree);
        }
        else
        {
            pControl->SetName(u"---");
            pControl->SetEnabled(FALSE);
        }
        break;
    case kSwing:
    {
        // Gives the value 0 when no pattern is active; with one, the value is set again below from
        // its swing.
        pControl->SetValue(pPattern ? 1.0 : 0.0, FALSE);
        if (pPattern)
        {
            const LONG lSwing = pPattern->GetSwing();
            // Kind 1, the step pattern, knows only on and off, so any nonzero swing reads as on.
            // Other kinds name the amount.
            if (nKind == 1)
                pControl->SetName(LoadResString(lSwing != 0 ? kIdsSwingOn : kIdsSwingOff));
            else
                // Swing beyond the menu's 32nds is named as 32nds.
                pControl->SetName(LoadResString(kIdsSwingOff + static_cast<UINT>(std::clamp<LONG>(lSwing, 0, 3))));
            pControl->SetValue(lSwing != 0 ? 1.0 : 0.0, FALSE);
        }
        pControl->SetEnabled(pPattern && bFree);
        break;
    }
    case kTranspose:
    {
        CPatternInstance* pInstance = GetActiveInstance();
        // An open command takes this way too: the spinner is only greyed and keeps its last name
        // and bar, since neither is recomputed here.
        if (!pInstance || !bFree)
        {
            pControl->SetEnabled(FALSE);
            break;
        }
        const LONG lRange = GetTransposeRange();
        const LONG lTranspose = pInstance->GetTranspose();
        // Maps -range..+range to 0..1. A groove clip at -12 with range 24 gives 12 / 48 = 0.25,
        // and a transpose of 0 lies at 0.5.
        const double dFraction = static_cast<double>(lTranspose + lRange) / (2.0 * lRange);
        pControl->SetEnabled(TRUE);
        // The spinner rests at the middle between steps; the bar shows the transpose's place.
        pControl->SetValue(0.5, FALSE);
        pControl->SetName(CString(LoadResString(kIdsTranspose)) + GetTransposeText(lTranspose));
        // The bar belongs to the spinner class, hence the cast. The clamp matters when the stored
        // transpose exceeds the range: 30 in a groove clip would give 54 / 48 = 1.125.
        if (auto* pSpinner = dynamic_cast<CNWSpinner*>(pControl))
            pSpinner->m_dLevelFraction = std::clamp(dFraction, 0.0, 1.0);
        break;
    }
    case kGate:
    case kFlam:
    {
        // Gate and flam can be edited in step patterns only, yet the fader's value is still
        // brought up to date for any active pattern.
        pControl->SetEnabled(nKind == 1 && bFree);
        if (pPattern)
        {
            const LONG lPercent = nUserId == kGate ? PercentOf(pPattern->GetStepGate(), kMaxGate) : PercentOf(pPattern->GetStepFlam(), kMaxFlam);
            pControl->SetValue(lPercent / 100.0, FALSE);
        }
        break;
    }
    case kStepDuration:
        pControl->SetEnabled(nKind == 1 && bFree);
        // The dotted or triplet suffix follows the pattern's own type rather than nKind.
        if (pPattern)
            pControl->SetName(GetStepDurationText(pPattern->GetStepMult(), pPattern->GetStepMod(), pPattern->GetType() == PATTERN_STEP));
        break;
    case kNoteSizeUp:
        // The limits here and below match the tests in OnPatternControlClicked, so an arrow greys
        // exactly where its click would change nothing.
        pControl->SetEnabled(pPattern && pPattern->GetStepMult() < CPattern::kMaxStepMult && bFree);
        break;
    case kNoteSizeDown:
        pControl->SetEnabled(pPattern && pPattern->GetStepMult() > CPattern::kMinStepMult && bFree);
        break;
    case kTransient:
        // The transient is stored as a plain percentage, so it needs no byte conversion, unlike
        // gate and flam.
        if (pPattern)
            pControl->SetValue(pPattern->GetGrooveTransient() / 100.0, FALSE);
        pControl->SetEnabled(bFree);
        break;
    case kSliceDivision:
        if (pPattern)
            pControl->SetName(GetSliceDivisionText(pPattern->GetGrooveDivisions()));
        pControl->SetEnabled(bFree);
        break;
    case kSliceDown:
        // Greyed at division 0, as the other arrow is at kMaxDivision; with no pattern both are
        // grey.
        pControl->SetEnabled(pPattern && pPattern->GetGrooveDivisions() > 0 && bFree);
        break;
    case kSliceUp:
        pControl->SetEnabled(pPattern && pPattern->GetGrooveDivisions() < kMaxDivision && bFree);
        break;
    case kBeats:
        pControl->SetEnabled(nKind == 3 && bFree);
        // The spinner rests at the middle between steps; its text shows the beats.
        pControl->SetValue(0.5, FALSE);
        break;
    case kReslice:
        pControl->SetEnabled(nKind == 3 && bFree);
        break;
    default:
        break;
    }
}

// The text is made from the stored setting and not from the control's own value. During a drag
// OnValueChanged has already written to the model, so the text follows the gesture. Other controls
// leave *pText as the caller set it.
void CPSEQControlsView2::FormatValueText(CNWControl* pControl, CString* pText)
{
    if (!pControl || !pText)
        return;
    CPattern* pPattern = GetActivePattern();
    switch (pControl->GetUserId())
    {
    case kTranspose:
    {
        CPatternInstance* pInstance = GetActiveInstance();
        *pText = pInstance ? GetTransposeText(pInstance->GetTranspose()) : CString(u"---");
        break;
    }
    case kGate:
        *pText = Formatted(u"%d%%", pPattern ? PercentOf(pPattern->GetStepGate(), kMaxGate) : 0);
        break;
    case kFlam:
        *pText = Formatted(u"%d%%", pPattern ? PercentOf(pPattern->GetStepFlam(), kMaxFlam) : 0);
        break;
    case kTransient:
        *pText = Formatted(u"%d", pPattern ? pPattern->GetGrooveTransient() : 0);
        break;
    case kBeats:
        *pText = Formatted(u"%d", pPattern ? pPattern->GetGrooveBeats() : 0);
        break;
    default:
        break;
    }
}

// ---- Menus ----

UINT CPSEQControlsView2::TrackUnder(CMenu* pPopup, CNWControl* pControl)
{
    // The popup opens at the control's lower left corner. The rectangle is in client coordinates,
    // while TrackPopupMenu expects screen coordinates.
    const CRect rc = pControl->GetRect();
    CPoint pt(rc.left, rc.bottom);
    ClientToScreen(&pt);
    // TPM_RETURNCMD hands back the chosen id instead of sending it as a command message. Zero
    // means dismissed, so no menu item may use the id 0.
    return static_cast<UINT>(pPopup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, this));
}

void CPSEQControlsView2::ShowChannelMenu(CNWControl* pControl)
{
    CTrack* pTrack = nullptr;
    CPatternInstance* pInstance = GetActiveInstance(&pTrack);
    if (!pInstance || !pTrack)
        return;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    menu.AppendMenu(MF_STRING, 1, LoadResString(kIdsChannelAny));
    // Item ids are the shown channel plus one, because 0 is kept for a dismissed menu and 1 is
    // "any": channel 1 has id 2 and channel 16 has id 17.
    for (int i = 1; i <= 16; ++i)
        menu.AppendMenu(MF_STRING, static_cast<UINT_PTR>(i + 1), Formatted(LoadResString(kIdsChannel), i));
    const USHORT nChannel = static_cast<USHORT>(pInstance->GetChannel());
    // The stored channel starts at 0, so it lies two below its item id: channel 0 checks item 2.
    // Values above 15 check "any".
    menu.CheckMenuItem(nChannel > 15 ? 1 : nChannel + 2u, MF_BYCOMMAND | MF_CHECKED);
    const UINT nChoice = TrackUnder(&menu, pControl);
    if (nChoice < 1 || nChoice > 17)
        return;
    CInstanceChange change;
    // Reverses the item numbering: id 1 gives -1 for any channel, id 2 gives 0 and id 17 gives 15.
    change.channel = static_cast<SHORT>(static_cast<int>(nChoice) - 2);
    // TRUE marks an edit that stands as a change of its own; the live steps of a gesture pass
    // FALSE.
    if (FAILED(pTrack->EditInstance(static_cast<LONG>(pInstance->GetInstanceId()), change, TRUE, nullptr)))
        pControl->RequestLayout();
    RefreshControls();
}

void CPSEQControlsView2::ShowSwingMenu(CNWControl* pControl)
{
    CPattern* pPattern = GetActivePattern();
    CMidiDoc* pModel = GetModel();
    if (!pPattern || !pModel)
        return;
    const BOOL bStep = pPattern->GetType() == PATTERN_STEP;
    CMenu menu;
    // The resource holds the popup as its first submenu. That submenu belongs to the menu object,
    // so pPopup must not be used after menu is gone.
    CMenu* pPopup = menu.LoadMenu(bStep ? kMenuStepSwing : kMenuSwing) ? menu.GetSubMenu(0) : nullptr;
    if (!pPopup)
        return;
    const LONG lSwing = pPattern->GetSwing();
    // A step pattern checks one of two items, with zero or less as off. Otherwise the swing is the
    // offset from the first command: swing 3 checks 32930.
    const UINT nChecked = bStep ? (lSwing <= 0 ? kCmdSwingOff : kCmdSwingOn) : kCmdSwingOff + static_cast<UINT>(lSwing);
    pPopup->CheckMenuItem(nChecked, MF_BYCOMMAND | MF_CHECKED);
    const UINT nChoice = TrackUnder(pPopup, pControl);
    // A dismissed menu applies the current swing again.
    const LONG lNew = nChoice >= kCmdSwingOff && nChoice <= kCmdSwingOff + 3 ? static_cast<LONG>(nChoice - kCmdSwingOff) : lSwing;
    // Only the swing is handed over; a null pointer stands for an attribute this edit does not
    // set. The address must go in the right position, as neighbouring parameters are pointers too.
    pModel->SetPatternAttributes(pPattern->GetId(), nullptr, nullptr, nullptr, &lNew, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    RefreshControls();
}

void CPSEQControlsView2::ShowStepDurationMenu(CNWControl* pControl)
{
    CPattern* pPattern = GetActivePattern();
    if (!pPattern)
        return;
    CMenu menu;
    CMenu* pPopup = menu.LoadMenu(kMenuStepSize) ? menu.GetSubMenu(0) : nullptr;
    if (!pPopup)
        return;
    const LONG lMult = pPattern->GetStepMult();
    // The items run from multiplier 12 down, so the index is mirrored: multiplier 8 checks entry
    // 4, item 32846. A multiplier outside the table leaves no duration checked.
    if (lMult >= 5 && lMult <= 12)
        pPopup->CheckMenuItem(kStepDurationItems[12 - lMult], MF_BYCOMMAND | MF_CHECKED);
    pPopup->CheckMenuItem(kCmdStepDotted, MF_BYCOMMAND | (pPattern->GetStepMod() == 2 ? MF_CHECKED : MF_UNCHECKED));
    pPopup->CheckMenuItem(kCmdStepTriplet, MF_BYCOMMAND | (pPattern->GetStepMod() == 1 ? MF_CHECKED : MF_UNCHECKED));
    // Both modifiers stay selectable here at any duration, whereas PrepareStepSizeMenu greys them
    // in the same menu when the step is a measure.
    pPopup->EnableMenuItem(kCmdStepDotted, MF_BYCOMMAND | MF_ENABLED);
    pPopup->EnableMenuItem(kCmdStepTriplet, MF_BYCOMMAND | MF_ENABLED);
    const UINT nChoice = TrackUnder(pPopup, pControl);
    if (nChoice != 0)
        SetStepDuration(static_cast<int>(nChoice));
    RefreshControls();
    MarkModified();
}

void CPSEQControlsView2::ShowSliceDivisionMenu(CNWControl* pControl)
{
    CPattern* pPattern = GetActivePattern();
    CMidiDoc* pModel = GetModel();
    if (!pPattern || !pModel)
        return;
    CMenu menu;
    CMenu* pPopup = menu.LoadMenu(kMenuDivision) ? menu.GetSubMenu(0) : nullptr;
    if (!pPopup)
        return;
    // Checked by position because the seven positions equal the divisions 0 to 6, while the
    // command ids start at 1.
    pPopup->CheckMenuItem(static_cast<UINT>(pPattern->GetGrooveDivisions()), MF_BYPOSITION | MF_CHECKED);
    const UINT nChoice = TrackUnder(pPopup, pControl);
    // Ids 1 to 7 become divisions 0 to 6; a dismissed menu returns 0 and leaves the division
    // alone.
    if (nChoice >= 1 && nChoice <= 7)
    {
        const LONG lDivision = static_cast<LONG>(nChoice) - 1;
        pModel->SetGroovePatternAttributes(pPattern->GetId(), nullptr, &lDivision, nullptr, FALSE, nullptr);
    }
    RefreshControls();
    MarkModified();
    RepaintEditorAndRuler();
}

// ---- Gestures ----

void CPSEQControlsView2::OnValueChanged(CNWControl* pControl)
{
    if (!pControl)
        return;
    CPattern* pPattern = GetActivePattern();
    switch (pControl->GetUserId())
    {
    case kTranspose:
    {
        CTrack* pTrack = nullptr;
        CPatternInstance* pInstance = GetActiveInstance(&pTrack);
        if (!pInstance || !pTrack)
            return;
        const LONG lRange = GetTransposeRange();
        // The spinner reports only a direction: above 0.5 is one semitone up, anything else one
        // down. The clamp holds the value at the limits, so a groove clip at 24 stays at 24.
        const LONG lNew = std::clamp<LONG>(pInstance->GetTranspose() + (pControl->GetValue() > 0.5 ? 1 : -1), -lRange, lRange);
        CInstanceChange change;
        change.transpose = lNew;
        // Changes the instance live, without a record. OnEndEdit later compares with
        // m_lSavedTranspose and records the whole gesture once.
        pTrack->EditInstance(static_cast<LONG>(pInstance->GetInstanceId()), change, FALSE, nullptr);
        pControl->RequestLayout();
        return;
    }
    // The pattern is written directly while the fader moves, so no entry arises for each step;
    // OnEndEdit replaces the moves with one attribute change.
    case kGate:
        if (pPattern)
            pPattern->SetStepGate(ByteOf(FaderPercent(pControl->GetValue()), kMaxGate));
        return;
    case kFlam:
        if (pPattern)
            pPattern->SetStepFlam(ByteOf(FaderPercent(pControl->GetValue()), kMaxFlam));
        return;
    case kTransient:
        if (pPattern)
        {
            const LONG lTransient = FaderPercent(pControl->GetValue());
            PreviewGrooveSetting(pPattern, nullptr, &lTransient);
        }
        return;
    case kBeats:
    {
        if (!pPattern)
            return;
        // This count already includes the last preview. Starting from 4, the first click shows 5;
        // the second reads 5 and asks for 6, and the preview then goes back to 4 and applies 6.
        const LONG lBeats = pPattern->GetGrooveBeats();
        LONG lNew = lBeats;
        if (pControl->GetValue() >= 0.5 && lBeats < pPattern->GetGrooveMaxBeats())
            lNew = lBeats + 1;
        else if (pControl->GetValue() < 0.5 && lBeats > 1)
            lNew = lBeats - 1;
        // At 1 beat or at the clip's maximum nothing changes, so no new preview is built.
        if (lNew != lBeats)
            PreviewGrooveSetting(pPattern, &lNew, nullptr);
        pControl->RequestLayout();
        RepaintEditorAndRuler();
        return;
    }
    default:
        return;
    }
}

// Keeps the value the gesture starts from. OnEndEdit needs it to tell whether anything changed and
// to put the old value back before recording, so this must run before the first OnValueChanged.
void CPSEQControlsView2::OnBeginEdit(CNWControl* pControl)
{
    if (!pControl)
        return;
    CPattern* pPattern = GetActivePattern();
    switch (pControl->GetUserId())
    {
    case kTranspose:
        if (CPatternInstance* pInstance = GetActiveInstance())
            m_lSavedTranspose = pInstance->GetTranspose();
        break;
    case kGate:
        m_bSavedGate = pPattern ? pPattern->GetStepGate() : 0;
        break;
    case kFlam:
        m_bSavedFlam = pPattern ? pPattern->GetStepFlam() : 0;
        break;
    case kTransient:
        m_lSavedTransient = pPattern ? pPattern->GetGrooveTransient() : 0;
        break;
    case kBeats:
        m_lSavedBeats = pPattern ? pPattern->GetGrooveBeats() : 0;
        break;
    default:
        break;
    }
}

void CPSEQControlsView2::OnEndEdit(CNWControl* pControl)
{
    if (!pControl)
        return;
    CPattern* pPattern = GetActivePattern();
    CMidiDoc* pModel = GetModel();
    switch (pControl->GetUserId())
    {
    case kTranspose:
    {
        CTrack* pTrack = nullptr;
        CPatternInstance* pInstance = GetActiveInstance(&pTrack);
        // A gesture that returns to its starting value records nothing, even if the transpose
        // moved in between.
        if (pInstance && pTrack && pInstance->GetTranspose() != m_lSavedTranspose)
        {
            const LONG lId = static_cast<LONG>(pInstance->GetInstanceId());
            CInstanceChange change;
            change.transpose = pInstance->GetTranspose();
            CInstanceChange back;
            back.transpose = m_lSavedTranspose;
            // The old value goes back first so that the recorded edit spans the whole gesture.
            // After a move from 0 to 5 the instance is set to 0, then 5 is applied with TRUE;
            // without this step the recorded edit would start from 5.
            pTrack->EditInstance(lId, back, FALSE, nullptr);
            if (FAILED(pTrack->EditInstance(lId, change, TRUE, nullptr)))
                pControl->RequestLayout();
        }
        m_lSavedTranspose = 0;
        break;
    }
    case kGate:
    case kFlam:
    {
        const BOOL bGate = pControl->GetUserId() == kGate;
        const BYTE bSaved = bGate ? m_bSavedGate : m_bSavedFlam;
        if (pPattern && pModel)
        {
            // Read before the saved byte is restored below; afterwards the pattern no longer holds
            // the new value.
            const BYTE bNow = bGate ? pPattern->GetStepGate() : pPattern->GetStepFlam();
            if (bNow != bSaved)
            {
                if (bGate)
                    pPattern->SetStepGate(bSaved);
                else
                    pPattern->SetStepFlam(bSaved);
                // Exactly one of the two byte pointers is set, so a gate gesture does not touch
                // the flam and the reverse.
                pModel->SetPatternAttributes(pPattern->GetId(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             bGate ? &bNow : nullptr, bGate ? nullptr : &bNow, nullptr);
            }
        }
        m_bSavedGate = m_bSavedFlam = 0;
        break;
    }
    case kTransient:
    case kBeats:
    {
        const BOOL bBeats = pControl->GetUserId() == kBeats;
        const LONG lSaved = bBeats ? m_lSavedBeats : m_lSavedTransient;
        // Must be read before EndGroovePreview, which takes the previewed value back out of the
        // clip. Without a pattern the saved value stands in, so the comparison below finds no
        // change.
        const LONG lNow = !pPattern ? lSaved : bBeats ? pPattern->GetGrooveBeats() : pPattern->GetGrooveTransient();
        // The clip as the gesture found it, its slices too; then the change as one entry.
        EndGroovePreview();
        if (pPattern && pModel)
        {
            // Even when the values are equal the preview has already been cancelled, so a gesture
            // that ends where it began leaves the clip as it was.
            if (lNow != lSaved)
            {
                pModel->SetGroovePatternAttributes(pPattern->GetId(), bBeats ? &lNow : nullptr, nullptr, bBeats ? nullptr : &lNow,
                                                   FALSE, nullptr);
                MarkModified();
                RepaintEditorAndRuler();
                // Only a longer loop sends the update to the document's views; a shorter one or a
                // new transient makes do with the repaint above.
                if (bBeats && lNow > lSaved)
                    if (CDocument* pDoc = GetDocument())
                        pDoc->UpdateAllViews(nullptr, 6, nullptr);
            }
        }
        m_lSavedBeats = m_lSavedTransient = 0;
        break;
    }
    default:
        // Leaves at once, without the refresh below, for controls whose gestures are not handled
        // here.
        return;
    }
    // The controls refreshed while the change's command was open show it closed again.
    RefreshControls();
}

void CPSEQControlsView2::PreviewGrooveSetting(CPattern* pPattern, const LONG* plBeats, const LONG* plTransient)
{
    // Callers pass one of the two settings and null for the other, and OnEndEdit then records just
    // that setting.
    CMidiDoc* pModel = GetModel();
    if (!pPattern || !pModel)
        return;
    // The same steps the gesture's end records, kept apart: undoing them gives back every slice
    // the history holds. Each value is made from the clip as the gesture found it.
    if (m_pGroovePreview)
        m_pGroovePreview->Cancel();
    else
        m_pGroovePreview = new (std::nothrow) CUndoMultiStep;
    // When the allocation fails the gesture simply shows no preview; the clip stays unchanged and
    // there is nothing to cancel later.
    if (!m_pGroovePreview)
        return;
    CMultiStepCommand steps(m_pGroovePreview);
    // The target takes the place of the null that the recorded edits pass, so these steps are
    // collected in m_pGroovePreview, where the next preview or EndGroovePreview can cancel them.
    pModel->SetGroovePatternAttributes(pPattern->GetId(), plBeats, nullptr, plTransient, FALSE, steps.Target());
}

void CPSEQControlsView2::EndGroovePreview()
{
    // The member is cleared before the steps are cancelled, so code that runs during the cancel
    // finds no preview to use. With none open, the call does nothing.
    CUndoMultiStep* pSteps = m_pGroovePreview;
    m_pGroovePreview = nullptr;
    if (pSteps)
        pSteps->CancelAndDelete();
}

// ---- Clicks of the pattern controls ----

BOOL CPSEQControlsView2::EditInPlace(CNWControl* pControl, int* pnValue, int nMin, int nMax)
{
    // The editor is a child of this view, so the window must already exist.
    if (!pControl || !pnValue || !m_hWnd)
        return FALSE;
    CPropInt value(*pnValue, nMin, nMax);
    CCellPropEditCtrl editor(&value, -1);
    // At least one and a half text lines high.
    CRect rc = pControl->GetRect();
    rc.bottom = std::max<LONG>(rc.bottom, rc.top + g_nLineHeight * 3 / 2);
    // When the edit is not accepted *pnValue keeps its old value, and callers must treat FALSE as
    // no change. The bounds are given to CPropInt rather than checked here.
    if (!editor.Edit(this, rc, WS_BORDER | ES_AUTOHSCROLL, 0, 0, nullptr, 0, nullptr))
        return FALSE;
    *pnValue = value.m_nValue;
    return TRUE;
}

// TRUE tells the caller that the control belongs to this group, even when nothing could be changed
// for lack of a pattern or instance; FALSE leaves the click to others.
BOOL CPSEQControlsView2::OnPatternControlClicked(CNWControl* pControl)
{
    CPattern* pPattern = GetActivePattern();
    CMidiDoc* pModel = GetModel();
    switch (pControl->GetUserId())
    {
    case kTranspose:
    {
        CTrack* pTrack = nullptr;
        CPatternInstance* pInstance = GetActiveInstance(&pTrack);
        if (!pInstance || !pTrack)
            return TRUE;
        const LONG lRange = GetTransposeRange();
        int nValue = static_cast<int>(pInstance->GetTranspose());
        // Taken before the editor opens, so that the edit afterwards names the instance by id and
        // does not go back to pInstance.
        const LONG lId = static_cast<LONG>(pInstance->GetInstanceId());
        if (EditInPlace(pControl, &nValue, -static_cast<int>(lRange), static_cast<int>(lRange)))
        {
            CInstanceChange change;
            change.transpose = nValue;
            pTrack->EditInstance(lId, change, TRUE, nullptr);
            // The double click's gesture ends after this: it finds nothing more to record.
            m_lSavedTranspose = nValue;
        }
        RefreshControls();
        return TRUE;
    }
    case kBeats:
    {
        if (!pPattern)
            return TRUE;
        // The typed number replaces what a gesture of the arrows showed.
        EndGroovePreview();
        // Read after the preview has been cancelled, so it is the recorded beat count and not one
        // the arrows were showing.
        const LONG lOld = pPattern->GetGrooveBeats();
        int nValue = static_cast<int>(lOld);
        // The inner maximum keeps the range from turning upside down if the clip reports a limit
        // of 0: it then becomes 1..1.
        if (EditInPlace(pControl, &nValue, 1, static_cast<int>(std::max<LONG>(1, pPattern->GetGrooveMaxBeats()))))
        {
            // As the arrows' gesture ends: one undoable change, and a longer loop lays the views
            // out again.
            const LONG lNew = nValue;
            // The order of the tests matters: an unchanged number makes no entry, and the views
            // are told only after the edit has succeeded and made the loop longer.
            if (lNew != lOld && pModel &&
                SUCCEEDED(pModel->SetGroovePatternAttributes(pPattern->GetId(), &lNew, nullptr, nullptr, FALSE, nullptr)) &&
                lNew > lOld)
                if (CDocument* pDoc = GetDocument())
                    pDoc->UpdateAllViews(nullptr, 6, nullptr);
            // The double click's gesture ends after this: it finds nothing more to record.
            m_lSavedBeats = pPattern->GetGrooveBeats();
            RepaintEditorAndRuler();
            MarkModified();
        }
        pControl->RequestLayout();
        return TRUE;
    }
    case kSwing:
        if (pPattern)
            ShowSwingMenu(pControl);
        return TRUE;
    case kNoteSizeUp:
    case kNoteSizeDown:
        if (pPattern && pModel)
        {
            // An undoable change, as the step duration's menu makes it.
            const LONG lMult = pPattern->GetStepMult();
            // A larger multiplier is a longer step: up from 8 to 9 goes from grid kind 6 to kind
            // 4, a sixteenth to an eighth. At either limit lNew stays equal to lMult and no
            // command is made.
            LONG lNew = lMult;
            if (pControl->GetUserId() == kNoteSizeUp && lMult < CPattern::kMaxStepMult)
                lNew = lMult + 1;
            else if (pControl->GetUserId() == kNoteSizeDown && lMult != CPattern::kMinStepMult)
                lNew = lMult - 1;
            if (lNew != lMult)
                pModel->SetPatternAttributes(pPattern->GetId(), nullptr, nullptr, nullptr, nullptr, nullptr, &lNew, nullptr,
                                             nullptr, nullptr, nullptr);
        }
        RefreshControls();
        MarkModified();
        return TRUE;
    case kSliceDown:
    case kSliceUp:
        if (pPattern && pModel)
        {
            const LONG lDivision = pPattern->GetGrooveDivisions();
            // Moves one place through the same 0 to 6 as the division menu; at the ends the value
            // stays and no edit is sent.
            LONG lNew = lDivision;
            if (pControl->GetUserId() == kSliceDown && lDivision > 0)
                lNew = lDivision - 1;
            else if (pControl->GetUserId() == kSliceUp && lDivision != kMaxDivision)
                lNew = lDivision + 1;
            if (lNew != lDivision)
                pModel->SetGroovePatternAttributes(pPattern->GetId(), nullptr, &lNew, nullptr, FALSE, nullptr);
        }
        RefreshControls();
        RepaintEditorAndRuler();
        MarkModified();
        return TRUE;
    case kReslice:
        if (pPattern && pModel)
        {
            // No setting is passed, only the TRUE flag, which asks for new slices with beats,
            // division and transient as they are.
            pModel->SetGroovePatternAttributes(pPattern->GetId(), nullptr, nullptr, nullptr, TRUE, nullptr);
            pControl->RequestLayout();
            RepaintEditorAndRuler();
            MarkModified();
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// The menu functions test for the pattern or instance themselves, so nothing is checked here. TRUE
// means that the control has a menu, not that something was chosen.
BOOL CPSEQControlsView2::OnPatternControlMenu(CNWControl* pControl)
{
    switch (pControl->GetUserId())
    {
    case kChannel:
        ShowChannelMenu(pControl);
        return TRUE;
    case kSwing:
        ShowSwingMenu(pControl);
        return TRUE;
    case kStepDuration:
        ShowStepDurationMenu(pControl);
        return TRUE;
    case kSliceDivision:
        ShowSliceDivisionMenu(pControl);
        return TRUE;
    default:
        return FALSE;
    }
}

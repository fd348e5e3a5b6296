// CPSEQControlsView2: the snap grid and the step-record size: the grid table, the lock, the
// two menus and the arrows.

#include "CPSEQControlsView2.h"

#include "CBitmapDropDownCtrl.h"
#include "CNWBitmapButton.h"
#include "CNWMultiBtn.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CRecorder.h"
#include "CTimeGrid.h"
#include "CTransport.h"
#include "ResStrings.h"

namespace
{
constexpr UINT kIdsSlice = 16260;

// One row of the grid table: a kind with its snap-menu item and marks, the recorder step size
// the lock derives from it (index -1: none) and the arrows' neighbours (-1: disabled; -2: Slice
// for a groove-clip pattern, else disabled).
struct GridRow
{
    // Must be unique in the table, since FindRow returns the first match. A new kind also needs
    // its place in kKindsOfIndex, or the two directions of the lock no longer agree.
    LONG lKind;
    UINT nItem;
    BOOL bDotted;
    BOOL bTriplet;
    int nIndex;
    int nModifier;
    // The neighbours form a chain that must agree both ways: 1 has 15 as finer, and 15 has 1 as
    // coarser. Kinds 12 and 13, the dotted and triplet measure, stand outside it; no row leads to
    // them and both arrows lead to the plain measure.
    LONG lFiner;
    LONG lCoarser;
};

// Short aliases so that each table row fits on one line. M to O are snap-menu commands, P, D and R
// the modifiers.
constexpr UINT M = CPSEQControlsView2::kCmdSnapMeasure;
constexpr UINT H = CPSEQControlsView2::kCmdSnapHalf;
constexpr UINT Q = CPSEQControlsView2::kCmdSnapQuarter;
constexpr UINT E = CPSEQControlsView2::kCmdSnapEighth;
constexpr UINT S = CPSEQControlsView2::kCmdSnapSixteenth;
constexpr UINT T = CPSEQControlsView2::kCmdSnapThirtySecond;
constexpr UINT X = CPSEQControlsView2::kCmdSnapSixtyFourth;
constexpr UINT O = CPSEQControlsView2::kCmdSnapOneTwentyEighth;
constexpr int P = CPSEQControlsView2::kModPlain;
constexpr int D = CPSEQControlsView2::kModDotted;
constexpr int R = CPSEQControlsView2::kModTriplet;

// From coarse to fine, each note value as dotted, plain, triplet.
constexpr GridRow kRows[] = {
    {0, M, FALSE, FALSE, 0, P, 14, -1},
    {12, M, FALSE, FALSE, 0, P, 0, 0},
    {13, M, FALSE, FALSE, 0, P, 0, 0},
    {14, H, TRUE, FALSE, 1, D, 1, 0},
    {1, H, FALSE, FALSE, 1, P, 15, 14},
    {15, H, FALSE, TRUE, 1, R, 17, 1},
    {17, Q, TRUE, FALSE, 2, D, 2, 15},
    {2, Q, FALSE, FALSE, 2, P, 3, 17},
    {3, Q, FALSE, TRUE, 2, R, 16, 2},
    {16, E, TRUE, FALSE, 3, D, 4, 3},
    {4, E, FALSE, FALSE, 3, P, 5, 16},
    {5, E, FALSE, TRUE, 3, R, 18, 4},
    {18, S, TRUE, FALSE, 4, D, 6, 5},
    {6, S, FALSE, FALSE, 4, P, 7, 18},
    {7, S, FALSE, TRUE, 4, R, 19, 6},
    {19, T, TRUE, FALSE, 5, D, 8, 7},
    {8, T, FALSE, FALSE, 5, P, 9, 19},
    {9, T, FALSE, TRUE, 5, R, 20, 8},
    {20, X, TRUE, FALSE, 6, D, 10, 9},
    {10, X, FALSE, FALSE, 6, P, 11, 20},
    {11, X, FALSE, TRUE, 6, R, 22, 10},
    {22, O, TRUE, FALSE, 7, D, 21, 11},
    {21, O, FALSE, FALSE, 7, P, 23, 22},
    {23, O, FALSE, TRUE, 7, R, -2, 21},
    {CTimeGrid::kSlice, CPSEQControlsView2::kCmdSnapSlice, FALSE, FALSE, -1, P, -1, 23},
};

// The plain, dotted and triplet kinds of each recorder step size index.
constexpr LONG kKindsOfIndex[8][3] = {{0, 12, 13}, {1, 14, 15}, {2, 17, 3}, {4, 16, 5},
                                      {6, 18, 7},  {8, 19, 9},  {10, 20, 11}, {21, 22, 23}};
// The snap menu's note items by step size index.
constexpr UINT kItemOfIndex[8] = {M, H, Q, E, S, T, X, O};
// The step-size menu's items by index.
constexpr UINT kStepItems[8] = {32842, 32843, 32844, 32845, 32846, 32847, 32919, 32920};

// Null for a kind outside the table; the functions below turn that into "no neighbour", "no step
// size" or "no menu item".
const GridRow* FindRow(LONG lKind)
{
    for (const GridRow& row : kRows)
        if (row.lKind == lKind)
            return &row;
    return nullptr;
}

// Null when there is no transport or its MIDI recorder is not a CRecorder. The pointer is fetched
// anew at each use instead of being kept.
CRecorder* GetRecorder()
{
    CTransport* pTransport = GetTransport();
    return pTransport ? dynamic_cast<CRecorder*>(pTransport->GetMidiRecorder()) : nullptr;
}
}

// ---- The grid table ----

LONG CPSEQControlsView2::FinerKind(LONG lKind, BOOL bGroove)
{
    const GridRow* pRow = FindRow(lKind);
    if (!pRow)
        return -1;
    // Only kind 23, the finest note grid, has this mark. A groove clip can go on to Slice from
    // there; elsewhere the result is -1 and the finer arrow has nowhere to go.
    if (pRow->lFiner == -2)
        return bGroove ? CTimeGrid::kSlice : -1;
    return pRow->lFiner;
}

// Returns -1 for the measure, which is the coarse end, and for unknown kinds. From Slice it leads
// back to 23.
LONG CPSEQControlsView2::CoarserKind(LONG lKind)
{
    const GridRow* pRow = FindRow(lKind);
    return pRow ? pRow->lCoarser : -1;
}

// Kind 16 gives index 3, dotted. Slice and unknown kinds return FALSE and leave both outputs
// untouched, and either pointer may be null.
BOOL CPSEQControlsView2::StepSizeOfKind(LONG lKind, int* pnIndex, int* pnModifier)
{
    const GridRow* pRow = FindRow(lKind);
    if (!pRow || pRow->nIndex < 0)
        return FALSE;
    if (pnIndex)
        *pnIndex = pRow->nIndex;
    if (pnModifier)
        *pnModifier = pRow->nModifier;
    return TRUE;
}

// The way back from StepSizeOfKind: index 3 dotted gives 16. An index outside 0 to 7 falls back to
// 0, the measure.
LONG CPSEQControlsView2::KindOfStepSize(int nIndex, int nModifier)
{
    if (nIndex < 0 || nIndex > 7)
        return 0;
    // The table's columns have their own order, plain, dotted, triplet, so the modifier is
    // translated rather than used as an index.
    const int nColumn = nModifier == kModDotted ? 1 : nModifier == kModTriplet ? 2 : 0;
    return kKindsOfIndex[nIndex][nColumn];
}

UINT CPSEQControlsView2::SnapMenuItemOfKind(LONG lKind, BOOL* pbDotted, BOOL* pbTriplet)
{
    const GridRow* pRow = FindRow(lKind);
    if (pbDotted)
        *pbDotted = pRow ? pRow->bDotted : FALSE;
    if (pbTriplet)
        *pbTriplet = pRow ? pRow->bTriplet : FALSE;
    return pRow ? pRow->nItem : 0;
}

// Triplet wins if both flags are set. A quarter with triplet gives kind 3, and an unknown item
// gives the measure.
LONG CPSEQControlsView2::KindOfSnapMenuItem(UINT nItem, BOOL bDotted, BOOL bTriplet)
{
    // Slice and measure are settled before the loop because neither takes a modifier; the loop can
    // therefore start at 1.
    if (nItem == kCmdSnapSlice)
        return CTimeGrid::kSlice;
    if (nItem == kCmdSnapMeasure)
        return 0;
    for (int i = 1; i < 8; ++i)
        if (kItemOfIndex[i] == nItem)
            return kKindsOfIndex[i][bTriplet ? 2 : bDotted ? 1 : 0];
    return 0;
}

// An eighth dotted (3, dotted) becomes a quarter triplet (2, triplet). FALSE at the plain measure
// leaves the pair unchanged.
BOOL CPSEQControlsView2::StepSizeCoarser(int* pnIndex, int* pnModifier)
{
    int nIndex = *pnIndex;
    int nModifier = *pnModifier;
    if (nIndex <= 0 && nModifier == kModPlain)
        return FALSE;
    // Coarse to fine each size comes dotted, plain, triplet: one back.
    if (nModifier == kModPlain)
        nModifier = kModDotted;
    else if (nModifier == kModDotted)
    {
        --nIndex;
        nModifier = kModTriplet;
    }
    else
        nModifier = kModPlain;
    // The measure exists only as plain. From (1, dotted) the step back gives (0, triplet), which
    // is turned into (0, plain) here.
    if (nIndex <= 0)
    {
        nIndex = 0;
        nModifier = kModPlain;
    }
    *pnIndex = nIndex;
    *pnModifier = nModifier;
    return TRUE;
}

BOOL CPSEQControlsView2::StepSizeFiner(int* pnIndex, int* pnModifier)
{
    int nIndex = *pnIndex;
    int nModifier = *pnModifier;
    // The triplet of size 7 is the finest step, so the pair stays as it is.
    if (nIndex >= 7 && nModifier == kModTriplet)
        return FALSE;
    // Leaves the measure straight for the dotted half, whatever the modifier was; the general rule
    // would pass through measure forms that do not exist.
    if (nIndex <= 0)
    {
        nIndex = 1;
        nModifier = kModDotted;
    }
    else if (nModifier == kModDotted)
        nModifier = kModPlain;
    else if (nModifier == kModPlain)
        nModifier = kModTriplet;
    else
    {
        ++nIndex;
        nModifier = kModDotted;
    }
    *pnIndex = nIndex;
    *pnModifier = nModifier;
    return TRUE;
}

// Uses the plain label of the size and adds the modifier as a suffix. A size out of range has no
// label but may still get the suffix.
CString CPSEQControlsView2::GetStepSizeText(int nIndex, int nModifier)
{
    CString text;
    if (nIndex >= 0 && nIndex <= 7)
        text = CTimeGrid::GridShortLabel(kKindsOfIndex[nIndex][0]);
    if (nModifier == kModDotted)
        text += LoadResString(kIdsStepDotted);
    else if (nModifier == kModTriplet)
        text += LoadResString(kIdsStepTriplet);
    return text;
}

// ---- The recorder's step size ----

int CPSEQControlsView2::GetRecordStepSize() const
{
    // The recorder's own value counts while there is one; the member serves only when there is
    // none.
    CRecorder* pRecorder = GetRecorder();
    return pRecorder ? static_cast<int>(pRecorder->GetStepSize()) : m_nStepSize;
}

int CPSEQControlsView2::GetRecordStepModifier() const
{
    CRecorder* pRecorder = GetRecorder();
    return pRecorder ? static_cast<int>(pRecorder->GetStepModifier()) : m_nStepModifier;
}

void CPSEQControlsView2::PutStepSize(int nIndex, int nModifier)
{
    // Written to the view as well as to the recorder, so the getters return the same pair if the
    // recorder is no longer available. Neither the snap grid nor the modified flag is touched
    // here.
    m_nStepSize = nIndex;
    m_nStepModifier = nModifier;
    if (CRecorder* pRecorder = GetRecorder())
    {
        pRecorder->SetStepSize(nIndex);
        pRecorder->SetStepModifier(nModifier);
    }
}

HRESULT CPSEQControlsView2::SetRecordStepSize(int nSize, BOOL bApplyLock)
{
    if (nSize < 0 || nSize > 7)
        return E_INVALIDARG;
    // The comparison has to come before PutStepSize, after which the old size is gone.
    if (nSize != GetRecordStepSize())
        MarkModified();
    // A measure has no dotted or triplet form.
    if (nSize == 0)
    {
        // Sending the code of the active modifier switches it off. The lock is held back with
        // FALSE so that the snap grid changes once, at the end, and not through a half-finished
        // pair.
        const int nModifier = GetRecordStepModifier();
        if (nModifier == kModDotted)
            SetRecordStepModifier(kCodeDotted, FALSE);
        else if (nModifier == kModTriplet)
            SetRecordStepModifier(kCodeTriplet, FALSE);
    }
    PutStepSize(nSize, GetRecordStepModifier());
    if (bApplyLock)
        ApplyStepSizeToSnap(GetRecordStepSize(), GetRecordStepModifier());
    return S_OK;
}

// Works as a toggle: the code of the active modifier returns to plain, the other code replaces it,
// so the two never apply together. From dotted, the triplet code gives triplet and a second one
// gives plain. A plain measure refuses either with S_FALSE and stays unchanged.
HRESULT CPSEQControlsView2::SetRecordStepModifier(int nCode, BOOL bApplyLock)
{
    if (nCode != kCodeDotted && nCode != kCodeTriplet)
        return E_INVALIDARG;
    const int nValue = nCode == kCodeDotted ? kModDotted : kModTriplet;
    const int nOld = GetRecordStepModifier();
    int nNew = nValue;
    if (nOld == nValue)
        nNew = kModPlain;
    else if (GetRecordStepSize() == 0)
        return S_FALSE;
    PutStepSize(GetRecordStepSize(), nNew);
    if (nNew != nOld)
        MarkModified();
    if (bApplyLock)
        ApplyStepSizeToSnap(GetRecordStepSize(), GetRecordStepModifier());
    return S_OK;
}

void CPSEQControlsView2::LoadStepSettings(int nSize, int nModifier, BOOL bLock)
{
    // The saved size (a size the recorder does not know is ignored), then the modifier toggled
    // to its saved value; the lock is not applied. Settings read back are no change of the
    // document's: its modified flag stays as it was.
    CDocument* pDoc = m_hWnd ? GetDocument() : nullptr;
    const BOOL bWasModified = pDoc ? pDoc->IsModified() : FALSE;
    SetRecordStepSize(nSize, FALSE);
    // Read only after the size has been set, because setting a measure may just have cleared the
    // modifier.
    const int nNow = GetRecordStepModifier();
    // The setter toggles, so it must be called only when the values differ. If plain was saved and
    // dotted is active, the dotted code is sent to switch it off.
    if (nModifier != nNow)
    {
        if (nModifier == kModDotted || nModifier == kModTriplet)
            SetRecordStepModifier(nModifier == kModDotted ? kCodeDotted : kCodeTriplet, FALSE);
        else if (nNow == kModDotted || nNow == kModTriplet)
            SetRecordStepModifier(nNow == kModDotted ? kCodeDotted : kCodeTriplet, FALSE);
    }
    SetLock(bLock ? 1.0 : 0.0);
    // Takes back the mark that SetRecordStepSize and SetRecordStepModifier may have set on the
    // document.
    if (pDoc)
        pDoc->SetModifiedFlag(bWasModified);
    RefreshControls();
}

// ---- The lock ----

void CPSEQControlsView2::SetLock(double dValue)
{
    // Any value is reduced to exactly 0 or 1. The member holds the state, so it can be set before
    // the button exists.
    m_dLock = dValue > 0.5 ? 1.0 : 0.0;
    if (m_pLock)
        m_pLock->SetValue(m_dLock, FALSE);
}

void CPSEQControlsView2::ApplyStepSizeToSnap(int nIndex, int nModifier)
{
    // Without the lock, or without an editor, the step size and the snap grid stay independent.
    if (!IsLocked() || !m_pEditor)
        return;
    CSnapper* pNote = m_pEditor->GetNoteSnapper();
    // Goes straight to the snapper, so the change does not come back through ApplySnapToStepSize.
    // Step size 2 triplet sets grid kind 3.
    pNote->SetGrid(KindOfStepSize(nIndex, nModifier));
    if (m_pSnapGrid)
        m_pSnapGrid->SetName(pNote->GetShortLabel());
    RepaintEditorView();
}

void CPSEQControlsView2::ApplySnapToStepSize(LONG lKind)
{
    int nIndex = 0;
    int nModifier = 0;
    // Slice has no step size, so choosing it leaves the recorder as it was even while locked.
    if (!IsLocked() || !StepSizeOfKind(lKind, &nIndex, &nModifier))
        return;
    // Uses PutStepSize and not SetRecordStepSize, which could apply the lock in the other
    // direction again.
    PutStepSize(nIndex, nModifier);
}

// ---- The snappers ----

CSnapper* CPSEQControlsView2::GetCurrentSnapper()
{
    if (!m_pEditor)
    {
        // Lives as long as the program: the strips share it until they are bound.
        static CSnapper s_default;
        return &s_default;
    }
    // Kind 1 uses the step snapper and kind 3 the groove snapper; other kinds share the note
    // snapper.
    switch (GetKind())
    {
    case 1:
        return m_pEditor->GetStepSnapper();
    case 3:
        return m_pEditor->GetGrooveSnapper(GetModel());
    default:
        return m_pEditor->GetNoteSnapper();
    }
}

CString CPSEQControlsView2::GetSnapGridText()
{
    if (!m_pEditor)
        return GetCurrentSnapper()->GetShortLabel();
    // While a groove clip snaps to Slice, the note snapper holds a measure, so its label would be
    // wrong here. For other grids the note snapper gives the text.
    if (GetCurrentSnapper()->GetKind() == CTimeGrid::kSlice)
        return m_pEditor->GetGrooveSnapper(GetModel())->GetShortLabel();
    return m_pEditor->GetNoteSnapper()->GetShortLabel();
}

void CPSEQControlsView2::MoveSnapGrid(BOOL bFiner)
{
    if (!m_pEditor)
        return;
    const BOOL bGroove = GetKind() == 3;
    CSnapper* pGroove = m_pEditor->GetGrooveSnapper(GetModel());
    CSnapper* pNote = m_pEditor->GetNoteSnapper();
    // Only the starting point depends on the pattern kind; the new grid goes to both snappers
    // below.
    const LONG lKind = bGroove ? pGroove->GetKind() : pNote->GetKind();
    const LONG lNew = bFiner ? FinerKind(lKind, bGroove) : CoarserKind(lKind);
    if (lNew < 0)
        return;
    pGroove->SetGrid(lNew);
    // Slice has meaning for a groove clip only, so the note snapper takes the measure instead.
    // From 23, a finer step gives Slice and 0; going coarser again sets both to 23.
    pNote->SetGrid(lNew == CTimeGrid::kSlice ? 0 : lNew);
    ApplySnapToStepSize(lNew);
}

// ---- The menus ----

void CPSEQControlsView2::PrepareSnapMenu(CMenu* pPopup)
{
    if (!pPopup)
        return;
    // The item is appended to the loaded popup, so this must run once for each loaded menu; a
    // second run would add it twice.
    if (GetKind() == 3)
    {
        pPopup->AppendMenu(MF_SEPARATOR, 0, static_cast<LPCWSTR>(nullptr));
        pPopup->AppendMenu(MF_STRING, kCmdSnapSlice, LoadResString(kIdsSlice));
    }
    CSnapper* pSnapper = GetCurrentSnapper();
    BOOL bDotted = FALSE;
    BOOL bTriplet = FALSE;
    UINT nItem = 0;
    // With snapping off no grid item is checked, and nItem stays 0.
    if (pSnapper->IsSnapOn())
        nItem = SnapMenuItemOfKind(pSnapper->GetKind(), &bDotted, &bTriplet);
    if (nItem != 0)
        pPopup->CheckMenuItem(nItem, MF_BYCOMMAND | MF_CHECKED);
    pPopup->CheckMenuItem(kCmdSnapDotted, MF_BYCOMMAND | (bDotted ? MF_CHECKED : MF_UNCHECKED));
    pPopup->CheckMenuItem(kCmdSnapTriplet, MF_BYCOMMAND | (bTriplet ? MF_CHECKED : MF_UNCHECKED));
    // A measure and Slice have no dotted or triplet form. With snapping off both items stay
    // enabled.
    const BOOL bGrey = nItem == kCmdSnapMeasure || nItem == kCmdSnapSlice;
    pPopup->EnableMenuItem(kCmdSnapDotted, MF_BYCOMMAND | (bGrey ? MF_GRAYED : MF_ENABLED));
    pPopup->EnableMenuItem(kCmdSnapTriplet, MF_BYCOMMAND | (bGrey ? MF_GRAYED : MF_ENABLED));
}

void CPSEQControlsView2::ShowSnapMenu()
{
    CMenu menu;
    CMenu* pPopup = menu.LoadMenu(kMenuSnap) ? menu.GetSubMenu(0) : nullptr;
    if (pPopup && m_pSnapGrid)
    {
        PrepareSnapMenu(pPopup);
        // The current item and its marks are worked out again, because PrepareSnapMenu does not
        // hand them back and a modifier choice needs them as its base.
        CSnapper* pSnapper = GetCurrentSnapper();
        BOOL bDotted = FALSE;
        BOOL bTriplet = FALSE;
        UINT nItem = 0;
        if (pSnapper->IsSnapOn())
            nItem = SnapMenuItemOfKind(pSnapper->GetKind(), &bDotted, &bTriplet);
        const CRect rc = m_pSnapGrid->GetRect();
        CPoint pt(rc.left, rc.bottom);
        ClientToScreen(&pt);
        const UINT nChoice = static_cast<UINT>(pPopup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, this));
        if (nChoice != 0)
        {
            // A modifier keeps the note value and switches the other one off: on a dotted quarter,
            // triplet turns kind 17 into 3. A note item keeps the modifier instead: a sixteenth
            // chosen on a dotted eighth gives 18.
            if (nChoice == kCmdSnapTriplet)
            {
                bTriplet = !bTriplet;
                if (bTriplet)
                    bDotted = FALSE;
            }
            else if (nChoice == kCmdSnapDotted)
            {
                bDotted = !bDotted;
                if (bDotted)
                    bTriplet = FALSE;
            }
            else
                nItem = nChoice;
            // With no current item (snapping off) the grid becomes a measure.
            const LONG lKind = nItem == 0 ? 0 : KindOfSnapMenuItem(nItem, bDotted, bTriplet);
            if (m_pEditor)
            {
                CSnapper* pGroove = m_pEditor->GetGrooveSnapper(GetModel());
                CSnapper* pNote = m_pEditor->GetNoteSnapper();
                pGroove->SetGrid(lKind);
                pNote->SetGrid(lKind == CTimeGrid::kSlice ? 0 : lKind);
            }
            else
                pSnapper->SetGrid(lKind);
            // With the lock on, the recorder's step size follows the new grid.
            ApplySnapToStepSize(lKind);
        }
    }
    RefreshControls();
    MarkModified();
    RepaintEditorView();
}

void CPSEQControlsView2::PrepareStepSizeMenu(CMenu* pPopup)
{
    if (!pPopup)
        return;
    const int nIndex = GetRecordStepSize();
    const int nModifier = GetRecordStepModifier();
    for (int i = 0; i < 8; ++i)
        pPopup->CheckMenuItem(kStepItems[i], MF_BYCOMMAND | (i == nIndex ? MF_CHECKED : MF_UNCHECKED));
    pPopup->CheckMenuItem(kCmdStepDotted, MF_BYCOMMAND | (nModifier == kModDotted ? MF_CHECKED : MF_UNCHECKED));
    pPopup->CheckMenuItem(kCmdStepTriplet, MF_BYCOMMAND | (nModifier == kModTriplet ? MF_CHECKED : MF_UNCHECKED));
    // Greyed at a measure, where SetRecordStepModifier would refuse a modifier.
    const UINT nEnable = MF_BYCOMMAND | (nIndex == 0 ? MF_GRAYED : MF_ENABLED);
    pPopup->EnableMenuItem(kCmdStepDotted, nEnable);
    pPopup->EnableMenuItem(kCmdStepTriplet, nEnable);
}

void CPSEQControlsView2::ShowStepSizeMenu()
{
    CMenu menu;
    CMenu* pPopup = menu.LoadMenu(kMenuStepSize) ? menu.GetSubMenu(0) : nullptr;
    if (pPopup && m_pStepSize)
    {
        PrepareStepSizeMenu(pPopup);
        const CRect rc = m_pStepSize->GetRect();
        CPoint pt(rc.left, rc.bottom);
        ClientToScreen(&pt);
        const UINT nChoice = static_cast<UINT>(pPopup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, this));
        // TRUE lets the lock carry the choice over to the snap grid. A dismissed menu returns 0,
        // which matches neither a modifier nor an entry of kStepItems, so nothing is set.
        if (nChoice == kCmdStepDotted || nChoice == kCmdStepTriplet)
            SetRecordStepModifier(nChoice == kCmdStepDotted ? kCodeDotted : kCodeTriplet, TRUE);
        else
            for (int i = 0; i < 8; ++i)
                if (kStepItems[i] == nChoice)
                    SetRecordStepSize(i, TRUE);
    }
    RefreshControls();
}

// ---- The controls' update and clicks ----

void CPSEQControlsView2::UpdateSnapControl(CNWControl* pControl, int nUserId, int nKind)
{
    // The lock, the step size and the snap grid do not apply to step patterns, so their controls
    // are greyed for kind 1.
    const BOOL bNotStep = nKind != 1;
    switch (nUserId)
    {
    case kLock:
        pControl->SetEnabled(bNotStep);
        // Shows the stored state on the lock button again; the value itself does not change.
        SetLock(m_dLock);
        break;
    case kStepSize:
        pControl->SetEnabled(bNotStep);
        pControl->SetName(GetStepSizeText(GetRecordStepSize(), GetRecordStepModifier()));
        break;
    case kSnapGrid:
        pControl->SetEnabled(bNotStep);
        if (m_pEditor)
            pControl->SetName(GetSnapGridText());
        break;
    case kSnapOn:
        pControl->SetEnabled(bNotStep);
        if (m_pEditor)
            pControl->SetValue(GetCurrentSnapper()->IsSnapOn() ? 1.0 : 0.0, FALSE);
        break;
    case kStepSizeDown:
        // The two step arrows grey where StepSizeCoarser and StepSizeFiner return FALSE: at the
        // plain measure and at size 7 triplet.
        pControl->SetEnabled(GetRecordStepSize() != 0 || GetRecordStepModifier() != kModPlain);
        break;
    case kStepSizeUp:
        pControl->SetEnabled(GetRecordStepSize() != 7 || GetRecordStepModifier() != kModTriplet);
        break;
    case kSnapCoarser:
        pControl->SetEnabled(m_pEditor && GetCurrentSnapper()->GetKind() != 0);
        break;
    case kSnapFiner:
        // The fine end depends on the pattern: a groove clip can go past 23 to Slice, other kinds
        // stop at 23. This matches the -2 rule in FinerKind.
        pControl->SetEnabled(GetCurrentSnapper()->GetKind() != (nKind == 3 ? CTimeGrid::kSlice : 23));
        break;
    default:
        break;
    }
}

// CPSEQControlsView2: the second strip's window, its controls, their layout, painting and
// refresh, and its pattern commands.

#include "CPSEQControlsView2.h"

#include "CBitmapCache.h"
#include "CBitmapDropDownCtrl.h"
#include "CClipboard.h"
#include "CEditContext.h"
#include "CMidiDoc.h"
#include "CMvEditControl.h"
#include "CNWBitmapButton.h"
#include "CNWHorizGradientCtrl.h"
#include "CNWMultiBtn.h"
#include "CNWSpinner.h"
#include "COurToolTipCtrl.h"
#include "CPSEQControlsView.h"
#include "CPattern.h"
#include "CPersistArchive.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CTiler.h"
#include "CTrack.h"
#include "CTransport.h"
#include "IModelDocument.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "UiFonts.h"
#include "ViewEditFocus.h"

#include <algorithm>
#include <vector>

// Builds the controls for all pattern kinds once, hidden, and then lets the active pattern's kind
// decide which of them form the row. OnCreate makes them, OnInitialUpdate finds the parent editor
// and measures the labels, and LayoutControls places and shows the set that LayoutOf returns. A
// click or menu is dispatched by user id; the snap and step-size clicks then share one tail that
// refreshes the strip, marks the document and repaints the note grid. Model hints arrive through
// OnUpdate, which either refreshes values or also lays the row out again. m_pEditor stays null
// until the initial update, so code that may run earlier tests it first.
IMPLEMENT_DYNCREATE(CPSEQControlsView2, CNWView)

BEGIN_MESSAGE_MAP(CPSEQControlsView2, CNWView)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

namespace
{
constexpr int kBitmapLeftCap = 17178;
constexpr int kBitmapRightCap = 17179;
constexpr int kBitmapTile = 17180;
constexpr int kBitmapSizeDropDown = 16985;
constexpr int kBitmapArrowLeft = 16986;
constexpr int kBitmapArrowRight = 16987;
constexpr int kBitmapLock = 17012;
constexpr int kBitmapSnapNormal = 384;
constexpr int kBitmapSnapHot = 383;

constexpr UINT kIdsThisPatternOnly = 359;
constexpr UINT kIdsNotes = 210;
constexpr UINT kIdsStepSizeTip = 16664;
constexpr UINT kIdsSnapSizeTip = 16665;
constexpr UINT kIdsSnapToGridTip = 16579;
constexpr UINT kIdsOn = 16424;
constexpr UINT kIdsOff = 16425;
constexpr UINT kIdsLock = 16658;
constexpr UINT kIdsStepSizeDown = 236;
constexpr UINT kIdsStepSizeUp = 235;
constexpr UINT kIdsSnapDown = 238;
constexpr UINT kIdsSnapUp = 237;

constexpr int kBitmapTranspose = 399;
constexpr int kBitmapChannel = 16982;
constexpr int kBitmapFader = 16994;
constexpr int kBitmapSwing = 405;
constexpr int kBitmapSwingOn = 391;
constexpr int kBitmapDivision = 594;
constexpr int kBitmapReslice = 17117;
constexpr UINT kIdsTransposeTip = 16666;
constexpr UINT kIdsChannelTip = 16667;
constexpr UINT kIdsNoteSizeUp = 239;
constexpr UINT kIdsNoteSizeDown = 240;
constexpr UINT kIdsFlam = 207;
constexpr UINT kIdsFlamTip = 16440;
constexpr UINT kIdsGate = 208;
constexpr UINT kIdsGateTip = 16875;
constexpr UINT kIdsStepDurationTip = 16876;
constexpr UINT kIdsSwingTip = 16790;
constexpr UINT kIdsSwingEnabled = 16788;
constexpr UINT kIdsSwingDisabled = 16789;
constexpr UINT kIdsTransient = 16922;
constexpr UINT kIdsTransientTip = 16986;
constexpr UINT kIdsDivisionTip = 16987;
constexpr UINT kIdsDivisionUp = 16984;
constexpr UINT kIdsDivisionDown = 16985;
constexpr UINT kIdsReslice = 16993;
constexpr UINT kIdsBeats = 16994;
constexpr UINT kIdsBeatsTip = 16995;

constexpr int kBandLeft = 22;
constexpr int kBandRightMargin = 14;
constexpr int kCentreY = 12;
constexpr int kControlHeight = 17;
constexpr int kToolTipLength = 79;

// How a control of a layout is placed: at the band's left, after the previous control plus an
// offset, or after it plus the layout's gap.
enum Place
{
    kAtLeft,
    kAfter,
    kAfterGap
};
// One table entry, read left to right. nOffset counts only with kAfter. kAtLeft adds nothing to x,
// so it means the band's left only in the first slot, which is where the tables use it.
struct Slot
{
    int nUserId;
    Place place;
    int nOffset;
};

// The layouts by the editor's kind of the active pattern, and their fixed spacing.
const std::vector<Slot>& LayoutOf(int nKind, int* pnSpacing)
{
    using V = CPSEQControlsView2;
    // The tables are built on the first call and returned by reference. An offset of -1 lets a
    // control overlap its left neighbour by one pixel. Each of the three filled tables has exactly
    // two kAfterGap slots, and LayoutControls relies on this when it halves the free width.
    static const std::vector<Slot> kMidi = {
        {V::kThisPatternLabel, kAtLeft, 0}, {V::kTranspose, kAfter, 3},    {V::kChannel, kAfter, 3},
        {V::kNotesLabel, kAfterGap, 0},     {V::kStepSize, kAfter, 3},     {V::kStepSizeDown, kAfter, 0},
        {V::kStepSizeUp, kAfter, 0},        {V::kLock, kAfter, 0},         {V::kSnapOn, kAfter, 0},
        {V::kSnapGrid, kAfter, -1},         {V::kSnapCoarser, kAfter, 0},  {V::kSnapFiner, kAfter, 0},
        {V::kSwing, kAfterGap, 0}};
    static const std::vector<Slot> kStep = {
        {V::kThisPatternLabel, kAtLeft, 0}, {V::kTranspose, kAfter, 3},      {V::kChannel, kAfter, 3},
        {V::kNotesLabel, kAfterGap, 0},     {V::kStepDuration, kAfter, 3},   {V::kNoteSizeUp, kAfter, 0},
        {V::kNoteSizeDown, kAfter, 0},      {V::kFlam, kAfter, 3},           {V::kGate, kAfter, 3},
        {V::kSwing, kAfterGap, 0}};
    static const std::vector<Slot> kGroove = {
        {V::kThisPatternLabel, kAtLeft, 0}, {V::kTranspose, kAfter, 3},    {V::kTransient, kAfterGap, 0},
        {V::kSliceDivision, kAfter, 3},     {V::kSliceDown, kAfter, 0},    {V::kSliceUp, kAfter, 0},
        {V::kReslice, kAfter, 3},           {V::kBeats, kAfterGap, 0},     {V::kSnapOn, kAfter, -1},
        {V::kSnapGrid, kAfter, -1},         {V::kSnapCoarser, kAfter, 0},  {V::kSnapFiner, kAfter, 0}};
    static const std::vector<Slot> kNone;
    // The spacing is the sum of the table's kAfter offsets and must change with them: the MIDI row
    // has 3+3+3-1 = 8, the step row 3+3+3+3+3 = 15, the groove row 3+3+3-1-1 = 7. A stale sum
    // would make the two gaps too wide or too narrow, and the row would miss the band's right
    // edge.
    switch (nKind)
    {
    case 2:
        *pnSpacing = 8;
        return kMidi;
    case 1:
        *pnSpacing = 15;
        return kStep;
    case 3:
        *pnSpacing = 7;
        return kGroove;
    // Any other kind gets an empty table, so the layout hides every control and only the
    // background remains.
    default:
        *pnSpacing = 0;
        return kNone;
    }
}

// Makes a button without user id or name; the caller must set both, because clicks, layout and
// tooltips all find their case by the id.
CNWMultiBtn* MakeArrow(CNWControlSite* pSite, int nBitmap)
{
    auto* pButton = new CNWMultiBtn(pSite, TRUE);
    pButton->SetBitmap(nBitmap, NWMB_HOT | NWMB_PRESSED | NWMB_DISABLED, 1, 0);
    return pButton;
}

// The format resource must hold exactly one string placeholder. A number placeholder would print
// the pointer, and a second one would read an argument that was not passed.
CString FormatText(UINT nFormat, LPCWSTR pszValue)
{
    CString text;
    text.Format(LoadResString(nFormat), pszValue);
    return text;
}
}

CPSEQControlsView2::CPSEQControlsView2() = default;

CPSEQControlsView2::~CPSEQControlsView2()
{
    // A gesture cut short leaves the clip as it was before it.
    EndGroovePreview();
}

// ---- Creation ----

int CPSEQControlsView2::OnCreate(LPCREATESTRUCT lpcs)
{
    // Returning -1 makes the window's creation fail, so no controls are built on a window that is
    // going away.
    if (CNWView::OnCreate(lpcs) == -1)
        return -1;
    // Called for its effect, since the result is dropped. It comes before the controls because
    // LayoutControls does nothing as long as GetToolTipPtr returns null.
    GetToolTipCtrl();
    CreateControls();
    return 0;
}

// Only the labels, the lock and the snap and step-size controls are kept in members. The others
// live in locals here and are found later through GetControl by their user id, so an id left out
// or used twice would lose a control without any error.
void CPSEQControlsView2::CreateControls()
{
    auto label = [this](UINT nText, int nUserId) {
        auto* pLabel = new CMvEditControl(this);
        pLabel->SetUserId(nUserId);
        pLabel->SetName(LoadResString(nText));
        // The width of 60 is provisional; OnInitialUpdate replaces it with the measured width of
        // the text.
        pLabel->SetSize(CSize(60, kControlHeight), FALSE);
        return pLabel;
    };
    m_pThisPatternLabel = label(kIdsThisPatternOnly, kThisPatternLabel);
    m_pNotesLabel = label(kIdsNotes, kNotesLabel);

    m_pSnapOn = new CNWBitmapButton(this, kBitmapSnapNormal, kBitmapSnapHot, 0, TRUE, 0);
    m_pSnapOn->SetUserId(kSnapOn);
    m_pSnapOn->SetSize(CSize(23, kControlHeight), FALSE);

    m_pSnapGrid = new CBitmapDropDownCtrl(this, kBitmapSizeDropDown, 0, 0);
    m_pSnapGrid->SetUserId(kSnapGrid);
    m_pSnapGrid->SetSize(CSize(60, kControlHeight), FALSE);

    m_pLock = new CNWMultiBtn(this, TRUE);
    m_pLock->SetBitmap(kBitmapLock, NWMB_ON, 1, 0);
    m_pLock->SetUserId(kLock);
    m_pLock->SetSize(CSize(24, kControlHeight), FALSE);
    // Feeds the value the member already holds through the setter, now that the button exists.
    SetLock(m_dLock);

    m_pStepSize = new CBitmapDropDownCtrl(this, kBitmapSizeDropDown, 0, 0);
    m_pStepSize->SetUserId(kStepSize);
    m_pStepSize->SetSize(CSize(60, kControlHeight), FALSE);

    m_pStepSizeDown = MakeArrow(this, kBitmapArrowLeft);
    m_pStepSizeDown->SetUserId(kStepSizeDown);
    m_pStepSizeDown->SetName(LoadResString(kIdsStepSizeDown));
    m_pStepSizeUp = MakeArrow(this, kBitmapArrowRight);
    m_pStepSizeUp->SetUserId(kStepSizeUp);
    m_pStepSizeUp->SetName(LoadResString(kIdsStepSizeUp));
    m_pSnapCoarser = MakeArrow(this, kBitmapArrowLeft);
    m_pSnapCoarser->SetUserId(kSnapCoarser);
    m_pSnapCoarser->SetName(LoadResString(kIdsSnapDown));
    m_pSnapFiner = MakeArrow(this, kBitmapArrowRight);
    m_pSnapFiner->SetUserId(kSnapFiner);
    m_pSnapFiner->SetName(LoadResString(kIdsSnapUp));
    m_pLock->SetName(LoadResString(kIdsLock));

    auto* pChannel = new CBitmapDropDownCtrl(this, kBitmapChannel, 0, 0);
    pChannel->SetUserId(kChannel);
    pChannel->SetSize(CSize(136, kControlHeight), FALSE);

    auto* pTranspose = new CNWSpinner(this, kBitmapTranspose, 0);
    pTranspose->SetUserId(kTranspose);
    pTranspose->SetSplit(1.0f);
    pTranspose->SetHorizontalDrag();
    pTranspose->m_bLevelBar = TRUE;
    pTranspose->m_rcLevelInset.SetRect(19, 2, 2, 2);
    pTranspose->m_crLevelBar = GetSkinColor(208);
    pTranspose->SetSeparator(u"");
    pTranspose->SetDefaultValue(0.5);

    auto* pSwing = new CBitmapDropDownCtrl(this, kBitmapSwing, kBitmapSwingOn, 0);
    pSwing->SetUserId(kSwing);
    pSwing->SetSize(CSize(103, kControlHeight), FALSE);

    auto fader = [this](int nUserId, UINT nName) {
        auto* pFader = new CNWHorizGradientCtrl(this, kBitmapFader, 7, 0);
        pFader->SetUserId(nUserId);
        pFader->SetName(LoadResString(nName));
        pFader->SetDefaultValue(0.5);
        pFader->SetSize(CSize(91, kControlHeight), FALSE);
        return pFader;
    };
    CNWControl* pGate = fader(kGate, kIdsGate);
    CNWControl* pFlam = fader(kFlam, kIdsFlam);
    CNWControl* pTransient = fader(kTransient, kIdsTransient);

    auto* pStepDuration = new CBitmapDropDownCtrl(this, kBitmapSizeDropDown, 0, 0);
    pStepDuration->SetUserId(kStepDuration);
    pStepDuration->SetSize(CSize(60, kControlHeight), FALSE);
    CNWMultiBtn* pNoteSizeUp = MakeArrow(this, kBitmapArrowLeft);
    pNoteSizeUp->SetUserId(kNoteSizeUp);
    pNoteSizeUp->SetName(LoadResString(kIdsNoteSizeUp));
    CNWMultiBtn* pNoteSizeDown = MakeArrow(this, kBitmapArrowRight);
    pNoteSizeDown->SetUserId(kNoteSizeDown);
    pNoteSizeDown->SetName(LoadResString(kIdsNoteSizeDown));

    auto* pDivision = new CBitmapDropDownCtrl(this, kBitmapDivision, 0, 0);
    pDivision->SetUserId(kSliceDivision);
    pDivision->SetSize(CSize(60, kControlHeight), FALSE);
    CNWMultiBtn* pSliceDown = MakeArrow(this, kBitmapArrowLeft);
    pSliceDown->SetUserId(kSliceDown);
    pSliceDown->SetName(LoadResString(kIdsDivisionUp));
    CNWMultiBtn* pSliceUp = MakeArrow(this, kBitmapArrowRight);
    pSliceUp->SetUserId(kSliceUp);
    pSliceUp->SetName(LoadResString(kIdsDivisionDown));

    auto* pReslice = new CNWMultiBtn(this, TRUE);
    pReslice->SetBitmap(kBitmapReslice, NWMB_HOT | NWMB_PRESSED | NWMB_DISABLED, 1, 0);
    pReslice->SetUserId(kReslice);
    pReslice->SetName(LoadResString(kIdsReslice));

    auto* pBeats = new CNWSpinner(this, kBitmapDivision, 0);
    pBeats->SetUserId(kBeats);
    pBeats->SetSplit(0.75f);
    pBeats->SetLeftRightHalves();
    pBeats->SetName(LoadResString(kIdsBeats));
    pBeats->SetDefaultValue(0.5);

    // The texts these controls show: the transpose's name carries its value; the faders and
    // the beats show their name and their value.
    auto showTexts = [](CNWControl* p, DWORD dwStyle) {
        // The current look is read first and the style bits are added to it, so colours and styles
        // set earlier survive. The NWS_ constants are bit numbers, not masks, which is why the
        // callers shift 1 by them.
        NWAppearance look{};
        p->GetColors(&look);
        look.dwStyle |= dwStyle;
        p->SetColors(look);
    };
    showTexts(pTranspose, 1u << NWS_NAME);
    for (CNWControl* p : {pGate, pFlam, pTransient, static_cast<CNWControl*>(pBeats)})
        showTexts(p, (1u << NWS_NAME) | (1u << NWS_VALUE));

    // Tab order as the strip lists them.
    for (CNWControl* p : std::initializer_list<CNWControl*>{
             pChannel, pTranspose, pSwing, pGate, m_pThisPatternLabel, m_pNotesLabel, pStepDuration, pFlam, m_pSnapOn, m_pSnapGrid,
             m_pLock, m_pStepSize, m_pStepSizeDown, m_pStepSizeUp, m_pSnapCoarser, m_pSnapFiner, pNoteSizeUp, pNoteSizeDown,
             pTransient, pDivision, pSliceDown, pSliceUp, pBeats, pReslice})
    {
        // Hidden from the start, so that nothing appears at an unset position before
        // LayoutControls has chosen the row for the pattern's kind.
        p->SetVisible(FALSE);
        AddControl(p, TRUE, FALSE);
    }
}

CNWControl* CPSEQControlsView2::GetControl(int nUserId) const
{
    // A linear search in which the first match wins, so ids must be unique within the strip. An id
    // that no control has gives null, and LayoutControls skips such a slot.
    for (CNWControl* p : const_cast<CPSEQControlsView2*>(this)->m_controls)
        if (p->GetUserId() == nUserId)
            return p;
    return nullptr;
}

// ---- Helpers ----

CMidiDoc* CPSEQControlsView2::GetModel() const
{
    return ModelOf(GetDocument());
}

int CPSEQControlsView2::GetKind() const
{
    // The kind selects the row and the background: 1 is the step layout, 2 the MIDI layout and 3
    // the groove layout. It is asked for anew on each call and not cached here, so it follows a
    // change of the active pattern.
    return GetActivePatternKind(GetModel());
}

void CPSEQControlsView2::MarkModified()
{
    // Without a window the document is not asked for at all, so a call before creation or after
    // destruction does nothing.
    if (CDocument* pDoc = m_hWnd ? GetDocument() : nullptr)
        pDoc->SetModifiedFlag(TRUE);
}

void CPSEQControlsView2::RepaintEditorView()
{
    // Does nothing before the initial update has found the editor, or while the editor has no grid
    // view. FALSE leaves the background unerased, which avoids flicker.
    if (CPatternEditorView* pView = m_pEditor ? m_pEditor->GetEditorView() : nullptr)
        pView->Invalidate(FALSE);
}

// Brings the controls' states up to date. Which controls belong in the row is decided in
// LayoutControls, so a hint that can change the pattern's kind runs both, as OnUpdate does.
void CPSEQControlsView2::RefreshControls()
{
    RecalcControls();
    for (CNWControl* p : GetControls())
        p->RequestLayout();
    InvalidateHost();
}

// ---- Layout and painting ----

void CPSEQControlsView2::LayoutControls()
{
    // A layout request can come before the window or its tooltip control exists; it is dropped,
    // and OnInitialUpdate lays the row out later.
    if (!m_hWnd || !GetToolTipPtr())
        return;
    CRect client;
    GetClientRect(&client);
    // The row keeps 22 pixels free at the left and 14 at the right. A client 1000 pixels wide
    // gives a band from 22 to 986, which is 964 wide.
    m_rcBand.SetRect(client.left + kBandLeft, client.top, client.right - kBandRightMargin, client.bottom);
    int nSpacing = 0;
    const std::vector<Slot>& slots = LayoutOf(GetKind(), &nSpacing);
    // The widths are summed before anything is placed, because the gaps depend on the whole row.
    // Labels must therefore have their measured size by now.
    int nSum = 0;
    for (const Slot& slot : slots)
        if (CNWControl* p = GetControl(slot.nUserId))
            nSum += p->GetSize().cx;
    // What the controls and fixed offsets leave is split between the row's two gaps. With a band
    // of 964, controls of 700 in total and a spacing of 15, 249 pixels remain and each gap gets
    // 124; the odd pixel is dropped. In a window too narrow for the row the gap is 0, not
    // negative, so controls do not slide over each other.
    const int nGap = std::max(0, (m_rcBand.Width() - nSum - nSpacing) / 2);
    // All are hidden first because the table names only the controls of the present kind; those of
    // the previous kind would otherwise stay visible.
    for (CNWControl* p : GetControls())
        p->SetVisible(FALSE);
    int x = m_rcBand.left;
    for (const Slot& slot : slots)
    {
        CNWControl* p = GetControl(slot.nUserId);
        if (!p)
            continue;
        if (slot.place == kAfter)
            x += slot.nOffset;
        else if (slot.place == kAfterGap)
            x += nGap;
        const CSize size = p->GetSize();
        // Centres each control on row 12 whatever its height: a height of 17 gives a top of 12 - 8
        // = 4.
        p->SetPosition(CPoint(x, kCentreY - size.cy / 2), FALSE);
        // A control past the band's right edge stays hidden.
        p->SetVisible(x + size.cx <= m_rcBand.right);
        // x also moves on past a control that was just hidden. A narrower one after it therefore
        // cannot slip into the space, and the row is cut off at one point.
        x += size.cx;
    }
    InvalidateHost();
}

void CPSEQControlsView2::OnDraw(CDC* pDC)
{
    CRect clip;
    pDC->GetClipBox(&clip);
    // An empty clip needs no painting, and a bitmap of zero size would be of no use.
    if (clip.IsRectEmpty())
        return;
    CDC memDC;
    CBitmap bitmap;
    // If the off-screen bitmap cannot be made, this paint is skipped and the old pixels stay on
    // screen.
    if (!memDC.CreateCompatibleDC(pDC) || !bitmap.CreateCompatibleBitmap(pDC, clip.Width(), clip.Height()))
        return;
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    // The bitmap is only as large as the clip, but everything below draws in client coordinates.
    // Moving the origin maps them: with a clip starting at x = 200, client x = 250 lands in bitmap
    // column 50. The final copy therefore names clip.left and clip.top as its source as well.
    memDC.SetWindowOrg(clip.left, clip.top);
    CRect client;
    GetClientRect(&client);
    const int nKind = GetKind();
    // There are three backgrounds: the strip's own tile for a pattern of kind 1 to 3, the editor's
    // tiled background for other kinds, and a flat colour while no editor has been found.
    if (m_pEditor && nKind >= 1 && nKind <= 3)
    {
        CTiler tiler;
        tiler.SetBitmap(kBitmapTile);
        tiler.Tile(&memDC, client);
    }
    else if (m_pEditor)
        m_pEditor->PaintTiledBackground(&memDC, client);
    else
        memDC.FillSolidRect(&client, RGB(168, 170, 202));
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    // Draws one cached bitmap at the top edge. An x below zero means flush with the right edge,
    // which needs the bitmap's width and so is worked out inside. AddRef and Release stay paired
    // even when the lookup finds nothing.
    auto blit = [&](int nId, int x) {
        pCache->AddRef(nId);
        if (CBitmap* pBitmap = pCache->Lookup(nId); pBitmap && pBitmap->GetSafeHandle())
        {
            CDC src;
            if (src.CreateCompatibleDC(&memDC))
            {
                const CSize size = GetBitmapSize(pBitmap);
                CBitmap* pPrev = src.SelectObject(pBitmap);
                memDC.BitBlt(x < 0 ? client.right - size.cx : x, client.top, size.cx, size.cy, &src, 0, 0, SRCCOPY);
                // A bitmap can be selected into only one device context at a time, so the shared
                // cached one has to be let go before its next use.
                src.SelectObject(pPrev);
            }
        }
        pCache->Release(nId);
    };
    // The caps are drawn over the tiled background and the controls over both, so this order must
    // stay.
    blit(kBitmapLeftCap, client.left);
    blit(kBitmapRightCap, -1);
    Paint(&memDC);
    pDC->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memDC, clip.left, clip.top, SRCCOPY);
    // The bitmap is destroyed before memDC because it was declared later, and GDI does not delete
    // a bitmap that is still selected. Putting the old one back frees it.
    memDC.SelectObject(pOld);
}

// ---- The view ----

void CPSEQControlsView2::OnInitialUpdate()
{
    // The cast gives null when the parent is of another type; the strip then paints its flat
    // colour and skips the steps that need an editor.
    m_pEditor = dynamic_cast<CPatternEditorSplitter*>(GetParent());
    // Every text in a font of its own made from the small UI font.
    LOGFONT lf{};
    // When the small font has not been created, the controls keep the font they have.
    if (g_fontSmall.GetSafeHandle() && g_fontSmall.GetLogFont(&lf))
        for (CNWControl* p : GetControls())
            p->SetFont(lf);
    // The labels are as wide as their texts.
    if (CDC* pDC = GetDC())
    {
        // Measures with the small font that the labels were just given, or with the normal control
        // font when it is missing. Another font here would cut the text off or leave a hole after
        // it.
        CFont* pOld = pDC->SelectObject(g_fontSmall.GetSafeHandle() ? &g_fontSmall : CNWControl::GetNormalFont());
        for (CMvEditControl* pLabel : {m_pThisPatternLabel, m_pNotesLabel})
            pLabel->SetSize(CSize(pDC->GetTextExtent(pLabel->GetName()).cx, kControlHeight), FALSE);
        pDC->SelectObject(pOld);
        ReleaseDC(pDC);
    }
    // The note snapper starts at the recorder's step size.
    if (IsLocked())
        ApplyStepSizeToSnap(GetRecordStepSize(), GetRecordStepModifier());
    CNWView::OnInitialUpdate();
    // The framework's first OnUpdate comes with hint 0, which matches no bit tested there, so the
    // first refresh and layout are asked for here. They follow the label measuring because the
    // layout adds up the widths.
    RefreshControls();
    LayoutControls();
}

void CPSEQControlsView2::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    // Hints are tested as bits, and the wider reaction wins. Hint 6 is 4 + 2 and so lays the row
    // out again, while a plain 2 only refreshes the controls. A hint with none of these bits, such
    // as 0x8, is ignored.
    if (lHint & (0x4 | 0x40))
    {
        RefreshControls();
        LayoutControls();
        Invalidate(FALSE);
    }
    else if (lHint & (0x1 | 0x2 | 0x20 | 0x400))
        RefreshControls();
}

// Before the control sees the press, the note grid is made the active edit target and the
// clipboard is pointed at the pattern editor. Edit commands that follow a click on the strip then
// go to the notes and not to the strip.
void CPSEQControlsView2::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_pEditor)
    {
        if (CPatternEditorView* pGrid = m_pEditor->GetEditorView())
            if (CEditContext* pContext = GetViewEditContext(GetDocument()))
                if (pContext->GetActiveTarget() != pGrid)
                    pContext->SetActiveTarget(pGrid);
        if (CTransport* pTransport = GetTransport())
            if (CClipboard* pClipboard = pTransport->GetClipboard())
                pClipboard->SetTargetKind(CClipboard::KIND_PATTERN_EDITOR);
    }
    CNWView::OnLButtonDown(nFlags, point);
}

LRESULT CPSEQControlsView2::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    // TRUE also disables child controls whose command has no handler.
    UpdateDialogControls(this, TRUE);
    return 0;
}

// ---- The site ----

void CPSEQControlsView2::OnControlLayout(CNWControl* pControl)
{
    CMidiDoc* pModel = GetModel();
    // Without a model, or with nothing in the pattern editor, the control keeps its last state,
    // since there is no pattern to read values from.
    if (!pControl || !pModel || (m_pEditor && IsPatternEditorEmpty(pModel)))
        return;
    const int nKind = GetKind();
    const int nUserId = pControl->GetUserId();
    // The snap, lock and recorder step-size controls are updated in one method and those showing
    // the pattern's own values in another. A new snap control must be listed here, or it goes to
    // the pattern side.
    switch (nUserId)
    {
    case kLock:
    case kStepSize:
    case kSnapGrid:
    case kSnapOn:
    case kStepSizeDown:
    case kStepSizeUp:
    case kSnapCoarser:
    case kSnapFiner:
        UpdateSnapControl(pControl, nUserId, nKind);
        break;
    default:
        UpdatePatternControl(pControl, nUserId, nKind);
        break;
    }
}

void CPSEQControlsView2::OnControlClicked(CNWControl* pControl, UINT)
{
    // A hidden control belongs to another pattern kind or did not fit in the band, so a click on
    // it must not change anything.
    if (!pControl || !pControl->IsVisible())
        return;
    switch (pControl->GetUserId())
    {
    case kLock:
        // The lock is kept as a number, 1.0 for locked and 0.0 for open. After the switch the
        // recorder's step size is handed to the snap side again. This case returns before the
        // shared tail and does not repaint the note grid.
        SetLock(IsLocked() ? 0.0 : 1.0);
        ApplyStepSizeToSnap(GetRecordStepSize(), GetRecordStepModifier());
        RefreshControls();
        MarkModified();
        return;
    case kSnapOn:
        if (m_pEditor)
        {
            // The new state comes from the note snapper alone and is written to both snappers, so
            // they agree after the click even if they differed before.
            const BOOL bOn = !m_pEditor->GetNoteSnapper()->IsSnapOn();
            m_pEditor->GetNoteSnapper()->SetSnapOn(bOn);
            m_pEditor->GetGrooveSnapper(GetModel())->SetSnapOn(bOn);
        }
        break;
    case kStepSizeDown:
    case kStepSizeUp:
    {
        // The index and modifier are copies that the step functions change in place. They are
        // stored and passed on to the snap grid only when a move is reported; otherwise the
        // recorder keeps its size.
        int nIndex = GetRecordStepSize();
        int nModifier = GetRecordStepModifier();
        const BOOL bMoved = pControl->GetUserId() == kStepSizeUp ? StepSizeFiner(&nIndex, &nModifier)
                                                                 : StepSizeCoarser(&nIndex, &nModifier);
        if (bMoved)
        {
            PutStepSize(nIndex, nModifier);
            ApplyStepSizeToSnap(nIndex, nModifier);
        }
        break;
    }
    case kSnapCoarser:
    case kSnapFiner:
        MoveSnapGrid(pControl->GetUserId() == kSnapFiner);
        break;
    default:
        // The pattern controls return here without reaching the refresh, modified flag and repaint
        // below.
        OnPatternControlClicked(pControl);
        return;
    }
    RefreshControls();
    MarkModified();
    RepaintEditorView();
}

void CPSEQControlsView2::OnControlContextMenu(CNWControl* pControl, UINT, CMenu*)
{
    if (!pControl)
        return;
    switch (pControl->GetUserId())
    {
    case kStepSize:
        ShowStepSizeMenu();
        break;
    case kSnapGrid:
        ShowSnapMenu();
        break;
    default:
        OnPatternControlMenu(pControl);
        break;
    }
}

CString CPSEQControlsView2::GetToolTipText(CNWControl* pControl)
{
    CString text;
    if (!pControl)
        return text;
    switch (pControl->GetUserId())
    {
    case kStepSize:
        // The step-size drop-down carries its current choice as its name, so the tip shows that
        // choice inside the format text.
        text = FormatText(kIdsStepSizeTip, pControl->GetName());
        break;
    case kSnapGrid:
        text = FormatText(kIdsSnapSizeTip, pControl->GetName());
        break;
    case kSnapOn:
        text = FormatText(kIdsSnapToGridTip, LoadResString(pControl->GetValue() != 0.0 ? kIdsOn : kIdsOff));
        break;
    case kLock:
    case kStepSizeDown:
    case kStepSizeUp:
    case kSnapCoarser:
    case kSnapFiner:
    case kNoteSizeUp:
    case kNoteSizeDown:
    case kSliceDown:
    case kSliceUp:
    case kReslice:
        text = pControl->GetName();
        break;
    case kTranspose:
    {
        CString value;
        FormatValueText(pControl, &value);
        text = FormatText(kIdsTransposeTip, value);
        break;
    }
    case kChannel:
        // Without an active instance the channel tip stays empty.
        if (GetActiveInstance())
            text = FormatText(kIdsChannelTip, pControl->GetName());
        break;
    case kGate:
    case kFlam:
    {
        CString value;
        FormatValueText(pControl, &value);
        text = FormatText(pControl->GetUserId() == kGate ? kIdsGateTip : kIdsFlamTip, value);
        break;
    }
    case kTransient:
    {
        CString value;
        FormatValueText(pControl, &value);
        text = FormatText(kIdsTransientTip, value);
        break;
    }
    case kStepDuration:
        text = FormatText(kIdsStepDurationTip, pControl->GetName());
        break;
    case kSliceDivision:
        text = FormatText(kIdsDivisionTip, pControl->GetName());
        break;
    case kSwing:
        text = FormatText(kIdsSwingTip, LoadResString(pControl->GetValue() != 0.0 ? kIdsSwingEnabled : kIdsSwingDisabled));
        break;
    case kBeats:
    {
        CPattern* pPattern = GetActivePattern();
        // The format takes a number here, hence the cast to int. With no active pattern the
        // control's own display text is used.
        if (pPattern)
            text.Format(LoadResString(kIdsBeatsTip), static_cast<int>(pPattern->GetGrooveBeats()));
        else
            pControl->GetDisplayText(&text);
        break;
    }
    default:
        break;
    }
    // The tooltip structure's text buffer holds 80 characters with the closing zero, so 79 is the
    // longest text that fits.
    return text.Left(kToolTipLength);
}

BOOL CPSEQControlsView2::OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT*)
{
    CNWControl* pControl = ControlFromId(static_cast<int>(nId));
    COurToolTipCtrl* pTip = GetToolTipPtr();
    if (pControl == nullptr || pTip == nullptr)
        return TRUE;
    // The id is turned back into a control first. TRUE is returned whether or not one was found,
    // which marks the request as handled and stops the search for another handler.
    pTip->SetDispInfoText(reinterpret_cast<NMTTDISPINFO*>(pNMHDR), GetToolTipText(pControl));
    return TRUE;
}

// ---- Settings ----

namespace
{
// {1247308F-E554-4943-9A8D-7DAC3263FCDA}: the control strips' identifier.
constexpr GUID kStripId = {0x1247308F, 0xE554, 0x4943, {0x9A, 0x8D, 0x7D, 0xAC, 0x32, 0x63, 0xFC, 0xDA}};
}

HRESULT CPSEQControlsView2::Save(CPersistArchive* pArchive, int)
{
    if (!pArchive)
        return E_POINTER;
    // Serialize is used for both reading and writing and takes its value by reference, so the
    // constant identifier is copied into a local.
    GUID id = kStripId;
    LONG lValue = 0;
    HRESULT hr;
    // Writes the identifier and then a LONG, stopping at the first failure. Load reads the two in
    // the same order; leaving one out on either side would shift the data that follows in the
    // archive.
    if (FAILED(hr = pArchive->Serialize(id)) || FAILED(hr = pArchive->Serialize(lValue)))
        return hr;
    return S_OK;
}

HRESULT CPSEQControlsView2::Load(int, CPersistArchive* pArchive, int)
{
    if (!pArchive)
        return E_POINTER;
    // The identifier is checked first, so a block that belongs to something else is refused before
    // its value is read.
    HRESULT hr = ReadBlockId(pArchive, kStripId);
    if (FAILED(hr))
        return hr;
    LONG lValue = 0;
    if (FAILED(hr = pArchive->Serialize(lValue)))
        return hr;
    // Settings may be loaded before the initial update; the refresh is then left to
    // OnInitialUpdate.
    if (m_pEditor)
        RefreshControls();
    return S_OK;
}

// ---- Pattern commands ----

HRESULT CPSEQControlsView2::SetStepDuration(int nCommand)
{
    constexpr int kDotted = 32848;
    constexpr int kTriplet = 32849;
    // Maps each menu command to the step multiplier it stores; 32842, for instance, stores 12. The
    // dotted and triplet commands are handled apart because they change only the modifier.
    constexpr struct
    {
        int nCommand;
        LONG lMult;
    } kMultipliers[] = {{32842, 12}, {32843, 11}, {32844, 10}, {32845, 9}, {32846, 8}, {32847, 7}, {32919, 6}, {32920, 5}};
    CMidiDoc* pModel = GetModel();
    CPattern* pPattern = nullptr;
    // No active pattern is not an error: S_FALSE tells the caller that nothing was changed.
    if (!pModel || pModel->GetActivePattern(&pPattern) != S_OK || !pPattern)
        return S_FALSE;
    if (nCommand == kDotted || nCommand == kTriplet)
    {
        // A step pattern's own modifier: 2 dotted, 1 triplet.
        const LONG lValue = nCommand == kDotted ? 2 : 1;
        // Choosing the modifier that is already set takes it off. A dotted pattern (2) given the
        // dotted command goes to 0, and given the triplet command goes to 1, so the two never
        // apply together.
        const LONG lMod = pPattern->GetStepMod() == lValue ? 0 : lValue;
        // The position of the one non-null pointer says which attribute is set: the modifier is
        // the eighth argument, the multiplier below the seventh. Moving it by one place would
        // address another attribute.
        return pModel->SetPatternAttributes(pPattern->GetId(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &lMod,
                                            nullptr, nullptr, nullptr);
    }
    for (const auto& entry : kMultipliers)
        if (entry.nCommand == nCommand)
            return pModel->SetPatternAttributes(pPattern->GetId(), nullptr, nullptr, nullptr, nullptr, nullptr, &entry.lMult,
                                                nullptr, nullptr, nullptr, nullptr);
    // Reached only for a command that is neither a modifier nor in the table.
    return E_INVALIDARG;
}

HRESULT CPSEQControlsView2::SendPatternToTrack()
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_FAIL;
    CPattern* pPattern = GetActivePattern();
    // The result 1 equals S_FALSE, which a FAILED test does not catch. A caller that needs to know
    // whether the pattern was placed must compare with 0.
    if (pModel->GetTrackCount() == 0 || !pPattern)
        return 1;
    // The active container's track, else the first.
    CTrack* pTrack = nullptr;
    const short nContainer = pModel->GetActiveContainerId();
    // -1 means that no container is active. An active container whose track cannot be fetched
    // falls back to the first track in the same way.
    if (nContainer == -1 || FAILED(pModel->GetTrack(nContainer, &pTrack)) || !pTrack)
        if (FAILED(pModel->GetTrackByIndex(0, &pTrack)) || !pTrack)
            return 1;
    // From the now time (modulo the pattern in preview) for the pattern's duration, computed
    // wide and kept within the tick range.
    const LONG lStart = CPSEQControlsView::PlacementTime(pPattern);
    // The sum is 64 bits wide because a late start could overflow a LONG: 0x7FFFFF00 plus 0x200 is
    // 0x80000100, which the next step cuts to 0x7FFFFFFF. A duration of 0 counts as one tick, so
    // the instance is not empty.
    const LONGLONG llEnd = static_cast<LONGLONG>(lStart) + std::max<LONGLONG>(1, pPattern->GetDuration());
    CPatternInstance instance(pPattern);
    if (FAILED(instance.SetStart(lStart)) || FAILED(instance.SetEnd(static_cast<LONG>(std::min<LONGLONG>(llEnd, 0x7FFFFFFF)))))
        return 1;
    // The track makes its own undoable command for the addition.
    if (FAILED(pTrack->AddPatternInstance(instance, TRUE, nullptr)))
        return 1;
    // Reached only once the track has accepted the instance, so a refused one does not become
    // active.
    pModel->SetActivePatternInstanceNoUndo(static_cast<LONG>(instance.GetInstanceId()));
    return 0;
}

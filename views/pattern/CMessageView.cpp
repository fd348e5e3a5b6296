// CMessageView: the pattern editor's message strip.

#include "CMessageView.h"

#include "CMemDC.h"
#include "CMidiDoc.h"
#include "CNWLabelButton.h"
#include "CPSEQBlackSplitterWnd.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "IModelDocument.h"
#include "NWAppearance.h"
#include "SkinColors.h"
#include "UiFonts.h"

#include <utility>

IMPLEMENT_DYNCREATE(CMessageView, CNWView)

BEGIN_MESSAGE_MAP(CMessageView, CNWView)
    ON_WM_CREATE()
END_MESSAGE_MAP()

namespace
{
constexpr int kFillColour = 110;
constexpr int kEdgeColour = 108;
constexpr int kTextColour = 193;
constexpr int kGreyTextColour = 194;
constexpr int kLongestText = 127;  // the labels show their whole message
}

CMessageView::CMessageView() = default;

CMessageView::~CMessageView() = default;

// Starts from the label's current appearance and overrides selected fields, so whatever is not set
// here keeps the value the label came with.
CNWLabelButton* CMessageView::MakeLabel(int nAlign)
{
    auto* pLabel = new CNWLabelButton(this, TRUE);
    NWAppearance look;
    pLabel->GetColors(&look);
    look.crFace = ::GetSysColor(COLOR_BTNFACE);
    look.crFaceOn = ::GetSysColor(COLOR_BTNFACE);
    look.crFaceDisabled = ::GetSysColor(COLOR_BTNFACE);
    look.crText = GetSkinColor(kTextColour);
    look.crTextOn = GetSkinColor(kTextColour);
    look.crTextDisabled = GetSkinColor(kGreyTextColour);
    // The name in the label's own font over the strip's fill, no hover state.
    look.dwStyle = (1u << NWS_NAME) | (1u << NWS_TRANSPARENT) | (1u << NWS_OWNFONT);
    look.nTextAlign = nAlign;
    look.nTextMargin = 0;
    look.nShortNameLength = kLongestText;
    look.nLongNameLimit = kLongestText;
    look.dwMask = NWM_FACE | NWM_FACEON | NWM_FACEDISABLED | NWM_TEXT | NWM_TEXTON | NWM_TEXTDISABLED | NWM_NAME | NWM_HOTTRACK |
                  NWM_TEXTALIGN | NWM_TEXTMARGIN | NWM_TRANSPARENT | NWM_OWNFONT;
    pLabel->SetColors(look);
    LOGFONT lf = {};
    // The shared normal font is tried first, then the controls' normal font. If neither can be
    // described, the label keeps its own.
    if (g_fontNormal.GetSafeHandle() && g_fontNormal.GetLogFont(&lf))
        pLabel->SetFont(lf);
    else if (CFont* pFont = CNWControl::GetNormalFont(); pFont && pFont->GetLogFont(&lf))
        pLabel->SetFont(lf);
    // The site owns the label from here on, so the pointers kept by this view are never deleted by
    // it.
    AddControl(pLabel, TRUE, FALSE);
    return pLabel;
}

int CMessageView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CNWView::OnCreate(lpcs) == -1)
        return -1;
    GetToolTipCtrl();
    // Both labels are null until this point, which is why RefreshLabels and LayoutControls test
    // for them. Alignment 0 is left and 2 is right.
    m_pFirst = MakeLabel(0);
    m_pSecond = MakeLabel(2);
    return 0;
}

// Returns 1 when there is no project or nothing is being edited. That is a success code, so
// SUCCEEDED cannot tell it from a found pattern: callers must compare with S_OK, as SetMessages
// does, or test the pointer, as OnDraw does. In that case *ppPattern is null and *pName is left
// untouched.
HRESULT CMessageView::GetEditedPattern(CPattern** ppPattern, CString* pName)
{
    if (!ppPattern)
        return E_POINTER;
    *ppPattern = nullptr;
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (!pModel)
        return 1;
    CPattern* pPattern = nullptr;
    if (SUCCEEDED(pModel->GetActivePattern(&pPattern)) && pPattern)
    {
        *ppPattern = pPattern;
        if (pName)
            *pName = pPattern->GetName();
        return S_OK;
    }
    // Reached only without an active pattern; -1 means that no container is active either. For a
    // container the name handed out is the automation's label, not the pattern's own name.
    const short nContainer = pModel->GetActiveContainerId();
    if (nContainer != -1)
    {
        CString strLabel;
        if (SUCCEEDED(pModel->GetContainerAutomation(nContainer, &pPattern, &strLabel)) && pPattern)
        {
            *ppPattern = pPattern;
            if (pName)
                *pName = strLabel;
            return S_OK;
        }
    }
    return 1;
}

void CMessageView::SetMessages(LPCWSTR pszFirst, LPCWSTR pszSecond)
{
    // A null text is stored as an empty one.
    m_strFirst = pszFirst ? pszFirst : u"";
    m_strSecond = pszSecond ? pszSecond : u"";
    CPattern* pPattern = nullptr;
    // The text is dropped here rather than hidden while drawing, so a later switch to another kind
    // of pattern does not bring it back; the next SetMessages call has to supply it.
    if (GetEditedPattern(&pPattern, nullptr) == S_OK && pPattern &&
        (pPattern->GetType() == PATTERN_AUDIO || pPattern->GetType() == PATTERN_GROOVE))
        m_strFirst.Empty();
    RefreshLabels();
}

void CMessageView::RefreshLabels()
{
    // The site's own refresh asks no control for its layout: each label is asked here.
    for (CNWLabelButton* pLabel : {m_pFirst, m_pSecond})
        if (pLabel)
            pLabel->RequestLayout();
}

// The labels pull their text: RequestLayout leads here, and the stored string is copied into the
// label that asked. Changing m_strFirst or m_strSecond therefore shows nothing until RefreshLabels
// runs.
void CMessageView::OnControlLayout(CNWControl* pControl)
{
    // Without a project the labels keep what they show.
    if (!pControl || !ModelOf(GetDocument()))
        return;
    if (pControl == m_pFirst)
        m_pFirst->SetName(m_strFirst);
    else if (pControl == m_pSecond)
        m_pSecond->SetName(m_strSecond);
}

void CMessageView::LayoutControls()
{
    if (!m_hWnd || !m_pFirst || !m_pSecond)
        return;
    CRect rc;
    GetClientRect(&rc);
    rc.DeflateRect(4, 2);
    // A strip narrower than 8 or lower than 4 pixels would turn the rectangle inside out after the
    // deflation, so it is reduced to an empty one.
    if (rc.right < rc.left)
        rc.right = rc.left;
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    CRect rcLeft = rc;
    // An odd pixel goes to the right label. A client width of 201 leaves 4 to 197 after the
    // margins, 193 wide: the left label gets 4 to 100 and the right one 100 to 197.
    rcLeft.right = rc.left + rc.Width() / 2;
    CRect rcRight = rc;
    rcRight.left = rcLeft.right;
    for (const auto& [pLabel, rcLabel] : {std::pair<CNWLabelButton*, CRect>{m_pFirst, rcLeft}, {m_pSecond, rcRight}})
    {
        pLabel->SetPosition(rcLabel.TopLeft(), FALSE);
        pLabel->SetSize(rcLabel.Size(), FALSE);
    }
    Invalidate(FALSE);
}

void CMessageView::OnInitialUpdate()
{
    CNWView::OnInitialUpdate();
    // Stays null unless the parent is the inner splitter and its parent the editor's splitter.
    // OnDraw then takes its early return, so the labels are not painted.
    m_pSplitter = nullptr;
    if (CWnd* pInner = GetParent(); pInner && dynamic_cast<CPSEQBlackSplitterWnd*>(pInner))
        m_pSplitter = dynamic_cast<CPatternEditorSplitter*>(pInner->GetParent());
    RefreshLabels();
    LayoutControls();
}

void CMessageView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    // Either of the bits 0x40 and 0x4 makes the labels take their stored texts again.
    if (lHint & 0x44)
        RefreshLabels();
    if (lHint & 0x1)
        Invalidate(FALSE);
}

void CMessageView::OnDraw(CDC* pDC)
{
    if (!pDC)
        return;
    CMemDC memDC(pDC);
    if (memDC.GetClipBox().IsRectEmpty())
        return;
    CDC* pDraw = &memDC;
    CRect rc;
    GetClientRect(&rc);
    CPattern* pPattern = nullptr;
    GetEditedPattern(&pPattern, nullptr);
    // -1 stands for no pattern, so the type can be tested below without another null check.
    const LONG lType = pPattern ? pPattern->GetType() : -1;
    const BOOL bEditing = lType == PATTERN_MIDI || lType == PATTERN_GROOVE || lType == PATTERN_STEP;
    if (!m_pSplitter || !bEditing)
    {
        // No pattern, or an audio pattern: the window's tiled background.
        if (m_pSplitter)
            m_pSplitter->PaintTiledBackground(pDraw, rc);
        return;
    }
    // The fill has to come before Paint, because the labels are transparent and show the strip's
    // colour behind their text.
    pDraw->FillSolidRect(&rc, GetSkinColor(kFillColour));
    Paint(pDraw);
    CPen pen(PS_SOLID, 1, GetSkinColor(kEdgeColour));
    CPen* pOldPen = pDraw->SelectObject(&pen);
    // One stroke from the bottom left up and then along the top; the right and bottom sides get no
    // line.
    pDraw->MoveTo(rc.left, rc.bottom - 1);
    pDraw->LineTo(rc.left, rc.top);
    pDraw->LineTo(rc.right, rc.top);
    // The old pen goes back before the local pen is destroyed, as a GDI object must not be deleted
    // while it is selected.
    pDraw->SelectObject(pOldPen);
}

// CMessageView: the pattern editor's message strip.

#include "CMessageView.h"

#include "CMemDC.h"
#include "CMidiDoc.h"
#include "CPSEQBlackSplitterWnd.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "SkinColors.h"
#include "UiFonts.h"

IMPLEMENT_DYNCREATE(CMessageView, CView)

BEGIN_MESSAGE_MAP(CMessageView, CView)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace
{
constexpr int kFillColour = 110;
constexpr int kEdgeColour = 108;
constexpr int kTextColour = 193;
}

CMessageView::CMessageView() = default;

CMessageView::~CMessageView() = default;

HRESULT CMessageView::GetEditedPattern(CPattern** ppPattern, CString* pName)
{
    if (!ppPattern)
        return E_POINTER;
    *ppPattern = nullptr;
    CMidiDoc* pModel = CMidiDoc::GetOpenDocument();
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
    m_strFirst = pszFirst ? pszFirst : u"";
    m_strSecond = pszSecond ? pszSecond : u"";
    CPattern* pPattern = nullptr;
    if (GetEditedPattern(&pPattern, nullptr) == S_OK && pPattern &&
        (pPattern->GetType() == PATTERN_AUDIO || pPattern->GetType() == PATTERN_GROOVE))
        m_strFirst.Empty();
    if (m_hWnd)
        Invalidate(FALSE);
}

void CMessageView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    m_pSplitter = nullptr;
    if (CWnd* pInner = GetParent(); pInner && dynamic_cast<CPSEQBlackSplitterWnd*>(pInner))
        m_pSplitter = dynamic_cast<CPatternEditorSplitter*>(pInner->GetParent());
    Invalidate(FALSE);
}

void CMessageView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    if (lHint & 0x45)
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
    pDraw->FillSolidRect(&rc, GetSkinColor(kFillColour));
    CPattern* pPattern = nullptr;
    GetEditedPattern(&pPattern, nullptr);
    if (!pPattern || pPattern->GetType() == PATTERN_AUDIO)
        return;
    CFont* pOld = pDraw->SelectObject(&g_fontNormal);
    pDraw->SetBkMode(TRANSPARENT);
    pDraw->SetTextColor(GetSkinColor(kTextColour));
    CRect rcText = rc;
    rcText.DeflateRect(4, 2);
    CRect rcLeft = rcText;
    rcLeft.right = rcText.left + rcText.Width() / 2;
    CRect rcRight = rcText;
    rcRight.left = rcLeft.right;
    pDraw->DrawText(m_strFirst, &rcLeft, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    pDraw->DrawText(m_strSecond, &rcRight, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    pDraw->SelectObject(pOld);
    CPen pen(PS_SOLID, 1, GetSkinColor(kEdgeColour));
    CPen* pOldPen = pDraw->SelectObject(&pen);
    pDraw->MoveTo(rc.left, rc.bottom - 1);
    pDraw->LineTo(rc.left, rc.top);
    pDraw->LineTo(rc.right, rc.top);
    pDraw->SelectObject(pOldPen);
}

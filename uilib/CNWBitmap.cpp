// CNWBitmap: a static bitmap with a caption.

#include "CNWBitmap.h"

#include "CBitmapCache.h"
#include "CNWTextSelector.h"
#include "NWDraw.h"

#include <vector>

// Shows one cached bitmap at its own size, with an optional caption drawn over it. The constructor
// takes a cache reference before it looks the id up and sizes the rectangle from the result; the
// destructor gives that reference back, and id 0 skips both. Draw copies the bitmap first, then
// shortens the caption to the text rectangle and writes it on top.
CNWBitmap::CNWBitmap(CNWControlSite* pSite, int nBitmapId) : CNWControl(pSite), m_nBitmapId(nBitmapId)
{
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    if (nBitmapId != 0)
        pCache->AddRef(nBitmapId);
    SetStateField(NWST_ENABLED, 0);
    m_dValue = 0.0;
    m_appearance.nTextAlign = 1;
    CSize size = GetBitmapSize(pCache->Lookup(nBitmapId));
    m_rect.SetRect(0, 0, size.cx, size.cy);
}

CNWBitmap::~CNWBitmap()
{
    if (m_nBitmapId != 0)
        CBitmapCache::GetInstance()->Release(m_nBitmapId);
}

void CNWBitmap::SetSize(SIZE, BOOL) {}

CString CNWBitmap::FitStarredName(CDC* pDC, const CString& strName, int nWidth)
{
    int nLength = strName.GetLength();
    if (nLength == 0 || strName[nLength - 1] != u'*' || pDC->GetTextExtent(strName).cx <= nWidth)
        return strName;
    int nFit = 0;
    std::vector<int> dx(static_cast<size_t>(nLength));
    SIZE size{};
    ::GetTextExtentExPoint(pDC->m_hDC, strName.GetString(), nLength, nWidth, &nFit, dx.data(), &size);
    // nFit counts characters without the suffix, so it is only an upper start. With 10-pixel
    // characters and a width of 80, nFit is 8, and n falls to 4 before "...*" fits too. At 0 the
    // bare suffix is returned even if too wide.
    for (int n = nFit;; --n)
    {
        CString shortened = strName.Left(n) + u"...*";
        if (n <= 0 || pDC->GetTextExtent(shortened).cx <= nWidth)
            return shortened;
    }
}

void CNWBitmap::Draw(CDC* pDC)
{
    if (!IsVisible() || !pDC->RectVisible(&m_rect))
        return;
    {
        CNWBitmapDC bitmap(pDC, m_nBitmapId);
        if (bitmap.Ok())
            pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), bitmap.DC(), 0, 0, SRCCOPY);
    }
    if (GetStyleField(NWS_NAME) == 0)
        return;
    CNWTextSelector text(this, pDC);
    int nOldMode = pDC->SetBkMode(TRANSPARENT);
    CRect rc = AlignedTextRect(m_rect);
    CString str = FitStarredName(pDC, m_strName, rc.Width());
    pDC->DrawText(str, &rc, AlignFlag() | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    pDC->SetBkMode(nOldMode);
}

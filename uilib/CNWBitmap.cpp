// CNWBitmap: a static bitmap with a caption.

#include "CNWBitmap.h"

#include "CBitmapCache.h"
#include "CNWTextSelector.h"
#include "NWDraw.h"

#include <vector>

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
    CString str = m_strName;
    int nWidth = rc.Width();
    int nLength = str.GetLength();
    if (nLength > 0 && str[nLength - 1] == u'*' && pDC->GetTextExtent(str).cx > nWidth)
    {
        // Keep the final "*": as many leading characters as fit, then "...*".
        int nFit = 0;
        std::vector<int> dx(static_cast<size_t>(nLength));
        SIZE size{};
        ::GetTextExtentExPoint(pDC->m_hDC, str.GetString(), nLength, nWidth, &nFit, dx.data(), &size);
        for (int n = nFit; n >= 0; --n)
        {
            CString shortened = str.Left(n) + u"...*";
            if (pDC->GetTextExtent(shortened).cx <= nWidth || n == 0)
            {
                str = shortened;
                break;
            }
        }
    }
    pDC->DrawText(str, &rc, AlignFlag() | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    pDC->SetBkMode(nOldMode);
}

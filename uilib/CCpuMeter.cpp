// CCpuMeter: the CPU load bar.

#include "CCpuMeter.h"

#include "CTransport.h"

#include <algorithm>
#include <cmath>

namespace
{
    const COLORREF kLit = RGB(60, 66, 90);
    const COLORREF kUnlit = RGB(201, 203, 219);

    float Limited(float fLoad)
    {
        // NaN is tested first because clamp would pass it through, and rounding it gives no
        // defined number.
        return std::isnan(fLoad) ? 0.0f : std::clamp(fLoad, 0.0f, 1.0f);
    }
}

CCpuMeter::CCpuMeter(CNWControlSite* pSite, int nBitmapId) : CNWBitmap(pSite, nBitmapId)
{
    m_litPen.CreatePen(PS_SOLID, 2, kLit);
    m_unlitPen.CreatePen(PS_SOLID, 2, kUnlit);
}

CCpuMeter::~CCpuMeter() = default;

int CCpuMeter::LitBars(float fLoad)
{
    // A load of 0.37 gives 3.7, rounded to 4 lit bars, while Percent shows 37.
    return std::min(kBars, static_cast<int>(std::lround(Limited(fLoad) * kBars)));
}

int CCpuMeter::Percent(float fLoad)
{
    return static_cast<int>(std::lround(Limited(fLoad) * 100.0f));
}

float CCpuMeter::ReadLoad()
{
    CTransport* pTransport = GetTransport();
    // Without a transport the meter shows an idle engine: no lit bars and 0.
    return pTransport ? pTransport->GetCpuLoad() : 0.0f;
}

void CCpuMeter::Draw(CDC* pDC)
{
    if (!IsVisible() || !pDC->RectVisible(&m_rect))
        return;
    CNWBitmap::Draw(pDC);
    const float fLoad = ReadLoad();
    const int nLit = LitBars(fLoad);
    // The bars: vertical lines 3 pixels apart in the bar area.
    const int nTop = m_rect.top + 5;
    const int nBottom = m_rect.top + 13;
    CPen* pOld = pDC->SelectObject(&m_litPen);
    for (int i = 0; i < kBars; ++i)
    {
        // The pen changes once, at the first unlit bar: before the first line when nLit is 0, and
        // not at all when it is 10.
        if (i == nLit)
            pDC->SelectObject(&m_unlitPen);
        // The bars run from left + 28 to left + 55; pens 2 pixels wide at steps of 3 leave a gap
        // of one pixel.
        const int x = m_rect.left + 28 + 3 * i;
        pDC->MoveTo(x, nTop);
        pDC->LineTo(x, nBottom);
    }
    pDC->SelectObject(pOld);
    // The percentage, right-aligned and centred on one line.
    CString text;
    text.Format(u"%d", Percent(fLoad));
    // Growing by 2 pixels both above and below gives the digits more room without shifting their
    // centre.
    CRect rc(m_rect.left, m_rect.top - 2, m_rect.right - 3, m_rect.bottom + 2);
    CFont* pOldFont = pDC->SelectObject(GetNormalFont());
    const int nOldMode = pDC->SetBkMode(TRANSPARENT);
    const COLORREF crOld = pDC->SetTextColor(kLit);
    pDC->DrawText(text, &rc, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    pDC->SetTextColor(crOld);
    pDC->SelectObject(pOldFont);
    pDC->SetBkMode(nOldMode);
}

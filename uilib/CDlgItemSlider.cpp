/*
 * Links a track bar to a property with a range. Attach reads the limits that Flip needs, so it has
 * to run before Exchange, which does nothing while no slider window is attached.
 */
#include "CDlgItemSlider.h"

#include "CProperty.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace
{
LONG AsI4(const CProperty& property)
{
    COleVariant v;
    property.GetVariant(&v);
    v.ChangeType(VT_I4);
    return v.lVal;
}
}  // namespace

int CDlgItemSlider::Flip(int n) const
{
    if (!(m_slider.GetStyle() & TBS_VERT))
        return n;
    // Mirrors the value within the range: from 0 to 100, 30 becomes 70, and a second flip gives 30
    // again. The sum is taken in 64 bits because two large limits could overflow an int.
    LONGLONG flipped = static_cast<LONGLONG>(m_nMax) + m_nMin - n;
    return static_cast<int>(std::clamp<LONGLONG>(flipped, INT_MIN, INT_MAX));
}

void CDlgItemSlider::Attach(int nID, CWnd* pDialog)
{
    if (!m_slider.SubclassDlgItem(static_cast<UINT>(nID), pDialog))
        return;
    CProperty* pMin = nullptr;
    CProperty* pMax = nullptr;
    if (!m_pProperty->GetRange(&pMin, &pMax))
    {
        m_slider.EnableWindow(FALSE);
        return;
    }
    std::unique_ptr<CProperty> minimum(pMin), maximum(pMax);
    m_nMin = AsI4(*minimum);
    m_nMax = AsI4(*maximum);
    // A range of 0 to 255 gives 25; llabs also covers limits in descending order.
    int tenth = static_cast<int>(std::llabs(static_cast<LONGLONG>(m_nMax) - m_nMin) / 10);
    m_slider.SetRange(m_nMin, m_nMax, FALSE);
    m_slider.SetLineSize(1);
    m_slider.SetPageSize(tenth);
    m_slider.SetTicFreq(tenth);
    m_slider.SetPos(m_nMin);
}

void CDlgItemSlider::Exchange(BOOL bSave, int, CWnd*)
{
    if (m_slider.GetSafeHwnd() == nullptr)
        return;
    if (bSave)
    {
        COleVariant value(static_cast<LONG>(Flip(m_slider.GetPos())));
        m_pProperty->SetVariant(&value);
        return;
    }
    m_slider.SetPos(Flip(AsI4(*m_pProperty)));
}

#pragma once

// CDlgItemSlider: a track bar bound to a property with a range: the range becomes the
// slider's, with a line size of 1 and a page size and tick frequency of a tenth of the span;
// a vertical slider has its maximum at the top. A property without a range disables the
// slider. Ownership and threads: as CDlgItem.

#include "CDlgItem.h"

class CDlgItemSlider : public CDlgItem
{
public:
    using CDlgItem::CDlgItem;

    void Attach(int nID, CWnd* pDialog) override;
    BOOL Validate(int, CWnd*) override { return TRUE; }
    void Exchange(BOOL bSave, int nID, CWnd* pDialog) override;

    CSliderCtrl& GetSlider() { return m_slider; }

private:
    // A value to the slider's position, or back (the same for a vertical slider's inversion).
    int Flip(int n) const;

    CSliderCtrl m_slider;
    int m_nMin = 0;
    int m_nMax = 0;
};

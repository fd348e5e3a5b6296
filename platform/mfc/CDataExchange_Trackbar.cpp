// The exchange with trackbars (the common control "msctls_trackbar32").

#include "CDataExchange.h"

void DDX_Slider(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessage(hWndCtrl, TBM_GETPOS, 0, 0));
    else
        ::SendMessage(hWndCtrl, TBM_SETPOS, TRUE, value);
}

// Must follow the DDX_Slider of the same control, since the range goes to the last recorded
// window. The minimum is set without a redraw and the maximum with one, so one repaint serves
// both.
void DDV_MinMaxSlider(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal)
{
    if (!pDX->m_bSaveAndValidate)
    {
        // While loading: the range of the trackbar.
        if (pDX->m_hWndLastControl != nullptr)
        {
            ::SendMessage(pDX->m_hWndLastControl, TBM_SETRANGEMIN, FALSE, static_cast<LPARAM>(minVal));
            ::SendMessage(pDX->m_hWndLastControl, TBM_SETRANGEMAX, TRUE, static_cast<LPARAM>(maxVal));
        }
        return;
    }
    // Only saving gets here; both bounds are allowed.
    DDV_MinMaxDWord(pDX, value, minVal, maxVal);
}

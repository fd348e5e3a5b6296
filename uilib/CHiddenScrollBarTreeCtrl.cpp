#include "CHiddenScrollBarTreeCtrl.h"

IMPLEMENT_DYNAMIC(CHiddenScrollBarTreeCtrl, CTreeCtrl)

BEGIN_MESSAGE_MAP(CHiddenScrollBarTreeCtrl, CTreeCtrl)
    ON_WM_NCCALCSIZE()
END_MESSAGE_MAP()

void CHiddenScrollBarTreeCtrl::SetLineColor(COLORREF colour)
{
    SendMessage(TVM_SETLINECOLOR, 0, static_cast<LPARAM>(colour));
}

void CHiddenScrollBarTreeCtrl::OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp)
{
    // The client area is the whole window, whatever the default took for bars and border.
    const RECT proposed = lpncsp->rgrc[0];
    CTreeCtrl::OnNcCalcSize(bCalcValidRects, lpncsp);
    lpncsp->rgrc[0] = proposed;
}

// The grey pen the horizontal zoom managers share.

#include "CHScrollZoomMgr.h"

namespace
{
int s_nPenUsers = 0;       // [ui]
CPen* s_pPen = nullptr;    // [ui]
}  // namespace

void HScrollZoomPenAddRef()
{
    if (s_nPenUsers++ == 0)
        s_pPen = new CPen(PS_SOLID, 1, RGB(192, 192, 192));
}

void HScrollZoomPenRelease()
{
    if (s_nPenUsers > 0 && --s_nPenUsers == 0)
    {
        delete s_pPen;
        s_pPen = nullptr;
    }
}

CPen* GetHScrollZoomPen()
{
    return s_pPen;
}

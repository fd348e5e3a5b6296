#include "CPanmixPropPage.h"

CUnknown* CPanmixPropPage::CreateInstance(LPUNKNOWN, HRESULT* phr)
{
    // Waits for the OLE property-page base (COlePropertyPage) of the window layer.
    if (phr != nullptr)
        *phr = E_NOTIMPL;
    return nullptr;
}

#pragma once

// CPanmixPropPage: the gain/pan filter's property page, a blank page that keeps the filter's
// media-parameter interfaces.

#include "CUnknown.h"

class CPanmixPropPage
{
public:
    // The class factory's creation function. The OLE property-page base is not built yet, so
    // no page can be made: null with E_NOTIMPL.
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
};

#pragma once

// CPhaserPropPage: the phaser's editor page with its bitmap knobs and displays.

#include "CUnknown.h"

class CPhaserPropPage
{
public:
    // The class factory's creation function. The OLE property-page base is not built yet, so
    // no page can be made: null with E_NOTIMPL.
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
};

#pragma once

// IPresetWrap: what the preset manager needs of a plug-in wrapper: the plug-in object, its class
// id and the wrapper's current preset name (at most 120 characters).
// Stand-in: waits for the plug-in wrappers (CFilterWrap); then the preset manager takes the
// wrapper itself.
// Threads: [ui].

#include "CString.h"
#include "Unknwn.h"

struct IPresetWrap
{
    // The plug-in object, no reference added; null while the plug-in is not created.
    virtual IUnknown* GetFilter() = 0;
    virtual CLSID GetClassId() = 0;
    virtual CString GetPresetName() = 0;
    // S_OK, E_FAIL when the name cannot be stored.
    virtual HRESULT SetPresetName(const CString& strName) = 0;

protected:
    ~IPresetWrap() = default;
};

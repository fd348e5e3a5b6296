#pragma once

// IPresetWrap: what the preset manager needs of a plug-in wrapper: the plug-in object, its class
// id and the wrapper's current preset name (at most 120 characters). Every plug-in wrapper
// (CFilterWrap) is one.
// Threads: [ui].

#include "CString.h"
#include "Unknwn.h"

struct IPresetWrap
{
    // The plug-in object, no reference added; null while the plug-in is not created.
    virtual IUnknown* GetPlugInObject() = 0;
    virtual const CLSID& GetClassId() const = 0;
    virtual CString GetPresetName() const = 0;
    virtual void SetPresetName(const CString& strName) = 0;

protected:
    ~IPresetWrap() = default;
};

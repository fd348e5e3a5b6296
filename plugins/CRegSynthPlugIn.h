#pragma once

// CRegSynthPlugIn: the record of a soft synth or a ReWire device (kind: the filter
// interface). Ownership and threads as CRegPlugIn.

#include "CRegPlugIn.h"
#include "PlugInKinds.h"

class CRegSynthPlugIn : public CRegPlugIn
{
public:
    CRegSynthPlugIn(REFCLSID clsid, LPCWSTR pszName, LPCWSTR pszLabel, LPCWSTR pszDescription, LPCWSTR pszHelpFilePath,
                    LONG lHelpTopic)
        : CRegPlugIn(clsid, PLUGIN_KIND_FILTER, pszName, pszLabel, pszDescription, pszHelpFilePath, lHelpTopic)
    {
    }
};

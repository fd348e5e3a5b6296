#pragma once

// CRegNivoPlugIn: the record of a MIDI effect (kind: the Nivo MIDI-effect interface).
// Ownership and threads as CRegPlugIn.

#include "CRegPlugIn.h"
#include "PlugInKinds.h"

class CRegNivoPlugIn : public CRegPlugIn
{
public:
    CRegNivoPlugIn(REFCLSID clsid, LPCWSTR pszName, LPCWSTR pszLabel, LPCWSTR pszDescription, LPCWSTR pszHelpFilePath,
                   LONG lHelpTopic)
        : CRegPlugIn(clsid, PLUGIN_KIND_NIVO, pszName, pszLabel, pszDescription, pszHelpFilePath, lHelpTopic)
    {
    }
};

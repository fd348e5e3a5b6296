#pragma once

// CRegAudioPlugIn: the record of an audio effect; the manager gives the kind (the filter
// interface). Ownership and threads as CRegPlugIn.

#include "CRegPlugIn.h"

class CRegAudioPlugIn : public CRegPlugIn
{
public:
    CRegAudioPlugIn(REFCLSID clsid, REFGUID kindId, LPCWSTR pszName, LPCWSTR pszLabel, LPCWSTR pszDescription,
                    LPCWSTR pszHelpFilePath, LONG lHelpTopic)
        : CRegPlugIn(clsid, kindId, pszName, pszLabel, pszDescription, pszHelpFilePath, lHelpTopic)
    {
    }
};

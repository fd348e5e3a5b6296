#pragma once

// INivoInstrument: an instrument's name lists for a host's editors and controller lanes.

#include "INivoNameList.h"

struct INivoInstrument : public IUnknown
{
    virtual HRESULT GetName(char* buffer, LONG size) = 0;
    // A task-allocated block of bank numbers (the caller frees it) and their count.
    virtual HRESULT GetBanks(LONG** ppBanks, LONG* pCount) = 0;
    virtual HRESULT HasPatch(LONG bank, LONG patch) = 0;
    virtual HRESULT IsPatchValid(LONG bank, LONG patch) = 0;
    virtual HRESULT GetPatchNames(LONG bank, INivoNameList** ppList) = 0;
    virtual HRESULT GetNoteNames(LONG bank, LONG patch, INivoNameList** ppList) = 0;
    virtual HRESULT GetControllerNames(INivoNameList** ppList) = 0;
    virtual HRESULT GetRpnNames(INivoNameList** ppList) = 0;
    virtual HRESULT GetNrpnNames(INivoNameList** ppList) = 0;

protected:
    ~INivoInstrument() = default;
};
MORVANE_DEFINE_IID(INivoInstrument, 0x2AC171DF, 0x81E3, 0x496C, 0xBA, 0x7A, 0x92, 0xEF, 0x10, 0xB4, 0x17, 0xD9);

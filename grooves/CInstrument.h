#pragma once

// CInstrument: the instrument description a soft synth of this program hands its host: one bank
// and empty, titled name lists of the standard sizes, each built on first request.
// Ownership: COM-counted (starts at 0); owns one reference on every list it built.
// Threads: [any] under its lock.

#include "INivoInstrument.h"
#include "Win32.h"

#include <atomic>
#include <map>
#include <string>

class CStringMap;

class CInstrument : public INivoInstrument
{
public:
    explicit CInstrument(const WCHAR* name);
    virtual ~CInstrument();

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetName(char* buffer, LONG size) override;
    HRESULT GetBanks(LONG** ppBanks, LONG* pCount) override;
    HRESULT HasPatch(LONG bank, LONG patch) override;
    HRESULT IsPatchValid(LONG bank, LONG patch) override;
    HRESULT GetPatchNames(LONG bank, INivoNameList** ppList) override;
    HRESULT GetNoteNames(LONG bank, LONG patch, INivoNameList** ppList) override;
    HRESULT GetControllerNames(INivoNameList** ppList) override;
    HRESULT GetRpnNames(INivoNameList** ppList) override;
    HRESULT GetNrpnNames(INivoNameList** ppList) override;

private:
    // Hands out *pList (made with the suffix and size when missing) with a reference.
    HRESULT GiveList(CStringMap** pList, const char* suffix, LONG size, INivoNameList** ppList);

    CRITICAL_SECTION m_cs;
    std::atomic<LONG> m_cRef{0};
    std::string m_name; // ANSI
    CStringMap* m_pControllers = nullptr;
    CStringMap* m_pRpns = nullptr;
    CStringMap* m_pNrpns = nullptr;
    std::map<LONG, CStringMap*> m_patches;
    std::map<LONG, CStringMap*> m_notes;
};

#pragma once

#include "CControlParamSet.h"
#include "MediaParams.h"

#include <atomic>

// CParamCallbackProxy: the callback a plug-in's own editor reports its edits to. Captures open
// and close edits of the editor's bit on the source's parameters; changed values are applied
// through the set. Answers IUnknown and IMediaParamsUICallback.
// Ownership: its set deletes it (Release does not). Threads: the plug-in editor's, [ui].
class CParamCallbackProxy : public IMediaParamsUICallback
{
public:
    CParamCallbackProxy(CControlParamSet* pSet, const CControlParamSet::CSourceId& id) : m_pSet(pSet), m_id(id) {}
    virtual ~CParamCallbackProxy() = default;
    CParamCallbackProxy(const CParamCallbackProxy&) = delete;
    CParamCallbackProxy& operator=(const CParamCallbackProxy&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return static_cast<ULONG>(++m_lRefs); }
    ULONG Release() override { return static_cast<ULONG>(--m_lRefs); }

    // E_UNEXPECTED when the source is not registered or n exceeds its count.
    HRESULT ParamsBeginCapture(DWORD* aIndex, DWORD cPoints) override;
    // The set's OnPlugInParamsChanged; any success is S_OK.
    HRESULT ParamsChanged(DWORD* aIndex, DWORD cPoints, MP_DATA* paData) override;
    HRESULT ParamsEndCapture(DWORD* aIndex, DWORD cPoints) override;

private:
    HRESULT Capture(const DWORD* aIndex, DWORD cPoints, BOOL bBegin);

    CControlParamSet* m_pSet;   // borrowed: the owner
    CControlParamSet::CSourceId m_id;
    std::atomic<LONG> m_lRefs{0};
};

#pragma once

#include "CFilterWrap.h"
#include "GroovePlayerClassIds.h"

// A track's instrument wrapper as a plug-in window sees it, around a groove player's filter.
// Ownership: holds a reference of its own to the object. Threads: [ui].
class CPlayerPlugInWrap final : public CFilterWrap
{
public:
    explicit CPlayerPlugInWrap(IUnknown* pObject) : CFilterWrap(PlugInKind::Synth, nullptr), m_pObject(pObject)
    {
        m_pObject->AddRef();
        SetClassId(CLSID_GroovePlayer);
        SetName(u"GroovePlayer");
    }
    ~CPlayerPlugInWrap() override { m_pObject->Release(); }
    IUnknown* GetPlugInObject() override { return m_pObject; }
    HRESULT Shutdown() override { return S_OK; }
    HRESULT Teardown() override { return S_OK; }

private:
    IUnknown* m_pObject;
};

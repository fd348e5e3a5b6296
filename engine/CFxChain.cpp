#include "CFxChain.h"

namespace
{
    const WORD kFxChainClassId = 0x6007;
    const DWORD kMaxEffects = 256;
    const DWORD kMaxStateBytes = 64u * 1024u * 1024u;
}

CFxChain::CFxChain() : CJovPersistObject(0, kFxChainClassId)
{
}


GUID CFxChain::GetEffectClsid(int nIndex) const
{
    return (nIndex >= 0 && nIndex < GetEffectCount()) ? m_effects[nIndex].clsid : GUID_NULL;
}

GUID CFxChain::GetEffectInstanceGuid(int nIndex) const
{
    return (nIndex >= 0 && nIndex < GetEffectCount()) ? m_effects[nIndex].instance : GUID_NULL;
}

CString CFxChain::GetEffectName(int nIndex) const
{
    return (nIndex >= 0 && nIndex < GetEffectCount()) ? m_effects[nIndex].name : CString();
}

BOOL CFxChain::IsEffectMissing(int nIndex) const
{
    return (nIndex >= 0 && nIndex < GetEffectCount()) ? m_effects[nIndex].missing : FALSE;
}

BOOL CFxChain::IsAllowedEffectClass(REFCLSID)
{
    return FALSE;
}

HRESULT CFxChain::ResetEffects(LONG)
{
    return S_OK;
}

HRESULT CFxChain::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    DWORD dwCount = static_cast<DWORD>(m_effects.size());
    HRESULT hr = pArchive->Serialize(dwCount);
    if (FAILED(hr))
        return hr;
    if (!pArchive->IsSaving())
    {
        if (dwCount > kMaxEffects)
            return STG_E_READFAULT;
        try
        {
            m_effects.assign(dwCount, Effect());
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
    }
    for (Effect& effect : m_effects)
    {
        hr = pArchive->Serialize(effect.clsid);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(effect.instance);
        if (SUCCEEDED(hr))
            hr = pArchive->SerializeString(&effect.name);
        if (SUCCEEDED(hr))
            hr = pArchive->SerializeBlock(effect.state, kMaxStateBytes);
        if (FAILED(hr))
            return hr;
        if (!pArchive->IsSaving())
            effect.missing = IsAllowedEffectClass(effect.clsid) ? FALSE : TRUE;
    }
    return S_OK;
}

/*
 * Forwards each preset call to the borrowed wrapper, with a neutral answer while none is set.
 */
#include "CFilterWrapPresets.h"

#include "CFilterWrap.h"

IUnknown* CFilterWrapPresets::GetFilter()
{
    return m_pWrap != nullptr ? m_pWrap->GetPlugInObject() : nullptr;
}

CLSID CFilterWrapPresets::GetClassId()
{
    return m_pWrap != nullptr ? m_pWrap->GetClassId() : GUID_NULL;
}

CString CFilterWrapPresets::GetPresetName()
{
    return m_pWrap != nullptr ? m_pWrap->GetPresetName() : CString();
}

HRESULT CFilterWrapPresets::SetPresetName(const CString& strName)
{
    // Only the setter reports a missing wrapper as an error; the getters return null or empty
    // values.
    if (m_pWrap == nullptr)
        return E_FAIL;
    m_pWrap->SetPresetName(strName);
    return S_OK;
}

// CControlParamSet: the lookups remote-control targets resolve their parameter with.
#include "CControlParamSet.h"

HRESULT CControlParamSet::FindSource(REFGUID clsid, REFGUID instance, DWORD dwIndex, DWORD* pdwHandle) const
{
    DWORD dwFirst = 0;
    if (FindBlock(clsid, instance, &dwFirst) != S_OK)
        return S_FALSE;
    // A block's handles are consecutive: with a first handle of 40, dwIndex 3 gives 43, and
    // GetParamIdentity subtracts the first handle to get 3 back. pdwHandle may be null when only
    // the presence of the block matters.
    if (pdwHandle)
        *pdwHandle = dwFirst + dwIndex;
    return S_OK;
}

HRESULT CControlParamSet::GetParamIdentity(DWORD dwHandle, DWORD* pdwIndex, GUID* pClass, GUID* pInstance) const
{
    // Each output is optional, but a call asking for none is refused.
    if (!pdwIndex && !pClass && !pInstance)
        return E_INVALIDARG;
    const CBlock* pBlock = BlockOf(dwHandle);
    if (!pBlock)
        return E_INVALIDARG;
    if (pdwIndex)
        *pdwIndex = dwHandle - pBlock->first;
    if (pClass)
        *pClass = pBlock->source;
    if (pInstance)
        *pInstance = pBlock->identity;
    return S_OK;
}

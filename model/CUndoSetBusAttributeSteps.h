#pragma once

#include "CUndoSetAttributeStep.h"
#include "IBus.h"

// The undoable changes of a bus: an aux bus's name and parameters (the bus found by ID in the
// aux-bus map), the main bus's parameters (key 0 of the main-bus vector). Threads: [ui].

class CUndoSetAuxNameStep : public CUndoSetAttributeStep<short, IBus, CString>
{
public:
    using CUndoSetAttributeStep::CUndoSetAttributeStep;
    HRESULT SetAttribute(IBus* pBus, const CString& name) override { return pBus ? pBus->SetName(name) : E_POINTER; }
    HRESULT GetAttribute(IBus* pBus, CString* pOut) override
    {
        if (!pBus || !pOut)
            return E_POINTER;
        *pOut = pBus->GetName();
        return S_OK;
    }
};

// A parameter step over any container of buses: the parameter's handle follows the value.
// Given its start, the step records an edit that has already ended.
template <typename K>
class CUndoSetBusParamStep : public CUndoSetAttributeStep<K, IBus, float>
{
public:
    CUndoSetBusParamStep(CUndoContainer<K, IBus*>* pContainer, const K& key, DWORD dwHandle, float fValue)
        : CUndoSetAttributeStep<K, IBus, float>(pContainer, key, fValue), m_dwHandle(dwHandle)
    {
    }
    CUndoSetBusParamStep(CUndoContainer<K, IBus*>* pContainer, const K& key, DWORD dwHandle, float fStart, float fValue)
        : CUndoSetAttributeStep<K, IBus, float>(pContainer, key, fStart, fValue), m_dwHandle(dwHandle)
    {
    }
    HRESULT SetAttribute(IBus* pBus, const float& fValue) override
    {
        return pBus ? pBus->SetParamValue(m_dwHandle, fValue) : E_POINTER;
    }
    HRESULT GetAttribute(IBus* pBus, float* pfValue) override
    {
        return pBus ? pBus->GetParamUndoValue(m_dwHandle, pfValue) : E_POINTER;
    }

private:
    DWORD m_dwHandle;
};

using CUndoSetAuxParamStep = CUndoSetBusParamStep<short>;
using CUndoSetMainBusParamStep = CUndoSetBusParamStep<int>;

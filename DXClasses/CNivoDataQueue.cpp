/*
 * Copies records in and out by value, keeps them in the order they were added and reads them by
 * index without removing them; the count alone decides which array entries are valid.
 */
#include "CNivoDataQueue.h"

#include <new>

CNivoDataQueue* CNivoDataQueue::Create()
{
    return new (std::nothrow) CNivoDataQueue();
}

HRESULT CNivoDataQueue::Add(const NivoData* pData)
{
    if (!pData)
        return E_POINTER;
    if (m_lCount >= kCapacity)
        return E_FAIL;
    m_records[m_lCount++] = *pData;
    return S_OK;
}

HRESULT CNivoDataQueue::GetCount(LONG* plCount)
{
    if (!plCount)
        return E_POINTER;
    *plCount = m_lCount;
    return S_OK;
}

HRESULT CNivoDataQueue::GetAt(LONG lIndex, NivoData* pData)
{
    if (!pData)
        return E_POINTER;
    if (lIndex < 0 || lIndex >= m_lCount)
        return E_INVALIDARG;
    *pData = m_records[lIndex];
    return S_OK;
}

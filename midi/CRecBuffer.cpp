/*
 * Builds the scratch take that collects recorded events until they are merged into the target
 * pattern, and destroys it with the buffer.
 */
#include "CRecBuffer.h"

#include "CPattern.h"

#include <new>

CRecBuffer::~CRecBuffer()
{
    CPattern::Destroy(m_pTake);
}

HRESULT CRecBuffer::Create(CPattern* pTarget, CRecBuffer** ppBuffer)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = nullptr;
    if (!pTarget)
        return E_INVALIDARG;
    CRecBuffer* pBuffer = new (std::nothrow) CRecBuffer();
    if (!pBuffer)
        return E_OUTOFMEMORY;
    const LONG lType = pTarget->GetType() == PATTERN_STEP ? PATTERN_STEP : PATTERN_MIDI;
    HRESULT hr = CPattern::Create(pTarget->GetId(), lType, &pBuffer->m_pTake);
    if (SUCCEEDED(hr))
        hr = pBuffer->m_pTake->SetDuration(pTarget->GetDuration());
    if (FAILED(hr))
    {
        delete pBuffer;
        return hr;
    }
    // Set last, so a buffer that reaches the caller has both its take and its target.
    pBuffer->m_pTarget = pTarget;
    *ppBuffer = pBuffer;
    return S_OK;
}

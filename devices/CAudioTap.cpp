#include "CAudioTap.h"

#include <new>

CAudioTap::~CAudioTap()
{
    while (HasBlocks())
        Pop();
}

HRESULT CAudioTap::OnSample(IMediaSample* pSample)
{
    if (!pSample)
        return E_FAIL;
    BYTE* pData = nullptr;
    const LONG cb = pSample->GetActualDataLength();
    if (FAILED(pSample->GetPointer(&pData)) || !pData || cb <= 0)
        return E_FAIL;
    std::unique_ptr<CPageBuffer> pBlock(new (std::nothrow) CPageBuffer);
    if (!pBlock || !pBlock->SetSize(static_cast<SIZE_T>(cb)))
        return E_OUTOFMEMORY;
    int nFrames = 0;
    HRESULT hr = ConvertToDevice(reinterpret_cast<const float*>(pData), cb / 8, pBlock->GetData(), &nFrames);
    if (FAILED(hr))
        return hr;
    try
    {
        m_blocks.push_front(std::move(pBlock));
        m_frames.push_front(nFrames);
    }
    catch (const std::bad_alloc&)
    {
        if (m_blocks.size() > m_frames.size())
            m_blocks.pop_front();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CAudioTap::Peek(void** ppBlock, int* pnFrames)
{
    if (!ppBlock || !pnFrames)
        return E_POINTER;
    if (m_blocks.empty())
        return E_FAIL;
    *ppBlock = m_blocks.back()->GetData();
    *pnFrames = m_frames.back();
    return S_OK;
}

HRESULT CAudioTap::Pop()
{
    if (m_blocks.empty())
        return E_FAIL;
    m_blocks.pop_back();
    m_frames.pop_back();
    return S_OK;
}

BOOL CAudioTap::HasBlocks()
{
    return !m_blocks.empty();
}

/*
 * Turns the float samples of a graph branch into blocks of the export format and queues them until
 * they are drained. OnSample fills a block from the free list and appends it; Peek shows the
 * oldest, and Pop hands its memory back to that list. Prepare belongs before the first sample, so
 * that rendering finds its blocks ready.
 */
#include "CAudioTap.h"

#include <algorithm>
#include <new>

HRESULT CAudioTap::Prepare(SIZE_T cbBlock, int nBlocks)
{
    if (cbBlock == 0 || nBlocks <= 0)
        return E_INVALIDARG;
    try
    {
        const size_t nWant = static_cast<size_t>(nBlocks);
        // TakeFree looks only at the last free block, so a smaller one left there would hide those
        // that fit.
        std::erase_if(m_free, [cbBlock](const auto& pBlock) { return pBlock->GetSize() < cbBlock; });
        m_queue.reserve(m_queue.size() + nWant);
        // Leaves room for the queued blocks too, since Pop returns them here.
        m_free.reserve(m_queue.size() + std::max(m_free.size(), nWant));
        while (m_free.size() < nWant)
        {
            auto pBlock = std::make_unique<CPageBuffer>();
            if (!pBlock->SetSize(cbBlock))
                return E_OUTOFMEMORY;
            m_free.push_back(std::move(pBlock));
        }
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

std::unique_ptr<CPageBuffer> CAudioTap::TakeFree(SIZE_T cb)
{
    if (!m_free.empty() && m_free.back()->GetSize() >= cb)
    {
        std::unique_ptr<CPageBuffer> pBlock = std::move(m_free.back());
        m_free.pop_back();
        return pBlock;
    }
    std::unique_ptr<CPageBuffer> pBlock(new (std::nothrow) CPageBuffer);
    if (pBlock && !pBlock->SetSize(cb))
        pBlock.reset();
    return pBlock;
}

void CAudioTap::GiveBack(std::unique_ptr<CPageBuffer> pBlock)
{
    try
    {
        m_free.push_back(std::move(pBlock));
    }
    catch (const std::bad_alloc&)
    {
        // No room to keep it: it goes.
    }
}

HRESULT CAudioTap::OnSample(IMediaSample* pSample)
{
    if (!pSample)
        return E_FAIL;
    BYTE* pData = nullptr;
    const LONG cb = pSample->GetActualDataLength();
    if (FAILED(pSample->GetPointer(&pData)) || !pData || cb <= 0)
        return E_FAIL;
    std::unique_ptr<CPageBuffer> pBlock = TakeFree(static_cast<SIZE_T>(cb));
    if (!pBlock)
        return E_OUTOFMEMORY;
    int nFrames = 0;
    // A stereo float frame is 8 bytes, so 4096 bytes give 512 frames; 16- or 24-bit stereo needs 4
    // or 6 per frame and fits a block of the input's size.
    HRESULT hr = ConvertToDevice(reinterpret_cast<const float*>(pData), cb / 8, pBlock->GetData(), &nFrames);
    if (SUCCEEDED(hr))
    {
        try
        {
            m_queue.push_back(Block{std::move(pBlock), nFrames});
            return S_OK;
        }
        catch (const std::bad_alloc&)
        {
            hr = E_OUTOFMEMORY;
        }
    }
    // A failed push has already moved the block away, so only a failed conversion leaves one to
    // return.
    if (pBlock)
        GiveBack(std::move(pBlock));
    return hr;
}

HRESULT CAudioTap::Peek(void** ppBlock, int* pnFrames)
{
    if (!ppBlock || !pnFrames)
        return E_POINTER;
    if (!HasBlocks())
        return E_FAIL;
    *ppBlock = m_queue[m_nHead].pBuffer->GetData();
    *pnFrames = m_queue[m_nHead].nFrames;
    return S_OK;
}

HRESULT CAudioTap::Pop()
{
    if (!HasBlocks())
        return E_FAIL;
    // The pointer Peek gave must not be used from here on: the next sample may overwrite the
    // block.
    GiveBack(std::move(m_queue[m_nHead].pBuffer));
    if (++m_nHead == m_queue.size())
    {
        m_queue.clear();
        m_nHead = 0;
    }
    return S_OK;
}

BOOL CAudioTap::HasBlocks()
{
    return m_nHead < m_queue.size();
}

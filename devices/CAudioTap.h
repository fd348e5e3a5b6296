#pragma once

#include "CAudioConverter.h"
#include "CPageBuffer.h"
#include "IAudioTap.h"

#include <memory>
#include <vector>

// CAudioTap: the export tap of freeze and combine. A tap host (the merge switch of one branch)
// hands it every media sample of its branch; it converts the stereo float frames into the
// export format (as its converter is set up by the exporter's AttachConverter) and queues the
// block, which the exporter drains oldest first into its wave file after each render block.
// The blocks and the queue's room are made before the render (Prepare) and reused: a render
// whose blocks fit them allocates nothing; a larger sample, or more samples than prepared
// before a drain, get a block of their own (kept for reuse), so that nothing is lost.
// Ownership: held by the freeze or combine code, borrowed by the exporter and the host.
// Threads: OnSample on the branch's streaming thread, the rest [ui]; inside the offline render
// both run on its one thread. No lock.
class CAudioTap : public CAudioConverter, public IAudioTap
{
public:
    CAudioTap() = default;
    ~CAudioTap() override = default;

    // [ui] Makes free blocks of cbBlock bytes (a graph buffer of float frames) up to nBlocks, the
    // smaller ones going, and the queue's room for as many.
    HRESULT Prepare(SIZE_T cbBlock, int nBlocks);

    // IAudioTap.
    HRESULT OnSample(IMediaSample* pSample) override;
    HRESULT Peek(void** ppBlock, int* pnFrames) override;
    HRESULT Pop() override;
    BOOL HasBlocks() override;

private:
    struct Block
    {
        std::unique_ptr<CPageBuffer> pBuffer;
        int nFrames = 0;
    };

    // A free block of at least cb bytes, else a new one (null when that fails).
    std::unique_ptr<CPageBuffer> TakeFree(SIZE_T cb);
    void GiveBack(std::unique_ptr<CPageBuffer> pBlock);

    std::vector<Block> m_queue;    // oldest at m_nHead; emptied (its room kept) once drained
    size_t m_nHead = 0;
    std::vector<std::unique_ptr<CPageBuffer>> m_free;
};

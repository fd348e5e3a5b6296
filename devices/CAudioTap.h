#pragma once

#include "CAudioConverter.h"
#include "CPageBuffer.h"
#include "IAudioTap.h"

#include <deque>
#include <memory>

// CAudioTap: the export tap of freeze and combine. A tap host (the merge switch of one branch)
// hands it every media sample of the branch; it converts the stereo float frames into the
// export format (as its converter is set up by the exporter's AttachConverter) and queues the
// block, which the exporter drains oldest first into its wave file.
// Ownership: held by the freeze or combine code, borrowed by the exporter and the host.
// Threads: OnSample on the branch's streaming thread, the rest [ui]; inside the offline render
// both run on its one thread. No lock.
class CAudioTap : public CAudioConverter, public IAudioTap
{
public:
    CAudioTap() = default;
    ~CAudioTap() override;

    // IAudioTap.
    HRESULT OnSample(IMediaSample* pSample) override;
    HRESULT Peek(void** ppBlock, int* pnFrames) override;
    HRESULT Pop() override;
    BOOL HasBlocks() override;

private:
    // Newest at the front, oldest at the back.
    std::deque<std::unique_ptr<CPageBuffer>> m_blocks;
    std::deque<int> m_frames;
};

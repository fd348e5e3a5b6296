/*
 * Lets a test choose the rate, range and tail through public fields, run a render into the sink
 * and then inspect what arrived. The HRESULT methods all return S_OK, so the render never sees a
 * failing sink. Calls and blocks go into separate lists, so where a block fell between two calls
 * is not kept.
 */
#pragma once

// An export sink that keeps what the offline render gives it: the calls in order and every
// block with its frames, position and end, as 16-bit stereo samples.

#include "IAudioExporter.h"

#include <string>
#include <vector>

namespace enginetest
{
    class CRecordingSink : public IAudioExporter
    {
    public:
        struct Block
        {
            int nFrames;
            LONGLONG llPosition;
            LONGLONG llEnd;
            std::vector<SHORT> samples;
        };

        int GetFileType() override { return 0; }
        int GetBitDepth() override { return 16; }
        int GetSampleRate() override { return m_nRate; }
        LONG GetStartTime() override { return m_lStart; }
        LONG GetEndTime() override { return m_lEnd; }
        LONG GetTailMs() override { return m_lTailMs; }
        HRESULT PrepareRender() override
        {
            m_calls.push_back("prepare");
            return S_OK;
        }
        HRESULT FinishRender() override
        {
            m_calls.push_back("finish");
            return S_OK;
        }
        HRESULT Connect() override
        {
            m_calls.push_back("connect");
            return S_OK;
        }
        HRESULT Write(void* pBlock, int nFrames, LONGLONG llPosition, LONGLONG llEnd) override
        {
            const auto* p = static_cast<const SHORT*>(pBlock);
            // Copies the samples, so the caller may reuse its buffer. Two samples make a frame:
            // 441 frames copy 882 values, and the block must hold that many.
            m_blocks.push_back(Block{nFrames, llPosition, llEnd, std::vector<SHORT>(p, p + 2 * nFrames)});
            return S_OK;
        }
        HRESULT Disconnect() override
        {
            m_calls.push_back("disconnect");
            return S_OK;
        }

        // The blocks' samples one after the other.
        std::vector<SHORT> Samples() const
        {
            // Joined in order of arrival; positions are ignored, so gaps or overlaps between
            // blocks do not show here.
            std::vector<SHORT> all;
            for (const Block& block : m_blocks)
                all.insert(all.end(), block.samples.begin(), block.samples.end());
            return all;
        }

        // Set these before the render asks for them.
        int m_nRate = 44100;
        LONG m_lStart = 0;
        LONG m_lEnd = 960;
        LONG m_lTailMs = 0;
        std::vector<std::string> m_calls;
        std::vector<Block> m_blocks;
    };
}

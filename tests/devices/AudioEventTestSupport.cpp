#include "AudioEventTestSupport.h"

#include "CFileRef.h"

#include <gtest/gtest.h>

namespace AudioEventTest
{
    int32_t IndexSample(int frame, int channel, int bytes)
    {
        if (bytes == 2)
            return (frame & 0x3FFF) + 0x4000 * channel;
        return (frame * 16 + channel) & 0x7FFFFF;
    }

    std::string IndexFrames(int frames, int channels, int bytes, int first)
    {
        std::string raw;
        raw.reserve(static_cast<size_t>(frames) * channels * bytes);
        for (int f = first; f < first + frames; ++f)
        {
            for (int c = 0; c < channels; ++c)
            {
                const uint32_t v = static_cast<uint32_t>(IndexSample(f, c, bytes));
                for (int b = 0; b < bytes; ++b)
                    raw.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
            }
        }
        return raw;
    }

    std::string IndexWave(const std::string& folder, const std::string& name, int frames, int channels, int bytes, int rate)
    {
        return WaveTest::SoxWave(folder, name, IndexFrames(frames, channels, bytes), rate, channels, "signed-integer",
                                 bytes * 8, true);
    }

    CAudEvent* MakeEvent(const std::vector<SSegment>& segments)
    {
        CAudEvent* pEvent = CAudEvent::Create();
        LONG lPosition = 0;
        for (const SSegment& s : segments)
        {
            CAudSegment segment;
            segment.Clear();
            if (!s.file.empty())
                EXPECT_TRUE(segment.OpenFile(nullptr, WaveTest::Win(s.file).c_str(), FALSE)) << s.file;
            segment.lOffset = s.lOffset;
            segment.lLength = s.lLength;
            EXPECT_EQ(S_OK, pEvent->GetData()->InsertSegmentAt(segment, lPosition));
            segment.ReleaseFileRef();
            lPosition += s.lLength;
        }
        return pEvent;
    }
}

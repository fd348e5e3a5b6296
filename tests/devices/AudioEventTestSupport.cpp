/*
 * Builds test audio whose samples encode their own frame and channel, so a test can predict what
 * any read returns. IndexSample is the formula, IndexFrames packs it into bytes, IndexWave stores
 * those through sox, and MakeEvent lays stretches of such files end to end. The fake document
 * separately picks unused numbered file names.
 */
#include "AudioEventTestSupport.h"

#include "CFileRef.h"
#include "FileApi.h"

#include <gtest/gtest.h>

namespace AudioEventTest
{
    int32_t IndexSample(int frame, int channel, int bytes)
    {
        // The 16-bit index wraps at 16384, which keeps channel 1 apart from channel 0: frame 10
        // gives 10 and 16394.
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

    // The caller frees the event with CAudEvent::Delete.
    CAudEvent* MakeEvent(const std::vector<SSegment>& segments)
    {
        CAudEvent* pEvent = CAudEvent::Create();
        LONG lPosition = 0;
        for (const SSegment& s : segments)
        {
            CAudSegment segment;
            segment.Clear();
            if (!s.file.empty())
            {
                EXPECT_TRUE(segment.OpenFile(nullptr, WaveTest::Win(s.file).c_str(), FALSE)) << s.file;
            }
            segment.lOffset = s.lOffset;
            segment.lLength = s.lLength;
            EXPECT_EQ(S_OK, pEvent->GetData()->InsertSegmentAt(segment, lPosition));
            // Gives back the local reference; left held, it would upset the tests' reference
            // counts.
            segment.ReleaseFileRef();
            lPosition += s.lLength;
        }
        return pEvent;
    }
}

namespace AudioEventTest
{
    HRESULT CFakeDocument::MakeAudioFilePath(LPCWSTR pszBaseName, LPWSTR pszPath, int cch)
    {
        // Nothing is created here, so repeated calls return the same path until its file exists.
        for (int n = 1;; ++n)
        {
            std::u16string path = m_folder;
            if (!path.empty() && path.back() != u'\\')
                path += u'\\';
            path += pszBaseName;
            path += u" (";
            for (char c : std::to_string(n))
                path += static_cast<char16_t>(c);
            path += u").wav";
            if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
                continue;
            // The size excludes the terminator, so a 20-character path needs cch of at least 21.
            if (static_cast<int>(path.size()) >= cch)
                return E_FAIL;
            std::char_traits<WCHAR>::copy(pszPath, path.c_str(), path.size() + 1);
            return S_OK;
        }
    }
}

// The offline render through the engine: the blocks the sink is given at the engine's rate and
// at twice it, the engine restored afterwards, and an export to a wave file.

#include "CAppConfig.h"
#include "CAudioExporter.h"
#include "CMidiDoc.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "PathApi.h"
#include "RecordingSink.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace enginetest;

namespace
{
    class OfflineRenderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_engine.BringUpOnSpeakers();
        }

        CEngineHarness m_engine;
    };
}

TEST_F(OfflineRenderTest, AtTheEnginesRateTheSinkGetsExportBlocksOfTheRange)
{
    CRecordingSink sink;
    sink.m_lTailMs = 0;
    ASSERT_EQ(S_OK, m_engine.Transport()->RenderOffline(&sink));
    EXPECT_EQ((std::vector<std::string>{"prepare", "connect", "disconnect", "finish"}), sink.m_calls);
    // 960 ticks at 120 BPM: 22050 frames in the export's blocks of 2048 (the device's buffer is
    // 441), the last one short; no tail pass.
    ASSERT_EQ(11u, sink.m_blocks.size());
    LONGLONG llFrames = 0;
    for (size_t i = 0; i < sink.m_blocks.size(); ++i)
    {
        EXPECT_EQ(i + 1 < sink.m_blocks.size() ? 2048 : 22050 - 10 * 2048, sink.m_blocks[i].nFrames) << i;
        EXPECT_EQ(static_cast<LONGLONG>(i) * 2048, sink.m_blocks[i].llPosition);
        EXPECT_EQ(22050, sink.m_blocks[i].llEnd);
        llFrames += sink.m_blocks[i].nFrames;
    }
    EXPECT_EQ(22050, llFrames);
    // The range's audio from its start, dithered to 16 bits.
    const std::vector<SHORT> samples = sink.Samples();
    for (LONGLONG f : {LONGLONG{0}, LONGLONG{2047}, LONGLONG{2048}, LONGLONG{5000}, LONGLONG{22049}})
        EXPECT_NEAR(CSignalSource::Value(f) * 32767.0f, samples[static_cast<size_t>(2 * f)], 2.0) << f;
    // After the export the graph's buffer is the device's again.
    EXPECT_EQ(441, m_engine.Transport()->GetBufferFrames());
}

TEST_F(OfflineRenderTest, AtTwiceTheRateBlocksDoubleAndTheEngineComesBackAsItWas)
{
    CTransport* pTransport = m_engine.Transport();
    ASSERT_EQ(S_OK, pTransport->SetLoop(960, 3840, TRUE, FALSE));
    ASSERT_EQ(S_OK, pTransport->SetMetronomeMode(2));
    ASSERT_EQ(S_OK, pTransport->Locate(1920));
    CRecordingSink sink;
    sink.m_nRate = 88200;
    sink.m_lTailMs = 10;
    ASSERT_EQ(S_OK, pTransport->RenderOffline(&sink));
    // The range's eleven blocks, the tail's and what the resampler held.
    ASSERT_EQ(13u, sink.m_blocks.size());
    // Twice the frames per block; the position still moves by the export's block.
    for (size_t i = 1; i < 10; ++i)
    {
        EXPECT_NEAR(4096, sink.m_blocks[i].nFrames, 1) << i;
        EXPECT_EQ(static_cast<LONGLONG>(i) * 2048, sink.m_blocks[i].llPosition) << i;
    }
    EXPECT_NEAR(2 * (22050 - 10 * 2048), sink.m_blocks[10].nFrames, 1);
    // The tail pass: 10 ms more, from the range's end.
    EXPECT_EQ(22050, sink.m_blocks[11].llPosition);
    EXPECT_NEAR(2 * 441, sink.m_blocks[11].nFrames, 1);
    EXPECT_EQ(22050 + 441, sink.m_blocks[11].llEnd);
    // The engine as it was: the loop, the metronome, the position, the device, real time.
    EXPECT_TRUE(pTransport->IsLoopOn(FALSE));
    EXPECT_EQ(960, pTransport->GetLoopStart(FALSE));
    EXPECT_EQ(3840, pTransport->GetLoopEnd(FALSE));
    EXPECT_EQ(2, pTransport->GetMetronomeMode());
    EXPECT_EQ(1920, pTransport->GetCurrentTick());
    EXPECT_FALSE(pTransport->IsOffline());
    EXPECT_FALSE(pTransport->IsSongPlay());
    EXPECT_EQ(nullptr, pTransport->GetOfflineResampler());
    EXPECT_TRUE(pTransport->IsDeviceOpen());
    EXPECT_EQ(44100, pTransport->GetSampleRate());
}

TEST_F(OfflineRenderTest, TheExporterWritesTheRangeAndItsWholeTailToAWaveFile)
{
    // A range that is no whole number of the export's blocks, and a tail: the file holds the
    // range and the whole tail after it, every frame the signal's, across the blocks' edges.
    CTransport* pTransport = m_engine.Transport();
    LONGLONG llRange = 0;
    ASSERT_EQ(S_OK, pTransport->TickToSample(970, &llRange));
    ASSERT_NE(0, llRange % 2048);
    const LONGLONG llFrames = llRange + 4410;
    const std::string host = TestEnvironment::ScratchDir() + "/export-tail.wav";
    CAudioExporter exporter;
    exporter.SetFileType(0);
    exporter.SetBitDepth(16);
    exporter.SetSampleRate(44100);
    exporter.SetChannelCount(2);
    exporter.SetRange(0, 970);
    exporter.SetTailMs(100);
    exporter.SetFilePath(WindowsPathFromHost(host.c_str()).c_str());
    ASSERT_EQ(S_OK, exporter.Begin());
    std::ifstream in(host, std::ios::binary);
    std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t nData = 0;
    for (size_t i = 12; i + 8 <= file.size() && nData == 0; ++i)
    {
        if (std::memcmp(&file[i], "data", 4) == 0)
            nData = i + 8;
    }
    ASSERT_NE(0u, nData);
    uint32_t cbData = 0;
    std::memcpy(&cbData, &file[nData - 4], 4);
    ASSERT_EQ(static_cast<uint32_t>(llFrames * 4), cbData);
    ASSERT_GE(file.size(), nData + cbData);
    int nWrong = 0;
    for (LONGLONG f = 0; f < llFrames; ++f)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            SHORT sample = 0;
            std::memcpy(&sample, &file[nData + static_cast<size_t>(4 * f + 2 * ch)], 2);
            const float want = (ch == 0 ? 1.0f : -1.0f) * CSignalSource::Value(f) * 32767.0f;
            if (std::fabs(sample - want) > 2.0f && nWrong++ < 5)
                ADD_FAILURE() << "frame " << f << " channel " << ch << ": " << sample << ", expected " << want;
        }
    }
    EXPECT_EQ(0, nWrong);
    EXPECT_EQ(441, pTransport->GetBufferFrames());
}

TEST_F(OfflineRenderTest, TheExporterWritesTheRangeToAWaveFile)
{
    const std::string host = TestEnvironment::ScratchDir() + "/export.wav";
    CAudioExporter exporter;
    exporter.SetFileType(0);
    exporter.SetBitDepth(16);
    exporter.SetSampleRate(44100);
    exporter.SetChannelCount(2);
    exporter.SetRange(0, 960);
    exporter.SetTailMs(0);
    exporter.SetFilePath(WindowsPathFromHost(host.c_str()).c_str());
    ASSERT_EQ(S_OK, exporter.Begin());
    std::ifstream in(host, std::ios::binary);
    std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 44u);
    // The data chunk holds the range's 22050 stereo 16-bit frames.
    const char* pData = nullptr;
    for (size_t i = 12; i + 8 <= file.size(); ++i)
    {
        if (std::memcmp(&file[i], "data", 4) == 0)
        {
            pData = reinterpret_cast<const char*>(&file[i]);
            break;
        }
    }
    ASSERT_NE(nullptr, pData);
    uint32_t cbData = 0;
    std::memcpy(&cbData, pData + 4, 4);
    EXPECT_EQ(22050u * 4, cbData);
}

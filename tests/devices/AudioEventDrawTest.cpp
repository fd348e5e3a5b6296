// Drawing audio events: the lane geometry, PNGs of mono and stereo events zoomed in and out,
// the placeholder while an overview is built and the pending keys until it is ready.

#include "AudioEventTestSupport.h"
#include "CAudEventDrawer.h"
#include "CAudioPeakBuilder.h"
#include "CAudSegment.h"
#include "CAudioEventDrawContext.h"
#include "CFileRef.h"
#include "CFileRef_Renderer.h"
#include "Headless.h"
#include "ReferencePicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <filesystem>

using namespace AudioEventTest;
using namespace WaveTest;

namespace
{
    constexpr COLORREF kWhite = RGB(255, 255, 255);
    constexpr COLORREF kInk = RGB(0, 0, 160);

    // A white 32-bit canvas in a memory DC.
    class CCanvas
    {
    public:
        CCanvas(int cx, int cy) : m_cx(cx), m_cy(cy)
        {
            m_hdc = CreateCompatibleDC(nullptr);
            m_hBitmap = CreateBitmap(cx, cy, 1, 32, nullptr);
            m_hOld = SelectObject(m_hdc, m_hBitmap);
            Clear();
        }
        ~CCanvas()
        {
            SelectObject(m_hdc, m_hOld);
            DeleteObject(m_hBitmap);
            DeleteDC(m_hdc);
        }
        void Clear()
        {
            RECT all{0, 0, m_cx, m_cy};
            HBRUSH white = CreateSolidBrush(kWhite);
            FillRect(m_hdc, &all, white);
            DeleteObject(white);
        }
        HDC DC() const { return m_hdc; }
        // Pixels of the ink in a column.
        int Inked(int x) const
        {
            int n = 0;
            for (int y = 0; y < m_cy; ++y)
                n += GetPixel(m_hdc, x, y) == kInk;
            return n;
        }
        int Count(COLORREF c) const
        {
            int n = 0;
            for (int x = 0; x < m_cx; ++x)
                for (int y = 0; y < m_cy; ++y)
                    n += GetPixel(m_hdc, x, y) == c;
            return n;
        }
        void SavePng(const char* name) const
        {
            const std::string path = PicturePath(name);
            EXPECT_EQ(S_OK, HeadlessSaveBitmapPng(m_hBitmap, path.c_str()));
        }

    private:
        int m_cx;
        int m_cy;
        HDC m_hdc;
        HBITMAP m_hBitmap;
        HGDIOBJ m_hOld;
    };

    class AudioEventDrawTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_folder = Folder();
            std::filesystem::create_directories(m_folder + "/cache");
            SetOverviewFolder(Win(m_folder + "/cache").c_str());
            CFileRef::GetRenderer()->SetManualSteps(TRUE);
        }
        void TearDown() override
        {
            DestroyAudEventDrawer();
            CFileRef::GetRenderer()->SetManualSteps(FALSE);
            SetOverviewFolder(nullptr);
        }
        void Build()
        {
            while (CFileRef::GetRenderer()->GetQueueLength() > 0)
                CFileRef::GetRenderer()->DoWork();
        }
        std::string m_folder;
    };

    // A sine event of frames (16-bit, mono or stereo).
    CAudEvent* SineEvent(const std::string& folder, const std::string& name, int frames, int channels, double cycles)
    {
        std::string raw;
        for (int f = 0; f < frames; ++f)
        {
            const auto v = static_cast<int16_t>(30000 * std::sin(2 * 3.14159265358979 * cycles * f / frames));
            for (int c = 0; c < channels; ++c)
            {
                const int16_t s = c ? static_cast<int16_t>(v / 2) : v;
                raw.push_back(static_cast<char>(s & 0xFF));
                raw.push_back(static_cast<char>((s >> 8) & 0xFF));
            }
        }
        const std::string wav = SoxWave(folder, name, raw, 44100, channels, "signed-integer", 16, true);
        return MakeEvent({{wav, 0, frames}});
    }
}

TEST(AudioEventDrawContextTest, LanesAndZoomClamp)
{
    const RECT rc{0, 10, 200, 110};
    CAudioEventDrawContext ctx(0.5f, kInk, rc);
    EXPECT_EQ(1.0f, ctx.GetVerticalZoom());
    EXPECT_EQ(100, ctx.GetHeight());
    EXPECT_EQ(59, ctx.GetMiddle());
    EXPECT_EQ(34, ctx.GetQuarter());
    EXPECT_EQ(84, ctx.GetThreeQuarter());
    EXPECT_EQ(128.0f, CAudioEventDrawContext(200.0f, kInk, rc).GetVerticalZoom());
}

TEST_F(AudioEventDrawTest, EventsZoomedOutAndIn)
{
    const RECT rc{0, 0, 400, 102};
    for (int channels : {1, 2})
    {
        CAudEvent* pEvent = SineEvent(m_folder, "sine" + std::to_string(channels), 88200, channels, 4);
        CAudioEventDrawContext ctx(1.0f, kInk, rc);
        CCanvas canvas(400, 102);
        // Zoomed out: the overview is built first (a placeholder meanwhile).
        AudEventDrawRequest request{canvas.DC(), rc, pEvent, 7, 0, 0, 88200, kWhite, 88200.0f / 400, &ctx};
        GetAudEventDrawer()->Draw(request);
        Build();
        canvas.Clear();
        GetAudEventDrawer()->Draw(request);
        canvas.SavePng(channels == 1 ? "event-mono-out" : "event-stereo-out");
        // Every column holds a stroke; a mono peak of 30,000 reaches about 45 pixels from the
        // middle line (a full-scale one 50).
        for (int x = 0; x < 400; x += 37)
            EXPECT_GT(canvas.Inked(x), 0) << channels << " x " << x;
        if (channels == 1)
        {
            int top = 102;
            for (int x = 0; x < 400; ++x)
                for (int y = 0; y < 102; ++y)
                    if (GetPixel(canvas.DC(), x, y) == kInk)
                        top = std::min(top, y);
            EXPECT_NEAR(ctx.GetMiddle() - 45, top, 2);
        }
        // Zoomed in: a line through 200 samples over 400 pixels.
        canvas.Clear();
        request = {canvas.DC(), rc, pEvent, 7, 0, 1000, 1200, kWhite, 0.5f, &ctx};
        GetAudEventDrawer()->Draw(request);
        canvas.SavePng(channels == 1 ? "event-mono-in" : "event-stereo-in");
        EXPECT_GE(canvas.Count(kInk), 390);  // at least one pixel per column
        CAudEvent::Delete(pEvent);
    }
}

// While the overview is built the middle half shows the checker and the key waits; once the
// overview is ready the key is collected and dropped after the update.
TEST_F(AudioEventDrawTest, ThePlaceholderUntilTheOverviewIsReady)
{
    CAudEvent* pEvent = SineEvent(m_folder, "pending", 44100, 1, 2);
    const RECT rc{0, 0, 200, 100};
    CAudioEventDrawContext ctx(1.0f, kInk, rc);
    CCanvas canvas(200, 100);
    AudEventDrawRequest request{canvas.DC(), rc, pEvent, 42, 0, 0, 44100, RGB(200, 220, 255), 44100.0f / 200, &ctx};
    CAudEventDrawer* pDrawer = GetAudEventDrawer();
    pDrawer->Draw(request);
    canvas.SavePng("event-placeholder");
    EXPECT_TRUE(pDrawer->HasPendingPictures());
    EXPECT_FALSE(pDrawer->HasPictureFor(42));
    // The checker fills the middle half only, in the background colour and the text colour.
    EXPECT_EQ(kWhite, GetPixel(canvas.DC(), 10, 10));
    EXPECT_EQ(kWhite, GetPixel(canvas.DC(), 10, 90));
    EXPECT_GT(canvas.Count(RGB(200, 220, 255)), 200 * 50 / 3);
    std::vector<WORD> keys;
    pDrawer->CollectReadyKeys(&keys);
    EXPECT_TRUE(keys.empty());
    Build();
    EXPECT_TRUE(pDrawer->HasPictureFor(42));
    pDrawer->CollectReadyKeys(&keys);
    EXPECT_EQ(std::vector<WORD>{42}, keys);
    pDrawer->DropReadyPictures();
    EXPECT_FALSE(pDrawer->HasPendingPictures());
    CAudEvent::Delete(pEvent);
}

TEST_F(AudioEventDrawTest, AnEmptyEventIsOneInvertedLine)
{
    CAudEvent* pEvent = CAudEvent::Create();
    const RECT rc{0, 0, 50, 20};
    CAudioEventDrawContext ctx(1.0f, kInk, rc);
    CCanvas canvas(50, 20);
    GetAudEventDrawer()->Draw({canvas.DC(), rc, pEvent, 1, 0, 0, 100, kWhite, 2.0f, &ctx});
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(canvas.DC(), 10, 10));
    EXPECT_EQ(kWhite, GetPixel(canvas.DC(), 10, 9));
    EXPECT_EQ(kWhite, GetPixel(canvas.DC(), 49, 10));  // to right - 1, exclusive
    CAudEvent::Delete(pEvent);
}

// The peak builder's buffer: zoomed out the event's peak columns (none while the overview of a
// file is built: its file comes back), zoomed in the frames themselves, as 32-bit samples of a
// mono event or 16-bit pairs of a stereo one.
TEST_F(AudioEventDrawTest, ThePeakBuilderFillsColumnsOrFrames)
{
    CAudEvent::RegisterAudioEventHooks();
    constexpr int kFrames = 88200;
    auto expected = [](int f) { return static_cast<int16_t>(30000 * std::sin(2 * 3.14159265358979 * 2 * f / kFrames)); };
    CAudioPeakBuilder builder(1000);
    for (int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        CAudEvent* pEvent = SineEvent(m_folder, "peaks" + std::to_string(channels), kFrames, channels, 2);
        void* pRef = nullptr;
        EXPECT_EQ(nullptr, builder.FillDrawData(pEvent, 0, kFrames, kFrames / 2000.0, 2000, &pRef));
        EXPECT_EQ(pEvent->GetSegment(0)->pFile, pRef);
        Build();
        const SHORT* pPeaks = builder.FillDrawData(pEvent, 0, kFrames, kFrames / 2000.0, 2000, &pRef);
        ASSERT_NE(nullptr, pPeaks);
        EXPECT_EQ(nullptr, pRef);
        // The columns the event gives, and the sine's extremes among them.
        std::vector<DWORD> direct(2 * 2001 + 2);
        AudPeakRequest request{0, kFrames, kFrames / 2000.0, direct.data(), 2000, nullptr};
        ASSERT_EQ(1, pEvent->GetPeakColumns(&request));
        EXPECT_EQ(0, std::memcmp(direct.data(), pPeaks, 2000 * 8));
        int lo[2] = {0, 0};
        int hi[2] = {0, 0};
        for (int c = 0; c < 2000; ++c)
        {
            if (channels == 1)
            {
                int32_t v[2];
                std::memcpy(v, pPeaks + 4 * c, 8);
                lo[0] = std::min(lo[0], v[0] >> 16);
                hi[0] = std::max(hi[0], v[1] >> 16);
            }
            else
            {
                for (int k = 0; k < 2; ++k)
                {
                    lo[k] = std::min<int>(lo[k], pPeaks[4 * c + k]);
                    hi[k] = std::max<int>(hi[k], pPeaks[4 * c + 2 + k]);
                }
            }
        }
        for (int k = 0; k < channels; ++k)
        {
            EXPECT_NEAR(k ? 15000 : 30000, hi[k], 200) << k;
            EXPECT_NEAR(k ? -15000 : -30000, lo[k], 200) << k;
        }

        // Zoomed in: one frame a column.
        const SHORT* pFrames = builder.FillDrawData(pEvent, 1000, 1100, 0.5, 200, &pRef);
        ASSERT_NE(nullptr, pFrames);
        for (int f = 0; f < 100; ++f)
        {
            if (channels == 1)
            {
                int32_t v;
                std::memcpy(&v, pFrames + 2 * f, 4);
                ASSERT_EQ(expected(1000 + f), v >> 16) << f;
            }
            else
            {
                ASSERT_EQ(expected(1000 + f), pFrames[2 * f]) << f;
                ASSERT_EQ(static_cast<int16_t>(expected(1000 + f) / 2), pFrames[2 * f + 1]) << f;
            }
        }
        // More columns than twice the capacity, a range past the event.
        EXPECT_EQ(nullptr, builder.FillDrawData(pEvent, 0, kFrames, kFrames / 2001.0, 2001, &pRef));
        EXPECT_EQ(nullptr, builder.FillDrawData(pEvent, 0, kFrames + 10, 50.0, 1000, &pRef));
        CAudEvent::Delete(pEvent);
    }
}

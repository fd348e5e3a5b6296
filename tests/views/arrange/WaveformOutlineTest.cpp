// The groove-clip outline drawn into a bitmap: the bands of mono and stereo clips, the strip and
// clip limits, events without audio overview, and events that claim more overview points than
// their wave holds (nothing outside the overview is read: the sanitizer sees any such read).

#include "CWaveformOutline.h"

#include "CDC.h"
#include "CGdiObject.h"
#include "CGrooveClip.h"
#include "CGrooveEvent.h"
#include "CWaveMem.h"
#include "GrooveTypes.h"
#include "Headless.h"
#include "MmReg.h"
#include "TestEnvironment.h"
#include "ReferencePicture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr int kWidth = 100;
constexpr int kHeight = 40;
constexpr COLORREF kInk = RGB(0, 0, 255);
constexpr COLORREF kPaper = RGB(255, 255, 255);

WAVEFORMATEX FloatFormat(int nChannels)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    f.nChannels = static_cast<WORD>(nChannels);
    f.nSamplesPerSec = 44100;
    f.nBlockAlign = static_cast<WORD>(nChannels * 4);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    f.wBitsPerSample = 32;
    return f;
}

// A clip whose audio swings between -0.5 and +0.5 on every channel, with an overview of
// nPoints points; events are added by the test.
struct SwingClip
{
    CGrooveClip* pClip = nullptr;

    SwingClip(int nChannels, INT32 nPoints, BOOL bOverview = TRUE)
    {
        pClip = new CGrooveClip(nullptr);
        EXPECT_EQ(S_OK, pClip->CreateWave(nPoints * 4, FloatFormat(nChannels)));
        CWaveMem* pWave = pClip->GetWave();
        float* s = pWave->GetSamples();
        for (INT32 i = 0; i < nPoints * 4; ++i)
            for (int c = 0; c < nChannels; ++c)
                s[i * nChannels + c] = (i & 1) ? 0.5f : -0.5f;
        if (bOverview)
            EXPECT_EQ(S_OK, pWave->BuildOverview(FALSE, nPoints));
    }
    ~SwingClip() { pClip->Release(); }

    // An event at a tick, of a length in ticks, claiming nClaimed points from nFirst.
    void AddEvent(LONG lStart, LONG lLength, INT32 nFirst, INT32 nClaimed)
    {
        CGrooveEvent* pEvent = new CGrooveEvent;
        pEvent->AttachWave(pClip->GetWave(), 0);
        pEvent->SetStart(lStart, GROOVE_UNIT_TICKS);
        pEvent->SetLength(lLength, GROOVE_UNIT_TICKS);
        pEvent->SetOverview(nFirst, nClaimed);
        ASSERT_EQ(S_OK, pClip->InsertAt(pClip->GetEventCount(), pEvent));
    }
};

class WaveformOutline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CClientDC screen(nullptr);
        ASSERT_TRUE(m_dc.CreateCompatibleDC(&screen));
        ASSERT_TRUE(m_bitmap.CreateCompatibleBitmap(&screen, kWidth, kHeight));
        m_hOldBitmap = m_dc.SelectObject(&m_bitmap)->m_hObject;
        m_dc.FillSolidRect(0, 0, kWidth, kHeight, kPaper);
    }
    void TearDown() override
    {
        m_dc.SelectObject(m_hOldBitmap);
        CGdiObject::DeleteTempMap();
        CDC::DeleteTempMap();
    }

    void Draw(CGrooveClip* pClip, const RECT& rcClip, LONG lOffset = 0, float fTicksPerPixel = 1.0f)
    {
        CWaveformOutline outline;
        const RECT rcStrip{0, 0, kWidth, kHeight};
        outline.DrawWaveformLines(&m_dc, rcStrip, rcClip, pClip, lOffset, fTicksPerPixel, kInk);
    }
    bool Inked(int x, int y) { return m_dc.GetPixel(x, y) == kInk; }
    int InkedCount()
    {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                n += Inked(x, y) ? 1 : 0;
        return n;
    }

    CDC m_dc;
    CBitmap m_bitmap;
    HGDIOBJ m_hOldBitmap = nullptr;
};

// A mono clip has one band centred on the strip (half-height 20: the strokes span 10..30); a
// stereo clip two bands of half-height 10 around y 10 and 30, with nothing drawn between them.
TEST_F(WaveformOutline, MonoUsesTheWholeStripStereoSplitsItIntoTwoBands)
{
    struct Case
    {
        int nChannels;
        int yInked[2];
        int yBlank[2];
    } cases[] = {
        {1, {20, 12}, {5, 35}},
        {2, {10, 30}, {20, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nChannels);
        m_dc.FillSolidRect(0, 0, kWidth, kHeight, kPaper);
        SwingClip clip(c.nChannels, 100);
        clip.AddEvent(0, 100, 0, 100);
        Draw(clip.pClip, RECT{0, 0, kWidth, kHeight});
        for (int x : {1, 50, 98})
        {
            for (int y : c.yInked)
                EXPECT_TRUE(Inked(x, y)) << x << "," << y;
            for (int y : c.yBlank)
                EXPECT_FALSE(Inked(x, y)) << x << "," << y;
        }
    }
}

// Columns left of the clip rectangle are skipped and the event stops at its right edge; the
// tick offset shifts the event left; an event shorter than the strip ends with it.
TEST_F(WaveformOutline, ColumnsStayInsideTheClipRectangleAndTheEvent)
{
    SwingClip clip(1, 100);
    clip.AddEvent(0, 100, 0, 100);
    Draw(clip.pClip, RECT{20, 0, 60, kHeight});
    EXPECT_FALSE(Inked(10, 20));
    EXPECT_TRUE(Inked(20, 20));
    EXPECT_TRUE(Inked(59, 20));
    EXPECT_FALSE(Inked(61, 20));

    m_dc.FillSolidRect(0, 0, kWidth, kHeight, kPaper);
    SwingClip half(1, 100);
    half.AddEvent(0, 100, 0, 100);
    // 60 ticks in: the event's last column falls at 39.
    Draw(half.pClip, RECT{0, 0, kWidth, kHeight}, 60);
    EXPECT_TRUE(Inked(30, 20));
    EXPECT_FALSE(Inked(45, 20));
}

// No clip, zoom 0, and a clip whose first event has no overview draw nothing at all, even
// when a later event has one; an event of 0 pixels gives at most one column.
TEST_F(WaveformOutline, NothingWithoutClipZoomOrPeakData)
{
    Draw(nullptr, RECT{0, 0, kWidth, kHeight});
    SwingClip clip(1, 100);
    clip.AddEvent(0, 100, 0, 100);
    Draw(clip.pClip, RECT{0, 0, kWidth, kHeight}, 0, 0.0f);
    EXPECT_EQ(0, InkedCount());

    SwingClip none(1, 100, FALSE);
    none.AddEvent(0, 50, 0, 50);
    none.AddEvent(50, 50, 0, 50);
    Draw(none.pClip, RECT{0, 0, kWidth, kHeight});
    EXPECT_EQ(0, InkedCount());

    SwingClip point(1, 100);
    point.AddEvent(10, 0, 0, 100);
    Draw(point.pClip, RECT{0, 0, kWidth, kHeight});
    int nColumns = 0;
    for (int x = 0; x < kWidth; ++x)
        nColumns += Inked(x, 20) ? 1 : 0;
    EXPECT_LE(nColumns, 1);
}

// An event claiming more points than the wave's overview holds (a damaged clip) reads only
// the points that exist: the outline stops where its data ends, the rest of the event is blank.
TEST_F(WaveformOutline, AnEventClaimingMorePointsReadsOnlyItsData)
{
    for (int nChannels : {1, 2})
    {
        SCOPED_TRACE(nChannels);
        m_dc.FillSolidRect(0, 0, kWidth, kHeight, kPaper);
        SwingClip clip(nChannels, 20);
        // Starts 10 points in and claims 100: 10 points exist, spread over 100 columns.
        clip.AddEvent(0, 100, 10, 100);
        Draw(clip.pClip, RECT{0, 0, kWidth, kHeight});
        const int y = nChannels == 1 ? 20 : 10;
        EXPECT_TRUE(Inked(5, y));
        EXPECT_FALSE(Inked(50, y));
        EXPECT_FALSE(Inked(95, y));
    }
    // Past the overview's end the event has no peak data at all.
    m_dc.FillSolidRect(0, 0, kWidth, kHeight, kPaper);
    SwingClip past(1, 20);
    past.AddEvent(0, 100, 20, 100);
    Draw(past.pClip, RECT{0, 0, kWidth, kHeight});
    EXPECT_EQ(0, InkedCount());
}

// The mono and stereo outlines as pictures beside their reference (MORVANE_UPDATE_REFERENCES=1
// makes the picture the reference; MORVANE_PICTURE_DIR keeps it).
TEST_F(WaveformOutline, MonoAndStereoPicturesMatchTheirReferences)
{
    for (int nChannels : {1, 2})
    {
        m_dc.FillSolidRect(0, 0, kWidth, kHeight, kPaper);
        SwingClip clip(nChannels, 100);
        CWaveMem* pWave = clip.pClip->GetWave();
        // A decaying swing, so that the picture shows the shape.
        float* s = pWave->GetSamples();
        for (INT32 i = 0; i < 400; ++i)
            for (int c = 0; c < nChannels; ++c)
                s[i * nChannels + c] = ((i & 1) ? 1.0f : -1.0f) * (1.0f - i / 400.0f) * (c == 0 ? 1.0f : 0.5f);
        ASSERT_EQ(S_OK, pWave->BuildOverview(FALSE, 100));
        clip.AddEvent(0, 60, 0, 60);
        clip.AddEvent(50, 50, 60, 40);
        Draw(clip.pClip, RECT{0, 0, kWidth, kHeight});
        const std::string name = nChannels == 1 ? "GrooveOutlineMono" : "GrooveOutlineStereo";
        ASSERT_EQ(S_OK, HeadlessSaveBitmapPng(static_cast<HBITMAP>(m_bitmap.m_hObject), PicturePath(name).c_str()));
        ExpectPictureLikeReference("views", name, 16, 0.001);
    }
}
}

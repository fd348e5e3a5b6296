#include "CDataRenderer.h"
#include "CMidiDoc.h"
#include "CTrack.h"
#include "CTransport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // A track that records what it was asked and fails its render window on request (as a patch
    // event on a track without synth would).
    class CProbeTrack : public CTrack
    {
    public:
        CProbeTrack(CMidiDoc* pDocument, short nId, std::vector<short>* pLog) : CTrack(pDocument, nId), m_pLog(pLog) {}
        HRESULT RenderWindow(LONG, LONG) override
        {
            m_pLog->push_back(GetId());
            if (m_bThrow)
                throw static_cast<long>(E_ABORT);
            return m_hrRender;
        }
        HRESULT ProcessInput(LONG) override
        {
            m_pLog->push_back(GetId());
            return m_hrRender;
        }
        HRESULT m_hrRender = S_OK;
        bool m_bThrow = false;
        std::vector<short>* m_pLog;
    };

    class DataRendererTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CMidiDoc::ResetIdCounters();
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
            for (int i = 0; i < 3; ++i)
            {
                auto* pTrack = new CProbeTrack(m_pDoc, m_pDoc->NextTrackId(), &m_log);
                ASSERT_EQ(S_OK, pTrack->Init());
                ASSERT_EQ(S_OK, m_pDoc->AddTrack(pTrack, nullptr));
                m_tracks.push_back(pTrack);
            }
            m_renderer.SetDocument(m_pDoc);
        }
        void TearDown() override
        {
            m_renderer.SetDocument(nullptr);
            CMidiDoc::ReleaseMidiDoc(&m_pDoc);
            DestroyTransport();
        }

        CMidiDoc* m_pDoc = nullptr;
        CDataRenderer m_renderer;
        std::vector<short> m_log;
        std::vector<CProbeTrack*> m_tracks;
    };
}

TEST_F(DataRendererTest, WithoutDocumentEveryOperationSucceeds)
{
    CDataRenderer renderer;
    EXPECT_EQ(S_OK, renderer.Locate(0));
    EXPECT_EQ(S_OK, renderer.OnStart(0));
    EXPECT_EQ(S_OK, renderer.OnStop(0));
    EXPECT_EQ(S_OK, renderer.OnLoop(0, 960));
    EXPECT_EQ(S_OK, renderer.NotifyPlayState(1));
    EXPECT_EQ(S_OK, renderer.ProcessInput(0));
    EXPECT_EQ(S_OK, renderer.RenderEvents(0, 960));
    EXPECT_EQ(S_OK, renderer.NotifyChains(0));
}

TEST_F(DataRendererTest, TracksAreVisitedInAscendingIdOrder)
{
    EXPECT_EQ(S_OK, m_renderer.RenderEvents(0, 960));
    std::vector<short> want = {m_tracks[0]->GetId(), m_tracks[1]->GetId(), m_tracks[2]->GetId()};
    EXPECT_EQ(want, m_log);
}

TEST_F(DataRendererTest, OneTracksFailureIsConfinedToThatTrack)
{
    struct Case
    {
        HRESULT hr;
        bool bThrow;
        HRESULT want;
    };
    for (Case c : {Case{E_FAIL, false, E_FAIL}, Case{S_OK, true, E_ABORT}})
    {
        m_log.clear();
        m_renderer.TakeFailureCount();
        m_tracks[0]->m_hrRender = c.hr;
        m_tracks[0]->m_bThrow = c.bThrow;
        EXPECT_EQ(c.want, m_renderer.RenderEvents(0, 960));
        // The later tracks still rendered their window.
        ASSERT_EQ(3u, m_log.size());
        EXPECT_EQ(m_tracks[2]->GetId(), m_log.back());
        EXPECT_EQ(1, m_renderer.TakeFailureCount());
    }
    m_tracks[0]->m_bThrow = false;
    m_tracks[0]->m_hrRender = S_OK;
    m_log.clear();
    EXPECT_EQ(S_OK, m_renderer.ProcessInput(0));
    EXPECT_EQ(3u, m_log.size());
    EXPECT_EQ(0, m_renderer.TakeFailureCount());
}

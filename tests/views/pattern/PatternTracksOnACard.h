#pragma once

// The program on a virtual card with two tracks of the test instrument, for the pattern editor's
// tests that listen at an instrument: the first track (m_pOther) and the second (m_pTarget), one
// of them the active container, and the live-input records their instruments received.

#include "CMainFrame.h"
#include "CSynthWrap.h"
#include "CTabInspectorBar.h"
#include "CTrack.h"
#include "CTransport.h"
#include "Headless.h"
#include "ShellOnACard.h"
#include "TestPlugIns.h"

#include <vector>

namespace patterntest
{
class PatternTracksOnACard : public shelltest::ShellOnACard
{
protected:
    // Adds the two tracks and makes the one given the active container.
    void AddTwoTracks(bool bTargetActive)
    {
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(i, FALSE, &CLSID_TestSynth1, 0, nullptr)));
        ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &m_pOther));
        ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(1, &m_pTarget));
        m_pModel->SetActiveContainer((bTargetActive ? m_pTarget : m_pOther)->GetId(), FALSE, nullptr);
    }

    // The inspector docked high enough for the editor's rows, laid out.
    void DockInspectorHigh()
    {
        if (CTabInspectorBar* pBar = m_pFrame->GetTabInspectorBar())
            pBar->SetDockedHeight(420);
        m_pFrame->RecalcLayout();
        HeadlessPumpMessages();
    }

    // The live-input records the track's instrument received, in order.
    std::vector<LONG> Live(CTrack* pTrack)
    {
        std::vector<LONG> out;
        const LONG lCount = Query(pTrack, testplugins::kLiveMessages);
        for (LONG i = 0; i < lCount; ++i)
            out.push_back(Query(pTrack, testplugins::kLiveMessageAt, i));
        return out;
    }

    CTrack* m_pTarget = nullptr;
    CTrack* m_pOther = nullptr;
};
}  // namespace patterntest

#pragma once

// The document of the recorder's tests, on an engine a test has set up: the engine brought up
// with its graph and the MIDI recorder, and one track of the first test synth that takes the
// live input, selected and active. TearDownRecorder undoes what the set-up installed.
// Threads: the test's.

#include "CMidiDoc.h"
#include "CRecorder.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

namespace recordertest
{
    // [test] Fatal test failures when a step fails; the out values are then partly set.
    inline void BringUpRecorderDocument(enginetest::CEngineHarness& harness, CMidiDoc** ppDoc, CRecorder** ppRecorder,
                                        CTrack** ppTrack)
    {
        CRecorder::InstallRecorderCreator();
        ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
        harness.BringUpWithGraph();
        CMidiDoc* pDoc = *ppDoc = harness.Document();
        ASSERT_NE(nullptr, pDoc);
        *ppRecorder = dynamic_cast<CRecorder*>(harness.Transport()->GetMidiRecorder());
        ASSERT_NE(nullptr, *ppRecorder);
        ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_TestSynth1, u"Synth", ppTrack)));
        CTrack* pTrack = *ppTrack;
        ASSERT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
        ASSERT_EQ(S_OK, pTrack->SetMidiInputActive(TRUE));
        pTrack->SetSelected(TRUE);
        pDoc->SetActiveContainer(pTrack->GetId(), FALSE, nullptr);
    }

    inline void TearDownRecorder()
    {
        CRecorder::InstallRecorderCreator(FALSE);
        testplugins::RevokeTestPlugIns();
    }
}

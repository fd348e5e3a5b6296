#pragma once

#include "Afx.h"
#include "CMidiDoc.h"
#include "ModuleApi.h"
#include "CSynthWrap.h"
#include "CCommandHistory.h"
#include "CTrack.h"
#include "CTransport.h"
#include "InstrumentClassIds.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

// Instruments: the test synths of two and three outputs (tests/support/TestPlugIns.h).
#define CLSID_TestTwoOutputs CLSID_TestSynth2
#define CLSID_TestThreeOutputs CLSID_TestSynth3
// A class no registry lists.
DEFINE_GUID(CLSID_TestUnknown, 0xDEADBEEF, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x99);

// A document with tracks made through the factories and entered into the track map.
class TrackFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Labels and names come from the resource library.
        static HMODULE s_hLibrary = LoadLibrary(u"JovResMv2.dll");
        ASSERT_NE(nullptr, s_hLibrary) << "libJovResMv2.so is built beside the test";
        AfxSetResourceHandle(s_hLibrary);
        ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
        CMidiDoc::ResetIdCounters();
        ASSERT_NE(nullptr, GetTransport());
        ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
    }
    void TearDown() override
    {
        // Commands of the program-wide history hold steps on this document's objects.
        GetCommandHistory()->Clear();
        CMidiDoc::ReleaseMidiDoc(&m_pDoc);
        DestroyTransport();
        testplugins::RevokeTestPlugIns();
    }

    CTrack* AddTrack(const CLSID& clsid, LPCWSTR pszName = u"")
    {
        CTrack* pTrack = nullptr;
        HRESULT hr = CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &clsid, pszName, &pTrack);
        EXPECT_TRUE(SUCCEEDED(hr));
        EXPECT_EQ(S_OK, m_pDoc->AddTrack(pTrack, nullptr));
        return pTrack;
    }

    CTrack* AddLayer(CTrack* pMaster)
    {
        CTrack* pLayer = nullptr;
        EXPECT_EQ(S_OK, CTrack::CreateLayerTrack(m_pDoc, m_pDoc->NextTrackId(), pMaster, &pLayer));
        EXPECT_EQ(S_OK, m_pDoc->AddTrack(pLayer, nullptr));
        EXPECT_EQ(S_OK, pLayer->RegisterLayerParams());
        return pLayer;
    }

    DWORD OutputHandle(CTrack* pTrack, int nOutput, DWORD i)
    {
        DWORD dwFirst = 0;
        EXPECT_EQ(S_OK, pTrack->GetOutputBlock(&dwFirst));
        return dwFirst + TRACK_OUTPUT_HANDLES * nOutput + i;
    }

    CMidiDoc* m_pDoc = nullptr;
};

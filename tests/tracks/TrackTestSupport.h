#pragma once

#include "Afx.h"
#include "CMidiDoc.h"
#include "ModuleApi.h"
#include "CSynthWrap.h"
#include "CTrack.h"
#include "CTransport.h"
#include "InstrumentClassIds.h"

#include <gtest/gtest.h>

// Instruments the tests register as built-in classes.
DEFINE_GUID(CLSID_TestTwoOutputs, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02);
DEFINE_GUID(CLSID_TestThreeOutputs, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x03);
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
        CSynthWrap::RegisterBuiltInClass(CLSID_TestTwoOutputs, u"Two Out", 2);
        CSynthWrap::RegisterBuiltInClass(CLSID_TestThreeOutputs, u"Three Out", 3);
        CMidiDoc::ResetIdCounters();
        ASSERT_NE(nullptr, GetTransport());
        ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
    }
    void TearDown() override
    {
        CMidiDoc::ReleaseMidiDoc(&m_pDoc);
        DestroyTransport();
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

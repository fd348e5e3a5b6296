// A project holding remote control: a track's parameter map, the assignment list of its plug-in
// class and the document's command map go into the project file; a fresh engine and document
// read them back, bind them again (a knob drives its parameter, another fires its command) and
// write the file back byte for byte.
#include "AfxDefs.h"
#include "CCommandHistory.h"
#include "CControlParamSet.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMidiInputRouter.h"
#include "CMvFile.h"
#include "CMvRCCommand.h"
#include "CProjectFileBinding.h"
#include "CRCCommandMap.h"
#include "CRCParamMap.h"
#include "CTempoMap.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CoreShellHooks.h"
#include "IMidiRouterHost.h"
#include "InstrumentClassIds.h"
#include "PathApi.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    const GUID kProjectClass = {0x9E9E9E9E, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const GUID kProjectInstance = {0xAFAFAFAF, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const LONG kProjectPlayStop = 32801;

    struct CHost : IMidiRouterHost
    {
        CMidiInputRouter router;
        CMidiInputRouter* GetMidiInputRouter() override { return &router; }
    };

    std::vector<std::pair<UINT, WPARAM>> g_projectPosts;
    BOOL RecordProjectPost(UINT uMessage, WPARAM wParam, LPARAM)
    {
        g_projectPosts.push_back({uMessage, wParam});
        return TRUE;
    }

    std::vector<BYTE> ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // A document with its two maps, saved to and loaded from a project file.
    struct Project
    {
        CMidiDoc* pDoc = nullptr;
        CTempoMap tempo;
        CMeterKeySigMap meter;

        Project() { EXPECT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pDoc)); }
        ~Project()
        {
            if (pDoc)
                CMidiDoc::ReleaseMidiDoc(&pDoc);
        }
        HRESULT SaveFile(const std::string& path)
        {
            CProjectFileBinding binding(pDoc, &tempo, &meter);
            CMvFile root(pDoc, CString(WindowsPathFromHost(path.c_str()).c_str()));
            return root.SaveToFile(nullptr);
        }
        HRESULT LoadFile(const std::string& path)
        {
            CProjectFileBinding binding(pDoc, &tempo, &meter);
            CMvFile root(pDoc, CString(WindowsPathFromHost(path.c_str()).c_str()));
            return root.LoadFromFile(nullptr);
        }
        CRCCommandMap* Commands() { return dynamic_cast<CRCCommandMap*>(pDoc->GetRCCommandMap()); }
    };

    // The plug-in's two parameters on the track, as its source registers them; the first handle.
    DWORD RegisterSource(CTrack* pTrack)
    {
        DWORD dwFirst = 0;
        MP_PARAMINFO info = {};
        info.mpdMaxValue = 1.0f;
        EXPECT_EQ(S_OK, pTrack->GetParamHandle(kProjectClass, kProjectInstance, 2, &dwFirst));
        EXPECT_EQ(S_OK, pTrack->AddParam(dwFirst, info, 0.0f, TRUE));
        EXPECT_EQ(S_OK, pTrack->AddParam(dwFirst + 1, info, 0.0f, TRUE));
        return dwFirst;
    }

    DWORD ProjectCc(int nController, int nValue, int nChannel)
    {
        return 0xB0u | static_cast<DWORD>(nChannel) | static_cast<DWORD>(nController) << 8 | static_cast<DWORD>(nValue) << 16;
    }

    class RemoteControlProjectTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            static HMODULE s_resources = LoadLibrary(u"JovResMv2.dll");
            ASSERT_NE(nullptr, s_resources) << "libJovResMv2.so is built beside the test";
            AfxSetResourceHandle(s_resources);
            m_pPreviousHost = SetRemoteControlHost(&m_host);
            m_pPreviousFactory = GetRCFactory();
            CRCParamMap::InstallFactory();
            CProjectFileBinding::InstallProjectFileHooks();
            static CoreShellHooks s_hooks = GetCoreShellHooks();   // installed by address
            s_hooks.pfnPostMainWindowMessage = &RecordProjectPost;
            SetCoreShellHooks(&s_hooks);
            g_projectPosts.clear();
            CControlParamSet::GetClassAssignmentTable().clear();
            CMidiDoc::ResetIdCounters();
            ASSERT_NE(nullptr, GetTransport());
        }
        void TearDown() override
        {
            GetCommandHistory()->Clear();
            DestroyTransport();
            CControlParamSet::GetClassAssignmentTable().clear();
            SetCoreShellHooks(nullptr);
            SetRCFactory(m_pPreviousFactory);
            SetRemoteControlHost(m_pPreviousHost);
        }

        CHost m_host;
        IMidiRouterHost* m_pPreviousHost = nullptr;
        IRCFactory* m_pPreviousFactory = nullptr;
    };
}

TEST_F(RemoteControlProjectTest, MapsAndAssignmentListsRoundTripThroughTheProjectFileByteForByte)
{
    const std::string first = TestEnvironment::ScratchDir() + "/remote-first.mvp";
    const std::string second = TestEnvironment::ScratchDir() + "/remote-second.mvp";
    {
        Project p;
        CTrack* pTrack = nullptr;
        ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(p.pDoc, p.pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pTrack)));
        ASSERT_EQ(S_OK, p.pDoc->AddTrack(pTrack, nullptr));
        const DWORD dwFirst = RegisterSource(pTrack);
        // Controller 74 on the third channel drives the second parameter.
        CRCTarget* pKnob = nullptr;
        ASSERT_EQ(S_OK, pTrack->CreateRCParam(dwFirst + 1, &pKnob));
        pKnob->GetPattern().m_dwType = CMidiMsg::kController;
        pKnob->GetPattern().m_wNumber = 74;
        pKnob->GetPattern().m_nChannel = 2;
        pKnob->GetPattern().m_dwRange = 127;
        ASSERT_EQ(S_OK, pTrack->AddRCParam(dwFirst + 1, pKnob, nullptr));
        ASSERT_EQ(S_OK, pTrack->SetClassAssignments({kProjectClass, kProjectInstance}, {1, 0}));
        // Controller 20 on the first channel is "Play / Stop".
        ASSERT_NE(nullptr, p.Commands());
        CMvRCCommand* pCommand = nullptr;
        ASSERT_EQ(S_OK, CMvRCCommand::Create(&pCommand));
        ASSERT_EQ(S_OK, pCommand->SetCommand(kProjectPlayStop));
        pCommand->GetPattern().m_dwType = CMidiMsg::kController;
        pCommand->GetPattern().m_wNumber = 20;
        pCommand->GetPattern().m_nChannel = 0;
        pCommand->GetPattern().m_dwRange = 127;
        ASSERT_EQ(S_OK, p.Commands()->AssignCommand(kProjectPlayStop, pCommand, nullptr));
        GetCommandHistory()->Clear();
        ASSERT_EQ(2u, m_host.router.GetBindingCount());
        ASSERT_EQ(S_OK, p.SaveFile(first));
    }
    EXPECT_EQ(0u, m_host.router.GetBindingCount()) << "a closed project leaves no binding";

    // A new session: a fresh engine, no class lists in memory.
    DestroyTransport();
    ASSERT_NE(nullptr, GetTransport());
    CMidiDoc::ResetIdCounters();
    CControlParamSet::GetClassAssignmentTable().clear();
    Project q;
    ASSERT_EQ(S_OK, q.LoadFile(first));
    EXPECT_EQ(2u, m_host.router.GetBindingCount());
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, q.pDoc->GetTrackByIndex(0, &pTrack));
    ASSERT_NE(nullptr, pTrack);
    const DWORD dwFirst = RegisterSource(pTrack);
    EXPECT_EQ(2u, m_host.router.GetBindingCount()) << "registering the source again binds nothing twice";
    std::vector<DWORD> list;
    ASSERT_EQ(S_OK, pTrack->GetClassAssignments({kProjectClass, kProjectInstance}, &list));
    EXPECT_EQ((std::vector<DWORD>{1, 0}), list);
    ASSERT_NE(nullptr, q.Commands());
    ASSERT_EQ(1u, q.Commands()->GetTargets().size());

    // Bound as they were saved: the knob drives the second parameter; the other fires its command.
    EXPECT_EQ(1, m_host.router.OnShortMsg(ProjectCc(74, 127, 2), 0, 0));
    float fValue = -1.0f;
    ASSERT_EQ(S_OK, pTrack->GetParamValue(dwFirst + 1, &fValue));
    EXPECT_FLOAT_EQ(1.0f, fValue);
    EXPECT_EQ(0, m_host.router.OnShortMsg(ProjectCc(74, 127, 1), 0, 0)) << "another channel is not the knob's";
    EXPECT_EQ(1, m_host.router.OnShortMsg(ProjectCc(20, 127, 0), 0, 0));
    ASSERT_FALSE(g_projectPosts.empty());
    EXPECT_EQ((std::pair<UINT, WPARAM>{0x0111, static_cast<WPARAM>(kProjectPlayStop)}), g_projectPosts.back()) << "WM_COMMAND";

    // Saved again, the file is the first byte for byte (the set keeps no values: a plug-in's
    // values are its own state).
    ASSERT_EQ(S_OK, q.SaveFile(second));
    EXPECT_EQ(ReadFile(first), ReadFile(second));
}

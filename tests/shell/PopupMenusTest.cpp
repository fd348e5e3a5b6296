// The views' data menus in the running program: a patch chosen from a test instrument's bank
// and patch menu reaches the instrument as bank select and program change; a device-chain file
// saved into the folder shows after the main window rescans its preset menus; the pattern menus
// list the shared-pattern folder and the project's patterns; the controller menu names the
// controllers.

#include "AutomationParamMenu.h"
#include "CAppConfig.h"
#include "CControlParamSet.h"
#include "CDirectoryMenu.h"
#include "CFxChain.h"
#include "CFxWrap.h"
#include "COutputBranch.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CSharedPatterns.h"
#include "CTrack.h"
#include "IBus.h"
#include "ISynthWrap.h"
#include "PathApi.h"
#include "PopupMenuBuilders.h"
#include "ShellOnACard.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    class ShellPopupMenus : public shelltest::ShellOnACard
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(ShellOnACard::SetUp());
            ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, &CLSID_TestSynth1, 0, nullptr)));
            ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &m_pTrack));
            ASSERT_TRUE(SUCCEEDED(GetTransport()->UpdateEngine()));
            ASSERT_TRUE(m_menu.CreatePopupMenu());
        }

        void TearDown() override
        {
            m_menu.DestroyMenu();
            ShellOnACard::TearDown();
        }

        static CString Text(CMenu* pMenu, int nPos)
        {
            CString text;
            pMenu->GetMenuString(static_cast<UINT>(nPos), text, MF_BYPOSITION);
            return text;
        }

        static std::vector<CString> Texts(CMenu* pMenu)
        {
            std::vector<CString> texts;
            for (int i = 0; pMenu && i < pMenu->GetMenuItemCount(); ++i)
                texts.push_back(Text(pMenu, i));
            return texts;
        }

        LONG Query(LONG lWhat, LONG lIndex) const
        {
            ITestPlugIn* pTest = testplugins::QueryTest(m_pTrack->GetSynth(0)->GetFilter());
            EXPECT_NE(nullptr, pTest);
            if (!pTest)
                return -2;
            const LONG lValue = pTest->Query(lWhat, lIndex);
            pTest->Release();
            return lValue;
        }

        void Rebuild()
        {
            m_menu.DestroyMenu();
            ASSERT_TRUE(m_menu.CreatePopupMenu());
        }

        // Every command id under the menu, depth first.
        static void Ids(CMenu* pMenu, std::vector<UINT>* pIds)
        {
            for (int i = 0; i < pMenu->GetMenuItemCount(); ++i)
            {
                if (CMenu* pSub = pMenu->GetSubMenu(i))
                    Ids(pSub, pIds);
                else if (pMenu->GetMenuItemID(i) != 0)
                    pIds->push_back(pMenu->GetMenuItemID(i));
            }
        }

        // The submenu of the top menu under that title (null when absent).
        CMenu* Sub(LPCWSTR pszTitle)
        {
            const std::vector<CString> top = Texts(&m_menu);
            for (size_t i = 0; i < top.size(); ++i)
                if (top[i] == pszTitle)
                    return m_menu.GetSubMenu(static_cast<int>(i));
            return nullptr;
        }

        static bool Grayed(CMenu* pMenu, int nPos)
        {
            return (pMenu->GetMenuState(static_cast<UINT>(nPos), MF_BYPOSITION) & MF_GRAYED) != 0;
        }

        CTrack* m_pTrack = nullptr;
        CMenu m_menu;
    };
}

// The patch menu lists "None" and each bank's 128 patches under "<bank>-<name>", named by the
// instrument or numbered. Choosing patch 1 of the second bank sends bank select and program
// change, which the instrument receives at the next buffer, and marks the choice in the next
// menu; "None" forgets it. The null synth has no patch menu.
TEST_F(ShellPopupMenus, APatchChosenFromTheSynthPatchMenuReachesTheInstrument)
{
    ASSERT_EQ(S_OK, AppendSynthPatchMenu(&m_menu, m_pTrack, 0));
    EXPECT_EQ((std::vector<CString>{u"None", u"0-Bank 0", u"1-Bank 1"}), Texts(&m_menu));
    EXPECT_TRUE(m_menu.GetMenuState(0, MF_BYPOSITION) & MF_CHECKED) << "no bank chosen yet";
    CMenu* pBank = m_menu.GetSubMenu(2);
    ASSERT_NE(nullptr, pBank);
    ASSERT_EQ(128, pBank->GetMenuItemCount());
    EXPECT_EQ(CString(u"0"), Text(pBank, 0));
    EXPECT_EQ(CString(u"Grand"), Text(pBank, 1));
    EXPECT_EQ(static_cast<UINT>(128 + 1 + 2), pBank->GetMenuItemID(1));

    ASSERT_EQ(S_OK, ApplySynthPatchMenuChoice(pBank->GetMenuItemID(1), m_pTrack, 0));
    EXPECT_EQ(2, m_card.RunBuffers(2));
    // Bank 1 as controllers 0 (MSB 0) and 32 (LSB 1), then program 1, on channel 1.
    std::vector<LONG> live;
    for (LONG i = 0; i < Query(testplugins::kLiveMessages, 0); ++i)
        live.push_back(Query(testplugins::kLiveMessageAt, i));
    EXPECT_EQ((std::vector<LONG>{0x0000B0, 0x0120B0, 0x01C0}), live);

    Rebuild();
    ASSERT_EQ(S_OK, AppendSynthPatchMenu(&m_menu, m_pTrack, 0));
    EXPECT_FALSE(m_menu.GetMenuState(0, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(m_menu.GetSubMenu(2)->GetMenuState(1, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_FALSE(m_menu.GetSubMenu(1)->GetMenuState(1, MF_BYPOSITION) & MF_CHECKED) << "the same patch of the other bank";

    ASSERT_EQ(S_OK, ApplySynthPatchMenuChoice(1, m_pTrack, 0));
    LONG lBank = 0;
    ASSERT_EQ(S_OK, m_pTrack->GetSynth(0)->GetChannelBank(0, &lBank));
    EXPECT_EQ(-1, lBank);
    EXPECT_EQ(E_INVALIDARG, ApplySynthPatchMenuChoice(2 + 2 * 128, m_pTrack, 0)) << "past the last bank";

    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
    CTrack* pPlain = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &pPlain));
    Rebuild();
    EXPECT_EQ(E_INVALIDARG, AppendSynthPatchMenu(&m_menu, pPlain, 0));
    EXPECT_EQ(E_INVALIDARG, ApplySynthPatchMenuChoice(3, pPlain, 0));
}

// The device-chain file menu lists the folder as it was when last read: a chain saved since
// shows once the main window has rescanned its preset menus, and its id leads to its path.
TEST_F(ShellPopupMenus, ADeviceChainFileAddedShowsAfterTheRescan)
{
    const CString folder = GetAppConfig()->GetDeviceChainsFolder();
    ASSERT_EQ(S_OK, AppendDeviceChainFileMenu(&m_menu, 5000, TRUE));
    CMenu* pFiles = m_menu.GetSubMenu(0);
    ASSERT_NE(nullptr, pFiles);
    EXPECT_EQ(0, pFiles->GetMenuItemCount());

    const std::string host = HostPathFromWindows(folder);
    ASSERT_TRUE(std::filesystem::is_directory(host)) << host;
    std::ofstream(host + "/Warm Pad.MvH") << "chain";
    std::ofstream(host + "/notes.txt") << "not a chain";

    Rebuild();
    ASSERT_EQ(S_OK, AppendDeviceChainFileMenu(&m_menu, 5000, TRUE));
    EXPECT_EQ(0, m_menu.GetSubMenu(0)->GetMenuItemCount()) << "not read again yet";

    m_pFrame->RescanPresetMenus();
    Rebuild();
    ASSERT_EQ(S_OK, AppendDeviceChainFileMenu(&m_menu, 5000, TRUE));
    pFiles = m_menu.GetSubMenu(0);
    ASSERT_EQ(1, pFiles->GetMenuItemCount());
    EXPECT_EQ(5000u, pFiles->GetMenuItemID(0));
    EXPECT_NE(-1, Text(pFiles, 0).Find(u"Warm Pad"));
    EXPECT_NE(-1, GetDeviceChainDirMenu()->GetPathForId(5000).Find(u"Warm Pad.MvH"));

    // Into a menu holding an item already: the arpeggiator presets' folder comes after it.
    Rebuild();
    ASSERT_TRUE(m_menu.AppendMenu(MF_STRING, 1, u"Save Preset"));
    ASSERT_EQ(S_OK, AppendArpPresetFileMenu(&m_menu, 10000, TRUE));
    ASSERT_EQ(2, m_menu.GetMenuItemCount());
    EXPECT_NE(nullptr, m_menu.GetSubMenu(1));
}

// The pattern menus: "DISK" holds the shared folder's MIDI and audio patterns in two popups,
// and is left out without MIDI patterns; "In use" and "Not in use" list the project's patterns
// by ascending id, with ids base + pattern id.
TEST_F(ShellPopupMenus, ThePatternMenusListTheSharedFolderAndTheProjectsPatterns)
{
    const std::string midi = m_hostFolder + "/shared-midi";
    const std::string audio = m_hostFolder + "/shared-audio";
    std::filesystem::create_directories(midi);
    std::filesystem::create_directories(audio);
    std::ofstream(audio + "/Loop.ptn") << "x";
    const std::u16string midiPath = WindowsPathFromHost(midi.c_str());
    const std::u16string audioPath = WindowsPathFromHost(audio.c_str());
    ASSERT_TRUE(SUCCEEDED(CSharedPatterns::Get().Init(midiPath.c_str(), audioPath.c_str())));

    CPattern* pPlayed = nullptr;
    CPattern* pIdle = nullptr;
    ASSERT_EQ(S_OK, m_pModel->CreatePattern(7, FALSE, nullptr, &pPlayed, PATTERN_MIDI));
    ASSERT_EQ(S_OK, m_pModel->CreatePattern(3, FALSE, nullptr, &pIdle, PATTERN_MIDI));
    pPlayed->SetName(u"Verse");
    CPatternInstance instance(pPlayed);
    ASSERT_EQ(S_OK, m_pTrack->AddPatternInstance(instance, FALSE, nullptr));

    ASSERT_EQ(S_OK, AppendPatternMenus(&m_menu, m_pModel, true, 100, 200, 300));
    std::vector<CString> top = Texts(&m_menu);
    EXPECT_TRUE(std::find(top.begin(), top.end(), CString(u"DISK")) == top.end()) << "no MIDI patterns: no DISK";
    ASSERT_GE(top.size(), 2u);
    EXPECT_EQ(CString(u"In use"), top[top.size() - 2]);
    EXPECT_EQ(CString(u"Not in use"), top.back());
    CMenu* pInUse = m_menu.GetSubMenu(static_cast<int>(top.size()) - 2);
    EXPECT_EQ((std::vector<CString>{u"Verse"}), Texts(pInUse));
    EXPECT_EQ(307u, pInUse->GetMenuItemID(0));
    CMenu* pNotInUse = m_menu.GetSubMenu(static_cast<int>(top.size()) - 1);
    const std::vector<CString> idle = Texts(pNotInUse);
    ASSERT_FALSE(idle.empty());
    EXPECT_NE(idle.end(), std::find(idle.begin(), idle.end(), CString(u"Pat 3")));
    for (int i = 1; i < pNotInUse->GetMenuItemCount(); ++i)
        EXPECT_LT(pNotInUse->GetMenuItemID(i - 1), pNotInUse->GetMenuItemID(i)) << "ascending pattern ids";

    std::ofstream(midi + "/Groove.ptn") << "x";
    ASSERT_TRUE(SUCCEEDED(CSharedPatterns::Get().Init(midiPath.c_str(), audioPath.c_str())));
    Rebuild();
    ASSERT_EQ(S_OK, AppendPatternMenus(&m_menu, m_pModel, true, 100, 200, 300));
    ASSERT_EQ(CString(u"DISK"), Text(&m_menu, 0));
    CMenu* pDisk = m_menu.GetSubMenu(0);
    EXPECT_EQ((std::vector<CString>{u"MIDI", u"Audio"}), Texts(pDisk));
    EXPECT_EQ(100u, pDisk->GetSubMenu(0)->GetMenuItemID(0));
    EXPECT_EQ(200u, pDisk->GetSubMenu(1)->GetMenuItemID(0));
    EXPECT_EQ(CString(u"Loop"), Text(pDisk->GetSubMenu(1), 0));
}

// The controller menu: 128 items with ids base + number, named as the controller names give
// them where the instrument names none.
TEST_F(ShellPopupMenus, TheControllerMenuNamesEveryController)
{
    ASSERT_EQ(S_OK, m_pModel->SetActiveContainer(m_pTrack->GetId(), FALSE, nullptr));
    ASSERT_EQ(S_OK, AppendControllerMenu(&m_menu, m_pModel, 600));
    ASSERT_EQ(128, m_menu.GetMenuItemCount());
    EXPECT_EQ(CString(u"7:Master Volume"), Text(&m_menu, 7));
    EXPECT_EQ(727u, m_menu.GetMenuItemID(127));
}

// The whole automation menu of an instrument track whose automation pattern is empty: the
// submenus in order, no "In use" anywhere, the outputs' numbers 0 to 7 directly and each further
// eight in "Aux <n>", and every item's id decoding to the kind of its submenu. The MIDI mode
// decides "MIDI" and its Velocity item.
TEST_F(ShellPopupMenus, TheAutomationMenuListsEachKindInOrderAndItsIdsDecodeToIt)
{
    ASSERT_EQ(S_OK, AppendAutomationParamMenus(&m_menu, m_pModel, m_pTrack->GetId(), nullptr, -1, -1, 2, TRUE, TRUE,
                                               TRUE, TRUE));
    EXPECT_EQ((std::vector<CString>{u"Outputs", u"MIDI", u"Orbi", u"Effects", u"Arpeggiator", u"", u"Slice Envelopes"}),
              Texts(&m_menu));
    struct
    {
        LPCWSTR pszTitle;
        LONG lKind;
    } kinds[] = {{u"Outputs", 1}, {u"MIDI", 4}, {u"Arpeggiator", 3}, {u"Slice Envelopes", 5}};
    for (const auto& k : kinds)
    {
        CMenu* pSub = Sub(k.pszTitle);
        ASSERT_NE(nullptr, pSub);
        const std::vector<CString> texts = Texts(pSub);
        EXPECT_EQ(texts.end(), std::find(texts.begin(), texts.end(), CString(u"In use")));
        std::vector<UINT> ids;
        Ids(pSub, &ids);
        ASSERT_FALSE(ids.empty());
        for (UINT nId : ids)
        {
            LONG lIndex = -1;
            LONG lKind = -1;
            ASSERT_EQ(S_OK, DecodeParamMenuId(nId, &lIndex, &lKind)) << nId;
            EXPECT_EQ(k.lKind, lKind) << std::hex << nId;
        }
    }
    const std::vector<CString> midiTexts = Texts(Sub(u"MIDI"));
    ASSERT_GE(midiTexts.size(), 3u);
    EXPECT_EQ((std::vector<CString>{u"Velocity", u"Wheel", u""}), std::vector<CString>(midiTexts.begin(), midiTexts.begin() + 3));
    EXPECT_EQ((std::vector<CString>{u"Gain", u"Pan", u"Pitch"}), Texts(Sub(u"Slice Envelopes")));

    CMenu* pOutputs = Sub(u"Outputs");
    for (int i = 0; i < pOutputs->GetMenuItemCount(); ++i)
    {
        if (CMenu* pAux = pOutputs->GetSubMenu(i))
        {
            const std::u16string title(static_cast<LPCWSTR>(Text(pOutputs, i)));
            const int nAux = std::stoi(std::string(title.begin() + 4, title.end()));
            EXPECT_EQ(0, Text(pOutputs, i).Find(u"Aux ")) << i;
            for (int j = 0; j < pAux->GetMenuItemCount(); ++j)
                EXPECT_EQ(static_cast<UINT>(nAux), (pAux->GetMenuItemID(j) - 1) / 8) << "Aux " << nAux;
        }
        else
        {
            EXPECT_LT(pOutputs->GetMenuItemID(i) - 1, 8u) << "the output's own parameters come directly";
        }
    }

    struct
    {
        int nMode;
        std::vector<CString> top;
        bool bVelocity;
    } modes[] = {{0, {u"Outputs"}, false}, {1, {u"Outputs", u"MIDI"}, false}, {3, {u"Outputs", u"MIDI"}, false}};
    for (const auto& m : modes)
    {
        Rebuild();
        ASSERT_EQ(S_OK, AppendAutomationParamMenus(&m_menu, m_pModel, m_pTrack->GetId(), nullptr, -1, -1, m.nMode, FALSE,
                                                   FALSE, FALSE, FALSE));
        EXPECT_EQ(m.top, Texts(&m_menu)) << m.nMode;
        if (CMenu* pMidi = Sub(u"MIDI"))
            EXPECT_EQ(CString(u"Wheel"), Text(pMidi, 0)) << "no Velocity in mode " << m.nMode;
    }
}

// What the automation pattern holds moves under "In use": an output's parameter (and a target
// no parameter of the set answers, as "Param 1" under "Unassigned"), a controller after the
// Wheel item, a slice envelope at the third place, an arpeggiator parameter; the current
// controller lane is checked. A track with the null synth greys "Orbi" and "Arpeggiator".
TEST_F(ShellPopupMenus, WhatTheAutomationPatternHoldsIsListedInUse)
{
    CPattern* pAutomation = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetContainerAutomation(m_pTrack->GetId(), &pAutomation, nullptr));
    ASSERT_EQ(S_OK, AppendArpParamMenu(&m_menu, m_pModel, m_pTrack->GetId(), nullptr, -1, -1));
    ASSERT_GT(m_menu.GetSubMenu(0)->GetMenuItemCount(), 1);
    const UINT nArpFirst = m_menu.GetSubMenu(0)->GetMenuItemID(0);
    const CString arpFirst = Text(m_menu.GetSubMenu(0), 0);
    Rebuild();

    auto automation = [](LONG lTime, LONG lParam) {
        CNivoEvent e(NIVO_AUTOMATION);
        e.SetTime(lTime);
        e.automation.lParam = lParam;
        e.automation.fValue = 0.5f;
        return e;
    };
    CNivoEvent controller(NIVO_CONTROLLER);
    controller.controller.bNumber = 7;
    controller.controller.bValue = 90;
    CNivoEvent slice(NIVO_GROOVEPARAM);
    slice.other.dwWord = 513;
    for (const CNivoEvent& e : {automation(0, 1), automation(10, 40), automation(20, static_cast<LONG>(nArpFirst - AutomationMenu::kArpBase)),
                                controller, slice})
        ASSERT_TRUE(SUCCEEDED(pAutomation->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));

    ASSERT_EQ(S_OK, AppendAutomationParamMenus(&m_menu, m_pModel, m_pTrack->GetId(), pAutomation, AutomationMenu::kController,
                                               7, 1, TRUE, TRUE, TRUE, TRUE));
    CMenu* pOutputs = Sub(u"Outputs");
    ASSERT_EQ(CString(u"In use"), Text(pOutputs, 0));
    EXPECT_EQ(CString(u""), Text(pOutputs, 1)) << "a separator after In use";
    CMenu* pInUse = pOutputs->GetSubMenu(0);
    EXPECT_EQ((std::vector<CString>{u"Volume", u"Unassigned"}), Texts(pInUse));
    EXPECT_EQ(2u, pInUse->GetMenuItemID(0));
    EXPECT_EQ((std::vector<CString>{u"Param 1"}), Texts(pInUse->GetSubMenu(1)));
    EXPECT_EQ(41u, pInUse->GetSubMenu(1)->GetMenuItemID(0));
    std::vector<UINT> ids;
    Ids(pOutputs, &ids);
    EXPECT_EQ(1, std::count(ids.begin(), ids.end(), 2u)) << "Volume only under In use";

    CMenu* pMidi = Sub(u"MIDI");
    const std::vector<CString> midiTexts = Texts(pMidi);
    ASSERT_GE(midiTexts.size(), 4u);
    EXPECT_EQ((std::vector<CString>{u"Wheel", u"", u"In use", u""}), std::vector<CString>(midiTexts.begin(), midiTexts.begin() + 4));
    EXPECT_EQ((std::vector<CString>{u"7:Master Volume"}), Texts(pMidi->GetSubMenu(2)));
    EXPECT_TRUE(pMidi->GetSubMenu(2)->GetMenuState(0, MF_BYPOSITION) & MF_CHECKED) << "the current controller lane";
    EXPECT_EQ(4 + 127, pMidi->GetMenuItemCount()) << "controller 7 left the list";

    EXPECT_EQ((std::vector<CString>{u"Gain", u"Pitch", u"", u"In use"}), Texts(Sub(u"Slice Envelopes")));
    EXPECT_EQ((std::vector<CString>{u"Pan"}), Texts(Sub(u"Slice Envelopes")->GetSubMenu(3)));
    CMenu* pArp = Sub(u"Arpeggiator");
    ASSERT_EQ(CString(u"In use"), Text(pArp, 0));
    EXPECT_EQ((std::vector<CString>{arpFirst}), Texts(pArp->GetSubMenu(0)));
    EXPECT_NE(arpFirst, Text(pArp, 2));

    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, nullptr, 0, nullptr)));
    CTrack* pPlain = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &pPlain));
    Rebuild();
    ASSERT_EQ(S_OK, AppendAutomationParamMenus(&m_menu, m_pModel, pPlain->GetId(), nullptr, -1, -1, 0, TRUE, TRUE, FALSE,
                                               FALSE));
    ASSERT_EQ((std::vector<CString>{u"Outputs", u"Orbi", u"Arpeggiator"}), Texts(&m_menu));
    EXPECT_FALSE(Grayed(&m_menu, 0));
    EXPECT_TRUE(Grayed(&m_menu, 1));
    EXPECT_TRUE(Grayed(&m_menu, 2));
}

// A test instrument's and a test effect's parameters: the instrument's in use come first, the
// rest divided into its own (media) parameters and its MIDI ones; each effect has a popup of its
// free parameters, and its parameters in use are named "<effect> - <parameter>".
TEST_F(ShellPopupMenus, InstrumentAndEffectParametersAreListedByKindAndEffect)
{
    auto* pBranch = static_cast<COutputBranch*>(m_pTrack->GetOutputBranch(0));
    ASSERT_NE(nullptr, pBranch);
    ASSERT_EQ(S_OK, pBranch->InsertEffect(0, CLSID_TestGain, u"Gain"));
    CFxWrap* pEffect = pBranch->GetChain()->GetEffect(0);
    ASSERT_NE(nullptr, pEffect);
    ISynthWrap* pSynth = m_pTrack->GetSynth(0);

    auto add = [&](DWORD dwHandle, LPCWSTR pszLabel, LONG lKind) {
        MP_PARAMINFO info = {};
        info.mpType = MPT_FLOAT;
        info.mpdMaxValue = 1.0f;
        std::u16string label(pszLabel);
        std::copy(label.begin(), label.end(), info.szLabel);
        ASSERT_EQ(S_OK, m_pTrack->AddParam(dwHandle, info, 0.0f, TRUE, lKind, lKind == 0 ? -1 : 74));
    };
    DWORD dwSynth = 0;
    DWORD dwEffect = 0;
    ASSERT_EQ(S_OK, m_pTrack->GetParamHandle(pSynth->GetClassId(), pSynth->GetInstanceId(), 4, &dwSynth));
    ASSERT_EQ(S_OK, m_pTrack->GetParamHandle(pEffect->GetClassId(), pEffect->GetInstanceId(), 2, &dwEffect));
    add(dwSynth, u"Level", CControlParamSet::kMediaParam);
    add(dwSynth + 1, u"Mode", CControlParamSet::kMediaParam);
    add(dwSynth + 2, u"Cutoff", CControlParamSet::kControllerParam);
    add(dwSynth + 3, u"Resonance", CControlParamSet::kControllerParam);
    add(dwEffect, u"Amount", CControlParamSet::kMediaParam);
    add(dwEffect + 1, u"Trim", CControlParamSet::kMediaParam);

    CPattern* pAutomation = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetContainerAutomation(m_pTrack->GetId(), &pAutomation, nullptr));
    for (DWORD dwParam : {dwSynth, dwEffect + 1})
    {
        CNivoEvent e(NIVO_AUTOMATION);
        e.automation.lParam = static_cast<LONG>(dwParam);
        ASSERT_TRUE(SUCCEEDED(pAutomation->InsertEvent(e, FALSE, nullptr, FALSE, nullptr)));
    }

    ASSERT_EQ(S_OK, AppendAutomationParamMenus(&m_menu, m_pModel, m_pTrack->GetId(), pAutomation,
                                               AutomationMenu::kParamAutomation, static_cast<LONG>(dwSynth + 3), 0, TRUE,
                                               FALSE, FALSE, TRUE));
    CMenu* pOrbi = Sub(u"Orbi");
    ASSERT_NE(nullptr, pOrbi);
    EXPECT_FALSE(Grayed(&m_menu, 1));
    EXPECT_EQ((std::vector<CString>{u"In use", u"", u"DX Automation", u"NIVO Automation"}), Texts(pOrbi));
    EXPECT_EQ((std::vector<CString>{u"Level"}), Texts(pOrbi->GetSubMenu(0)));
    EXPECT_EQ(dwSynth + AutomationMenu::kSynthBase, pOrbi->GetSubMenu(0)->GetMenuItemID(0));
    EXPECT_EQ((std::vector<CString>{u"Mode"}), Texts(pOrbi->GetSubMenu(2)));
    EXPECT_EQ((std::vector<CString>{u"Cutoff", u"Resonance"}), Texts(pOrbi->GetSubMenu(3)));
    EXPECT_TRUE(pOrbi->GetSubMenu(3)->GetMenuState(1, MF_BYPOSITION) & MF_CHECKED) << "the current lane";

    CMenu* pEffects = Sub(u"Effects");
    ASSERT_NE(nullptr, pEffects);
    const std::vector<CString> effects = Texts(pEffects);
    ASSERT_EQ(3u, effects.size());
    EXPECT_EQ(CString(u"In use"), effects[0]);
    EXPECT_EQ(0, effects[2].Find(u"Gain"));
    ASSERT_EQ(1, pEffects->GetSubMenu(0)->GetMenuItemCount());
    EXPECT_EQ(effects[2] + u" - Trim", Text(pEffects->GetSubMenu(0), 0));
    EXPECT_EQ(dwEffect + 1 + AutomationMenu::kEffectBase, pEffects->GetSubMenu(0)->GetMenuItemID(0));
    EXPECT_EQ((std::vector<CString>{u"Amount"}), Texts(pEffects->GetSubMenu(2)));
    LONG lIndex = -1;
    LONG lKind = -1;
    ASSERT_EQ(S_OK, DecodeParamMenuId(pEffects->GetSubMenu(2)->GetMenuItemID(0), &lIndex, &lKind));
    EXPECT_EQ(3, lKind);
    EXPECT_EQ(static_cast<LONG>(dwEffect), lIndex);
}

// An instrument of two outputs: each output's parameters make a popup "Out <n>" with the
// output's own parameters first and its aux sends in "Aux <n>" popups counted within it.
TEST_F(ShellPopupMenus, AnInstrumentOfTwoOutputsListsEachOutputsParametersApart)
{
    ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, &CLSID_TestSynth2, 0, nullptr)));
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &pTrack));
    ASSERT_EQ(2, pTrack->GetOwnOutputCount());
    ASSERT_EQ(S_OK, AppendOutputParamMenu(&m_menu, m_pModel, pTrack->GetId(), nullptr, -1, -1));
    CMenu* pOutputs = m_menu.GetSubMenu(0);
    ASSERT_EQ((std::vector<CString>{u"Out 1", u"Out 2"}), Texts(pOutputs));
    for (int nOut = 0; nOut < 2; ++nOut)
    {
        std::vector<UINT> ids;
        Ids(pOutputs->GetSubMenu(nOut), &ids);
        ASSERT_FALSE(ids.empty());
        for (UINT nId : ids)
            EXPECT_EQ(static_cast<UINT>(nOut), (nId - 1) / 64) << nId;
        CMenu* pOut = pOutputs->GetSubMenu(nOut);
        for (int i = 0; i < pOut->GetMenuItemCount(); ++i)
            if (pOut->GetSubMenu(i) == nullptr)
                EXPECT_LT((pOut->GetMenuItemID(i) - 1) % 64, 8u);
            else
                EXPECT_EQ(0, Text(pOut, i).Find(u"Aux "));
    }
}

// The main bus: its outputs are its width, balance and mute, directly; it has no instrument or
// arpeggiator to list, so those submenus are greyed.
TEST_F(ShellPopupMenus, TheMainBusListsItsOwnParametersAndGreysTheInstrumentsSubmenus)
{
    IBus* pMain = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetMainBus(&pMain));
    ASSERT_NE(nullptr, pMain);
    ASSERT_EQ(S_OK, AppendAutomationParamMenus(&m_menu, m_pModel, pMain->GetId(), nullptr, AutomationMenu::kParamAutomation,
                                               4, 0, TRUE, TRUE, FALSE, FALSE));
    ASSERT_EQ((std::vector<CString>{u"Outputs", u"Orbi", u"Arpeggiator"}), Texts(&m_menu));
    CMenu* pOutputs = m_menu.GetSubMenu(0);
    ASSERT_EQ(3, pOutputs->GetMenuItemCount());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(nullptr, pOutputs->GetSubMenu(i));
        EXPECT_EQ(static_cast<UINT>(4 + i), pOutputs->GetMenuItemID(i)) << "numbers 3 to 5";
    }
    EXPECT_TRUE(pOutputs->GetMenuState(1, MF_BYPOSITION) & MF_CHECKED) << "the current lane, number 4";
    EXPECT_FALSE(Grayed(&m_menu, 0));
    EXPECT_TRUE(Grayed(&m_menu, 1));
    EXPECT_TRUE(Grayed(&m_menu, 2));
}

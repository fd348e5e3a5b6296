// The buses as parameter sets: their gain/pan's parameters, the value texts, values reaching the
// plug-in, undoable edits, and the automation lane played into the plug-ins' envelopes.
#include "BusValueTexts.h"
#include "BusValueTextsInstall.h"
#include "CAuxBus.h"
#include "CCommandHistory.h"
#include "CDxFilterGraph.h"
#include "CMainBus.h"
#include "CMvCommand.h"
#include "CNivoEvent.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CMidiInputRouter.h"
#include "CRCParamMap.h"
#include "CTransport.h"
#include "DShow.h"
#include "IBus.h"
#include "IMidiRouterHost.h"
#include "IRCQuickModDialog.h"
#include "IVUMeter.h"
#include "MediaParams.h"
#include "TrackTestSupport.h"

#include <string>
#include <thread>

namespace
{
    class BusParamsTest : public TrackFixture
    {
    protected:
        void SetUp() override
        {
            TrackFixture::SetUp();
            CMidiDoc::SetOpenDocument(m_pDoc);
            InstallBusValueTexts();
        }
        void TearDown() override
        {
            GetAudioTransport()->SetSongPlay(FALSE);
            SetBusValueTexts(nullptr);
            CMidiDoc::SetOpenDocument(nullptr);
            TrackFixture::TearDown();
        }

        CMainBus* Main() { return CMainBus::Of(m_pDoc); }
        CAuxBus* Aux(int nIndex)
        {
            IBus* pBus = nullptr;
            EXPECT_EQ(S_OK, m_pDoc->GetAuxBusByIndex(nIndex, &pBus));
            return pBus ? static_cast<CAuxBus*>(static_cast<CBus*>(pBus)) : nullptr;
        }
        static DWORD Own(CBus* pBus, DWORD dwIndex)
        {
            DWORD dwHandle = 0;
            EXPECT_EQ(S_OK, pBus->FindSource(pBus->GetOwnGuid(), GUID_NULL, dwIndex, &dwHandle));
            return dwHandle;
        }
        // The gain/pan's own value of a parameter.
        static float PlugInValue(CBus* pBus, DWORD dwIndex)
        {
            IMediaParams* pParams = nullptr;
            EXPECT_EQ(S_OK, pBus->GetGainPan()->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&pParams)));
            MP_DATA value = -1.0f;
            if (pParams)
            {
                EXPECT_EQ(S_OK, pParams->GetParam(dwIndex, &value));
                pParams->Release();
            }
            return value;
        }
        static std::u16string Text(CBus* pBus, DWORD dwIndex, float fValue)
        {
            CString text;
            EXPECT_EQ(S_OK, pBus->FormatParamValue(Own(pBus, dwIndex), fValue, &text));
            return std::u16string(static_cast<LPCWSTR>(text));
        }
        // An automation event of the bus's handle at the tick.
        static CNivoEvent Automation(LONG lTick, DWORD dwHandle, float fValue)
        {
            CNivoEvent event(NIVO_AUTOMATION);
            event.SetTime(lTick);
            event.automation.lParam = static_cast<LONG>(dwHandle);
            event.automation.fValue = fValue;
            return event;
        }
        static void AddAutomation(CBus* pBus, const CNivoEvent& event)
        {
            ASSERT_EQ(S_OK, pBus->GetAutomationPattern()->InsertEvent(event, FALSE, nullptr, FALSE, nullptr));
        }
    };
}

TEST_F(BusParamsTest, EachBusHoldsItsGainPansParametersUnderItsOwnIdentity)
{
    for (CBus* pBus : {static_cast<CBus*>(Main()), static_cast<CBus*>(Aux(0)), static_cast<CBus*>(Aux(3))})
    {
        ASSERT_NE(nullptr, pBus);
        ASSERT_NE(nullptr, pBus->GetGainPan());
        // Fresh sets: the gain/pan's handles are 0 to 7, three of them kept out of the lists.
        for (DWORD i = 0; i < 8; ++i)
        {
            EXPECT_EQ(i, Own(pBus, i));
            EXPECT_TRUE(pBus->IsOwnParam(i));
            BOOL bListed = TRUE;
            ASSERT_EQ(S_OK, pBus->GetParamFlag(i, &bListed));
            EXPECT_EQ(i == CBus::kEnabled || i == CBus::kPan || i == CBus::kMuteForSolo ? FALSE : TRUE, bListed) << i;
        }
        EXPECT_FALSE(pBus->IsOwnParam(8));
        CString label;
        ASSERT_EQ(S_OK, pBus->GetParamLabel(1, &label));
        EXPECT_EQ(CString(u"Volume"), label);
        // The value the gain/pan starts with: unity.
        float fVolume = 0.0f;
        ASSERT_EQ(S_OK, pBus->GetParamValue(1, &fVolume));
        EXPECT_NEAR(101.0 / 127.0, fVolume, 1e-4);
        EXPECT_EQ(pBus, pBus->GetOwner());
    }
    EXPECT_EQ(CString(u"Master Bus"), Main()->GetSourceName(GUID_MainBusSource, GUID_NULL));
    EXPECT_EQ(CString(u"Aux 1"), Aux(0)->GetSourceName(GUID_AuxBusSource, GUID_NULL));
    EXPECT_EQ(CString(u"Aux 4"), Aux(3)->GetSourceName(GUID_AuxBusSource, GUID_NULL));
    EXPECT_EQ(CString(u"unknown"), Main()->GetSourceName(GUID_AuxBusSource, GUID_NULL));
    // The names: the main bus's set is "Master"; an aux bus without the user's name gets its
    // position's default.
    EXPECT_EQ(CString(u"Master"), Main()->GetName());
    EXPECT_EQ(CString(u"Aux 2"), Aux(1)->GetName());

    // The target of a handle: the gain/pan's media parameters at the index.
    DWORD dwIndex = 99;
    GUID owner = GUID_NULL;
    GUID param = GUID_NULL;
    IMediaParams* pParams = nullptr;
    ASSERT_EQ(S_OK, Main()->GetParamTarget(4, &dwIndex, &owner, &param, &pParams));
    EXPECT_EQ(4u, dwIndex);
    EXPECT_TRUE(IsEqualGUID(GUID_MainBusSource, owner));
    ASSERT_NE(nullptr, pParams);
    pParams->Release();
    EXPECT_EQ(E_POINTER, Main()->GetParamTarget(4, &dwIndex, nullptr, &param, &pParams));
    EXPECT_EQ(E_INVALIDARG, Main()->GetParamTarget(1234, &dwIndex, &owner, &param, &pParams));

    // The meters: input and output, each a new client.
    IVUMeter* pMeter = nullptr;
    ASSERT_EQ(S_OK, Aux(1)->GetVUMeter(&pMeter, 1));
    ASSERT_NE(nullptr, pMeter);
    pMeter->Release();
    EXPECT_EQ(E_POINTER, Aux(1)->GetVUMeter(nullptr, 0));
}

TEST_F(BusParamsTest, ValueTexts)
{
    struct Case
    {
        DWORD dwIndex;
        float fValue;
        const char16_t* pszText;
    };
    const Case cases[] = {
        {CBus::kVolume, 0.0f, u"-INF"},
        {CBus::kVolume, 101.0f / 127.0f, u"0.0dB"},
        {CBus::kVolume, 1.0f, u"6.0dB"},
        {CBus::kWidth, 0.75f, u"90\u00BA"},
        {CBus::kWidth, 0.0f, u"0\u00BA"},
        {CBus::kBalance, 0.5f, u"C"},
        {CBus::kBalance, 1.0f, u"100% R"},
        {CBus::kBalance, 0.25f, u"50% L"},
        {CBus::kMute, 1.0f, u"On"},
        {CBus::kMute, 0.49f, u"Off"},
        {CBus::kPhase, 0.5f, u"On"},
        {CBus::kPhase, 0.2f, u"Off"},
    };
    for (CBus* pBus : {static_cast<CBus*>(Main()), static_cast<CBus*>(Aux(2))})
    {
        for (const Case& c : cases)
            EXPECT_EQ(std::u16string(c.pszText), Text(pBus, c.dwIndex, c.fValue)) << c.dwIndex << " at " << c.fValue;
    }
    CString text;
    EXPECT_EQ(E_INVALIDARG, Main()->FormatParamValue(1234, 0.5f, &text));
    // Without the UI library's texts the volume and balance have none.
    SetBusValueTexts(nullptr);
    EXPECT_EQ(E_NOTIMPL, Main()->FormatParamValue(Own(Main(), CBus::kVolume), 0.5f, &text));
    EXPECT_EQ(E_NOTIMPL, Main()->FormatParamValue(Own(Main(), CBus::kBalance), 0.5f, &text));
    EXPECT_EQ(S_OK, Main()->FormatParamValue(Own(Main(), CBus::kMute), 0.5f, &text));
}

TEST_F(BusParamsTest, ASetValueReachesTheGainPanAndMuteMakesTheDocumentForgetItsMuteSummary)
{
    for (CBus* pBus : {static_cast<CBus*>(Main()), static_cast<CBus*>(Aux(1))})
    {
        ASSERT_EQ(S_OK, pBus->SetParamValue(Own(pBus, CBus::kVolume), 0.5f));
        EXPECT_FLOAT_EQ(50.0f, PlugInValue(pBus, CBus::kVolume));
        ASSERT_EQ(S_OK, pBus->SetParamValue(Own(pBus, CBus::kBalance), 0.75f));
        EXPECT_FLOAT_EQ(50.0f, PlugInValue(pBus, CBus::kBalance));
        EXPECT_EQ(E_INVALIDARG, pBus->SetParamValue(1234, 0.5f));

        // The summary is computed and cached; a Mute change makes the document forget it, a
        // Volume change does not.
        EXPECT_TRUE(m_pDoc->IsNothingMuted());
        ASSERT_EQ(S_OK, pBus->SetMuted(TRUE));
        EXPECT_TRUE(pBus->IsMuted());
        EXPECT_FLOAT_EQ(1.0f, PlugInValue(pBus, CBus::kMute));
        EXPECT_FALSE(m_pDoc->IsNothingMuted());
        // Stored without the plug-in: the cached summary stays as it was.
        ASSERT_EQ(S_OK, pBus->StoreParamValue(Own(pBus, CBus::kMute), 0.0f));
        ASSERT_EQ(S_OK, pBus->SetParamValue(Own(pBus, CBus::kVolume), 0.25f));
        EXPECT_FALSE(m_pDoc->IsNothingMuted());
        ASSERT_EQ(S_OK, pBus->SetMuted(FALSE));
        EXPECT_TRUE(m_pDoc->IsNothingMuted());
        EXPECT_FALSE(pBus->IsMuted());

        // A value the plug-in's own editor set is only stored.
        ASSERT_EQ(S_OK, pBus->BeginParamEdit(Own(pBus, CBus::kWidth), static_cast<int>(CControlParamSet::kPlugInEditorBit)));
        ASSERT_EQ(S_OK, pBus->SetParamValue(Own(pBus, CBus::kWidth), 0.0f));
        EXPECT_FLOAT_EQ(90.0f, PlugInValue(pBus, CBus::kWidth));
        ASSERT_EQ(S_OK, pBus->StoreParamValue(Own(pBus, CBus::kWidth), 0.75f));
        ASSERT_EQ(S_OK, pBus->EndParamEdit(Own(pBus, CBus::kWidth), static_cast<int>(CControlParamSet::kPlugInEditorBit)));
    }
}

TEST_F(BusParamsTest, AnEditThatChangedAValueIsOneUndoableCommand)
{
    GetCommandHistory()->Clear();
    struct
    {
        CBus* pBus;
        const char16_t* pszLabel;
    } buses[] = {{Main(), u"Set Master Bus Volume = -6.0dB"}, {Aux(1), u"Set Aux Bus 2 Volume = -6.0dB"}};
    // The fader position of -6.0 dB: one step of the taper's 6.02 dB per 26 positions below unity.
    const float fPosition = 75.0f / 127.0f;
    for (auto& bus : buses)
    {
        CBus* pBus = bus.pBus;
        const DWORD dwVolume = Own(pBus, CBus::kVolume);
        float fBefore = 0.0f;
        ASSERT_EQ(S_OK, pBus->GetParamValue(dwVolume, &fBefore));
        int nBefore = 0;
        ASSERT_EQ(S_OK, GetCommandHistory()->GetCount(&nBefore));

        // A gesture that ends where it began records nothing.
        ASSERT_EQ(S_OK, pBus->BeginParamEdit(dwVolume, 1));
        ASSERT_EQ(S_OK, pBus->SetParamValue(dwVolume, 0.2f));
        ASSERT_EQ(S_OK, pBus->SetParamValue(dwVolume, fBefore));
        ASSERT_EQ(S_OK, pBus->EndParamEdit(dwVolume, 1));
        int nCount = 0;
        ASSERT_EQ(S_OK, GetCommandHistory()->GetCount(&nCount));
        EXPECT_EQ(nBefore, nCount);

        // A gesture through several values is one command from the first to the last.
        ASSERT_EQ(S_OK, pBus->BeginParamEdit(dwVolume, 1));
        ASSERT_EQ(S_OK, pBus->SetParamValue(dwVolume, 0.2f));
        ASSERT_EQ(S_OK, pBus->SetParamValue(dwVolume, fPosition));
        ASSERT_EQ(S_OK, pBus->EndParamEdit(dwVolume, 1));
        ASSERT_EQ(S_OK, GetCommandHistory()->GetCount(&nCount));
        EXPECT_EQ(nBefore + 1, nCount);
        std::u16string menu(GetCommandHistory()->GetUndoMenuText());
        EXPECT_NE(std::u16string::npos, menu.find(bus.pszLabel)) << std::string(menu.begin(), menu.end());

        float fValue = 0.0f;
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
        ASSERT_EQ(S_OK, pBus->GetParamValue(dwVolume, &fValue));
        EXPECT_FLOAT_EQ(fBefore, fValue);
        EXPECT_NEAR(100.0f * fBefore, PlugInValue(pBus, CBus::kVolume), 1e-3);
        ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
        ASSERT_EQ(S_OK, pBus->GetParamValue(dwVolume, &fValue));
        EXPECT_FLOAT_EQ(fPosition, fValue);
        EXPECT_NEAR(100.0f * fPosition, PlugInValue(pBus, CBus::kVolume), 1e-3);
    }
}

// While another command is open (a recording holds one), an edit that changed a value makes no
// step: the document answers the main bus and an aux bus differently, but both buses end the
// edit alike, as a track does: the edit is over, the value stays, nothing enters the history.
TEST_F(BusParamsTest, AnEditEndingWhileAnotherCommandIsOpenEndsAlikeOnEveryBus)
{
    GetCommandHistory()->Clear();
    CMvCommand* pOpen = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pOpen, m_pDoc, CString(u"Recording"), 0));
    int nBus = 0;
    for (CBus* pBus : {static_cast<CBus*>(Main()), static_cast<CBus*>(Aux(0)), static_cast<CBus*>(Aux(1))})
    {
        SCOPED_TRACE(nBus++ == 0 ? "main bus" : "aux bus");
        const DWORD dwVolume = Own(pBus, CBus::kVolume);
        ASSERT_EQ(S_OK, pBus->BeginParamEdit(dwVolume, 1));
        ASSERT_EQ(S_OK, pBus->SetParamValue(dwVolume, 0.25f));
        EXPECT_EQ(S_OK, pBus->EndParamEdit(dwVolume, 1));
        BOOL bEditing = TRUE;
        float fValue = 0.0f;
        float fStart = 0.0f;
        ASSERT_EQ(S_OK, pBus->GetParamEditState(dwVolume, &bEditing, &fValue, &fStart));
        EXPECT_FALSE(bEditing);
        EXPECT_FLOAT_EQ(0.25f, fValue);
        EXPECT_NEAR(25.0f, PlugInValue(pBus, CBus::kVolume), 1e-3);
    }
    int nCount = -1;
    ASSERT_EQ(S_OK, GetCommandHistory()->GetCount(&nCount));
    EXPECT_EQ(0, nCount);
    EXPECT_EQ(pOpen, CMvCommand::GetOpenCommand());
    ASSERT_EQ(S_OK, pOpen->CancelAndDelete());
}

TEST_F(BusParamsTest, AnEditEndedOnAnotherThreadIsRecordedWhenTheUiThreadTakesIt)
{
    // A knob's edit is closed by the transport's timer; the command history is the UI thread's,
    // which records the edit when the document hands it over.
    GetCommandHistory()->Clear();
    CTrack* pTrack = AddTrack(CLSID_NullSynth);
    const auto count = [] {
        int n = 0;
        EXPECT_EQ(S_OK, GetCommandHistory()->GetCount(&n));
        return n;
    };
    const auto value = [](CControlParamSet* pSet, DWORD dwHandle) {
        float f = -1.0f;
        EXPECT_EQ(S_OK, pSet->GetParamValue(dwHandle, &f));
        return f;
    };
    const auto text = [](CControlParamSet* pSet, DWORD dwHandle, float f) {
        CString s;
        EXPECT_EQ(S_OK, pSet->FormatValue(dwHandle, f, &s));
        return s;
    };
    const struct
    {
        const char* what;
        CControlParamSet* pSet;
        DWORD dwHandle;
        const char16_t* pszLabel;   // the command's label before the value's text
    } owners[] = {
        {"main bus", Main(), Own(Main(), CBus::kVolume), u"Set Master Bus Volume = "},
        {"aux bus", Aux(1), Own(Aux(1), CBus::kVolume), u"Set Aux Bus 2 Volume = "},
        {"track", pTrack, 1, u"Set Track 1 Volume = "},
    };
    const int nRemote = static_cast<int>(CControlParamSet::kRemoteEditBit);
    for (const auto& owner : owners)
    {
        SCOPED_TRACE(owner.what);
        CControlParamSet* pSet = owner.pSet;
        const DWORD dwHandle = owner.dwHandle;
        const float fBefore = value(pSet, dwHandle);
        const int nBefore = count();

        // Two edits end on another thread before the UI thread takes them: the history is not
        // touched there, and the two become one step from the first start to the last value.
        for (float fKnob : {0.3f, 0.6f})
        {
            ASSERT_EQ(S_OK, pSet->BeginParamEdit(dwHandle, nRemote));
            ASSERT_EQ(S_OK, pSet->SetParamValue(dwHandle, fKnob));
            HRESULT hrEnd = E_FAIL;
            std::thread timer([&] { hrEnd = pSet->EndParamEdit(dwHandle, nRemote); });
            timer.join();
            EXPECT_EQ(S_OK, hrEnd);
            EXPECT_EQ(nBefore, count());
        }
        // A new edit runs on the UI thread when the document records the kept one: its value
        // stays.
        ASSERT_EQ(S_OK, pSet->BeginParamEdit(dwHandle, 1));
        ASSERT_EQ(S_OK, pSet->SetParamValue(dwHandle, 0.8f));
        ASSERT_EQ(S_OK, m_pDoc->RecordEndedParamEdits());
        EXPECT_EQ(nBefore + 1, count());
        EXPECT_EQ(CString(owner.pszLabel) + text(pSet, dwHandle, 0.6f), GetCommandHistory()->GetCommandName(0));
        EXPECT_FLOAT_EQ(0.8f, value(pSet, dwHandle));
        EXPECT_EQ(S_FALSE, m_pDoc->RecordEndedParamEdits()) << "each kept edit is recorded once";
        // The UI thread's own edit is recorded as it ends.
        ASSERT_EQ(S_OK, pSet->EndParamEdit(dwHandle, 1));
        EXPECT_EQ(nBefore + 2, count());

        ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
        EXPECT_FLOAT_EQ(0.6f, value(pSet, dwHandle));
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
        EXPECT_FLOAT_EQ(fBefore, value(pSet, dwHandle));
        ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
        EXPECT_FLOAT_EQ(0.6f, value(pSet, dwHandle));
        ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
        EXPECT_FLOAT_EQ(0.8f, value(pSet, dwHandle));
    }

    // A track deleted before the UI thread takes its edit: nothing is recorded for it.
    ASSERT_EQ(S_OK, pTrack->BeginParamEdit(1, nRemote));
    ASSERT_EQ(S_OK, pTrack->SetParamValue(1, 0.1f));
    std::thread timer([&] { EXPECT_EQ(S_OK, pTrack->EndParamEdit(1, nRemote)); });
    timer.join();
    ASSERT_EQ(S_OK, m_pDoc->DeleteTrack(pTrack->GetId(), TRUE, 16403));
    const int nDeleted = count();
    EXPECT_EQ(E_INVALIDARG, m_pDoc->RecordEndedParamEdits());
    EXPECT_EQ(nDeleted, count());
    GetCommandHistory()->Clear();
}

TEST_F(BusParamsTest, AutomationPlaysOnlyInSongPlayAndTheStartChasesTheLastValue)
{
    CMainBus* pBus = Main();
    const DWORD dwVolume = Own(pBus, CBus::kVolume);
    // An empty lane renders nothing; the start still reaches the effects.
    EXPECT_EQ(S_FALSE, pBus->RenderAutomation(0, 480));
    EXPECT_EQ(S_OK, pBus->OnStart(0));
    ASSERT_EQ(CString(u"Automation"), CString(pBus->GetAutomationPattern()->GetName()));

    AddAutomation(pBus, Automation(100, dwVolume, 0.25f));
    AddAutomation(pBus, Automation(300, dwVolume, 0.75f));
    float fValue = 0.0f;
    const float fUnity = 101.0f / 127.0f;

    // A pattern preview (song play off) plays no bus automation.
    ASSERT_EQ(S_OK, GetAudioTransport()->SetSongPlay(FALSE));
    ASSERT_EQ(S_OK, pBus->Locate(0));
    EXPECT_EQ(S_FALSE, pBus->RenderAutomation(0, 480));
    ASSERT_EQ(S_OK, pBus->GetParamValue(dwVolume, &fValue));
    EXPECT_FLOAT_EQ(fUnity, fValue);

    // In song play each window's events are stored and sent to the gain/pan as envelopes.
    ASSERT_EQ(S_OK, GetAudioTransport()->SetSongPlay(TRUE));
    ASSERT_EQ(S_OK, pBus->Locate(0));
    ASSERT_EQ(S_OK, pBus->RenderAutomation(0, 200));
    ASSERT_EQ(S_OK, pBus->GetParamValue(dwVolume, &fValue));
    EXPECT_FLOAT_EQ(0.25f, fValue);
    ASSERT_EQ(S_OK, pBus->RenderAutomation(200, 400));
    ASSERT_EQ(S_OK, pBus->GetParamValue(dwVolume, &fValue));
    EXPECT_FLOAT_EQ(0.75f, fValue);

    // A start chases the last value before the tick straight into the plug-in.
    ASSERT_EQ(S_OK, pBus->OnStart(200));
    ASSERT_EQ(S_OK, pBus->GetParamValue(dwVolume, &fValue));
    EXPECT_FLOAT_EQ(0.25f, fValue);
    EXPECT_FLOAT_EQ(25.0f, PlugInValue(pBus, CBus::kVolume));
    ASSERT_EQ(S_OK, pBus->OnStart(1000));
    EXPECT_FLOAT_EQ(75.0f, PlugInValue(pBus, CBus::kVolume));

    // An event of a handle the bus does not hold is passed over; one without the automation
    // marker stops the window.
    AddAutomation(pBus, Automation(500, 4321, 0.5f));
    ASSERT_EQ(S_OK, pBus->Locate(400));
    EXPECT_EQ(S_OK, pBus->RenderAutomation(400, 600));
    CNivoEvent note(NIVO_NOTE);
    note.SetTime(700);
    AddAutomation(pBus, note);
    EXPECT_EQ(E_UNEXPECTED, pBus->RenderAutomation(600, 800));
    EXPECT_EQ(S_OK, pBus->ResetAutomation(-1));
    EXPECT_EQ(S_OK, pBus->OnStop(800));
}

TEST_F(BusParamsTest, TheDocumentAnswersForEachBusWithItsOwnSetAutomationAndParameters)
{
    CAuxBus* pAux = Aux(1);
    CMainBus* pMain = Main();
    ASSERT_NE(nullptr, pAux);
    ASSERT_NE(nullptr, pMain);
    struct
    {
        CBus* pBus;
        const char16_t* pszName;
        GUID group;
    } buses[] = {{pAux, u"Aux 2", GUID_AuxBusSource}, {pMain, u"Master Bus", GUID_MainBusSource}};
    for (auto& bus : buses)
    {
        const short nId = bus.pBus->GetContainerId();
        ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(nId, FALSE, nullptr));
        CControlParamSet* pSet = nullptr;
        EXPECT_EQ(S_OK, m_pDoc->GetActiveContainerParamSet(&pSet));
        EXPECT_EQ(static_cast<CControlParamSet*>(bus.pBus), pSet);

        CPattern* pAutomation = nullptr;
        CString label(u"Lane");
        ASSERT_EQ(S_OK, m_pDoc->GetContainerAutomation(nId, &pAutomation, &label));
        EXPECT_EQ(bus.pBus->GetAutomationPattern(), pAutomation);
        std::u16string expected = std::u16string(static_cast<LPCWSTR>(pAutomation->GetName())) + u" - " + bus.pszName;
        EXPECT_EQ(expected, std::u16string(static_cast<LPCWSTR>(label)));

        // Its parameter lanes: width, balance and mute only.
        std::vector<CString> labels;
        std::vector<DWORD> handles;
        ASSERT_EQ(S_OK, m_pDoc->GetParamTarget(-1, nId, &labels, &handles));
        EXPECT_EQ((std::vector<DWORD>{Own(bus.pBus, CBus::kWidth), Own(bus.pBus, CBus::kBalance), Own(bus.pBus, CBus::kMute)}),
                  handles);
        EXPECT_EQ(handles.size(), labels.size());

        std::vector<CControlParamSet::CSourceId> sources;
        std::vector<CString> names;
        CControlParamSet* pGroupSet = nullptr;
        CControlParamSet::CSourceId group = {GUID_NULL, GUID_NULL};
        ASSERT_EQ(S_OK, m_pDoc->GetContainerParamGroup(nId, &sources, &names, &pGroupSet, nullptr, &group));
        EXPECT_EQ(static_cast<CControlParamSet*>(bus.pBus), pGroupSet);
        EXPECT_TRUE(IsEqualGUID(bus.group, group.source));
        ASSERT_FALSE(sources.empty());
        EXPECT_TRUE(IsEqualGUID(bus.group, sources[0].source));
    }

    // The selected automation events of each bus, aux buses first.
    GetAudioTransport()->SetSongPlay(FALSE);
    CNivoEvent first = Automation(0, Own(pAux, CBus::kVolume), 0.5f);
    CNivoEvent second = Automation(480, Own(pAux, CBus::kVolume), 0.25f);
    second.SetSelected(TRUE);
    CNivoEvent main = Automation(960, Own(pMain, CBus::kPan), 0.75f);
    main.SetSelected(TRUE);
    AddAutomation(pAux, first);
    AddAutomation(pAux, second);
    AddAutomation(pMain, main);
    std::vector<CMidiDoc::CSelectedAutomation> selected;
    ASSERT_EQ(S_OK, m_pDoc->GetSelectedBusAutomation(&selected));
    ASSERT_EQ(2u, selected.size());
    EXPECT_EQ(pAux->GetContainerId(), selected[0].nContainerId);
    EXPECT_EQ(std::vector<int>{1}, selected[0].eventIndexes);
    EXPECT_EQ(pMain->GetContainerId(), selected[1].nContainerId);
    EXPECT_EQ(std::vector<int>{0}, selected[1].eventIndexes);
}

// The document answers for the buses as for tracks: each bus's parameter set and own group, the
// parameters a bus's lane can target (its width, balance and mute), and the selected events of
// the buses' automation lanes, the aux buses in list order before the main bus.
TEST_F(BusParamsTest, TheDocumentAnswersWithEachBusesSetGroupTargetsAndSelectedAutomation)
{
    struct
    {
        CBus* pBus;
        GUID group;
    } cases[] = {{Aux(1), GUID_AuxBusSource}, {Main(), GUID_MainBusSource}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pBus->GetId());
        std::vector<CControlParamSet::CSourceId> sources;
        std::vector<CString> names;
        CControlParamSet* pSet = nullptr;
        CControlParamSet::CSourceId group{};
        ASSERT_EQ(S_OK, m_pDoc->GetContainerParamGroup(c.pBus->GetId(), &sources, &names, &pSet, nullptr, &group));
        EXPECT_EQ(static_cast<CControlParamSet*>(c.pBus), pSet);
        EXPECT_TRUE(IsEqualGUID(c.group, group.source));
        ASSERT_FALSE(sources.empty());
        EXPECT_TRUE(IsEqualGUID(c.pBus->GetOwnGuid(), sources[0].source));

        std::vector<CString> labels;
        std::vector<DWORD> handles;
        ASSERT_EQ(S_OK, m_pDoc->GetParamTarget(-1, c.pBus->GetId(), &labels, &handles));
        EXPECT_EQ((std::vector<DWORD>{Own(c.pBus, CBus::kWidth), Own(c.pBus, CBus::kBalance), Own(c.pBus, CBus::kMute)}), handles);
        ASSERT_EQ(3u, labels.size());
        CString label;
        ASSERT_EQ(S_OK, c.pBus->GetParamLabel(handles[2], &label));
        EXPECT_EQ(label, labels[2]);
    }
    EXPECT_EQ(E_INVALIDARG, m_pDoc->GetParamTarget(-1, -1, nullptr, nullptr));

    // One selected event on the main bus's lane, two on the third aux bus's, none on the others.
    AddAutomation(Main(), Automation(0, Own(Main(), CBus::kVolume), 0.5f));
    AddAutomation(Main(), Automation(960, Own(Main(), CBus::kVolume), 0.25f));
    AddAutomation(Aux(2), Automation(10, Own(Aux(2), CBus::kVolume), 0.5f));
    AddAutomation(Aux(2), Automation(20, Own(Aux(2), CBus::kWidth), 0.5f));
    AddAutomation(Aux(0), Automation(30, Own(Aux(0), CBus::kVolume), 0.5f));
    (*Main()->GetAutomationPattern())[1].SetSelected(TRUE);
    Aux(2)->GetAutomationPattern()->SelectAllEvents(TRUE);
    std::vector<CMidiDoc::CSelectedAutomation> selected;
    ASSERT_EQ(S_OK, m_pDoc->GetSelectedBusAutomation(&selected));
    ASSERT_EQ(2u, selected.size());
    EXPECT_EQ(Aux(2)->GetId(), selected[0].nContainerId);
    EXPECT_EQ((std::vector<int>{0, 1}), selected[0].eventIndexes);
    EXPECT_EQ(Main()->GetId(), selected[1].nContainerId);
    EXPECT_EQ((std::vector<int>{1}), selected[1].eventIndexes);
}

namespace
{
    // The remote-control host and the quick-assignment dialog as the user who presses OK; both
    // outlive the document, whose bindings leave the router when it goes.
    class BusQuickAssignTest : public BusParamsTest
    {
    protected:
        struct CHost : IMidiRouterHost
        {
            CMidiInputRouter router;
            CMidiInputRouter* GetMidiInputRouter() override { return &router; }
        };
        struct COkDialog : IRCQuickModDialog
        {
            INT_PTR Run(std::vector<CRCBinding>* pEntries, int nSelected, std::vector<CRCBinding>*) override
            {
                selected = nSelected;
                names.clear();
                for (const CRCBinding& entry : *pEntries)
                    names.emplace_back(static_cast<LPCWSTR>(entry.name));
                return kOk;
            }
            int selected = -2;
            std::vector<std::u16string> names;
        };

        void SetUp() override
        {
            m_pPreviousHost = SetRemoteControlHost(&host);
            m_pPreviousFactory = GetRCFactory();
            CRCParamMap::InstallFactory();
            SetRCQuickModDialog(&dialog);
            BusParamsTest::SetUp();
        }
        void TearDown() override
        {
            GetCommandHistory()->Clear();
            BusParamsTest::TearDown();
            SetRCQuickModDialog(nullptr);
            SetRCFactory(m_pPreviousFactory);
            SetRemoteControlHost(m_pPreviousHost);
        }

        CHost host;
        COkDialog dialog;
        IMidiRouterHost* m_pPreviousHost = nullptr;
        IRCFactory* m_pPreviousFactory = nullptr;
    };
}

TEST_F(BusQuickAssignTest, ABusParameterIsNamedByItsBusAndBoundOnOk)
{
    // The main bus's volume and the second aux bus's pan, each named by its bus; OK binds it.
    struct
    {
        CBus* pBus;
        GUID source;
        DWORD dwIndex;
        std::u16string name;
    } cases[] = {{Main(), GUID_MainBusSource, CBus::kVolume, u"Master Bus, Volume"},
                 {Aux(1), GUID_AuxBusSource, CBus::kPan, u"Aux 2, Pan"}};
    size_t nBound = 0;
    for (auto& c : cases)
    {
        ASSERT_NE(nullptr, c.pBus);
        const DWORD dwHandle = Own(c.pBus, c.dwIndex);
        EXPECT_EQ(S_OK, c.pBus->QuickAssign(c.source, GUID_NULL, dwHandle)) << c.dwIndex;
        ASSERT_EQ(nBound + 1, dialog.names.size());
        EXPECT_EQ(static_cast<int>(nBound), dialog.selected);
        EXPECT_EQ(c.name, dialog.names.back());
        CRCTarget* pTarget = nullptr;
        ASSERT_EQ(S_OK, c.pBus->GetRemoteControl(dwHandle, &pTarget)) << c.dwIndex;
        EXPECT_TRUE(pTarget->IsBound());
        ++nBound;
    }
    EXPECT_EQ(nBound, host.router.GetBindingCount());
}

// A bus's mute is on from half way up, as its envelope switches: at exactly 0.5 the bus reports
// itself muted, its gain/pan mutes, and the document knows something is muted.
TEST_F(BusParamsTest, MuteIsOnFromHalfWayUpAsTheGainPanHearsIt)
{
    for (CBus* pBus : {static_cast<CBus*>(Main()), static_cast<CBus*>(Aux(1))})
    {
        for (float fValue : {0.0f, 0.49f, 0.5f, 1.0f, 0.0f})
        {
            const bool bOn = fValue >= 0.5f;
            ASSERT_EQ(S_OK, pBus->SetParamValue(Own(pBus, CBus::kMute), fValue));
            EXPECT_EQ(bOn, pBus->IsMuted() != FALSE) << fValue;
            EXPECT_FLOAT_EQ(bOn ? 1.0f : 0.0f, PlugInValue(pBus, CBus::kMute)) << fValue;
            EXPECT_EQ(bOn, m_pDoc->IsNothingMuted() == FALSE) << fValue;
            EXPECT_EQ(bOn ? u"On" : u"Off", Text(pBus, CBus::kMute, fValue)) << fValue;
        }
    }
}

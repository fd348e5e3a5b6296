// The groove matrix's remote-control parameters: a parameter per groove and per chosen cell,
// what their values read as, a bound controller's message through the MIDI input starting a
// cell or a groove, the sets stored with the matrix byte for byte, and a cell gone at load that
// keeps its place so the later bindings stay with their cells.

#include "EditFixture.h"
#include "TestMemStream.h"

#include "CGroovePane.h"
#include "CGroovePaneGroovesParams.h"
#include "CGroovePaneInstancesParams.h"
#include "CGroovePaneList.h"
#include "CMidiInputRouter.h"
#include "CoreShellHooks.h"
#include "CMidiMsg.h"
#include "CRCParamMap.h"
#include "IMidiRouterHost.h"
#include "IRCQuickModDialog.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
    struct RouterHost : IMidiRouterHost
    {
        CMidiInputRouter router;
        CMidiInputRouter* GetMidiInputRouter() override { return &router; }
    };

    // The quick-assignment dialog: records the names it was shown and cancels.
    struct ListingDialog : IRCQuickModDialog
    {
        INT_PTR Run(std::vector<CRCBinding>* pEntries, int, std::vector<CRCBinding>*) override
        {
            names.clear();
            for (const CRCBinding& entry : *pEntries)
                names.push_back(entry.name);
            return IRCQuickModDialog::kCancel;
        }
        std::vector<CString> names;
    };

    class GroovePaneParamsTest : public EditFixture
    {
    protected:
        void SetUp() override
        {
            EditFixture::SetUp();
            m_pPreviousHost = SetRemoteControlHost(&m_host);
            m_pPreviousFactory = GetRCFactory();
            CRCParamMap::InstallFactory();
            m_pPane = GetGroovePane();
            ASSERT_EQ(m_pDoc, m_pPane->GetDocument());
        }
        void TearDown() override
        {
            ReleaseGroovePane();
            EditFixture::TearDown();
            SetRCQuickModDialog(nullptr);
            SetRCFactory(m_pPreviousFactory);
            SetRemoteControlHost(m_pPreviousHost);
        }

        std::vector<BYTE> Save()
        {
            CTestMemStream stream;
            EXPECT_EQ(S_OK, m_pPane->GetPersist()->Save(&stream, TRUE));
            return stream.Data();
        }
        HRESULT Load(const std::vector<BYTE>& bytes)
        {
            CTestMemStream stream(bytes);
            return m_pPane->GetPersist()->Load(&stream);
        }
        // A track with a cell of a one-bar pattern named after its groove in each groove.
        CTrack* TrackWithCells(const std::vector<LONG>& grooves)
        {
            CTrack* pTrack = AddTrack();
            for (LONG lGroove : grooves)
            {
                CString name;
                name.Format(u"Cell %d", static_cast<int>(lGroove));
                CPatternInstanceGroove cell(AddPattern(m_nNextPattern++, 3840, {0}, PATTERN_MIDI, name));
                cell.SetSlot(lGroove);
                EXPECT_EQ(S_OK, pTrack->GetGroovePane()->Insert(static_cast<int>(pTrack->GetGroovePane()->size()), cell));
            }
            return pTrack;
        }
        static CPatternInstanceGroove* Cell(CTrack* pTrack, LONG lGroove) { return pTrack->GetGrooveInstanceInSlot(lGroove); }
        // Binds controller wController (channel 1) to the handle of the set.
        void Bind(CControlParamSet* pSet, DWORD dwHandle, WORD wController)
        {
            CRCTarget* pTarget = nullptr;
            ASSERT_EQ(S_OK, pSet->CreateRCParam(dwHandle, &pTarget));
            pTarget->GetPattern().m_dwType = CMidiMsg::kController;
            pTarget->GetPattern().m_wNumber = wController;
            pTarget->GetPattern().m_dwRange = 127;
            ASSERT_EQ(S_OK, pSet->AddRCParam(dwHandle, pTarget, nullptr));
            GetCommandHistory()->Clear();
        }
        // A controller message as the MIDI input delivers it.
        void SendController(WORD wController, BYTE value)
        {
            m_host.router.OnShortMsg(0xB0u | (static_cast<DWORD>(wController) << 8) | (static_cast<DWORD>(value) << 16), 0, 0);
        }
        static CString Label(CControlParamSet* pSet, DWORD dwHandle)
        {
            CString label;
            EXPECT_EQ(S_OK, pSet->GetParamLabel(dwHandle, &label));
            return label;
        }

        CGroovePane* m_pPane = nullptr;
        RouterHost m_host;
        IMidiRouterHost* m_pPreviousHost = nullptr;
        IRCFactory* m_pPreviousFactory = nullptr;
        short m_nNextPattern = 0;
    };
}

TEST_F(GroovePaneParamsTest, AGrooveParameterPerGrooveFollowsInsertedGroovesAndReadsOnOrOff)
{
    CGroovePaneGroovesParams* pGrooves = m_pPane->GetGrooveParams();
    ASSERT_NE(nullptr, pGrooves);
    EXPECT_EQ(64, pGrooves->GetParamCount());
    EXPECT_EQ(CString(u"Groove 1"), Label(pGrooves, 0));
    EXPECT_EQ(CString(u"Groove 64"), Label(pGrooves, 63));

    struct Case
    {
        DWORD dwHandle;
        float fValue;
        HRESULT hr;
        const char16_t* text;
    };
    for (const Case& c : {Case{0, 0.49f, S_OK, u"Off"}, Case{5, 0.5f, S_OK, u"On"}, Case{63, 1.0f, S_OK, u"On"},
                          Case{64, 1.0f, E_INVALIDARG, u""}})
    {
        SCOPED_TRACE(c.dwHandle);
        CString text;
        EXPECT_EQ(c.hr, pGrooves->FormatValue(c.dwHandle, c.fValue, &text));
        EXPECT_EQ(CString(c.text), text);
    }
    EXPECT_EQ(CString(u"Vuvado Viroru"), pGrooves->GetSourceName(CGroovePaneGroovesParams::kOwner, GUID_NULL));
    EXPECT_EQ(CString(u"unknown"), pGrooves->GetSourceName(CGroovePaneInstancesParams::kOwner, GUID_NULL));
    int nIndex = -1;
    GUID owner = {}, parameter = {};
    EXPECT_EQ(1, pGrooves->GetOwnParamIdentity(7, &nIndex, &owner, &parameter));
    EXPECT_EQ(7, nIndex);
    EXPECT_TRUE(owner == CGroovePaneGroovesParams::kOwner);
    EXPECT_EQ(E_POINTER, pGrooves->GetOwnParamIdentity(7, &nIndex, nullptr, &parameter));

    // A 65th groove gets its parameter; removing one keeps them all.
    ASSERT_EQ(S_OK, m_pPane->InsertGroove(3, TRUE, nullptr));
    EXPECT_EQ(65, pGrooves->GetParamCount());
    EXPECT_EQ(CString(u"Groove 65"), Label(pGrooves, 64));
    ASSERT_EQ(S_OK, m_pPane->RemoveGroove(3, TRUE, nullptr));
    EXPECT_EQ(65, pGrooves->GetParamCount());
}

TEST_F(GroovePaneParamsTest, ACellParameterTakesTheNextKeyIndexAsItsHandle)
{
    CTrack* pTrack = TrackWithCells({0, 1});
    CGroovePaneInstancesParams* pCells = m_pPane->GetCellParams();
    ASSERT_NE(nullptr, pCells);
    EXPECT_EQ(0, pCells->GetParamCount());
    const DWORD dwFirst = Cell(pTrack, 0)->GetInstanceId();
    const DWORD dwSecond = Cell(pTrack, 1)->GetInstanceId();
    ASSERT_EQ(S_OK, pCells->AddCellParam(dwFirst, Cell(pTrack, 0)->GetDisplayName()));
    ASSERT_EQ(S_OK, pCells->AddCellParam(dwSecond, Cell(pTrack, 1)->GetDisplayName()));
    EXPECT_EQ(0, pCells->FindParamIndex(dwFirst));
    EXPECT_EQ(1, pCells->FindParamIndex(dwSecond));
    EXPECT_EQ(-1, pCells->FindParamIndex(dwSecond + 100));
    EXPECT_EQ(dwSecond, pCells->KeyOfHandle(1));
    EXPECT_EQ(CGroovePaneInstancesParams::kNoKey, pCells->KeyOfHandle(2));
    EXPECT_EQ(CString(u"Cell 1"), Label(pCells, 1));
    const DWORD inside[2] = {1, 5}, past[2] = {2, 5}, empty[2] = {0, 0};
    EXPECT_TRUE(pCells->HasParamInRange(inside));
    EXPECT_FALSE(pCells->HasParamInRange(past));
    EXPECT_FALSE(pCells->HasParamInRange(empty));
    CString text;
    EXPECT_EQ(E_INVALIDARG, pCells->FormatValue(2, 1.0f, &text));
}

// A controller bound to a cell, and one to a groove, reach the model through the program's MIDI
// input: each message is one click, run by the UI thread at its next tick.
TEST_F(GroovePaneParamsTest, ABoundControllerThroughTheMidiInputClicksTheCellOrTheGroove)
{
    CTrack* pTrack = TrackWithCells({0, 2});
    CTrack* pOther = TrackWithCells({2});
    CGroovePaneInstancesParams* pCells = m_pPane->GetCellParams();
    ASSERT_EQ(S_OK, pCells->AddCellParam(Cell(pTrack, 0)->GetInstanceId(), CString(u"Cell 0")));
    Bind(pCells, 0, 20);
    Bind(m_pPane->GetGrooveParams(), 2, 21);

    SendController(20, 100);
    EXPECT_EQ(0u, Cell(pTrack, 0)->GetTriggerRequest()) << "nothing happens on the input thread";
    EXPECT_EQ(1, m_pPane->RunRemoteTriggers());
    EXPECT_EQ(1u, Cell(pTrack, 0)->GetTriggerRequest());
    EXPECT_EQ(1, pTrack->GetPlaySource());
    float fValue = 0.0f;
    EXPECT_EQ(S_OK, pCells->GetParamValue(0, &fValue));
    EXPECT_NEAR(100.0 / 127.0, fValue, 0.01);

    // In Play/Stop mode two changes of the groove parameter start, then stop the groove.
    SendController(21, 10);
    EXPECT_EQ(1, m_pPane->RunRemoteTriggers());
    EXPECT_EQ(1u, Cell(pTrack, 2)->GetTriggerRequest());
    EXPECT_EQ(1u, Cell(pOther, 2)->GetTriggerRequest());
    EXPECT_EQ(0u, Cell(pTrack, 0)->GetTriggerRequest());
    SendController(21, 90);
    EXPECT_EQ(1, m_pPane->RunRemoteTriggers());
    EXPECT_EQ(0u, Cell(pTrack, 2)->GetTriggerRequest());
    EXPECT_EQ(0u, Cell(pOther, 2)->GetTriggerRequest());
}

// Controller messages on a MIDI input thread while the UI thread adds cell parameters (the key
// list grows), deletes a controlled cell and runs the queued clicks: nothing is met half-changed
// (clean under ThreadSanitizer), and every click either ran or found its cell gone.
TEST_F(GroovePaneParamsTest, RemoteValuesBesideUiEditsOfTheCellSetDoNotRace)
{
    std::vector<LONG> grooves;
    for (LONG g = 0; g < 40; ++g)
        grooves.push_back(g);
    CTrack* pTrack = TrackWithCells(grooves);
    CGroovePaneInstancesParams* pCells = m_pPane->GetCellParams();
    ASSERT_EQ(S_OK, pCells->AddCellParam(Cell(pTrack, 0)->GetInstanceId(), CString(u"Cell 0")));
    ASSERT_EQ(S_OK, pCells->AddCellParam(Cell(pTrack, 1)->GetInstanceId(), CString(u"Cell 1")));
    Bind(pCells, 0, 20);
    Bind(pCells, 1, 21);
    // The main window's post from any thread, as PostMessage is (the fixture's log is not).
    static CoreShellHooks hooks;
    hooks = GetCoreShellHooks();
    hooks.pfnPostMainWindowMessage = [](UINT, WPARAM, LPARAM) -> BOOL { return TRUE; };
    const CoreShellHooks* pFixtureHooks = &GetCoreShellHooks();
    SetCoreShellHooks(&hooks);
    std::atomic<bool> bDone{false};
    std::thread input([&] {
        for (int i = 0; i < 2000 && !bDone.load(); ++i)
            SendController(static_cast<WORD>(20 + (i & 1)), static_cast<BYTE>(i & 0x7F));
    });
    for (LONG g = 2; g < 40; ++g)
    {
        ASSERT_EQ(S_OK, pCells->AddCellParam(Cell(pTrack, g)->GetInstanceId(), CString(u"Cell")));
        if (g == 20)
            ASSERT_EQ(S_OK, pTrack->RemoveGrooveInstance(static_cast<LONG>(pCells->KeyOfHandle(1)), FALSE, nullptr));
        m_pPane->RunRemoteTriggers();
    }
    bDone.store(true);
    input.join();
    m_pPane->RunRemoteTriggers();
    EXPECT_EQ(40, pCells->GetParamCount());
    EXPECT_EQ(static_cast<DWORD>(39), static_cast<DWORD>(pCells->FindParamIndex(Cell(pTrack, 39)->GetInstanceId())));

    // The project closing (the sets deleted with their bindings) while messages keep coming.
    std::atomic<bool> bStop{false};
    std::thread late([&] {
        for (int i = 0; i < 100000 && !bStop.load(); ++i)
            SendController(static_cast<WORD>(20 + (i & 1)), static_cast<BYTE>(i & 0x7F));
    });
    ASSERT_EQ(S_OK, m_pPane->DetachDocument());
    bStop.store(true);
    late.join();
    SetCoreShellHooks(pFixtureHooks);
    EXPECT_EQ(nullptr, m_pPane->GetCellParams());
    EXPECT_EQ(0u, m_host.router.GetBindingCount());
}

// The document's quick assignment lists the matrix's bindings with the document's own.
TEST_F(GroovePaneParamsTest, TheQuickAssignmentListsTheMatrixBindings)
{
    CTrack* pTrack = TrackWithCells({0});
    ListingDialog dialog;
    SetRCQuickModDialog(&dialog);
    CGroovePaneInstancesParams* pCells = m_pPane->GetCellParams();
    ASSERT_EQ(S_OK, pCells->AddCellParam(Cell(pTrack, 0)->GetInstanceId(), CString(u"Cell 0")));
    Bind(pCells, 0, 20);
    Bind(m_pPane->GetGrooveParams(), 4, 21);
    EXPECT_EQ(S_OK, m_pDoc->GatherRemoteControlParams(nullptr, 0xFFFFFFFFu, CString()));
    EXPECT_EQ(2u, dialog.names.size());
}

// Saved and opened again, the sets give the same bytes; a cell deleted meanwhile keeps its place
// as no key and loses its binding, and the cell after it keeps its handle and its controller.
TEST_F(GroovePaneParamsTest, TheSetsRoundTripAndACellGoneAtLoadKeepsItsPlace)
{
    CTrack* pTrack = TrackWithCells({0, 1, 2});
    CGroovePaneInstancesParams* pCells = m_pPane->GetCellParams();
    std::vector<DWORD> keys;
    for (LONG g : {0, 1, 2})
    {
        keys.push_back(Cell(pTrack, g)->GetInstanceId());
        ASSERT_EQ(S_OK, pCells->AddCellParam(keys.back(), Cell(pTrack, g)->GetDisplayName()));
        Bind(pCells, static_cast<DWORD>(g), static_cast<WORD>(30 + g));
    }
    Bind(m_pPane->GetGrooveParams(), 9, 40);
    const std::vector<BYTE> saved = Save();

    // A fresh binding of the document reads them back and writes the same bytes.
    ASSERT_EQ(S_OK, m_pPane->DetachDocument());
    ASSERT_EQ(S_OK, m_pPane->AttachDocument(m_pDoc));
    ASSERT_EQ(S_OK, Load(saved));
    pCells = m_pPane->GetCellParams();
    EXPECT_EQ(keys, pCells->GetKeys());
    EXPECT_EQ(CString(u"Cell 2"), Label(pCells, 2));
    EXPECT_EQ(64, m_pPane->GetGrooveParams()->GetParamCount());
    EXPECT_EQ(saved, Save());

    // The middle cell is gone when the project is opened.
    ASSERT_EQ(S_OK, pTrack->RemoveGrooveInstance(static_cast<LONG>(keys[1]), FALSE, nullptr));
    ASSERT_EQ(S_OK, m_pPane->DetachDocument());
    ASSERT_EQ(S_OK, m_pPane->AttachDocument(m_pDoc));
    ASSERT_EQ(S_OK, Load(saved));
    pCells = m_pPane->GetCellParams();
    EXPECT_EQ((std::vector<DWORD>{keys[0], CGroovePaneInstancesParams::kNoKey, keys[2]}), pCells->GetKeys());
    CRCTarget* pTarget = nullptr;
    EXPECT_EQ(S_FALSE, pCells->GetRemoteControl(1, &pTarget));
    ASSERT_EQ(S_OK, pCells->GetRemoteControl(2, &pTarget));
    EXPECT_EQ(32, pTarget->GetPattern().m_wNumber);
    // Its controller still starts the third cell; the gone cell's does nothing.
    SendController(31, 64);
    SendController(32, 64);
    EXPECT_EQ(1, m_pPane->RunRemoteTriggers());
    EXPECT_EQ(1u, Cell(pTrack, 2)->GetTriggerRequest());
    EXPECT_EQ(0u, Cell(pTrack, 0)->GetTriggerRequest());
}

// A cell that leaves its track takes its binding out of the MIDI input, however it goes (deleted
// alone, in a command, or replaced by another cell in its groove): its controller then reaches
// nothing, while the other cells' controllers still click. Undo brings the cell back unbound.
TEST_F(GroovePaneParamsTest, ARemovedCellLeavesNoBindingAndItsControllerChangesNothing)
{
    struct Case
    {
        const char* what;
        std::function<HRESULT(CTrack*, LONG)> remove;
    } cases[] = {
        {"removed without a command", [](CTrack* pTrack, LONG lId) { return pTrack->RemoveGrooveInstance(lId, FALSE, nullptr); }},
        {"removed as a command", [](CTrack* pTrack, LONG lId) { return pTrack->RemoveGrooveInstance(lId, TRUE, nullptr); }},
        {"replaced in its groove",
         [](CTrack* pTrack, LONG lId) {
             CPatternInstanceGroove other(*pTrack->FindGrooveInstance(lId), TRUE);
             return pTrack->AddGrooveInstance(other, TRUE, nullptr);
         }},
    };
    // Each case binds its own pair of controllers: the cells kept by the cases before stay bound.
    WORD wGoneController = 20;
    for (const Case& c : cases)
    {
        const WORD wKeptController = static_cast<WORD>(wGoneController + 1);
        CTrack* pTrack = TrackWithCells({0, 1});
        CGroovePaneInstancesParams* pCells = m_pPane->GetCellParams();
        const DWORD dwGone = Cell(pTrack, 0)->GetInstanceId();
        const DWORD dwKept = Cell(pTrack, 1)->GetInstanceId();
        ASSERT_EQ(S_OK, pCells->AddCellParam(dwGone, CString(u"Gone")));
        ASSERT_EQ(S_OK, pCells->AddCellParam(dwKept, CString(u"Kept")));
        const DWORD dwGoneHandle = static_cast<DWORD>(pCells->FindParamIndex(dwGone));
        const DWORD dwKeptHandle = static_cast<DWORD>(pCells->FindParamIndex(dwKept));
        Bind(pCells, dwGoneHandle, wGoneController);
        Bind(pCells, dwKeptHandle, wKeptController);
        const size_t nBindings = m_host.router.GetBindingCount();

        ASSERT_EQ(S_OK, c.remove(pTrack, static_cast<LONG>(dwGone))) << c.what;
        ASSERT_EQ(nullptr, pTrack->FindGrooveInstance(static_cast<LONG>(dwGone))) << c.what;
        EXPECT_EQ(nBindings - 1, m_host.router.GetBindingCount()) << c.what;
        CRCTarget* pTarget = nullptr;
        EXPECT_EQ(S_FALSE, pCells->GetRemoteControl(dwGoneHandle, &pTarget)) << c.what;
        EXPECT_EQ(S_OK, pCells->GetRemoteControl(dwKeptHandle, &pTarget)) << c.what;
        EXPECT_EQ(static_cast<int>(dwKeptHandle), pCells->FindParamIndex(dwKept)) << "the later handles keep their places";

        SendController(wGoneController, 100);
        EXPECT_EQ(0, m_pPane->RunRemoteTriggers()) << c.what;
        SendController(wKeptController, 100);
        EXPECT_EQ(1, m_pPane->RunRemoteTriggers()) << c.what;
        EXPECT_NE(0u, Cell(pTrack, 1)->GetTriggerRequest()) << c.what;

        if (GetCommandHistory()->GetPosition() > 0)
        {
            ASSERT_EQ(S_OK, GetCommandHistory()->Undo()) << c.what;
            ASSERT_NE(nullptr, pTrack->FindGrooveInstance(static_cast<LONG>(dwGone))) << c.what;
            SendController(wGoneController, 10);
            m_pPane->RunRemoteTriggers();
            EXPECT_EQ(0u, pTrack->FindGrooveInstance(static_cast<LONG>(dwGone))->GetTriggerRequest()) << c.what;
        }
        Cell(pTrack, 1)->ResetPlayState();
        wGoneController = static_cast<WORD>(wGoneController + 2);
    }
}

// The MIDI test plug-ins as a host drives them, created by class id: the transposer moves every
// note of both passes by its stored amount and asks its host for input pulses; the step
// sequencer names its rows in 17-byte buffers.

#include "CNivoDataQueue.h"
#include "CNivoEventQueue.h"
#include "INivoEventFilter.h"
#include "INivoInputPulse.h"
#include "IStepSeqPlugIn.h"
#include "ModuleApi.h"
#include "PlugInCreation.h"
#include "PlugInTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{
// A host offering only input pulses, counting them.
class CPulseHost final : public INivoInputPulse
{
public:
    // Clears the result first, so a refused interface leaves the caller with null, and counts a
    // reference for an accepted one.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_INivoInputPulse))
            return E_NOINTERFACE;
        *ppv = static_cast<INivoInputPulse*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    // Does not delete at zero, because the host is a local variable of the test; the count is
    // there only to be read by it.
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    HRESULT GetPulsePeriod(LONG* pPeriod) override
    {
        *pPeriod = 10;
        return S_OK;
    }
    HRESULT BeginPulses() override
    {
        ++pulses;
        return S_OK;
    }
    HRESULT EndPulses() override
    {
        // The counter is a balance, not a total: it returns to 0 only when each BeginPulses has
        // been matched by an EndPulses.
        --pulses;
        return S_OK;
    }
    std::atomic<LONG> refs{1};
    std::atomic<LONG> pulses{0};
};

class TestPlugInsTest : public ::testing::Test
{
protected:
    // Runs before each test, since both create their plug-in by class id.
    void SetUp() override { plugintest::RegisterTestPlugIns(); }
};

TEST_F(TestPlugInsTest, TransposerMovesNotesInBothPassesAndAsksForPulses)
{
    INivoEventFilter* pFilter = nullptr;
    // ASSERT rather than EXPECT, since the lines below dereference the pointer.
    ASSERT_EQ(S_OK, CreatePlugInObject(CLSID_MvTestTranspose, IID_INivoEventFilter, reinterpret_cast<void**>(&pFilter)));
    IMvTestState* pState = nullptr;
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IMvTestState, reinterpret_cast<void**>(&pState)));
    // The note checks below build on this starting amount.
    EXPECT_EQ(12, pState->GetValue());

    CPulseHost host;
    host.AddRef();
    ASSERT_EQ(S_OK, pFilter->Connect(&host));
    EXPECT_EQ(1, host.pulses.load());
    EXPECT_EQ(2, host.refs.load()) << "it keeps the pulse interface";

    CNivoEventQueue* pIn = nullptr;
    CNivoEventQueue* pOut = nullptr;
    CNivoEventQueue::Create(nullptr, 16, &pIn);
    CNivoEventQueue::Create(nullptr, 16, &pOut);
    // One key stays in range (60 + 12 = 72), the other passes the top of it (120 + 12 = 132,
    // expected as 127). The key also serves as the event time, so both notes lie within the 0 to
    // 479 passed to OnEvents.
    for (int key : {60, 120})
    {
        NivoEvent e{};
        e.lTime = key;
        e.lKind = NIVO_NOTE;
        e.note.bKey = static_cast<BYTE>(key);
        e.note.bVelocity = 100;
        e.note.dwDuration = 240;
        pIn->Add(&e);
    }
    ASSERT_EQ(S_OK, pFilter->OnEvents(0, 479, pIn, pOut));
    ASSERT_EQ(2, pOut->GetCount());
    NivoEvent e{};
    pOut->GetAt(0, &e);
    EXPECT_EQ(72, e.note.bKey);
    pOut->GetAt(1, &e);
    EXPECT_EQ(127, e.note.bKey) << "clamped";

    CNivoDataQueue* pLiveIn = CNivoDataQueue::Create();
    CNivoDataQueue* pLiveOut = CNivoDataQueue::Create();
    pState->SetValue(-5);
    // A short MIDI message packed from the low byte up: status, key, velocity. With the amount at
    // -5, key 64 must come out as 59.
    const NivoData on{0, 0x90u | (64u << 8) | (90u << 16)};
    // Controller 7 sits in the byte where a note has its key, so a transposer that ignored the
    // status would turn it into 2.
    const NivoData control{0, 0xB0u | (7u << 8) | (90u << 16)};
    pLiveIn->Add(&on);
    pLiveIn->Add(&control);
    ASSERT_EQ(S_OK, pFilter->OnInput(pLiveIn, pLiveOut));
    NivoData d{};
    pLiveOut->GetAt(0, &d);
    EXPECT_EQ(59u, (d.dwMessage >> 8) & 0x7F);
    pLiveOut->GetAt(1, &d);
    EXPECT_EQ(control.dwMessage, d.dwMessage) << "not a note: unchanged";

    // Must come before the test ends, as the host lives on its stack.
    EXPECT_EQ(S_OK, pFilter->Disconnect());
    EXPECT_EQ(0, host.pulses.load());
    EXPECT_EQ(1, host.refs.load());
    pState->Release();
    pFilter->Release();
    pIn->Release();
    pOut->Release();
    pLiveIn->Release();
    pLiveOut->Release();
}

TEST_F(TestPlugInsTest, StepSequencerNamesItsRows)
{
    IStepSeqPlugIn* pStepSeq = nullptr;
    ASSERT_EQ(S_OK, CreatePlugInObject(CLSID_MvTestStepSeq, IID_IStepSeqPlugIn, reinterpret_cast<void**>(&pStepSeq)));
    INivoNameList* pNames = nullptr;
    ASSERT_EQ(S_OK, pStepSeq->GetRowNames(&pNames));
    LONG count = 0;
    ASSERT_EQ(S_OK, pNames->GetSize(&count));
    ASSERT_EQ(4, count);
    char name[17] = {};
    // Row 3 is the last of four, and its 16 characters plus the terminator fill the buffer
    // exactly.
    ASSERT_EQ(S_OK, pNames->GetName(3, name, 17));
    EXPECT_EQ(std::string("Sixteen Chars Ok"), name);
    EXPECT_EQ(E_INVALIDARG, pNames->GetName(4, name, 17));
    EXPECT_EQ(S_OK, pStepSeq->SetSwingPercent(66));
    EXPECT_EQ(E_INVALIDARG, pStepSeq->SetSwingPercent(49));
    pNames->Release();
    pStepSeq->Release();
}
} // namespace

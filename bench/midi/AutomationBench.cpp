// Automation envelopes per render window: a set with 1, 16 and 64 automated plug-in parameters,
// 4 points each per window, the play position one window behind (so two windows are held);
// the cost of one window (clear, add, send) and its heap allocations after warm-up (goal 0).
// And a remote-control knob: one controller message through the router to a parameter target
// that applies it to its set (goal: no allocation).
#include "AllocationCounters.h"

#include "CControlParamSet.h"
#include "CMidiInputRouter.h"
#include "CMvRCParam.h"
#include "CNivoEvent.h"
#include "IEnvelopeClock.h"
#include "IMidiRouterHost.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    struct CClock : IEnvelopeClock
    {
        // A linear clock: 1920 ticks are one second, so the 960-tick window used below lasts half
        // a second.
        HRESULT TicksToSeconds(LONG lTick, double* pd) override
        {
            *pd = lTick / 1920.0;
            return S_OK;
        }
        LONG GetPlayPosition() override { return position; }
        LONGLONG GetTwoSampleDuration() override { return 417; }
        // Moved by hand from the benchmark, so the play position depends on the window and not on
        // real time.
        LONG position = 0;
    };

    // Every handle drives parameter i of one plug-in that takes envelopes and forgets them.
    class CPlugIn : public IMediaParams
    {
    public:
        // Any interface asked for is answered with the object itself, and no reference is counted.
        HRESULT QueryInterface(REFIID, void** ppv) override
        {
            *ppv = this;
            return S_OK;
        }
        // The counts are constants because the object lives on the benchmark's stack: no Release
        // may ever delete it.
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT GetParam(DWORD, MP_DATA*) override { return S_OK; }
        HRESULT SetParam(DWORD, MP_DATA) override { return S_OK; }
        // Only adds up the number of segments and keeps none, so the stub itself makes no heap
        // allocation that would be counted against the set.
        HRESULT AddEnvelope(DWORD, DWORD cSegments, MP_ENVELOPE_SEGMENT*) override
        {
            segments += cSegments;
            return S_OK;
        }
        HRESULT FlushEnvelope(DWORD, REFERENCE_TIME, REFERENCE_TIME) override { return S_OK; }
        HRESULT SetTimeFormat(GUID, MP_TIMEDATA) override { return S_OK; }
        long segments = 0;
    };

    const GUID kSource = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};

    class CSet : public CControlParamSet
    {
    public:
        CSet(CPlugIn* pPlugIn, DWORD dwCount) : m_pPlugIn(pPlugIn)
        {
            // Reserves dwCount handles in a row and stores the first, which is why parameter i is
            // simply first + i here and in the benchmarks.
            GetParamHandle(kSource, kSource, dwCount, &first);
            MP_PARAMINFO info = {};
            info.mpdMaxValue = 1.0f;
            for (DWORD i = 0; i < dwCount; ++i)
                AddParam(first + i, info, 0.0f, TRUE);
        }
        // The reverse of that numbering: handle first + 2 gives index 2. There is no range check,
        // so it suits only handles of this set. The target is handed out without AddRef, which the
        // plug-in's constant counts allow.
        HRESULT FindParamTarget(DWORD dwHandle, DWORD* pdwIndex, IUnknown** ppTarget) override
        {
            *pdwIndex = dwHandle - first;
            *ppTarget = m_pPlugIn;
            return S_OK;
        }
        DWORD first = 0;

    private:
        CPlugIn* m_pPlugIn;
    };

    void BM_EnvelopeWindow(benchmark::State& state)
    {
        CClock clock;
        // The clock is a local object installed for everyone, so the previous one is kept and put
        // back before this function returns.
        IEnvelopeClock* pPrevious = SetEnvelopeClock(&clock);
        CPlugIn plugIn;
        const DWORD dwCount = static_cast<DWORD>(state.range(0));
        CSet set(&plugIn, dwCount);
        CNivoEvent event(NIVO_AUTOMATION);
        LONG t = 0;
        auto window = [&] {
            // For the window from 1920 to 2880 the play position is 960, the start of the window
            // before it.
            clock.position = t - 960;
            set.ClearEnvelopePoints();
            for (DWORD h = 0; h < dwCount; ++h)
            {
                for (LONG k = 0; k < 4; ++k)
                {
                    // The points lie at t, t + 240, t + 480 and t + 720. The next window begins at
                    // t + 960, so no two points of a parameter share a time.
                    event.SetTime(t + k * 240);
                    event.automation.lParam = static_cast<LONG>(set.first + h);
                    // The values climb 0, 0.25, 0.5, 0.75 and fall back to 0 at the next window,
                    // so neighbouring points always differ.
                    event.automation.fValue = 0.25f * static_cast<float>(k);
                    set.AddAutomationPoint(event);
                }
            }
            set.SendEnvelopes(t, t + 960);
            t += 960;
        };
        // Several windows run first because more than one is held at a time, and storage should
        // have reached its full size before counting starts.
        for (int i = 0; i < 8; ++i)
            window();
        benchcount::g_allocations = 0;
        benchcount::t_counting = true;
        for (auto _ : state)
            window();
        benchcount::t_counting = false;
        state.counters["allocs/window"] =
            benchmark::Counter(static_cast<double>(benchcount::g_allocations.load()) / static_cast<double>(state.iterations()));
        SetEnvelopeClock(pPrevious);
    }
    BENCHMARK(BM_EnvelopeWindow)->Arg(1)->Arg(16)->Arg(64)->ArgName("params");

    struct CAutomationHost : IMidiRouterHost
    {
        CMidiInputRouter router;
        CMidiInputRouter* GetMidiInputRouter() override { return &router; }
    };

    void BM_KnobToParameter(benchmark::State& state)
    {
        CAutomationHost host;
        IMidiRouterHost* pPrevious = SetRemoteControlHost(&host);
        CPlugIn plugIn;
        // The plug-in is declared before the set that points to it, and the set before the target,
        // so each outlives its user.
        CSet set(&plugIn, 4);
        CMvRCParam* p = nullptr;
        CMvRCParam::Create(&set, kSource, kSource, nullptr, &p);
        std::unique_ptr<CMvRCParam> target(p);
        target->SetParamIndex(2);
        // The pattern must agree with the message sent below: controller 74 on channel index 2,
        // the low four bits of 0xB2. It is filled in before Bind is called.
        target->GetPattern().m_dwType = CMidiMsg::kController;
        target->GetPattern().m_wNumber = 74;
        target->GetPattern().m_nChannel = 2;
        target->GetPattern().m_dwRange = 127;
        target->Bind();
        DWORD value = 0;
        // One message with value 0 goes through uncounted as warm-up.
        host.router.OnShortMsg(0xB2 | 74 << 8, 0, 0);
        benchcount::g_allocations = 0;
        benchcount::t_counting = true;
        for (auto _ : state)
        {
            // Cycles through 1 to 127 and then 0, so no message repeats the value before it and
            // none can be skipped as unchanged.
            value = (value + 1) & 0x7F;
            // Status, controller and value take one byte each from the bottom up: value 1 gives
            // 0x014AB2.
            benchmark::DoNotOptimize(host.router.OnShortMsg(0xB2 | 74 << 8 | value << 16, 0, 0));
        }
        benchcount::t_counting = false;
        state.counters["allocs/msg"] =
            benchmark::Counter(static_cast<double>(benchcount::g_allocations.load()) / static_cast<double>(state.iterations()));
        // The target goes first, while the host it was bound under is still installed and its
        // router alive.
        target.reset();
        SetRemoteControlHost(pPrevious);
    }
    BENCHMARK(BM_KnobToParameter);
}

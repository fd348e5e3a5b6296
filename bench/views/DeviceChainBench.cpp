// The device chain of an aux bus in a 300 x 1200 pane: a full paint of 16 expanded panels of 8
// sliders each (the goal: well under 4 ms, inside one 60 Hz frame), the rebuild on hint 0x4428
// of a chain of 16 test-gain effects (under 10 ms), the UI timer's idle tick (hint 0x800) over
// it (under 0.5 ms), and the hit test of the point under the cursor among 150 and more
// controls (under 2 us).

#include "BenchViewScene.h"
#include "CAppConfig.h"
#include "CChainHost.h"
#include "CDeviceChainControlGroup.h"
#include "CDeviceChainView.h"
#include "CFxChain.h"
#include "CNWHorizGradientCtrl.h"
#include "CTransport.h"
#include "IBus.h"
#include "TestPlugIns.h"

#include <benchmark/benchmark.h>

namespace
{
    // {5D0C1E70-2A43-4F0B-8E55-0B7C3D9A6E01}
    const CLSID kBenchClass = {0x5D0C1E70, 0x2A43, 0x4F0B, {0x8E, 0x55, 0x0B, 0x7C, 0x3D, 0x9A, 0x6E, 0x01}};

    // An expanded panel with eight of the effect panel's gradient sliders.
    class CBenchPanel : public CDeviceChainControlGroup
    {
    public:
        CBenchPanel(CDeviceChainView* pView, int nIndex)
            : CDeviceChainControlGroup(pView, kBenchClass, MakeInstance(nIndex), u"Bench Effect")
        {
        }
        static GUID MakeInstance(int nIndex)
        {
            GUID id = kBenchClass;
            id.Data4[7] = static_cast<unsigned char>(nIndex);
            return id;
        }
        HRESULT DeleteDevice() override { return E_NOTIMPL; }
        HRESULT CutDevice() override { return E_NOTIMPL; }
        HRESULT CopyDevice() override { return E_NOTIMPL; }
        void OnParamContextMenu(CNWControl*, UINT, CMenu*) override {}
        void OnParamBeginEdit(CNWControl*) override {}
        void OnParamChange(CNWControl*) override {}
        void OnParamEndEdit(CNWControl*) override {}
        BOOL HasPropertyPage() override { return 1; }
        HRESULT ShowPropertyPage() override { return S_OK; }
        HRESULT ToggleBypass() override { return S_OK; }
        BOOL IsBypassed() override { return 0; }
        BOOL CanBypass() override { return 1; }
        BOOL HasSettings() override { return 1; }
        BOOL IsExpanded() override { return 1; }
        HRESULT CreateParamControls() override
        {
            for (int i = 0; i < 8; ++i)
            {
                auto* pSlider = new CNWHorizGradientCtrl(GetView(), 17003, 7, 0);
                GetView()->AddControl(pSlider, TRUE, FALSE);
                pSlider->SetName(u"Parameter");
                m_paramControls.push_back(pSlider);
            }
            return S_OK;
        }
        HRESULT AttachPresetMgr() override { return S_FALSE; }
        HRESULT OnNewPreset() override { return S_OK; }
    };

    // The project with its first aux bus active and 16 test-gain effects in its chain; the frame
    // and a device-chain view of its own for each measurement, made once.
    struct ChainSetup : CBenchViewScene<>
    {
        ChainSetup()
        {
            testplugins::RegisterTestPlugIns();
            GetAppConfig()->SetInt(CAppConfig::kNumFxControls, 8);
            GetTransport();
            OpenModel();
            IBus* pBus = nullptr;
            pModel->GetAuxBusByIndex(0, &pBus);
            pModel->SetActiveContainer(pBus->GetId(), FALSE, nullptr);
            pHost = dynamic_cast<CChainHost*>(pBus);
            for (int i = 0; i < 16; ++i)
                pHost->InsertEffect(i, CLSID_TestGain, u"Gain");
            MakeFrame(CRect(0, 0, 700, 1300));
            pChain = MakeView<CDeviceChainView>(CRect(0, 0, 300, 1200), 7);
            pPanels = MakeView<CDeviceChainView>(CRect(320, 0, 620, 1200), 7);
            // The painted chain: its own 16 panels of 8 sliders in place of the bus's.
            pPanels->DeletePanels();
            for (int i = 0; i < 16; ++i)
                pPanels->AdoptPanel(new CBenchPanel(pPanels, i));
            pPanels->LayoutControls();
            HeadlessPumpMessages();
        }
        CChainHost* pHost = nullptr;
        CDeviceChainView* pChain = nullptr;
        CDeviceChainView* pPanels = nullptr;
    };

    ChainSetup& Setup()
    {
        static ChainSetup* s_pSetup = new ChainSetup();
        return *s_pSetup;
    }

    void DeviceChainFullPaint(benchmark::State& state)
    {
        ChainSetup& setup = Setup();
        for (auto _ : state)
            setup.pPanels->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        state.counters["panels"] = static_cast<double>(setup.pPanels->GetPanels().size());
        state.counters["controls"] = static_cast<double>(setup.pPanels->GetControls().size());
    }
    BENCHMARK(DeviceChainFullPaint)->Unit(benchmark::kMillisecond);

    void DeviceChainRebuild(benchmark::State& state)
    {
        ChainSetup& setup = Setup();
        for (auto _ : state)
            setup.pChain->OnUpdate(nullptr, CDeviceChainView::kHintRebuild, nullptr);
        state.counters["panels"] = static_cast<double>(setup.pChain->GetPanels().size());
    }
    BENCHMARK(DeviceChainRebuild)->Unit(benchmark::kMillisecond);

    void DeviceChainIdleTick(benchmark::State& state)
    {
        ChainSetup& setup = Setup();
        for (auto _ : state)
            setup.pChain->OnUpdate(nullptr, CDeviceChainView::kHintTimer, nullptr);
    }
    BENCHMARK(DeviceChainIdleTick)->Unit(benchmark::kMicrosecond);

    // The last slider of the last panel: the search passes every control before it.
    void DeviceChainHitTest(benchmark::State& state)
    {
        ChainSetup& setup = Setup();
        const auto& controls = setup.pPanels->GetControls();
        const CPoint pt = controls.back()->GetRect().CenterPoint();
        for (auto _ : state)
            benchmark::DoNotOptimize(setup.pPanels->ControlFromPoint(pt));
        state.counters["controls"] = static_cast<double>(controls.size());
    }
    BENCHMARK(DeviceChainHitTest)->Unit(benchmark::kNanosecond);
}

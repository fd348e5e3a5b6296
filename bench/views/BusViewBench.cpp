// The bus view of a project with 32 aux buses in a 280 x 1200 pane: a full paint of every strip
// (the goal: well under 4 ms, inside one 60 Hz frame), the UI timer's idle tick (hint 0x800) over
// all strips (under 0.5 ms), and a strip's hit test of the point under the cursor.

#include "BusValueTextsInstall.h"
#include "BusValueTexts.h"
#include "CBusStrip.h"
#include "CBusView.h"
#include "CEditContext.h"
#include "CMidiDoc.h"
#include "CTransport.h"
#include "CVScrollMgr.h"
#include "Headless.h"
#include "IBus.h"
#include "IViewHost.h"
#include "ModuleApi.h"
#include "PersistClassIds.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    class CBenchViewHost : public IViewHost
    {
    public:
        CWnd* m_pMain = nullptr;
        CVScrollMgr m_busRows{36, 10, 10, 70};
        CEditContext m_editContext;
        int m_nLanes = 0;
        CWnd* GetMainWnd() override { return m_pMain; }
        BOOL HasMainFrame() override { return m_pMain != nullptr; }
        int GetBusLaneCount() override { return m_nLanes; }
        CVScrollMgr* GetBusRowsMgr() override { return &m_busRows; }
        CEditContext* GetEditContext(CDocument*) override { return &m_editContext; }
    };

    class CBenchDocument : public CDocument
    {
    public:
        CBenchDocument() { m_bAutoDelete = FALSE; }
    };

    // The project (its 4 aux buses made 32), the frame and the bus view, made once.
    struct BusViewSetup
    {
        BusViewSetup()
        {
            AfxSetResourceHandle(LoadLibrary(u"JovResMv2.dll"));
            CMidiDoc::CreateMidiDoc(&pModel);
            CMidiDoc::SetOpenDocument(pModel);
            InstallBusValueTexts();
            while (pModel->GetAuxBusCount() < 32)
            {
                const short nId = pModel->NextAuxBusId();
                IBus* pBus = nullptr;
                if (nId == -1 || FAILED(CreateBus(PersistClassId::AuxBus, pModel, nId, &pBus)))
                    break;
                pModel->GetAuxBusMap().Insert(nId, pBus);
                pModel->GetAuxBusIds().Insert(pModel->GetAuxBusCount(), nId);
            }
            pFrame = new CFrameWnd();
            pFrame->Create(nullptr, u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 1300));
            host.m_pMain = pFrame;
            host.m_nLanes = pModel->GetAuxBusCount() + 2;
            SetViewHost(&host);
            pView = static_cast<CBusView*>(RUNTIME_CLASS(CBusView)->CreateObject());
            document.AddView(pView);
            pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 280, 1200), pFrame, 1, nullptr);
            pView->OnInitialUpdate();
            HeadlessPumpMessages();
        }
        CBenchViewHost host;
        CBenchDocument document;
        CMidiDoc* pModel = nullptr;
        CFrameWnd* pFrame = nullptr;
        CBusView* pView = nullptr;
    };

    BusViewSetup& Setup()
    {
        static BusViewSetup* s_pSetup = new BusViewSetup();
        return *s_pSetup;
    }

    void BusViewFullPaint(benchmark::State& state)
    {
        BusViewSetup& setup = Setup();
        for (auto _ : state)
            setup.pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
        state.counters["strips"] = static_cast<double>(setup.pView->GetStrips().size());
    }
    BENCHMARK(BusViewFullPaint)->Unit(benchmark::kMillisecond);

    void BusViewIdleTick(benchmark::State& state)
    {
        BusViewSetup& setup = Setup();
        for (auto _ : state)
            setup.pView->OnUpdate(nullptr, 0x800, nullptr);
    }
    BENCHMARK(BusViewIdleTick)->Unit(benchmark::kMicrosecond);

    void BusStripHitTest(benchmark::State& state)
    {
        BusViewSetup& setup = Setup();
        auto* pStrip = dynamic_cast<CBusStrip*>(setup.pView->GetStrips().front());
        const CPoint pt = pStrip->GetMeterRect().CenterPoint();
        for (auto _ : state)
            benchmark::DoNotOptimize(pStrip->ControlFromPoint(pt));
    }
    BENCHMARK(BusStripHitTest)->Unit(benchmark::kNanosecond);
}

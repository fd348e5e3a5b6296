// Painting a host of windowless controls (whole, and with one control changed) and polling a
// strip's worth of level meters, headless.

#include "CDropDownCtrl.h"
#include "CFlatHorizCtrl.h"
#include "CMvEditControl.h"
#include "CNWControlSite.h"
#include "CNWLabelButton.h"
#include "CNWMeterCtrl.h"
#include "ModuleApi.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// A host window of windowless controls: paints them on its background.
class CBenchHost : public CWnd, public CNWControlSite
{
public:
    CBenchHost()
    {
        AfxSetResourceHandle(GetModuleHandle(nullptr));
        CreateEx(0, AfxRegisterWndClass(0), u"bench", WS_POPUP | WS_VISIBLE, 0, 0, 960, 400, nullptr, nullptr);
    }
    ~CBenchHost() override
    {
        // Done here, while the object is still a CBenchHost with a live window: a control that
        // calls back to its site as it goes still reaches these overrides.
        DeleteAllControls();
        DestroyWindow();
    }
    void InvalidateHost() override { Invalidate(TRUE); }
    // The leading :: picks the Win32 function; without it the name would find this class's own
    // member.
    void ClientToScreen(POINT* pPoint) override { ::ClientToScreen(m_hWnd, pPoint); }
    void ScreenToClient(POINT* pPoint) override { ::ScreenToClient(m_hWnd, pPoint); }
    CWnd* GetWnd() override { return this; }
    void LayoutControls() override {}
    int GetHostState() override { return 0; }
    int GetIndex() override { return -1; }
    BOOL EditControlValue(CNWControl*, UINT, int*) override { return FALSE; }
    void OnMouseLeave() override {}
    void FormatValueText(CNWControl* pControl, CString* pText) override { pText->Format(u"%.2f", pControl->GetValue()); }

protected:
    // TRUE reports the background as erased; OnPaint fills the whole client area itself, so an
    // erase would only be painted over.
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    // The fill comes first because the controls are drawn over it. CPaintDC clips to the invalid
    // region, so with one control changed the pixels outside that region are left alone.
    afx_msg void OnPaint()
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, RGB(40, 40, 48));
        Paint(&dc);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBenchHost, CWnd)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

// 256 controls on a 16 x 16 grid: flat faders with texts, named label buttons, drop-downs and
// edit texts, a quarter of each.
std::unique_ptr<CBenchHost> MakeHost()
{
    auto host = std::make_unique<CBenchHost>();
    for (int i = 0; i < 256; ++i)
    {
        CNWControl* pControl = nullptr;
        // The kind repeats every 4 controls and a row holds 16, so each kind fills whole columns:
        // control 100 is a fader in column 4, row 6, at (240, 144).
        switch (i % 4)
        {
        case 0:
        {
            auto* fader = new CFlatHorizCtrl(nullptr, host.get(), 0);
            fader->SetColors(RGB(109, 141, 177), 0.3, RGB(0, 0, 0), TRUE, RGB(60, 60, 70), TRUE);
            NWAppearance a;
            // Read first, so that the fields not set below go back unchanged.
            fader->GetColors(&a);
            a.dwMask = NWM_NAME | NWM_VALUE;
            a.dwStyle = (1u << NWS_NAME) | (1u << NWS_VALUE);
            fader->SetColors(a);
            pControl = fader;
            break;
        }
        case 1:
        {
            auto* button = new CNWLabelButton(host.get(), FALSE);
            NWAppearance a;
            button->GetColors(&a);
            a.dwMask = NWM_NAME;
            a.dwStyle = 1u << NWS_NAME;
            button->SetColors(a);
            // Alternates the last argument from button to button: 0 for i = 1, 9, 17 and 1 for i =
            // 5, 13, 21.
            button->SetFrameStyle(RGB(200, 200, 200), 1, i % 8 == 1 ? 0 : 1);
            pControl = button;
            break;
        }
        case 2: pControl = new CDropDownCtrl(host.get()); break;
        default: pControl = new CMvEditControl(host.get()); break;
        }
        pControl->SetName(u"Control");
        pControl->SetSize(CSize(58, 22), FALSE);
        // Cells of 60 x 24 leave 2 pixels between the 58 x 22 controls, and the grid takes 960 x
        // 384 of the 960 x 400 window.
        pControl->SetPosition(CPoint((i % 16) * 60, (i / 16) * 24), FALSE);
        pControl->SetValue(0.5, FALSE);
        host->AddControl(pControl, TRUE, FALSE);
    }
    // Paints once here, so the first paint stays out of the timed loops.
    host->UpdateWindow();
    return host;
}

void BM_PaintHostWhole(benchmark::State& state)
{
    auto host = MakeHost();
    for (auto _ : state)
    {
        host->Invalidate(TRUE);
        // Invalidate only marks the area; UpdateWindow sends WM_PAINT at once, so the painting
        // falls inside the iteration.
        host->UpdateWindow();
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_PaintHostWhole)->Unit(benchmark::kMicrosecond);

void BM_PaintHostOneChanged(benchmark::State& state)
{
    auto host = MakeHost();
    CNWControl* pFader = host->GetControls()[100];
    double v = 0.0;
    for (auto _ : state)
    {
        // Steps of 1/64 are exact in binary, so v reaches 1.0 and then returns to 0; each value
        // differs from the one before, so every iteration has a change to show.
        v = v >= 1.0 ? 0.0 : v + 1.0 / 64;
        pFader->SetValue(v, FALSE);  // invalidates the control only
        host->UpdateWindow();
    }
}
BENCHMARK(BM_PaintHostOneChanged)->Unit(benchmark::kMicrosecond);

// A meter source whose levels move on every read.
class CMovingMeter : public IVUMeter
{
public:
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Only counts: the sources are elements of a vector, which owns them, so a count of 0 deletes
    // nothing.
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override { return --m_nRefs; }
    HRESULT SetMode(int) override { return S_OK; }
    HRESULT GetMode(int* p) override
    {
        *p = VU_MODE_PEAK | VU_MODE_HOLD;
        return S_OK;
    }
    HRESULT SetChangeThreshold(float) override { return S_OK; }
    HRESULT GetChangeThreshold(float*) override { return S_OK; }
    HRESULT SetHoldTime(int) override { return S_OK; }
    HRESULT SetFallTime(int) override { return S_OK; }
    HRESULT SetPeakBallistics(unsigned, unsigned) override { return S_OK; }
    HRESULT SetRmsBallistics(unsigned, unsigned) override { return S_OK; }
    HRESULT GetFormat(WAVEFORMATEX* p) override
    {
        *p = WAVEFORMATEX{};
        p->nChannels = 2;
        return S_OK;
    }
    HRESULT GetLevels(int count, CVUMeterLevel* pOut) override
    {
        // Climbs by 0.5 from -40 to -1, then drops back to -40, a cycle of 79 reads; the first
        // read gives -39.5. When not moving it stays at -40.
        m_fLevel = m_bMoving ? (m_fLevel < -1.0f ? m_fLevel + 0.5f : -40.0f) : m_fLevel;
        for (int c = 0; c < count; ++c)
            pOut[c] = CVUMeterLevel{m_fLevel, m_fLevel - 3.0f, m_fLevel + 1.0f};
        return S_OK;
    }
    HRESULT GetMaxLevels(int count, CVUMeterLevel* pOut) override
    {
        for (int c = 0; c < count; ++c)
            pOut[c] = CVUMeterLevel{-1.0f, 0.0f, 0.0f};
        return S_OK;
    }
    HRESULT ResetLevels() override { return S_OK; }
    HRESULT ResetMaxLevels() override { return S_OK; }
    bool m_bMoving = true;

private:
    ULONG m_nRefs = 0;
    float m_fLevel = -40.0f;
};

class CStripMeter : public CNWMeterCtrl
{
public:
    using CNWMeterCtrl::CNWMeterCtrl;
    int GetScaleLength() override { return GetRect().Height(); }
    void Draw(CDC* pDC) override
    {
        CRect rc = GetRect();
        pDC->FillSolidRect(&rc, RGB(0, 0, 0));
    }
};

// One poll of 64 meters: with moving levels (fractions and invalidation each time) and steady.
void PollMeters(benchmark::State& state, bool bMoving)
{
    CBenchHost host;
    // Sized once, so the addresses handed to the meters stay valid.
    std::vector<CMovingMeter> sources(64);
    std::vector<CStripMeter*> meters;
    for (int i = 0; i < 64; ++i)
    {
        auto* meter = new CStripMeter(&host);
        meter->SetSize(CSize(12, 120), FALSE);
        meter->SetPosition(CPoint(i * 14, 0), FALSE);
        host.AddControl(meter, FALSE, FALSE);
        sources[static_cast<size_t>(i)].m_bMoving = bMoving;
        meter->SetMeterSource(&sources[static_cast<size_t>(i)]);
        meters.push_back(meter);
    }
    // An untimed first poll, so that the steady meters have already been polled at their level
    // when timing starts.
    for (CStripMeter* meter : meters)
        meter->Poll();
    for (auto _ : state)
        for (CStripMeter* meter : meters)
            meter->Poll();
    // The sources are destroyed before the host, being declared after it, so the meters let go of
    // them while they still exist.
    for (CStripMeter* meter : meters)
        meter->SetMeterSource(nullptr);
    ::ValidateRect(host.m_hWnd, nullptr);
}

void BM_Poll64MetersMoving(benchmark::State& state)
{
    PollMeters(state, true);
}
BENCHMARK(BM_Poll64MetersMoving)->Unit(benchmark::kMicrosecond);

void BM_Poll64MetersSteady(benchmark::State& state)
{
    PollMeters(state, false);
}
BENCHMARK(BM_Poll64MetersSteady)->Unit(benchmark::kMicrosecond);
}  // namespace

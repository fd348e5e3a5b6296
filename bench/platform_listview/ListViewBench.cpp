// The report list view holding 10,000 matches (a name and a folder each), headless: a full
// paint of the view (goal: under 4 ms, well inside a frame at 60 Hz; only the rows in view are
// drawn), and a hit test of each row in view, scrolled to the middle.

#include "CListCtrl.h"
#include "Headless.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr int kMatches = 10000;

// A popup with the list of matches, scrolled to the middle.
struct CListWindow
{
    CListWindow()
    {
        parent.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr);
        list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 0, 600, 400), &parent, 17016);
        list.InsertColumn(0, u"File Name", LVCFMT_LEFT, 190);
        list.InsertColumn(1, u"Path", LVCFMT_LEFT, 380);
        for (int i = 0; i < kMatches; ++i)
        {
            const int item = list.InsertItem(i, u"Take.wav");
            const std::u16string folder = u"D:\\Projects\\Song " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                          u"\\Song Audio\\take " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
            list.SetItemText(item, 1, folder.c_str());
        }
        list.SetItemState(kMatches / 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        list.EnsureVisible(kMatches / 2 + list.GetCountPerPage() / 2, FALSE);
        HeadlessPumpMessages();
    }
    ~CListWindow()
    {
        list.DestroyWindow();
        parent.DestroyWindow();
        HeadlessPumpMessages();
    }
    CWnd parent;
    CListCtrl list;
};

void BM_ListViewFullPaint(benchmark::State& state)
{
    CListWindow window;
    for (auto _ : state)
    {
        window.list.Invalidate(FALSE);
        window.list.UpdateWindow();
    }
    state.counters["rows"] = window.list.GetCountPerPage();
}
BENCHMARK(BM_ListViewFullPaint)->Unit(benchmark::kMillisecond);

void BM_ListViewHitTestEachRowInView(benchmark::State& state)
{
    CListWindow window;
    const int top = window.list.GetTopIndex();
    const int rows = window.list.GetCountPerPage();
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = top; i < top + rows; ++i)
        {
            CRect rect;
            window.list.GetItemRect(i, &rect, LVIR_BOUNDS);
            hits += window.list.HitTest(rect.CenterPoint()) == i;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ListViewHitTestEachRowInView)->Unit(benchmark::kMicrosecond);
}  // namespace

// A popup menu opened, laid out, painted and closed (by an Escape queued before it opens), and
// one walked item by item from the keyboard: a menu of many names in columns (a bar break every
// 32 items, as the program's long menus are built), and one column taller than its maximum
// height, which scrolls to follow the highlight. The goal is the program's: well inside a
// 60 Hz frame.

#include "Headless.h"
#include "InputApi.h"
#include "MenuApi.h"
#include "WinUser.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kColumnItems = 32;

HMENU MakeMenu(int nItems, bool bColumns, UINT cyMax)
{
    HMENU menu = CreatePopupMenu();
    for (int i = 0; i < nItems; ++i)
    {
        const UINT flags = MF_STRING | (bColumns && i > 0 && i % kColumnItems == 0 ? MF_MENUBARBREAK : 0);
        AppendMenu(menu, flags, static_cast<UINT_PTR>(1000 + i), u"Grand Piano 1");
    }
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_MAXHEIGHT;
    info.cyMax = cyMax;
    SetMenuInfo(menu, &info);
    return menu;
}

class COwner
{
public:
    COwner()
    {
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = u"MenuBenchOwner";
        RegisterClass(&wc);
        m_hWnd = CreateWindowEx(0, u"MenuBenchOwner", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
        SetFocus(m_hWnd);
        HeadlessPumpMessages();
    }
    ~COwner()
    {
        DestroyWindow(m_hWnd);
        HeadlessPumpMessages();
    }
    HWND m_hWnd = nullptr;
};

void Press(UINT vk, int nTimes)
{
    for (int i = 0; i < nTimes; ++i)
    {
        HeadlessKeyInput(vk, TRUE);
        HeadlessKeyInput(vk, FALSE);
    }
}

void BM_PopupMenuInColumnsOpenPaintClose(benchmark::State& state)
{
    COwner owner;
    HMENU menu = MakeMenu(static_cast<int>(state.range(0)), true, 0);
    for (auto _ : state)
    {
        Press(VK_ESCAPE, 1);
        benchmark::DoNotOptimize(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, owner.m_hWnd, nullptr));
    }
    state.counters["items"] = static_cast<double>(state.range(0));
    DestroyMenu(menu);
}
BENCHMARK(BM_PopupMenuInColumnsOpenPaintClose)->Arg(1)->Arg(32)->Arg(400)->Unit(benchmark::kMicrosecond);

// Down through a scrolling menu: each key moves the highlight, scrolls it into view and paints.
void BM_ScrollingPopupMenuWalkedByKeys(benchmark::State& state)
{
    COwner owner;
    const int nItems = static_cast<int>(state.range(0));
    HMENU menu = MakeMenu(nItems, false, 400);
    for (auto _ : state)
    {
        Press(VK_DOWN, nItems);
        Press(VK_ESCAPE, 1);
        benchmark::DoNotOptimize(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, owner.m_hWnd, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * nItems);
    DestroyMenu(menu);
}
BENCHMARK(BM_ScrollingPopupMenuWalkedByKeys)->Arg(200)->Unit(benchmark::kMillisecond);
}  // namespace

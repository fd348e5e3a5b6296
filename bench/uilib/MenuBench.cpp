// The views' data menus: a grouped menu of 10,000 names (the pattern and patch lists at their
// longest) and the MIDI part of the automation menu (128 controllers with their names). Goal:
// under 20 ms each.

#include "AutomationParamMenu.h"
#include "CMenu.h"
#include "PopupMenuBuilders.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_GroupedMenu(benchmark::State& state)
{
    std::vector<int> ids;
    std::vector<CString> names;
    for (int i = 0; i < state.range(0); ++i)
    {
        CString name;
        name.Format(u"Pattern %05d", i);
        ids.push_back(i);
        names.push_back(name);
    }
    for (auto _ : state)
    {
        CMenu menu;
        menu.CreatePopupMenu();
        benchmark::DoNotOptimize(AppendMenuItemsGrouped(&menu, ids, names, 1000));
        menu.DestroyMenu();
    }
}
BENCHMARK(BM_GroupedMenu)->Arg(128)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_MidiParamMenu(benchmark::State& state)
{
    for (auto _ : state)
    {
        CMenu menu;
        menu.CreatePopupMenu();
        benchmark::DoNotOptimize(AppendMidiParamMenu(&menu, nullptr, nullptr, TRUE, -1, -1));
        menu.DestroyMenu();
    }
}
BENCHMARK(BM_MidiParamMenu)->Unit(benchmark::kMillisecond);

// The shell tree, headless: expanding a folder of 10,000 files into a shell tree control (the
// listing into nodes, the filler's items and their sort, and one icon lookup per node as the
// control asks for each item's picture).

#include "CShellNamespace.h"
#include "CShellTreeCtrl.h"
#include "ITreeNode.h"
#include "Headless.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A drive folder holding D:\Big with the files.
std::string MakeTree(int files)
{
    char pattern[] = "/tmp/morvane-shellbench-XXXXXX";
    std::string root = ::mkdtemp(pattern);
    ::mkdir((root + "/d").c_str(), 0777);
    ::mkdir((root + "/d/Big").c_str(), 0777);
    for (int i = 0; i < files; ++i)
        std::ofstream(root + "/d/Big/take" + std::to_string(i) + (i % 3 ? ".wav" : ".mid"));
    ::setenv("MORVANE_DRIVES", root.c_str(), 1);
    return root;
}

void BM_ExpandLargeFolder(benchmark::State& state)
{
    const std::string root = MakeTree(static_cast<int>(state.range(0)));
    CWnd parent;
    parent.CreateEx(0, AfxRegisterWndClass(0), u"", WS_POPUP, 0, 0, 300, 600, nullptr, nullptr);
    for (auto _ : state)
    {
        CShellTreeCtrl tree;
        tree.Create(WS_CHILD | TVS_HASBUTTONS, CRect(0, 0, 300, 600), &parent, 1);
        tree.ShowPath(kTreeNodeListFiles, u"D:\\");
        HTREEITEM big = tree.GetChildItem(tree.GetRootItem());
        tree.Expand(big, TVE_EXPAND);
        // Every item's picture, as drawing asks for them.
        int count = 0;
        for (HTREEITEM item = tree.GetChildItem(big); item; item = tree.GetNextSiblingItem(item))
        {
            int image = 0;
            int selected = 0;
            tree.GetItemImage(item, image, selected);
            ++count;
        }
        benchmark::DoNotOptimize(count);
        tree.DeleteAllNodes(TRUE);
        tree.DestroyWindow();
    }
    parent.DestroyWindow();
    CShellNamespace::DestroyInstance();
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_ExpandLargeFolder)->Arg(10000)->Unit(benchmark::kMillisecond);
} // namespace

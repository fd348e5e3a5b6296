// The loops-and-patterns browser in the running application, headless, on a virtual card:
// a shortcut bar of 200 rows, a browse folder of 2,500 small MIDI files (25 categories of 4
// subcategories of 25 files) and a project of 2,500 patterns.
// Goals (Release): a layout and full paint of the browser panel (its tabs, shortcut bar and
// the "Browse" page listing the files) under 4 ms; the "In project" list built and refreshed
// over 2,500 patterns under 50 ms; the category browser reading the 2,500 files under 100 ms;
// a preview click on a 60-second stereo wave (read into the pattern cache, selected, the
// preview started) under 0.5 s.
// Optimised, CPU-time medians of three runs under a load of about 20 (other builds and tests):
// the panel 0.87 ms, "In project" 9.9 ms, the category browser 27.6 ms.
// The preview click, under a load of about 15: 140 ms when the loader read the file's bytes
// into a buffer of their own, converted them into a second and CWaveMem::KeepLoaded copied that
// into a third; 95 ms once the bytes are read into the floats and widened in place and the kept
// audio shares the current buffer; 74 ms (59 ms at its quietest) once the overview walks each
// point's run of frames. What is left is mostly transient detection (about 30 ms), the
// overview (about 16 ms) and the first touch of the wave's fresh pages in the conversion.

#include "BenchRunningProgram.h"
#include "CAppConfig.h"
#include "CInspectorSplitterWnd.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CPattern.h"
#include "CPatternBrowseView.h"
#include "CPatternBrowserTabView.h"
#include "CPatternCache.h"
#include "CProjectPatternsView.h"
#include "CShortcutBar.h"
#include "CShortcutList.h"
#include "CTabInspectorBar.h"
#include "CTransport.h"
#include "Headless.h"
#include "PathApi.h"
#include "TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kShortcuts = 200;
constexpr int kCategories = 25;
constexpr int kSubcategories = 4;
constexpr int kFilesEach = 25;
constexpr int kPatterns = 2500;

void PutU32(std::ofstream& out, uint32_t v)
{
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.write(bytes, 4);
}

void PutU16(std::ofstream& out, uint16_t v)
{
    const char bytes[2] = {char(v & 0xFF), char(v >> 8)};
    out.write(bytes, 2);
}

// A Standard MIDI File of format 0 with one note.
void WriteSmallMidi(const std::string& path)
{
    static const unsigned char kFile[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,  // format 0, one track, 480 ticks
        'M', 'T', 'r', 'k', 0, 0, 0, 13,                           // 13 bytes of events
        0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(kFile), sizeof(kFile));
}

// 60 seconds of a 16-bit stereo sine at 44.1 kHz.
void WriteLongWave(const std::string& path)
{
    constexpr uint32_t kRate = 44100;
    constexpr uint32_t kFrames = kRate * 60;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    PutU32(out, 36 + kFrames * 4);
    out.write("WAVEfmt ", 8);
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, 2);
    PutU32(out, kRate);
    PutU32(out, kRate * 4);
    PutU16(out, 4);
    PutU16(out, 16);
    out.write("data", 4);
    PutU32(out, kFrames * 4);
    std::vector<int16_t> block(kRate * 2);
    for (uint32_t i = 0; i < kRate; ++i)
        block[2 * i] = block[2 * i + 1] = static_cast<int16_t>((i % 100) * 300 - 15000);
    for (int s = 0; s < 60; ++s)
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 2));
}

// The application started once with the browser page shown, the files, shortcuts and
// patterns in place.
class CRunningApp : public CBenchRunningProgram<CRunningApp>
{
public:
    CRunningApp()
    {
        m_program.MakeProgramFolder();
        MakeFiles();
        if (!ProfileCard())
            return;
        GetAppConfig()->SetPatternBrowseMaxNodes(10000);
        GetAppConfig()->SetBrowserFolder(m_strBrowse.GetString());
        if (!Start())
            return;
        CInspectorSplitterWnd* pHost = m_pFrame->GetTabInspectorBar()->GetTabHost();
        if (!pHost || FAILED(pHost->ShowPage(CInspectorSplitterWnd::kBrowserRow)))
        {
            m_pszError = "no browser page";
            return;
        }
        CBenchProgram::ShowMainFrame(1600, 1200);
        m_pPanel = dynamic_cast<CPatternBrowserTabView*>(pHost->GetPaneOfLogicalRow(CInspectorSplitterWnd::kBrowserRow, 0));
        m_pList = m_pPanel ? dynamic_cast<CProjectPatternsView*>(m_pPanel->GetPage(CPatternBrowserTabView::kProjectTab)) : nullptr;
        if (!m_pPanel || !m_pList || !m_pPanel->GetShortcutBar() || !m_pPanel->GetBrowseView())
        {
            m_pszError = "no browser panel";
            return;
        }
        m_pPanel->GetBrowseView()->SetFolder(m_strBrowse.GetString());
        for (int i = 0; i < kPatterns; ++i)
        {
            CPattern* pPattern = nullptr;
            if (FAILED(m_pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI)))
            {
                m_pszError = "a pattern was not made";
                return;
            }
        }
        HeadlessPumpMessages();
        m_bReady = true;
    }
    void MakeFiles()
    {
        const std::string root = TestEnvironment::ScratchDir() + "/browse";
        std::filesystem::create_directories(root);
        for (int c = 0; c < kCategories; ++c)
            for (int s = 0; s < kSubcategories; ++s)
            {
                const std::string folder =
                    root + "/Category " + std::to_string(c) + "/Sub " + std::to_string(s);
                std::filesystem::create_directories(folder);
                for (int f = 0; f < kFilesEach; ++f)
                    WriteSmallMidi(folder + "/loop " + std::to_string(f) + ".mid");
            }
        m_strBrowse = CString(WindowsPathFromHost(root.c_str()).c_str());
        const std::string wave = TestEnvironment::ScratchDir() + "/long.wav";
        WriteLongWave(wave);
        m_strWave = CString(WindowsPathFromHost(wave.c_str()).c_str());
        CShortcutList shortcuts;
        for (int i = 0; i < kShortcuts; ++i)
        {
            CString name;
            name.Format(u"Shortcut %d", i);
            shortcuts.Add(m_strBrowse, name);
        }
        shortcuts.Save((m_program.Folder() + u"\\Shortcuts.INI").GetString());
    }

    CString m_strBrowse;
    CString m_strWave;
    CPatternBrowserTabView* m_pPanel = nullptr;
    CProjectPatternsView* m_pList = nullptr;
};

// The panel laid out and painted whole, with its shortcut bar and the "Browse" page's lists.
void BM_BrowserPanelLayoutAndPaint(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CPatternBrowserTabView* pPanel = CRunningApp::App().m_pPanel;
    pPanel->SelectTab(CPatternBrowserTabView::kBrowseTab);
    for (auto _ : state)
    {
        pPanel->LayoutControls();
        pPanel->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    CRect rc;
    pPanel->GetClientRect(&rc);
    state.counters["width"] = rc.Width();
    state.counters["height"] = rc.Height();
    state.counters["shortcuts"] = pPanel->GetShortcutBar()->GetList().GetCount();
}
BENCHMARK(BM_BrowserPanelLayoutAndPaint)->Unit(benchmark::kMillisecond);

// The "In project" tree built from the project, then refreshed with nothing changed.
void BM_ProjectListBuildAndRefresh(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CProjectPatternsView* pList = CRunningApp::App().m_pList;
    for (auto _ : state)
    {
        pList->BuildTree();
        pList->RefreshTree();
    }
    state.counters["patterns"] = CRunningApp::App().m_pModel->GetPatternCount();
}
BENCHMARK(BM_ProjectListBuildAndRefresh)->Unit(benchmark::kMillisecond);

// The category browser reading the folder of 2,500 files again and filling its lists.
void BM_CategoryBrowserRefresh(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CPatternBrowseView* pBrowse = CRunningApp::App().m_pPanel->GetBrowseView();
    for (auto _ : state)
        pBrowse->Refresh();
}
BENCHMARK(BM_CategoryBrowserRefresh)->Unit(benchmark::kMillisecond);

// A preview click on the 60-second wave: read into the cache, selected, the preview started.
// Between clicks (untimed) the preview stops and the wave leaves the cache again.
void BM_PreviewClickOnALongWave(benchmark::State& state)
{
    if (!CRunningApp::Ready(state))
        return;
    CRunningApp& app = CRunningApp::App();
    CPatternCache* pCache = CPatternCache::Get();
    for (auto _ : state)
    {
        CPatternBrowseView::PreviewPatternFile(app.m_pModel, app.m_strWave);
        state.PauseTiming();
        app.m_pPanel->StopPreview();
        std::vector<CPattern*> cached;
        pCache->LoadByName(app.m_strWave, &cached);
        for (CPattern* pPattern : cached)
        {
            CPattern* pTaken = nullptr;
            if (SUCCEEDED(pCache->Remove(pPattern->GetId(), &pTaken)) && pTaken)
                CPattern::Destroy(pTaken);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreviewClickOnALongWave)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksThenCloseApp<CRunningApp>(argc, argv);
}

// The groove files: listing the names of a file of 5,000 grooves (goal under 20 ms), replacing
// its middle groove (under 50 ms: the whole file is copied to a temporary file and renamed), and
// scanning a groove folder of 2,000 files in 20 subfolders (under 200 ms); and a full paint of
// groove quantize's page in its sheet, headless (under 4 ms, well inside a 60 Hz frame).

#include "AppProfile.h"
#include "CAppConfig.h"
#include "CEditGrooveQuantizeDlg.h"
#include "CGrooveQuantizeSettings.h"
#include "CMvGenPropertySheet.h"
#include "Headless.h"
#include "CGrvFile.h"
#include "CRegKeyBase.h"
#include "CUserFolder.h"
#include "FolderPaths.h"
#include "GrooveFiles.h"
#include "PathApi.h"
#include "TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    CString Win(const fs::path& path) { return CString(WindowsPathFromHost(path.c_str()).c_str()); }

    // The settings of a program in the scratch folder; the groove folder there, made once.
    const fs::path& Folder()
    {
        // An empty path marks the first call. The path is set only after the configuration is
        // initialised, and later calls return it without repeating any of the set-up.
        static fs::path s_folder;
        if (!s_folder.empty())
            return s_folder;
        const fs::path program = fs::path(TestEnvironment::ScratchDir()) / "program";
        fs::create_directories(program);
        SetProgramFolderPath(Win(program));
        {
            // The block destroys the key object before Init runs.
            CRegKeyBase app(GetAppRegistryKeyPath(), u"", TRUE, CRegKeyBase::kRootCurrentUser);
        }
        GetAppConfig()->Init();
        s_folder = fs::path(TestEnvironment::ScratchDir()) / "grv";
        fs::create_directories(s_folder);
        GetAppConfig()->GetGrvFilesFolder()->SetPath(Win(s_folder), FALSE);
        return s_folder;
    }

    // A file of nGrooves extended grooves of 33 entries each, named "Groove <n>".
    CString BigFile()
    {
        const fs::path path = Folder() / "Big.grv";
        // A file already there is reused as it stands, so a benchmark run after
        // ReplaceMiddleGroove reads the file which that one last saved.
        if (!fs::exists(path))
        {
            CGrvFile out;
            out.OpenWrite(Win(path));
            GrvWriteExtendedHeader(&out);
            for (int n = 0; n < 5000; ++n)
            {
                CGrooveTemplate* pGroove = GrvNewTemplate(960, 8, 4, 33, u"", nullptr);
                CString name;
                name.Format(u"Groove %d", n);
                GrvSetName(pGroove, name);
                // Entry 0 stays as GrvNewTemplate made it. The other 32 get durations 101 to 132
                // and velocities 65 to 96, which fit a BYTE.
                for (LONG k = 1; k < 33; ++k)
                {
                    pGroove->Points[k].Gap = 240;
                    pGroove->Points[k].Duration = 100 + k;
                    pGroove->Points[k].Velocity = static_cast<BYTE>(64 + k);
                }
                GrvWriteExtendedRecord(&out, pGroove);
                // Each template is freed once written, so only one of the 5,000 is held at a time.
                GrvFreeTemplate(pGroove);
            }
            out.Close();
        }
        return Win(path);
    }

    void ListGrooves(benchmark::State& state)
    {
        // Fetched before the loop, so that making the file is not timed.
        const CString path = BigFile();
        for (auto _ : state)
        {
            // A new vector for each pass keeps the names from piling up; making and destroying it
            // is part of the measured time.
            std::vector<CString> names;
            benchmark::DoNotOptimize(GrvListGrooves(path, &names));
        }
    }

    void ReplaceMiddleGroove(benchmark::State& state)
    {
        const CString path = BigFile();
        CGrooveTemplate* pGroove = GrvLoadGroove(path, u"Groove 2500", 960);
        for (auto _ : state)
        {
            // Flipping the lowest bit makes each save differ from the one before without letting
            // the values drift: a gap of 240 becomes 241, then 240 again.
            pGroove->Points[1].Gap ^= 1;
            pGroove->Points[2].Gap ^= 1;
            benchmark::DoNotOptimize(GrvSaveGroove(path, pGroove, TRUE));
        }
        GrvFreeTemplate(pGroove);
    }

    void ScanFolder(benchmark::State& state)
    {
        const fs::path root = Folder() / "Scan";
        if (!fs::exists(root))
        {
            for (int n = 0; n < 2000; ++n)
            {
                // The remainder deals the files out evenly: 0, 20, 40 and so on up to 1980 go to
                // "Style 0", 100 files to each subfolder.
                const fs::path sub = root / ("Style " + std::to_string(n % 20));
                fs::create_directories(sub);
                std::ofstream(sub / ("Groove " + std::to_string(n) + ".grv")) << "x";
            }
        }
        const CString base = Win(root);
        for (auto _ : state)
        {
            std::vector<CString> files;
            benchmark::DoNotOptimize(GrvScanFolder(base, nullptr, u"*.grv",
                                                   [](LPCWSTR pszPath, void* pContext) {
                                                       // The lambda captures nothing, so the vector reaches
                                                       // it through the context pointer, &files below.
                                                       static_cast<std::vector<CString>*>(pContext)->emplace_back(pszPath);
                                                   },
                                                   &files, TRUE));
        }
    }
}

namespace
{
    void PaintGrooveQuantizePage(benchmark::State& state)
    {
        // Called for its side effects: the configuration is initialised and the groove folder
        // holds the big file before the page is built.
        BigFile();
        CEditGrooveQuantizeDlg page(&GetGrooveQuantizeSettings());
        CMvGenPropertySheet sheet(u"Groove Quantize");
        sheet.AddPage(&page);
        if (!sheet.Create())
        {
            state.SkipWithError("the sheet could not be made");
            return;
        }
        // Handles the messages left from creating the sheet, so that they don't fall into the
        // first timed paint.
        HeadlessPumpMessages();
        // RDW_UPDATENOW paints before the call returns, which puts the paint inside the timed
        // pass; RDW_ALLCHILDREN takes in the page and its controls.
        for (auto _ : state)
            ::RedrawWindow(sheet.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        // The window goes while the page and sheet objects still exist, and the messages this
        // leaves are handled before the next benchmark.
        sheet.DestroyWindow();
        HeadlessPumpMessages();
    }
}

// Benchmarks run in the order registered, so ListGrooves normally reads the file before
// ReplaceMiddleGroove rewrites it. Each one makes what it needs, so a filtered run works too.
BENCHMARK(PaintGrooveQuantizePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListGrooves)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceMiddleGroove)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanFolder)->Unit(benchmark::kMillisecond);

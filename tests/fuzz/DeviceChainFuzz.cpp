/*
 * Loads the input as a device chain into a new track of a new document and, if that works, saves
 * the track's chain to a memory stream. SSetting sets up the process-wide parts once, on the first
 * input within the size limit; the document, the id counters and the missing plug-in list start
 * afresh for each input. The document is the open one during the load and is withdrawn before its
 * release. g_hrLast keeps the load's result, not the save's.
 */
#include "DeviceChainFuzz.h"

#include "CCommandHistory.h"
#include "CFilterWrap.h"
#include "CMidiDoc.h"
#include "CTrack.h"
#include "CTransport.h"
#include "ComStream.h"
#include "CoreShellHooks.h"
#include "FuzzScratch.h"
#include "PathApi.h"
#include "PlugInClasses.h"
#include "TestPlugIns.h"

#include <cstdio>
#include <string>

namespace
{
    HRESULT g_hrLast = S_OK;

    // What every input shares: the test plug-ins, the plug-in classes, the engine, quiet message
    // boxes, and the input's file (in memory, removed when the process ends).
    struct SSetting
    {
        SSetting() : path(FuzzScratch::Path("chain-fuzz", ".MvH"))
        {
            // Static because the hooks are installed by address and stay in use after the
            // constructor returns, until the destructor takes them out.
            static const CoreShellHooks s_hooks = {
                [](CDocument*, LPARAM) {}, [](CDocument*, BOOL) {}, [](UINT, WPARAM, LPARAM) -> BOOL { return TRUE; },
                [] {}, [] {}, [](LPCWSTR, UINT) -> int { return 1; },
            };
            SetCoreShellHooks(&s_hooks);
            testplugins::RegisterTestPlugIns();
            RegisterPlugInClasses();
            GetTransport();
        }
        ~SSetting()
        {
            std::remove(path.c_str());
            // The transport goes first, while the test plug-ins are still registered and the hooks
            // still installed.
            DestroyTransport();
            testplugins::RevokeTestPlugIns();
            SetCoreShellHooks(nullptr);
        }
        std::string path;
    };
}

long DeviceChainFuzzLastResult()
{
    return g_hrLast;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    if (cb > (1u << 20))
        return 0;
    static const SSetting s_setting;
    FuzzScratch::Write(s_setting.path, pData, cb);
    CFilterWrap::ClearMissingPlugins();
    // Ids count from the start again, so an input's outcome does not depend on the inputs run
    // before it.
    CMidiDoc::ResetIdCounters();
    CMidiDoc* pDoc = nullptr;
    if (FAILED(CMidiDoc::CreateMidiDoc(&pDoc)))
        return 0;
    CMidiDoc::SetOpenDocument(pDoc);
    g_hrLast = pDoc->CreateTrackFromFile(0, FALSE, WindowsPathFromHost(s_setting.path.c_str()).c_str(), u"Fuzz", nullptr);
    CTrack* pTrack = nullptr;
    if (SUCCEEDED(g_hrLast) && SUCCEEDED(pDoc->GetTrackByIndex(0, &pTrack)) && pTrack)
    {
        // What was read is saved again.
        IStream* pStream = nullptr;
        if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &pStream)) && pStream)
        {
            pDoc->StreamTrackDeviceChain(pTrack, pStream, TRUE);
            pStream->Release();
        }
    }
    // The command history outlives the document, so it is emptied while the document its commands
    // were made for still exists.
    GetCommandHistory()->Clear();
    CMidiDoc::SetOpenDocument(nullptr);
    CMidiDoc::ReleaseMidiDoc(&pDoc);
    return 0;
}

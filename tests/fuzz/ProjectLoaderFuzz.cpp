#include "ProjectLoaderFuzz.h"

#include "CControlParamSet.h"
#include "CFileStreamTOC.h"
#include "CFilterWrap.h"
#include "CMemFile.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMidiInputRouter.h"
#include "CMvFile.h"
#include "CPersistArchive.h"
#include "CProjectFileBinding.h"
#include "CRCParamMap.h"
#include "CTempoMap.h"
#include "CTransport.h"
#include "FuzzDocument.h"
#include "IMidiRouterHost.h"
#include "PlugInClasses.h"
#include "TestPlugIns.h"

#include <cstring>
#include <vector>

namespace
{
    HRESULT g_hrLast = S_OK;

    // What the program installs for a project's remote control and plug-ins, once: the
    // remote-control factory with a router to bind to, the plug-in library's classes (the
    // arpeggiator, the MIDI-effect chain) and the test plug-ins (soft synths, an audio effect, a
    // MIDI effect and plug-ins that fail), taken away again when the process ends.
    struct SPlugInsAndRemoteControl : IMidiRouterHost
    {
        SPlugInsAndRemoteControl()
        {
            CRCParamMap::InstallFactory();
            pPreviousHost = SetRemoteControlHost(this);
            RegisterPlugInClasses();
            testplugins::RegisterTestPlugIns();
        }
        ~SPlugInsAndRemoteControl()
        {
            testplugins::RevokeTestPlugIns();
            SetRemoteControlHost(pPreviousHost);
            SetRCFactory(nullptr);
        }
        CMidiInputRouter* GetMidiInputRouter() override { return &router; }

        CMidiInputRouter router;
        IMidiRouterHost* pPreviousHost = nullptr;
    };
}

long ProjectLoaderFuzzLastResult()
{
    return g_hrLast;
}

void ProjectLoaderFuzzInstallPlugIns()
{
    static SPlugInsAndRemoteControl s_installed;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    // Larger inputs teach nothing more and only slow the search down.
    if (cb > (1u << 20))
        return 0;
    CProjectFileBinding::InstallProjectFileHooks();
    ProjectLoaderFuzzInstallPlugIns();
    // Nothing of the last input is left: the plug-in classes' assignment lists and the list of
    // missing plug-ins are the process's.
    CControlParamSet::GetClassAssignmentTable().clear();
    CFilterWrap::ClearMissingPlugins();
    // The audio patterns' events and the project's audio block (a stored file that cannot be
    // found loads as missing: no handler asks, its segments silent), and the groove patterns'
    // clips.
    CFuzzDocument document;
    CMidiDoc* pDoc = document.Get();
    if (!pDoc)
        return 0;
    HRESULT hr;
    {
        CTempoMap tempo;
        CMeterKeySigMap meter;
        CProjectFileBinding binding(pDoc, &tempo, &meter);
        // A fixed-size memory file over a copy (the file does not own it).
        std::vector<BYTE> copy(pData, pData + cb);
        CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
        CMvFile root(pDoc, u"fuzz.mvp");
        CFileStreamTOC stream(&file, FALSE, 0, nullptr);
        hr = stream.ReadHeaderAndTOC();
        if (SUCCEEDED(hr))
        {
            CPersistArchive archive(&stream, FALSE, 1);
            hr = root.PersistData(MakePersistTag(CMvFile::kClassId, 0), &archive);
        }
    }
    g_hrLast = hr;
    return 0;
}

/*
 * Owns the access to the four plug-in managers and runs their start-up and shut-down. An accessor
 * creates its manager on first use; a manager being destroyed calls ForgetPlugInManager, which
 * clears the matching pointer. Start-up loads the exclusion list before any manager enumerates,
 * because enumeration consults it.
 */
#include "PlugInManagers.h"
#include "CPropertyPageManager.h"

#include "CAudioPlugInManager.h"
#include "CMidiPlugInManager.h"
#include "CReWirePlugInManager.h"
#include "CSynthPlugInManager.h"
#include "ExcludedPlugIns.h"
#include "resource.h"

#include <new>

namespace
{
CAudioPlugInManager* g_pAudio = nullptr;
CSynthPlugInManager* g_pSynth = nullptr;
CMidiPlugInManager* g_pMidi = nullptr;
CReWirePlugInManager* g_pReWire = nullptr;

template <class T>
T* Get(T*& pManager)
{
    // A failed allocation leaves the pointer null, so the next call tries again.
    if (pManager == nullptr)
        pManager = new (std::nothrow) T();
    return pManager;
}
} // namespace

CAudioPlugInManager* GetAudioPlugInManager()
{
    return Get(g_pAudio);
}

CSynthPlugInManager* GetSynthPlugInManager()
{
    return Get(g_pSynth);
}

CMidiPlugInManager* GetMidiPlugInManager()
{
    return Get(g_pMidi);
}

CReWirePlugInManager* GetReWirePlugInManager()
{
    return Get(g_pReWire);
}

void ForgetPlugInManager(CPlugInManager* pManager)
{
    // Compares addresses only, so a manager that no accessor created matches nothing and changes
    // nothing.
    if (pManager == g_pAudio)
        g_pAudio = nullptr;
    if (pManager == g_pSynth)
        g_pSynth = nullptr;
    if (pManager == g_pMidi)
        g_pMidi = nullptr;
    if (pManager == g_pReWire)
        g_pReWire = nullptr;
}

BOOL StartPlugInManagers(PFN_PLUGIN_STARTUP_TEXT pfnAnnounce, void* pContext)
{
    if (!LoadExcludedPlugIns())
        return 0;
    struct Step
    {
        UINT nTextId;
        CPlugInManager* pManager;
    };
    // Filling this table creates all four managers before the first line is announced.
    const Step steps[] = {
        {IDS_INIT_AUDIO_PLUGINS, GetAudioPlugInManager()},
        {IDS_INIT_SYNTHS, GetSynthPlugInManager()},
        {IDS_INIT_NIVO, GetMidiPlugInManager()},
        {IDS_INIT_REWIRE, GetReWirePlugInManager()},
    };
    for (const Step& step : steps)
    {
        if (pfnAnnounce != nullptr)
            pfnAnnounce(step.nTextId, pContext);
        // Stopping here leaves the managers in place, including those already filled;
        // ShutdownPlugInManagers still reaches them.
        if (step.pManager == nullptr || !step.pManager->Enumerate())
            return 0;
    }
    // The property windows' manager answers the engine's containers from now on.
    GetPropertyPageManager();
    return 1;
}

void ShutdownPlugInManagers()
{
    // The property windows go before the plug-ins they show.
    DestroyPropertyPageManager();
    // Works on copies of the pointers, because each Shutdown deletes its manager and thereby
    // clears the global one. Managers never created are null and are skipped, not created.
    CPlugInManager* managers[] = {g_pAudio, g_pSynth, g_pMidi, g_pReWire};
    for (CPlugInManager* pManager : managers)
    {
        if (pManager != nullptr)
            pManager->Shutdown();
    }
}

/*
 * Connects the engine to the persistence framework at start-up. It hands over the missing plug-in
 * hooks and the track meters, then registers a creator for each class id in a table, so that
 * objects can later be made from the id alone.
 */
#include "EngineClasses.h"

#include "CAuxBus.h"
#include "CFxChain.h"
#include "CMainBus.h"
#include "COutputBranch.h"
#include "CFilterWrap.h"
#include "CSynthWrap.h"
#include "MissingPlugIns.h"
#include "PersistClassFactory.h"
#include "PersistClassIds.h"
#include "TrackMeters.h"

namespace
{
    BOOL AnyPlugInMissing()
    {
        int nNonEmpty = 0;
        CFilterWrap::GetMissingPlugins(&nNonEmpty, nullptr, nullptr);
        return nNonEmpty != 0;
    }

    // Static storage keeps the pointer given to SetMissingPlugIns valid while the program runs.
    const MissingPlugIns kWrappersMissingList = {CFilterWrap::ClearMissingPlugins, AnyPlugInMissing};
}

HRESULT RegisterEngineClasses()
{
    SetMissingPlugIns(&kWrappersMissingList);
    InstallTrackMeters();
    const struct
    {
        WORD wClassId;
        PFN_CREATE_PERSIST_OBJECT pfnCreate;
    } classes[] = {
        {PersistClassId::SynthWrap, CreateEngineObject<CSynthWrap, ISynthWrap>},
        {PersistClassId::OutputBranch, CreateEngineObject<COutputBranch, IOutputBranch>},
        {PersistClassId::FxChain, CreateEngineObject<CFxChain, IFxChain>},
        {PersistClassId::AuxBus, CreateEngineObject<CAuxBus, IBus>},
        {PersistClassId::MainBus, CreateEngineObject<CMainBus, IBus>},
    };
    // The first failure ends the loop and is returned; nothing here undoes the entries registered
    // before it.
    for (const auto& entry : classes)
    {
        HRESULT hr = RegisterPersistClass(entry.wClassId, entry.pfnCreate);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

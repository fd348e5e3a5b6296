#include "EngineClasses.h"

#include "CAuxBus.h"
#include "CFxChain.h"
#include "CMainBus.h"
#include "COutputBranch.h"
#include "CSynthWrap.h"
#include "PersistClassFactory.h"
#include "PersistClassIds.h"

HRESULT RegisterEngineClasses()
{
    const struct
    {
        WORD wClassId;
        PFN_CREATE_PERSIST_OBJECT pfnCreate;
    } classes[] = {
        {PersistClassId::SynthWrap, CSynthWrap::CreateInstance},
        {PersistClassId::OutputBranch, COutputBranch::CreateInstance},
        {PersistClassId::FxChain, CFxChain::CreateInstance},
        {PersistClassId::AuxBus, CAuxBus::CreateInstance},
        {PersistClassId::MainBus, CMainBus::CreateInstance},
    };
    for (const auto& entry : classes)
    {
        HRESULT hr = RegisterPersistClass(entry.wClassId, entry.pfnCreate);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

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
        {PersistClassId::SynthWrap, CreateEngineObject<CSynthWrap, ISynthWrap>},
        {PersistClassId::OutputBranch, CreateEngineObject<COutputBranch, IOutputBranch>},
        {PersistClassId::FxChain, CreateEngineObject<CFxChain, IFxChain>},
        {PersistClassId::AuxBus, CreateEngineObject<CAuxBus, IBus>},
        {PersistClassId::MainBus, CreateEngineObject<CMainBus, IBus>},
    };
    for (const auto& entry : classes)
    {
        HRESULT hr = RegisterPersistClass(entry.wClassId, entry.pfnCreate);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

#pragma once

#include "CMvCommand.h"
#include "IAudioTransport.h"
#include "ResStrings.h"
#include "UndoRecord.h"

class CMidiDoc;

// One change of a remote-control map as an undo step. With a command (or multi-step) the step
// joins it; with bOwnCommand and none given, the change opens its own command named by string
// uLabelId (E_FAIL when it cannot, E_OUTOFMEMORY when it gets none) and submits it when the
// step succeeded, or cancels and deletes it; with neither the change is made without undo
// entry. A failing step cancels the command it was given to and its code is returned.
// Threads: [ui].
template <typename TCommand, typename FMakeStep>
HRESULT RunRCMapStep(TCommand* pCommand, BOOL bOwnCommand, UINT uLabelId, FMakeStep fnMakeStep)
{
    CMvCommand* pOwn = nullptr;
    if (!pCommand && bOwnCommand)
    {
        CMidiDoc* pDocument = nullptr;   // the attached document, when there is one, is marked modified
        GetAudioTransport()->GetDocument(&pDocument);
        HRESULT hr = CMvCommand::Open(&pOwn, pDocument, CString(LoadResString(uLabelId)), 0);
        if (FAILED(hr))
            return hr == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
        if (!pOwn)
            return E_OUTOFMEMORY;
    }
    HRESULT hr = UndoRecord::Catch([&] {
        if (pOwn)
            UndoRecord::Record(static_cast<CCommand*>(pOwn), fnMakeStep());
        else if (pCommand)
            UndoRecord::Record(pCommand, fnMakeStep());
        else
            UndoRecord::Record(static_cast<CCommand*>(nullptr), fnMakeStep());
        return S_OK;
    });
    return CMvCommand::FinishOwn(pOwn, hr);
}

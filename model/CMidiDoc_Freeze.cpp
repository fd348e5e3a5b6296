// The document's Freeze Track command.
#include "CMidiDoc.h"

#include "CCommandHistory.h"
#include "CMvCommand.h"
#include "CTrack.h"
#include "CUndoFreezeTrackStep.h"
#include "ResStrings.h"
#include "UndoRecord.h"

HRESULT CMidiDoc::FreezeActiveTrack()
{
    CTrack* pTrack = nullptr;
    if (FAILED(GetTrack(GetActiveContainerId(), &pTrack)) || !pTrack)
        return S_FALSE;
    return FreezeTrack(pTrack);
}

HRESULT CMidiDoc::FreezeTrack(CTrack* pTrack)
{
    if (!pTrack)
        return E_POINTER;
    const BOOL bFreeze = pTrack->IsFrozen() ? FALSE : TRUE;
    LPCWSTR psz = LoadResString(bFreeze ? 300 : 301);
    CString format((psz && *psz) ? psz : (bFreeze ? u"Freeze Track %s" : u"Unfreeze Track %s"));
    CString label;
    label.Format(format, static_cast<LPCWSTR>(pTrack->GetName()));
    CMvCommand* pCommand = nullptr;
    HRESULT hr = CMvCommand::Open(&pCommand, this, label, 0x2030, 1, 1);
    if (FAILED(hr) || !pCommand)
        return E_FAIL;
    try
    {
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoFreezeTrackStep(pTrack, bFreeze));
    }
    catch (long lError)
    {
        pCommand->CancelAndDelete();
        return static_cast<HRESULT>(lError);
    }
    CCommandHistory* pHistory = GetCommandHistory();
    if (!pHistory)
    {
        pCommand->CancelAndDelete();
        return E_UNEXPECTED;
    }
    return pCommand->Submit(pHistory);
}

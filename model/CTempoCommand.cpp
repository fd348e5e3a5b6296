/*
 * Opens the one command under which a tempo edit is recorded, and holds the transport paused while
 * it is undone or redone.
 */
#include "CTempoCommand.h"

#include "CGappingPauser.h"

#include <new>

HRESULT CTempoCommand::Open(CTempoCommand** ppOut, CMidiDoc* pDocument, const CString& strLabel, int nHint,
                            int bUpdateViews, int bSetModified)
{
    if (!ppOut)
        return E_INVALIDARG;
    *ppOut = nullptr;
    // Saves making an object for nothing; SetOpenCommandIfNone below still decides, since another
    // command may open in between.
    if (IsOpen())
        return E_FAIL;
    auto* pCommand = new (std::nothrow) CTempoCommand(pDocument, strLabel, nHint, bUpdateViews, bSetModified);
    if (!pCommand)
        return E_OUTOFMEMORY;
    // Made the open command under the program's command lock, unless another got there first.
    if (SetOpenCommandIfNone(pCommand) != S_OK)
    {
        delete pCommand;
        return E_FAIL;
    }
    *ppOut = pCommand;
    return S_OK;
}

HRESULT CTempoCommand::Undo()
{
    // Lives to the end of the method, so the pause covers the whole base-class call.
    CGappingPauser pause;
    return CMvCommand::Undo();
}

HRESULT CTempoCommand::Redo()
{
    CGappingPauser pause;
    return CMvCommand::Redo();
}

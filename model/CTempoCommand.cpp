#include "CTempoCommand.h"

#include "TransportHooks.h"

#include <new>

namespace
{
    // The gapping pause for the life of a scope.
    class CPauseScope
    {
    public:
        CPauseScope() : m_pState(GetTransportHooks().pfnBeginGappingPause()) {}
        ~CPauseScope() { GetTransportHooks().pfnEndGappingPause(m_pState); }
        CPauseScope(const CPauseScope&) = delete;
        CPauseScope& operator=(const CPauseScope&) = delete;

    private:
        void* m_pState;
    };
}

HRESULT CTempoCommand::Open(CTempoCommand** ppOut, CMidiDoc* pDocument, const CString& strLabel, int nHint,
                            int bUpdateViews, int bSetModified)
{
    if (!ppOut)
        return E_INVALIDARG;
    *ppOut = nullptr;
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
    CPauseScope pause;
    return CMvCommand::Undo();
}

HRESULT CTempoCommand::Redo()
{
    CPauseScope pause;
    return CMvCommand::Redo();
}

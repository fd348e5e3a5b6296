/*
 * Keeps the program to one open model command and brings the document's derived state up to date
 * when a command is submitted, undone or redone. An edit gets its command from Open, records its
 * steps into it and passes it to FinishOwn, which submits it or, after a failure, cancels it. The
 * shared state is g_pOpenCommand: submitting or cancelling clears it before the base class does
 * its part, so the next edit can open a command.
 */
#include "CMvCommand.h"

#include "CCommandHistory.h"
#include "CCritSecPtr.h"
#include "CMidiDoc.h"
#include "IAudioTransport.h"

#include <new>

namespace
{
    // Borrowed pointer; null while no command is open.
    CMvCommand* g_pOpenCommand = nullptr;

    // The program-wide section guarding the open command; made by a static initialiser.
    struct COpenCommandLock
    {
        COpenCommandLock() { section.Create(); }
        ~COpenCommandLock() { section.Destroy(); }
        CCritSecPtr section;
    };
    COpenCommandLock g_openLock;

    const int kEngineRefreshMask = 0x100D;
}

CMvCommand::CMvCommand(CMidiDoc* pDocument, LPCWSTR pszName, int nHint, int bUpdateViews, int bSetModified,
                       int nMessageId, int bPost)
    : CCommand(pszName, nHint, bUpdateViews, bSetModified, nMessageId, bPost), m_pDocument(pDocument), m_nHintCopy(nHint)
{
}

CMvCommand::~CMvCommand()
{
    // A command deleted while open never stays the open command.
    if (g_pOpenCommand == this)
        g_pOpenCommand = nullptr;
}

HRESULT CMvCommand::Open(CMvCommand** ppOut, CMidiDoc* pDocument, const CString& strLabel, int nHint,
                         int bUpdateViews, int bSetModified, int nMessageId, int bPost)
{
    if (!ppOut)
        return E_INVALIDARG;
    *ppOut = nullptr;
    g_openLock.section.Lock();
    // The test and the setting below happen under one hold of the section, so two calls cannot
    // both find the place free.
    if (g_pOpenCommand)
    {
        g_openLock.section.Unlock();
        return E_FAIL;
    }
    CMvCommand* pCommand = new (std::nothrow)
        CMvCommand(pDocument, static_cast<LPCWSTR>(strLabel), nHint, bUpdateViews, bSetModified, nMessageId, bPost);
    if (!pCommand)
    {
        g_openLock.section.Unlock();
        return E_OUTOFMEMORY;
    }
    g_pOpenCommand = pCommand;
    *ppOut = pCommand;
    g_openLock.section.Unlock();
    return S_OK;
}

// The caller must not use pOwn afterwards: it has been deleted or submitted. On success the result
// is Submit's, which replaces hr.
HRESULT CMvCommand::FinishOwn(CMvCommand* pOwn, HRESULT hr)
{
    if (!pOwn)
        return hr;
    if (FAILED(hr))
    {
        pOwn->CancelAndDelete();
        return hr;
    }
    return pOwn->Submit(GetCommandHistory());
}

HRESULT CMvCommand::SetOpenCommandIfNone(CMvCommand* pCommand)
{
    if (!pCommand)
        return E_INVALIDARG;
    if (g_pOpenCommand)
        return S_FALSE;
    g_pOpenCommand = pCommand;
    return S_OK;
}

BOOL CMvCommand::IsOpen()
{
    return g_pOpenCommand ? TRUE : FALSE;
}

CMvCommand* CMvCommand::GetOpenCommand()
{
    return g_pOpenCommand;
}

// The parameter is not looked at; Submit, Cancel and CancelAndDelete each check that they are the
// open command before calling.
void CMvCommand::ClearOpen(CMvCommand*)
{
    g_pOpenCommand = nullptr;
}

HRESULT CMvCommand::Repair(int nFirst)
{
    if (!m_pDocument)
        return S_OK;
    HRESULT hr = S_OK;
    // Goes on after a failed repair, so one failure does not leave the later ones undone.
    for (int n = nFirst; n <= 5; ++n)
    {
        HRESULT hrStep = S_OK;
        switch (n)
        {
        case 1:
            hrStep = m_pDocument->RecalcSongLength();
            break;
        case 2:
            hrStep = m_pDocument->InvalidateInstancesOfPattern(-1);
            break;
        case 3:
            hrStep = m_pDocument->ValidateActiveIds();
            break;
        case 4:
            // A delete hint of 0x68 gives 0x8 with the mask and kicks the reader; a bus hint of
            // 0x200 gives 0.
            if (m_nHintCopy & kEngineRefreshMask)
            {
                hrStep = GetAudioTransport()->KickDiskReader();
            }
            break;
        case 5:
            // The null command keeps this correction out of the undo record.
            hrStep = m_pDocument->SetActiveContainer(m_pDocument->GetValidActiveContainerId(), FALSE, nullptr);
            break;
        }
        if (FAILED(hrStep) && SUCCEEDED(hr))
            hr = hrStep;
    }
    return hr;
}

HRESULT CMvCommand::Submit(CCommandHistory* pHistory)
{
    if (!g_pOpenCommand)
        return S_FALSE;
    // Another command's being open does not end it.
    if (g_pOpenCommand == this)
        ClearOpen(this);
    if (m_pDocument)
    {
        HRESULT hr = m_pDocument->RecalcSongLength();
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = CCommand::Submit(pHistory);
    if (FAILED(hr))
        return hr;
    // Starts at 2 because the song length was already recalculated before the history took the
    // command.
    return Repair(2);
}

HRESULT CMvCommand::Undo()
{
    CTopologyInvalidationLock lock(m_pDocument);
    HRESULT hr = CCommand::Undo();
    if (FAILED(hr))
        return hr;
    // The return value is computed before the lock is destroyed, so the repairs still run under
    // it.
    return Repair(1);
}

HRESULT CMvCommand::Redo()
{
    CTopologyInvalidationLock lock(m_pDocument);
    HRESULT hr = CCommand::Redo();
    if (FAILED(hr))
        return hr;
    return Repair(1);
}

HRESULT CMvCommand::Cancel()
{
    if (g_pOpenCommand == this)
        ClearOpen(this);
    return CCommand::Cancel();
}

HRESULT CMvCommand::CancelAndDelete()
{
    // Must come before the base call, after which this object no longer exists.
    if (g_pOpenCommand == this)
        ClearOpen(this);
    return CCommand::CancelAndDelete();
}

CTopologyInvalidationLock::CTopologyInvalidationLock(CMidiDoc* pDocument) : m_pDocument(pDocument)
{
    if (m_pDocument)
        m_pDocument->LockTopologyInvalidation();
}

CTopologyInvalidationLock::~CTopologyInvalidationLock()
{
    if (m_pDocument)
        m_pDocument->UnlockTopologyInvalidation();
}

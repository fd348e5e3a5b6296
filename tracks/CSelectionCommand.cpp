/*
 * Turns one action on the selected clips into one command for the history. Run fetches the
 * selection grouped by track, opens the command, and for each track fills a compound step through
 * ApplyToTrack, which by default calls ApplyToInstance for each clip. A step joins the command
 * only on result 0; 1 discards that step and goes on, and a failure ends the loop and cancels the
 * whole command.
 */
#include "CSelectionCommand.h"

#include "CCommandHistory.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CTimelineWriteLock.h"
#include "CTrack.h"
#include "CUndoTrackEditMultiStep.h"
#include "ResStrings.h"

#include <new>

CSelectionCommand::CSelectionCommand(CMidiDoc* pDocument, UINT nLabelId, int nHint)
    : m_pDocument(pDocument), m_strLabel(LoadResString(nLabelId)), m_nHint(nHint)
{
}

CSelectionCommand::CSelectionCommand(CMidiDoc* pDocument, LPCWSTR pszLabel, int nHint)
    : m_pDocument(pDocument), m_strLabel(pszLabel ? pszLabel : u""), m_nHint(nHint)
{
}

HRESULT CSelectionCommand::ApplyToInstance(CPatternInstance* pInstance, CTrack* pTrack, CUndoTrackEditMultiStep* pMultiStep)
{
    UNREFERENCED_PARAMETER(pInstance);
    UNREFERENCED_PARAMETER(pTrack);
    UNREFERENCED_PARAMETER(pMultiStep);
    return 1;
}

HRESULT CSelectionCommand::ApplyToTrack(CTrack* pTrack, const std::vector<LONG>& instanceIds,
                                        CUndoTrackEditMultiStep* pMultiStep)
{
    bool bChanged = false;
    // Each clip is looked up anew by ID, since ApplyToInstance may remove or replace instances. A
    // failure leaves the earlier clips' changes in the step for Run to cancel.
    for (LONG lId : instanceIds)
    {
        CPatternInstance* pInstance = pTrack->FindPatternInstance(lId);
        if (!pInstance)
            continue;
        HRESULT hr = ApplyToInstance(pInstance, pTrack, pMultiStep);
        if (FAILED(hr))
            return hr;
        if (hr == 0)
            bChanged = true;
    }
    return bChanged ? 0 : 1;
}

HRESULT CSelectionCommand::Run()
{
    if (!m_pDocument)
        return E_UNEXPECTED;
    std::vector<CMidiDoc::CSelectedInstances> groups;
    HRESULT hr = m_pDocument->GetSelectedPatternInstances(&groups);
    if (FAILED(hr))
        return hr;
    if (groups.empty())
        return 0;
    hr = CMvCommand::Open(&m_pCommand, m_pDocument, m_strLabel, m_nHint);
    if (FAILED(hr))
        return hr;
    if (!m_pCommand)
        return E_OUTOFMEMORY;
    bool bChanged = false;
    bool bFailed = false;
    for (const CMidiDoc::CSelectedInstances& group : groups)
    {
        CTrack* pTrack = nullptr;
        CUndoTrackEditMultiStep* pMulti = nullptr;
        // The step is created by the last operand, so none exists to clean up when this test
        // fails.
        if (FAILED(m_pDocument->GetTrack(group.nTrackId, &pTrack)) || !pTrack ||
            !(pMulti = new (std::nothrow) CUndoTrackEditMultiStep(pTrack)))
        {
            hr = E_FAIL;
            bFailed = true;
            break;
        }
        {
            // Exceptions become results inside the lock's scope, so the cleanup below is still
            // reached, with the lock released.
            CTimelineWriteLock lock(pTrack);
            try
            {
                hr = ApplyToTrack(pTrack, group.instanceIds, pMulti);
            }
            catch (long thrown)
            {
                hr = static_cast<HRESULT>(thrown);
            }
            catch (...)
            {
                hr = E_FAIL;
            }
        }
        if (hr != 0)
        {
            pMulti->CancelAndDelete();
            if (FAILED(hr))
            {
                bFailed = true;
                break;
            }
            continue;
        }
        HRESULT hrAdd = m_pCommand->AddSubCommand(pMulti);
        if (FAILED(hrAdd))
        {
            pMulti->CancelAndDelete();
            hr = hrAdd;
            bFailed = true;
            break;
        }
        bChanged = true;
    }
    CMvCommand* pCommand = m_pCommand;
    m_pCommand = nullptr;
    if (bChanged && !bFailed)
    {
        HRESULT hrSubmit = pCommand->Submit(GetCommandHistory());
        if (FAILED(hrSubmit))
        {
            pCommand->CancelAndDelete();
            return hrSubmit;
        }
    }
    else
        pCommand->CancelAndDelete();
    // hr still holds the last track's result: if the first track changed and the last answered 1,
    // the command is submitted and Run returns 1.
    return hr;
}

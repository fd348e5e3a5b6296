/*
 * Finds the handler for a command, an update or a notification and runs it. OnCmdMsg works out the
 * message and code to look for, then walks the message maps from the object's own class towards
 * the base, with FindMessageEntry searching each table; the first match decides. The root map has
 * no entries and no base, which ends the walk. AfxIsCommandEnabled sends an update down the same
 * path with a CCmdUI that just records the answer.
 */
#include "CCmdTarget.h"

#include "CCmdUI.h"
#include "CWaitCursor.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {{0, 0, 0, 0, AfxSig_end, nullptr, nullptr}};
    static const AFX_MSGMAP messageMap = {nullptr, &_messageEntries[0]};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(const AFX_MSGMAP_ENTRY* lpEntry, UINT nMsg, UINT nCode, UINT nID)
{
    // A null pfn marks the end, so a table without that last entry would be read past its end. The
    // ID range includes both ends: an entry for 100 to 110 takes 100 and 110.
    for (; lpEntry->pfn != nullptr; ++lpEntry)
    {
        UINT nEntryMessage = lpEntry->pnRegMessage != nullptr ? *lpEntry->pnRegMessage : lpEntry->nMessage;
        if (lpEntry->pnRegMessage != nullptr && nEntryMessage == 0)
            continue;  // a registered message that was never registered
        if (nEntryMessage == nMsg && lpEntry->nCode == nCode && nID >= lpEntry->nID && nID <= lpEntry->nLastID)
            return lpEntry;
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The message kind travels in the high word of nCode (WM_NOTIFY, reflected messages);
    // commands and their updates have none.
    UINT nMsg = 0;
    UINT nEntryCode = static_cast<UINT>(nCode);
    // The update code is compared whole and looked up unsplit, under WM_COMMAND. Other codes are
    // split: MAKELONG(code, WM_NOTIFY) gives nMsg WM_NOTIFY and nEntryCode code.
    if (static_cast<UINT>(nCode) != CN_UPDATE_COMMAND_UI)
    {
        nMsg = HIWORD(nCode);
        nEntryCode = LOWORD(nCode);
    }
    if (nMsg == 0)
        nMsg = WM_COMMAND;

    for (const AFX_MSGMAP* pMessageMap = GetMessageMap(); pMessageMap != nullptr;
         pMessageMap = pMessageMap->pfnGetBaseMap != nullptr ? pMessageMap->pfnGetBaseMap() : nullptr)
    {
        const AFX_MSGMAP_ENTRY* lpEntry = FindMessageEntry(pMessageMap->lpEntries, nMsg, nEntryCode, nID);
        if (lpEntry == nullptr)
            continue;
        // A query returns before the handler runs and before pExtra is looked at, so the command
        // itself is not carried out.
        if (pHandlerInfo != nullptr)
        {
            pHandlerInfo->pTarget = this;
            pHandlerInfo->pEntry = lpEntry;
            return TRUE;
        }
        AFX_MSGCALL call = {nMsg, 0, 0, nID, nCode, pExtra, 0};
        if (lpEntry->nSig == AfxSig_cmdUI)
        {
            // The handler answers unless it asks for the update to go on to the next target.
            CCmdUI* pCmdUI = static_cast<CCmdUI*>(pExtra);
            if (pCmdUI == nullptr)
                return FALSE;  // an update without the item to update
            pCmdUI->m_bContinueRouting = FALSE;
            lpEntry->pfn(this, call);
            // FALSE when the handler asked to go on, so that a caller which routes further can try
            // its next target.
            BOOL bResult = !pCmdUI->m_bContinueRouting;
            pCmdUI->m_bContinueRouting = FALSE;
            return bResult;
        }
        return lpEntry->pfn(this, call);
    }
    return FALSE;
}

void CCmdTarget::BeginWaitCursor()
{
    AfxBeginWaitCursor();
}

void CCmdTarget::EndWaitCursor()
{
    AfxEndWaitCursor();
}

void CCmdTarget::RestoreWaitCursor()
{
    AfxRestoreWaitCursor();
}

namespace
{
// Records the handler's answer only.
class CTestCmdUI : public CCmdUI
{
public:
    // Stays TRUE when no handler calls Enable, so a command that nobody handles is reported as
    // enabled.
    BOOL m_bEnabled = TRUE;
    void Enable(BOOL bOn) override
    {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCTSTR) override {}
};
} // namespace

BOOL AfxIsCommandEnabled(CCmdTarget* pTarget, UINT nID)
{
    if (pTarget == nullptr)
        return FALSE;
    CTestCmdUI state;
    state.m_nID = nID;
    pTarget->OnCmdMsg(nID, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, nullptr);
    return state.m_bEnabled;
}

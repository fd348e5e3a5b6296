#pragma once

// CCmdTarget: the base of every class that handles commands through a message map
// (windows, documents, document templates, the application). OnCmdMsg looks a command,
// a command-UI update or a notification up in the class's map and its bases' maps; the
// classes that route commands further (frame, view, document) override it.
// Ownership: none. Threads: [ui]. No locks.

#include "Afx.h"
#include "AfxMsgMap.h"
#include "CRect.h"

class CCmdUI;

class CCmdTarget : public CObject
{
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;

    // [ui] never blocks by itself (handlers may). Handles a command (nCode CN_COMMAND or a
    // control notification code), a command-UI update (CN_UPDATE_COMMAND_UI, pExtra the
    // CCmdUI*) or a notification (nCode MAKELONG(code, WM_NOTIFY), pExtra the AFX_NOTIFY*).
    // With pHandlerInfo, only tells who would handle it. TRUE when handled.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // [ui] The hourglass cursor while a long operation runs.
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

    // OLE automation is not offered: kept so that callers compile; they do nothing.
    void EnableAutomation() {}
    void OnFinalRelease() {}

    // [any] never blocks. The entry that handles a window message (nullptr when none); nCode
    // and nID are 0 for window messages.
    static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP_ENTRY* lpEntry, UINT nMsg, UINT nCode, UINT nID);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// [ui] The answer to a command-UI update that records what the handler asked for, without
// touching any menu or window: used to test whether a command is enabled.
BOOL AfxIsCommandEnabled(CCmdTarget* pTarget, UINT nID);

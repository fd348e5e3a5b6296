#pragma once

#include "CMvCommand.h"

// CTempoCommand: the command through which every tempo edit is recorded. Its undo and redo
// run with the transport paused (stopped, then relocated and restarted as it was), so a
// tempo change never takes effect under a running render.
// Ownership and threads: as CMvCommand ([ui] only).
class CTempoCommand : public CMvCommand
{
public:
    // [ui] may block. E_INVALIDARG for a null out; E_FAIL while another command is open;
    // else the new command (no message, no posting), which is now the open one.
    static HRESULT Open(CTempoCommand** ppOut, CMidiDoc* pDocument, const CString& strLabel, int nHint,
                        int bUpdateViews, int bSetModified);

    // [ui] may block (stops and restarts the transport).
    HRESULT Undo() override;
    HRESULT Redo() override;

protected:
    CTempoCommand(CMidiDoc* pDocument, const CString& strLabel, int nHint, int bUpdateViews, int bSetModified)
        : CMvCommand(pDocument, strLabel, nHint, bUpdateViews, bSetModified, 0, 0)
    {
    }
    ~CTempoCommand() override = default;
};

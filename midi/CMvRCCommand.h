#pragma once

#include "CJovPersistObject.h"
#include "CRCTarget.h"
#include "CString.h"
#include "PersistClassIds.h"

// CMvRCCommand: a remote-control target that fires one of the remote-controllable transport
// commands: each report it receives posts the command's WM_COMMAND to the main window (which
// reports it gets is up to its listener mode). It is a boolean receiver. Persisted as class
// 0x601C, version 0.
// Ownership: the document's command map, an undo step, or the dialog's copy.
// Threads: Fire [midi]; the rest [ui].
class CMvRCCommand : public CRCTarget, public CJovPersistObject
{
public:
    static constexpr WORD kClassId = PersistClassId::MvRCCommand;

    // The rows of the remote-controllable command table.
    enum ECommandIndex : BYTE
    {
        kInvalid = 0,
        kRewind = 1,
        kPlayStop = 2,
        kJogBack = 3,
        kJogForward = 4,
        kRecord = 5,
        kTap = 6,
        kCommandCount = 7,
    };

    // [ui] E_POINTER for a null out; E_OUTOFMEMORY.
    static HRESULT Create(CMvRCCommand** ppOut);
    // [ui] Deletes a target (null allowed).
    static void Delete(CMvRCCommand* pTarget);

    CMvRCCommand();
    ~CMvRCCommand() override;
    CMvRCCommand(const CMvRCCommand& other);
    CMvRCCommand& operator=(const CMvRCCommand& other);

    HRESULT OnBoolValue(CMidiMsg* pPattern, BOOL bOn) override { return Fire(pPattern, bOn); }
    int GetValueKind() override { return 1; }
    int GetTargetKind() override { return kCommandTarget; }
    DWORD GetTargetId() override { return static_cast<DWORD>(GetCommandId()); }

    // [ui] Selects the table row of a command id. E_FAIL (row 0) for an id not in the table.
    HRESULT SetCommand(LONG lCommandId);
    // [any] The id of the current row (-1 for row 0).
    LONG GetCommandId() const;
    ECommandIndex GetCommandIndex() const { return m_index; }
    // [midi] Posts the command to the main window unless the row is 0. S_OK.
    HRESULT Fire(CMidiMsg* pPattern, BOOL bOn);

    // Version 0: the listener block, the pattern, the row as one byte.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    ECommandIndex m_index = kInvalid;
};

// [any] The table row of a command id; 0 when the id is not in the table.
int GetRemoteCommandIndex(LONG lCommandId);
// [any] The WM_COMMAND id of a row; -1 for row 0 or a row past the table.
LONG GetRemoteCommandId(int nIndex);
// [ui] The display text of a command id; empty for an id not in the table (or -1).
CString GetRemoteCommandName(LONG lCommandId);

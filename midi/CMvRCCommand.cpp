/*
 * Translates between WM_COMMAND ids and rows of a fixed table, and lets a remote-control target
 * post the command of its row. The target stores just the row: SetCommand looks it up from an id,
 * Fire turns it back into an id for the main window's message hook, and PersistData saves it as a
 * byte.
 */
#include "CMvRCCommand.h"

#include "CoreShellHooks.h"
#include "ResStrings.h"
#include "resource.h"

#include <iterator>
#include <new>

namespace
{
    constexpr UINT kWmCommand = 0x0111;

    struct CCommandRow
    {
        LONG lCommandId;
        UINT uStringId;
    };

    // Row order must follow ECommandIndex, because the enum value indexes this table directly and
    // is what gets saved; moving a row would change what stored targets fire.
    constexpr CCommandRow kCommands[CMvRCCommand::kCommandCount] = {
        {-1, IDS_RC_CMD_INVALID},
        {32779, IDS_RC_CMD_REWIND},
        {32801, IDS_RC_CMD_PLAY_STOP},
        {32828, IDS_RC_CMD_JOG_BACK},
        {32829, IDS_RC_CMD_JOG_FORWARD},
        {32851, IDS_RC_CMD_RECORD},
        {33032, IDS_RC_CMD_TAP},
    };
}

int GetRemoteCommandIndex(LONG lCommandId)
{
    if (lCommandId == -1)
        return 0;
    for (int i = 1; i < static_cast<int>(std::size(kCommands)); ++i)
    {
        if (kCommands[i].lCommandId == lCommandId)
            return i;
    }
    return 0;
}

LONG GetRemoteCommandId(int nIndex)
{
    if (nIndex <= 0 || nIndex >= static_cast<int>(std::size(kCommands)))
        return -1;
    return kCommands[nIndex].lCommandId;
}

CString GetRemoteCommandName(LONG lCommandId)
{
    // An unknown id and -1 both give row 0, so the text of IDS_RC_CMD_INVALID is not returned
    // here.
    const int nIndex = GetRemoteCommandIndex(lCommandId);
    if (nIndex == 0)
        return CString();
    return CString(LoadResString(kCommands[nIndex].uStringId));
}

HRESULT CMvRCCommand::Create(CMvRCCommand** ppOut)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = new (std::nothrow) CMvRCCommand();
    return *ppOut ? S_OK : E_OUTOFMEMORY;
}

void CMvRCCommand::Delete(CMvRCCommand* pTarget)
{
    delete pTarget;
}

CMvRCCommand::CMvRCCommand() : CJovPersistObject(0, kClassId)
{
}

CMvRCCommand::CMvRCCommand(const CMvRCCommand& other)
    : CRCTarget(other), CJovPersistObject(0, kClassId), m_index(other.m_index)
{
}

CMvRCCommand& CMvRCCommand::operator=(const CMvRCCommand& other)
{
    if (this != &other)
    {
        CRCTarget::operator=(other);
        m_index = other.m_index;
    }
    return *this;
}

CMvRCCommand::~CMvRCCommand()
{
    if (m_index != kInvalid)
        Unbind();
}

HRESULT CMvRCCommand::SetCommand(LONG lCommandId)
{
    // An unknown id also replaces the earlier selection with row 0, so after E_FAIL the target
    // fires nothing.
    m_index = static_cast<ECommandIndex>(GetRemoteCommandIndex(lCommandId));
    return m_index == kInvalid ? E_FAIL : S_OK;
}

LONG CMvRCCommand::GetCommandId() const
{
    return GetRemoteCommandId(m_index);
}

HRESULT CMvRCCommand::Fire(CMidiMsg*, BOOL)
{
    const LONG lId = GetCommandId();
    if (lId == -1)
        return S_OK;
    const CoreShellHooks& hooks = GetCoreShellHooks();
    // Without a hook the command is dropped and the result is still S_OK. The id fills the low
    // word, e.g. 33032 is 0x8108; the high word stays 0, as for a menu command.
    if (hooks.pfnPostMainWindowMessage)
        hooks.pfnPostMainWindowMessage(kWmCommand, static_cast<WPARAM>(lId & 0xFFFF), 0);
    return S_OK;
}

HRESULT CMvRCCommand::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    HRESULT hr = PersistTarget(dwTag, pArchive);
    if (FAILED(hr))
        return hr;
    // Loading goes through a local, so a byte of 7 or more leaves m_index as it was, although
    // PersistTarget has already run.
    BYTE bIndex = m_index;
    PERSIST_IO(bIndex);
    if (!pArchive->IsSaving())
    {
        // A row past the table is damage; it is kept as no command rather than read out of bounds.
        if (bIndex >= kCommandCount)
            return E_UNEXPECTED;
        m_index = static_cast<ECommandIndex>(bIndex);
    }
    return S_OK;
}

#pragma once

#include "CJovPersistObject.h"
#include "CMvRCCommand.h"
#include "CRCTargetContainer.h"
#include "IRCParamMap.h"
#include "PersistClassIds.h"

class CMvCommand;

// CRCCommandMap: the document's remote-control targets of transport commands, keyed by the
// command's table row (callers name commands by WM_COMMAND id; an id outside the table is
// E_FAIL). Changes are undo steps as in CRCParamMap, with the same command names, and the
// router follows. Persisted as class 0x601D, version 0: a count, then per target its row as one
// byte and the target as a nested object.
// Ownership: the document's; owns its targets. Threads: [ui].
class CRCCommandMap : public CJovPersistObject, public IRCCommandMap
{
public:
    static constexpr WORD kClassId = PersistClassId::RCCommandMap;
    using ECommandIndex = CMvRCCommand::ECommandIndex;

    CRCCommandMap();
    ~CRCCommandMap() override = default;
    CRCCommandMap(const CRCCommandMap&) = delete;
    CRCCommandMap& operator=(const CRCCommandMap&) = delete;

    // [ui] may block. As CRCParamMap's, by command id.
    HRESULT AssignCommand(LONG lCommandId, CMvRCCommand* pTarget, CMvCommand* pCommand);
    HRESULT ModifyCommand(LONG lCommandId, CMvRCCommand* pTarget, CMvCommand* pCommand);
    HRESULT UnassignCommand(LONG lCommandId, CMvCommand* pCommand);
    // [ui] E_POINTER for a null out; E_FAIL when the command has no target (or is not in the table).
    HRESULT GetCommandTarget(LONG lCommandId, CMvRCCommand** ppTarget);

    const std::map<ECommandIndex, CMvRCCommand*>& GetTargets() const { return m_targets.GetTargets(); }

    // IRCCommandMap
    void DeleteAllCommands() override;
    HRESULT CreateCommandTarget(LONG lCommandId, CRCTarget** ppTarget) override;
    HRESULT DeleteCommandTarget(CRCTarget* pTarget) override;
    void ListCommandTargets(std::vector<std::pair<LONG, CRCTarget*>>* pTargets) override;
    HRESULT AssignCommandTarget(LONG lCommandId, CRCTarget* pTarget, CMvCommand* pCommand) override;
    HRESULT ModifyCommandTarget(LONG lCommandId, CRCTarget* pTarget, CMvCommand* pCommand) override;
    HRESULT UnassignCommandTarget(LONG lCommandId, CMvCommand* pCommand) override
    {
        return UnassignCommand(lCommandId, pCommand);
    }
    CString GetCommandName(LONG lCommandId) override { return GetRemoteCommandName(lCommandId); }
    IPersistStreamInit* GetPersist() override { return AsPersistStreamInit(); }

    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    CRCTargetContainer<ECommandIndex, CMvRCCommand> m_targets;
};

#pragma once

#include "CJovPersistObject.h"
#include "CMvRCParam.h"
#include "CRCTargetContainer.h"
#include "IRCParamMap.h"
#include "PersistClassIds.h"

class CControlParamSet;
class CMvCommand;
class CUndoMultiStep;

// CRCParamMap: the remote-control targets of one parameter source of a parameter set, by
// parameter handle. Every change is an undo step inside the program's one command (its own,
// named "Assign Remote Control", "Modify Remote Control" or "Unassign Remote Control", when the
// caller gives none), and the router follows: a target that enters is bound, one that leaves
// is unbound. Persisted as class 0x6013, version 0: a count, then per target its handle and
// the target as a nested object; loading makes each target for the map's set, binds it and
// takes it in without an undo entry.
// Ownership: owned by its set; owns its targets (see CRCTargetContainer); the set is borrowed.
// Threads: [ui].
class CRCParamMap : public CJovPersistObject, public IRCParamMap
{
public:
    static constexpr WORD kClassId = PersistClassId::RCParamMap;

    explicit CRCParamMap(CControlParamSet* pSet);
    ~CRCParamMap() override = default;
    CRCParamMap(const CRCParamMap&) = delete;
    CRCParamMap& operator=(const CRCParamMap&) = delete;

    // [ui] may block. E_POINTER for a null target; E_FAIL when the own command cannot be opened
    // (another one is open); a step's failure (E_INVALIDARG for a handle that has a target),
    // after which the target is still the caller's. On success the map owns the target.
    HRESULT AssignParam(DWORD dwHandle, CMvRCParam* pTarget, CMvCommand* pCommand);
    // [ui] may block. Replaces the target of a handle (E_FAIL when it has none).
    HRESULT ModifyParam(DWORD dwHandle, CMvRCParam* pTarget, CMvCommand* pCommand);
    // [ui] may block. Removes the target of a handle; without a command and without the flag the
    // change is made without undo entry.
    HRESULT UnassignParam(DWORD dwHandle, CMvCommand* pCommand, BOOL bOwnCommand) override;
    // [ui] may block. Removes the target of a handle as a step of the multi-step (without one,
    // made without undo entry).
    HRESULT RemoveParam(DWORD dwHandle, CUndoMultiStep* pMultiStep) override;
    // [ui] E_POINTER for a null out; E_FAIL when the handle has no target.
    HRESULT GetParamTarget(DWORD dwHandle, CMvRCParam** ppTarget);

    CControlParamSet* GetParamSet() const { return m_pSet; }
    const std::map<DWORD, CMvRCParam*>& GetTargets() const { return m_targets.GetTargets(); }

    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    // IRCParamMap
    HRESULT AssignTarget(DWORD dwHandle, CRCTarget* pTarget, CMvCommand* pCommand) override;
    HRESULT ModifyTarget(DWORD dwHandle, CRCTarget* pTarget, CMvCommand* pCommand) override;
    HRESULT FindTarget(DWORD dwHandle, CRCTarget** ppTarget) override;
    void ListTargets(std::vector<std::pair<DWORD, CRCTarget*>>* pTargets) override;
    void BindAll() override;
    void UnbindAll() override;
    void EndRemoteEdits() override;
    IPersistStreamInit* GetPersist() override { return AsPersistStreamInit(); }

    // [ui] Installs the factory the parameter sets make their maps and targets with (the engine's
    // MIDI creator installs it too).
    static void InstallFactory();

private:
    CControlParamSet* m_pSet;
    CRCTargetContainer<DWORD, CMvRCParam> m_targets;
};

#pragma once

#include "CString.h"
#include "Win32.h"

#include <utility>
#include <vector>

class CControlParamSet;
class CMvCommand;
class CRCTarget;
class CUndoMultiStep;
struct IPersistStreamInit;

// IRCParamMap: the remote-control map of one parameter source as its parameter set sees it.
// The set lies below the MIDI library that builds the maps and their targets, so it reaches
// them through this interface and the factory below, which the MIDI library installs
// (CRCParamMap::InstallFactory).
// Threads: [ui].
class IRCParamMap
{
public:
    virtual ~IRCParamMap() = default;

    // Undoable changes (see CRCParamMap). E_FAIL for a target that is no parameter target.
    virtual HRESULT AssignTarget(DWORD dwHandle, CRCTarget* pTarget, CMvCommand* pCommand) = 0;
    virtual HRESULT ModifyTarget(DWORD dwHandle, CRCTarget* pTarget, CMvCommand* pCommand) = 0;
    virtual HRESULT UnassignParam(DWORD dwHandle, CMvCommand* pCommand, BOOL bOwnCommand) = 0;
    virtual HRESULT RemoveParam(DWORD dwHandle, CUndoMultiStep* pMultiStep) = 0;
    // S_OK and the target of a handle; S_FALSE and null when it has none.
    virtual HRESULT FindTarget(DWORD dwHandle, CRCTarget** ppTarget) = 0;
    // Every target with its handle, in handle order.
    virtual void ListTargets(std::vector<std::pair<DWORD, CRCTarget*>>* pTargets) = 0;
    // Binds or unbinds every target with the router; closes every open remote edit.
    virtual void BindAll() = 0;
    virtual void UnbindAll() = 0;
    virtual void EndRemoteEdits() = 0;
    virtual IPersistStreamInit* GetPersist() = 0;
};

// IRCCommandMap: the document's remote-control map of transport commands as the document sees
// it (the map, CRCCommandMap, lies in the MIDI library above the model; the factory below makes
// it). Threads: [ui].
class IRCCommandMap
{
public:
    virtual ~IRCCommandMap() = default;
    // Unbinds and deletes every command target, without undo (the document's close).
    virtual void DeleteAllCommands() = 0;
    // A new unbound target of a command id with the defaults of a new command binding: pitch
    // wheel on every channel and port, range 16383, listener mode 9 (a two-state switch at half
    // range). The caller owns it. E_FAIL (or the table's failure) for an id outside the table.
    virtual HRESULT CreateCommandTarget(LONG lCommandId, CRCTarget** ppTarget) = 0;
    // Deletes a command target; E_FAIL for another kind of target.
    virtual HRESULT DeleteCommandTarget(CRCTarget* pTarget) = 0;
    // Every bound command with its command id, in table order.
    virtual void ListCommandTargets(std::vector<std::pair<LONG, CRCTarget*>>* pTargets) = 0;
    // The undoable changes of the map by command id (see CRCCommandMap); E_FAIL for a target
    // that is no command target.
    virtual HRESULT AssignCommandTarget(LONG lCommandId, CRCTarget* pTarget, CMvCommand* pCommand) = 0;
    virtual HRESULT ModifyCommandTarget(LONG lCommandId, CRCTarget* pTarget, CMvCommand* pCommand) = 0;
    virtual HRESULT UnassignCommandTarget(LONG lCommandId, CMvCommand* pCommand) = 0;
    // The display text of a command id; empty for an id outside the table.
    virtual CString GetCommandName(LONG lCommandId) = 0;
    // The map's chunk (class 0x601D).
    virtual IPersistStreamInit* GetPersist() = 0;
};

// IRCFactory: makes the maps and parameter targets of a parameter set, and the document's
// command map.
class IRCFactory
{
public:
    virtual HRESULT CreateParamMap(CControlParamSet* pSet, IRCParamMap** ppMap) = 0;
    // A target of parameter dwIndex of the source, listening to the pitch wheel on every
    // channel and port (range 16383), listener mode 0.
    virtual HRESULT CreateParamTarget(CControlParamSet* pSet, REFGUID clsid, REFGUID instance, DWORD dwIndex,
                                      CRCTarget** ppTarget) = 0;
    // Deletes a parameter target; E_FAIL for another kind of target.
    virtual HRESULT DeleteParamTarget(CRCTarget* pTarget) = 0;
    // The identity of a parameter target's source; E_FAIL for another kind of target.
    virtual HRESULT GetParamTargetSource(CRCTarget* pTarget, GUID* pClass, GUID* pInstance) = 0;
    // A new, empty command map of the document (E_OUTOFMEMORY).
    virtual HRESULT CreateCommandMap(IRCCommandMap** ppMap) = 0;

    // What the document's quick assignment does with any target (it lies below the targets):
    // binding it to the router and back, whether it is bound, the id it drives (a parameter
    // handle, a command id), and a copy of its message pattern and mapping into another.
    virtual HRESULT BindTarget(CRCTarget* pTarget, BOOL bBind) = 0;
    virtual BOOL IsTargetBound(CRCTarget* pTarget) = 0;
    virtual DWORD GetTargetId(CRCTarget* pTarget) = 0;
    virtual void CopyTarget(CRCTarget* pTo, CRCTarget* pFrom) = 0;

protected:
    ~IRCFactory() = default;
};

// The installed factory (null: remote control is not built into the program; the set's
// remote-control operations then answer E_NOTIMPL).
IRCFactory* GetRCFactory();
void SetRCFactory(IRCFactory* pFactory);

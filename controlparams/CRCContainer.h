#pragma once

#include "CString.h"
#include "Win32.h"

#include <vector>

class CMvCommand;
class CRCContainer;
class CRCTarget;

// One remote-control binding as the quick-assignment dialog lists it: the container that holds
// it, the bound target (null for a binding about to be made), the working copy the dialog edits
// (null in a plain list) and the name shown.
struct CRCBinding
{
    CRCContainer* pContainer = nullptr;
    CRCTarget* pTarget = nullptr;
    CRCTarget* pCopy = nullptr;
    CString name;
};

// CRCContainer: what holds remote-control targets (a parameter set, the document's commands)
// offers the quick assignment: making, listing, assigning, modifying and unassigning targets
// by the id they drive (a parameter handle, a command id). Changes are undo steps of the
// command given (the container's own one when none is given).
// Threads: [ui].
class CRCContainer
{
public:
    virtual ~CRCContainer() = default;

    // A new unbound target for the id (the caller owns it until it is assigned).
    virtual HRESULT CreateRCParam(DWORD dwId, CRCTarget** ppTarget) = 0;
    // Deletes a target of this container's kind (E_FAIL for another kind).
    virtual HRESULT DeleteRCTarget(CRCTarget* pTarget) = 0;
    // Appends one entry per bound target.
    virtual HRESULT ListRCBindings(std::vector<CRCBinding>* pList) = 0;
    virtual HRESULT UnassignRCParam(DWORD dwId, CMvCommand* pCommand) = 0;
    virtual HRESULT AddRCParam(DWORD dwId, CRCTarget* pTarget, CMvCommand* pCommand) = 0;
    virtual HRESULT ModifyRCParam(DWORD dwId, CRCTarget* pTarget, CMvCommand* pCommand) = 0;
};

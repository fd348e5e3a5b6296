#pragma once

// IChain: how the undo-aware containers of a plug-in chain reach their chain: the owner's lock,
// taken around every change, and the four callbacks the containers make after (inserts) or
// before (vector removals) they change. The effect chain implements it, the MIDI-effect chain
// will too.
// Threads: [ui] (the edits and their undo and redo).

#include "Win32.h"

class CCritSecPtr;
class CFxWrap;

struct IChain
{
    virtual CCritSecPtr* GetLock() = 0;
    virtual HRESULT OnVectorRemove(int nIndex) = 0;
    virtual HRESULT OnVectorInsert(int nIndex) = 0;
    virtual HRESULT OnMapInsert(CFxWrap* pWrap) = 0;
    virtual HRESULT OnMapRemove(CFxWrap* pWrap) = 0;

protected:
    ~IChain() = default;
};

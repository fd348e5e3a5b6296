#pragma once

// IChain: how the undo-aware containers of a plug-in chain reach their chain: the owner's lock,
// taken around every change, and the four callbacks the containers make after (inserts) or
// before (vector removals) they change. W is the chain's wrapper class: the effect chain holds
// CFxWrap, the MIDI-effect chain CNivoFilterWrap.
// Threads: [ui] (the edits and their undo and redo).

#include "Win32.h"

class CCritSecPtr;

template <typename W>
struct IChain
{
    virtual CCritSecPtr* GetLock() = 0;
    virtual HRESULT OnVectorRemove(int nIndex) = 0;
    virtual HRESULT OnVectorInsert(int nIndex) = 0;
    virtual HRESULT OnMapInsert(W* pWrap) = 0;
    virtual HRESULT OnMapRemove(W* pWrap) = 0;

protected:
    ~IChain() = default;
};

#pragma once

#include "Win32.h"

class CMvCommand;

// IPasteOwner: the view that offers pasting into what it shows (the pattern editor). The
// clipboard asks it to paste, and lets it add its own steps to the paste command before the
// command is submitted.
// Threads: [ui].
struct IPasteOwner
{
    // The Paste command reached the clipboard while this owner has the edit focus.
    virtual HRESULT Paste() = 0;
    // The events are pasted into the command; the owner may add steps (a failure cancels it).
    virtual HRESULT AddPasteSteps(CMvCommand* pCommand) = 0;

protected:
    ~IPasteOwner() = default;
};

// CPasteSource: what a view pastes from: it names the view that offers pasting, and pastes
// held events into the active pattern.
// Threads: [ui].
class CPasteSource
{
public:
    virtual ~CPasteSource() = default;
    virtual void SetOwner(IPasteOwner* pOwner) = 0;
    virtual HRESULT PasteEventsToActivePattern(LONG lTime) = 0;
    virtual IPasteOwner* GetOwner() const = 0;
};

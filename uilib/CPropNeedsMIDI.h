#pragma once

// CPropNeedsMIDI: the part of a property that may carry a MIDI context (a device whose own
// note names a property would use). No property of this program is given one: the pointer
// stays null and is only kept and copied.
// Ownership: the context is borrowed. Threads: as CProperty.

class CPropNeedsMIDI
{
public:
    explicit CPropNeedsMIDI(void* pMidiContext) : m_pMidiContext(pMidiContext) {}

    void* GetMidiContext() const { return m_pMidiContext; }

protected:
    void* m_pMidiContext;
};

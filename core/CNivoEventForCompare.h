#pragma once

#include "CNivoEvent.h"

// CNivoEventForCompare: an event pointer as the key of a pattern's binary searches.
// Ownership: borrows the event.
class CNivoEventForCompare
{
public:
    explicit CNivoEventForCompare(const CNivoEvent* pEvent) : m_pEvent(pEvent) {}
    virtual ~CNivoEventForCompare() = default;

    bool Less(const CNivoEvent& b) const { return CompareNivoEvents(*m_pEvent, b); }
    bool Greater(const CNivoEvent& b) const { return CompareNivoEvents(b, *m_pEvent); }
    bool GreaterOrEqual(const CNivoEvent& b) const { return !CompareNivoEvents(*m_pEvent, b); }
    bool LessOrEqual(const CNivoEvent& b) const { return !CompareNivoEvents(b, *m_pEvent); }
    bool Equal(const CNivoEvent& b) const { return !CompareNivoEvents(*m_pEvent, b) && !CompareNivoEvents(b, *m_pEvent); }

private:
    const CNivoEvent* m_pEvent;
};

/*
 * Applies one event change through SpliceEvents, with Do filling the lists that the other two
 * directions reuse, so Do has to succeed first.
 */
#include "CUndoReplaceEventsStep.h"

#include "CPattern.h"

#include <utility>

CUndoReplaceEventsStep::CUndoReplaceEventsStep(CPattern* pPattern, std::vector<int> removeAt, std::vector<CNivoEvent> inserted)
    : m_pPattern(pPattern), m_removeAt(std::move(removeAt)), m_inserted(std::move(inserted))
{
}

HRESULT CUndoReplaceEventsStep::Do()
{
    if (!m_pPattern)
        return E_UNEXPECTED;
    HRESULT hr = m_pPattern->PlaceEvents(m_removeAt, &m_inserted, &m_insertAt);
    if (FAILED(hr))
        return hr;
    // Only this first splice collects the removed events; Undo and Redo pass nullptr there because
    // both event lists are already held.
    return m_pPattern->SpliceEvents(m_removeAt, &m_removed, m_insertAt, m_inserted);
}

HRESULT CUndoReplaceEventsStep::Undo()
{
    if (!m_pPattern)
        return E_UNEXPECTED;
    // If B at index 1 gave way to X at index 1, this takes out index 1 and puts B back there.
    return m_pPattern->SpliceEvents(m_insertAt, nullptr, m_removeAt, m_removed);
}

HRESULT CUndoReplaceEventsStep::Redo()
{
    if (!m_pPattern)
        return E_UNEXPECTED;
    return m_pPattern->SpliceEvents(m_removeAt, nullptr, m_insertAt, m_inserted);
}

/*
 * Exchanges the pattern's event list with the step's, then has the open document, if any,
 * invalidate the pattern's instances.
 */
#include "CUndoReplacePatternEventsStep.h"

#include "CCritSecLock.h"
#include "CMidiDoc.h"
#include "CPattern.h"

HRESULT CUndoReplacePatternEventsStep::Swap()
{
    if (!m_pPattern)
        return E_POINTER;
    {
        // The inner scope releases the lock before the document is called.
        CCritSecLock lock(m_pPattern->GetLock());
        // The cast reaches the pattern's vector base, whose swap trades buffers without copying
        // events.
        static_cast<std::vector<CNivoEvent>&>(*m_pPattern).swap(m_events);
    }
    if (CMidiDoc* pDoc = CMidiDoc::GetOpenDocument())
        pDoc->InvalidateInstancesOfPattern(m_pPattern->GetId());
    return S_OK;
}

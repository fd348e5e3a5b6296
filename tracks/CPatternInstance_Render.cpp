// The render path of timeline instances: runs on the audio thread (see engine/README.md).
#include "CPatternInstance.h"

#include "CMidiDoc.h"
#include "CPattern.h"

// The cursor goes back to the first event before any test, so a missing pattern, a time at or
// before the start, or one at or past the end leaves it at 0 and not at a stale position. Only a
// time strictly inside the instance is converted to pattern time and searched for.
void CPatternInstance::SeekRenderCursorLocked(LONG lTime)
{
    m_lRenderCursor = 0;
    if (!m_pPattern || lTime <= m_lStart || lTime >= GetEnd())
        return;
    SeekRenderCursorToLoopPosition(ToPatternTime(lTime));
}

HRESULT CPatternInstance::RenderEvents(LONG t0, LONG t1, std::vector<CNivoEvent>& events, float fSwing, LONG* plDropped)
{
    return CallUnderPatternLock([&]() -> HRESULT {
        const LONG lLength = GetLength();
        if (!CMidiDoc::GetOpenDocument())
            return E_UNEXPECTED;
        if (lLength <= 0 || m_pPattern->GetEventCount() == 0)
            return S_FALSE;
        RenderLocked(t0, t1, events, fSwing, m_lStart, GetEnd(), GetOffset(), lLength, plDropped);
        return S_OK;
    });
}

HRESULT CPatternInstance::ChaseEvents(LONG lTime, CChaseSet& set)
{
    return CallUnderPatternLock([&]() -> HRESULT {
        const LONG lLength = GetLength();
        if (lLength <= 0 || m_pPattern->GetEventCount() == 0)
            return S_FALSE;
        const LONG lOffset = GetOffset();
        // A non-zero offset moves the origin back one loop length: start 1920, offset 240 and
        // length 960 give 1920 + 240 - 960 = 1200, and offset 0 gives the start itself. The sum
        // runs in 64 bits so that start plus offset cannot overflow before the length is
        // subtracted.
        const LONG lOrigin = static_cast<LONG>(static_cast<LONGLONG>(m_lStart) + lOffset - (lOffset != 0 ? lLength : 0));
        const LONG lEnd = GetEnd();
        const BOOL bUnboundedAtZero = lLength == kUnbounded && m_lStart == 0 && lEnd == kUnbounded;
        ChaseLocked(lTime, set, lOrigin, lEnd, lLength, bUnboundedAtZero);
        return S_OK;
    });
}

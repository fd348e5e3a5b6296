// CQuietGate: whether a render window may go without the filter graph.
#include "CQuietGate.h"

#include "SoundActivity.h"

BOOL CQuietGate::MaySkip(BOOL bIdle, LONG lRate)
{
    const ULONG ulActivity = GetSoundActivity();
    if (!m_bActivitySeen || ulActivity != m_ulSeenActivity)
    {
        m_ulSeenActivity = ulActivity;
        m_bActivitySeen = TRUE;
        m_llQuietFrames = 0;
        return FALSE;
    }
    if (!bIdle || lRate <= 0)
    {
        m_llQuietFrames = 0;
        return FALSE;
    }
    return m_llQuietFrames >= static_cast<LONGLONG>(lRate) * kQuietMs / 1000;
}

void CQuietGate::NoteRendered(LONG lFrames, float fPeak)
{
    // A peak that is no number counts as sound.
    if (!(fPeak < kQuietPeak))
        m_llQuietFrames = 0;
    else if (lFrames > 0)
        m_llQuietFrames += lFrames;
}

// The arpeggiator's shapes: which held note sounds at the next step. Runs on the render path
// with the note lock held; never allocates.

#include "CArpeggiator.h"

// Scans upward from key 0 and returns -1 when nothing is held, a value the walks below also use
// for "no last key".
int CArpeggiator::LowestHeld() const
{
    for (int k = 0; k < 128; ++k)
    {
        if (m_keys[k].holdCount > 0)
            return k;
    }
    return -1;
}

int CArpeggiator::HighestHeld() const
{
    for (int k = 127; k >= 0; --k)
    {
        if (m_keys[k].holdCount > 0)
            return k;
    }
    return -1;
}

// Passing -1 yields the lowest held key, so a walk with no last key needs no case of its own. The
// test for k >= 0 keeps an argument below -1 from indexing in front of m_keys.
int CArpeggiator::HeldAbove(int key) const
{
    for (int k = key + 1; k < 128; ++k)
    {
        if (k >= 0 && m_keys[k].holdCount > 0)
            return k;
    }
    return -1;
}

int CArpeggiator::HeldBelow(int key) const
{
    // A start above 128 is cut to 128, so the scan begins at key 127 at the highest and the
    // markers 128 and 255 cannot index past m_keys.
    for (int k = (key > 128 ? 128 : key) - 1; k >= 0; --k)
    {
        if (m_keys[k].holdCount > 0)
            return k;
    }
    return -1;
}

void CArpeggiator::OctaveUp()
{
    // Octaves count from 1 and go round: with three octaves the sequence is 1, 2, 3, 1.
    m_octave = m_octave >= m_params.octaves ? 1 : m_octave + 1;
}

void CArpeggiator::OctaveDown()
{
    m_octave = m_octave <= 1 ? m_params.octaves : m_octave - 1;
}

// Steps to the next held key above m_lastKey and returns TRUE when the walk starts over, which
// callers take as the cue to change octave. With 60, 64 and 67 held and 67 last, the key is 60 and
// the result TRUE.
BOOL CArpeggiator::NextUp(int* pKey)
{
    BOOL bWrap = FALSE;
    int key = -1;
    // m_lastKey was cleared after a step that reached the end of its walk. The fresh start still
    // counts as a wrap, so the octave change is not lost.
    if (m_lastKey == -1 && m_bEnd)
    {
        key = LowestHeld();
        bWrap = TRUE;
    }
    else
    {
        key = HeldAbove(m_lastKey);
        if (key < 0)
        {
            key = LowestHeld();
            bWrap = m_lastKey != -1;
        }
    }
    // Remembered for the next call, which may find m_lastKey cleared and could not tell otherwise
    // that the walk was complete.
    m_bEnd = HeldAbove(key) < 0;
    *pKey = key;
    return bWrap;
}

// The mirror of NextUp. It also restarts at the top when m_lastKey lies above the highest held
// key, as happens when the top keys are released between steps.
BOOL CArpeggiator::NextDown(int* pKey)
{
    BOOL bWrap = FALSE;
    int key = -1;
    if (m_lastKey == -1 && m_bEnd)
    {
        key = HighestHeld();
        bWrap = TRUE;
    }
    else if (m_lastKey <= LowestHeld() || m_lastKey > HighestHeld())
    {
        key = HighestHeld();
        bWrap = m_lastKey != -1;
    }
    else
    {
        key = HeldBelow(m_lastKey);
    }
    m_bEnd = HeldBelow(key) < 0;
    *pKey = key;
    return bWrap;
}

// Alternates between the ends of the chord, moving inwards. With 60, 64, 67 and 72 held it gives
// 60, 72, 64, 67, and the next call wraps to 60. In m_low and m_high, 255 means not yet set.
BOOL CArpeggiator::OutsideIn(int* pKey)
{
    BOOL bWrap = FALSE;
    // The two ends have met or crossed, so the pass is complete. Clearing m_lastKey makes the last
    // branch below pick the lowest key again.
    if (m_low != 255 && m_low >= m_high)
    {
        bWrap = TRUE;
        m_low = m_high = 255;
        m_lastKey = -1;
    }
    if (m_low == 255 || m_high == 255)
    {
        m_low = LowestHeld();
        m_high = HighestHeld();
    }
    if (m_lastKey == m_low)
    {
        *pKey = m_high;
        const int above = HeldAbove(m_low);
        // 128 lies above every key, so the test at the top sees the ends as crossed on the next
        // call.
        m_low = above < 0 ? 128 : above;
    }
    else if (m_lastKey == m_high)
    {
        *pKey = m_low;
        m_high = HeldBelow(m_high);
    }
    else
    {
        *pKey = LowestHeld();
        m_low = m_high = 255;
    }
    return bWrap;
}

// Starts in the middle of the chord and moves outwards. With 60, 64, 67 and 72 held it gives 67,
// 64, 72, 60; with 60, 64 and 67 it gives 64, 67, 60. An end that runs out becomes 255, which
// makes the next call begin a new pass.
BOOL CArpeggiator::InsideOut(int* pKey)
{
    const int count = HeldCount();
    if (count == 1)
        return NextUp(pKey);
    BOOL bWrap = FALSE;
    if (m_lower == 255 || m_upper == 255)
    {
        // The position of the lower middle key, counted from 1: the second of four keys, the third
        // of five.
        const int m = (count + 1) / 2;
        int key = LowestHeld();
        for (int i = 1; i < m; ++i)
            key = HeldAbove(key);
        m_lower = key;
        const int above = HeldAbove(key);
        m_upper = above < 0 ? HighestHeld() : above;
        if (m_lastKey != -1)
        {
            bWrap = TRUE;
            // Without this the old last key could equal one of the new middle keys and the pass
            // would begin at its second note.
            m_lastKey = -1;
        }
    }
    if (m_lastKey == m_upper)
    {
        *pKey = m_lower;
        const int above = HeldAbove(m_upper);
        m_upper = above < 0 ? 255 : above;
    }
    else if (m_lastKey == m_lower)
    {
        *pKey = m_upper;
        const int below = HeldBelow(m_lower);
        m_lower = below < 0 ? 255 : below;
    }
    else
    {
        *pKey = (count & 1) != 0 ? m_lower : m_upper;
    }
    return bWrap;
}

// Serves the four up-and-down shapes. A wrap moves on one octave while there is one left in that
// direction; otherwise the direction turns and the key is picked again by the opposite walk.
BOOL CArpeggiator::PickUpDown(BOOL bStartUp, BOOL bRepeatTurns, int* pKey)
{
    const BOOL bSingle = HeldCount() == 1 && m_params.octaves > 1;
    const BOOL bUp = bStartUp ? m_bDirection : !m_bDirection;
    int key = -1;
    if (bUp)
    {
        if (!NextUp(&key))
        {
            *pKey = key;
            return TRUE;
        }
        if (m_octave < m_params.octaves)
        {
            ++m_octave;
        }
        else
        {
            m_bDirection = !m_bDirection;
            // With a single key held the turn would repeat the same note in the same octave, so
            // the octave moves as well.
            if (bSingle)
                OctaveDown();
            // The wrapped key is the opposite end of the chord, so walking back from it yields the
            // end note once more. With 60, 64 and 67 in one octave the climb goes on with 67 here,
            // and with 64 when turns are not repeated.
            if (bRepeatTurns)
                m_lastKey = key;
            NextDown(&key);
        }
    }
    else
    {
        if (!NextDown(&key))
        {
            *pKey = key;
            return TRUE;
        }
        if (m_octave > 1)
        {
            --m_octave;
        }
        else
        {
            m_bDirection = !m_bDirection;
            if (bSingle)
                OctaveUp();
            if (bRepeatTurns)
                m_lastKey = key;
            NextUp(&key);
        }
    }
    *pKey = key;
    return TRUE;
}

// Joins the two middle-and-ends walks into one shape, one for the rising half and the other for
// the falling half. Until the turn, a wrap only changes the octave, and the key already returned
// is the first of the next pass.
BOOL CArpeggiator::PickAlternating(BOOL bStartOutsideIn, int* pKey)
{
    const BOOL bSingle = HeldCount() == 1 && m_params.octaves > 1;
    // The first half of the shape climbs, the second falls.
    const BOOL bRising = m_bDirection;
    const BOOL bOutsideIn = bStartOutsideIn ? bRising : !bRising;
    int key = -1;
    const BOOL bWrap = bOutsideIn ? OutsideIn(&key) : InsideOut(&key);
    if (!bWrap)
    {
        *pKey = key;
        return TRUE;
    }
    if (bRising && m_octave < m_params.octaves)
    {
        ++m_octave;
    }
    else if (!bRising && m_octave > 1)
    {
        --m_octave;
    }
    else
    {
        // The turn: the other walk starts afresh.
        m_bDirection = !m_bDirection;
        if (bSingle)
        {
            if (bRising)
                OctaveDown();
            else
                OctaveUp();
        }
        // Both walks keep their place in these fields. Stale values would start the new walk
        // midway or make it report a wrap.
        m_low = m_high = m_lower = m_upper = 255;
        m_lastKey = -1;
        if (bOutsideIn)
            InsideOut(&key);
        else
            OutsideIn(&key);
    }
    *pKey = key;
    return TRUE;
}

int CArpeggiator::OrderIndexOf(LONG press) const
{
    for (int i = 0; i < m_orderCount; ++i)
    {
        if (m_order[i] == press)
            return i;
    }
    return -1;
}

// Plays the keys in the order they were pressed, then back again. The place is kept as a press
// number, not an index, so it survives releases: with presses 3, 5 and 8 and 5 last, the next is 8
// even if 5 has gone. The scans rely on m_order ascending.
BOOL CArpeggiator::PickAsPlayedBack(int* pKey)
{
    const BOOL bSingle = m_orderCount == 1 && m_params.octaves > 1;
    if (m_bDirection)
    {
        for (int i = 0; i < m_orderCount; ++i)
        {
            if (m_order[i] > m_lastPress)
            {
                *pKey = m_orderKey[i];
                return TRUE;
            }
        }
        if (m_octave < m_params.octaves)
        {
            ++m_octave;
            *pKey = m_orderKey[0];
            return TRUE;
        }
        m_bDirection = 0;
        if (bSingle)
            OctaveDown();
        *pKey = m_orderKey[m_orderCount >= 2 ? m_orderCount - 2 : 0];
        return TRUE;
    }
    for (int i = m_orderCount - 1; i >= 0; --i)
    {
        if (m_order[i] < m_lastPress)
        {
            *pKey = m_orderKey[i];
            return TRUE;
        }
    }
    if (m_octave > 1)
    {
        --m_octave;
        *pKey = m_orderKey[m_orderCount - 1];
        return TRUE;
    }
    m_bDirection = 1;
    if (bSingle)
        OctaveUp();
    *pKey = m_orderKey[m_orderCount >= 2 ? 1 : 0];
    return TRUE;
}

// A linear congruential generator; the result is bits 16 to 30 of the state, 0 to 32767, since its
// low bits repeat with short periods. A state of 1 becomes 2745024 and returns 41.
uint32_t CArpeggiator::NextRandom()
{
    m_random = m_random * 214013u + 2531011u;
    return (m_random >> 16) & 0x7FFFu;
}

BOOL CArpeggiator::PickByShape(int nShape, int* pKey)
{
    // The cases below read m_orderKey[0] and divide by the held count, so both must be non-empty.
    if (!AnyHeld() || m_orderCount == 0)
        return FALSE;
    int key = -1;
    switch (nShape)
    {
    case 1:
        if (NextUp(&key))
            OctaveUp();
        break;
    case 2:
        if (NextDown(&key))
            OctaveDown();
        break;
    case 3:
        PickUpDown(TRUE, FALSE, &key);
        break;
    case 4:
        PickUpDown(FALSE, FALSE, &key);
        break;
    case 5:
        PickUpDown(TRUE, TRUE, &key);
        break;
    case 6:
        PickUpDown(FALSE, TRUE, &key);
        break;
    case 7:
        if (OutsideIn(&key))
            OctaveUp();
        break;
    case 8:
        // The alternating shapes use the same two fields, so a place they left behind is dropped
        // on entering this shape.
        if (m_prevShape != 8)
            m_lower = m_upper = 255;
        if (InsideOut(&key))
            OctaveUp();
        break;
    case 9:
        PickAlternating(TRUE, &key);
        break;
    case 10:
        PickAlternating(FALSE, &key);
        break;
    case 11:
    {
        int at = -1;
        for (int i = 0; i < m_orderCount; ++i)
        {
            if (m_order[i] > m_lastPress)
            {
                at = i;
                break;
            }
        }
        if (at < 0)
        {
            at = 0;
            OctaveUp();
        }
        key = m_orderKey[at];
        break;
    }
    case 12:
        PickAsPlayedBack(&key);
        break;
    case 13:
    {
        const int n = static_cast<int>(NextRandom() % static_cast<uint32_t>(HeldCount()));
        key = LowestHeld();
        for (int i = 0; i < n; ++i)
            key = HeldAbove(key);
        // Gives an octave from 1 to m_params.octaves, which must be at least 1 for the division.
        m_octave = static_cast<int>(NextRandom() % static_cast<uint32_t>(m_params.octaves)) + 1;
        break;
    }
    default:
        return FALSE;
    }
    // The range test must come first because it guards the index into m_keys. A refusal leaves
    // m_lastKey as the walk left it and m_lastPress unchanged.
    if (key < 0 || key > 127 || m_keys[key].holdCount <= 0)
        return FALSE;
    // Both are stored whatever the shape, so a walk by key and a walk by press can each take over
    // from the other.
    m_lastKey = key;
    m_lastPress = m_keys[key].order;
    *pKey = key;
    return TRUE;
}

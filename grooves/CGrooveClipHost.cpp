/*
 * Converts sample positions to fixed tick positions and back for the clips, and holds their
 * scratch buffer. Each public conversion first looks in a small cache that lasts one render
 * window; on a miss it asks the time converter if one is set, else the tempo map of the
 * transport's attached document. The two directions keep separate caches, since equal numbers mean
 * different positions in each.
 */
#include "CGrooveClipHost.h"

#include "CLiveTempoMap.h"
#include "CMidiDoc.h"
#include "CTransport.h"
#include "GrooveTypes.h"

#include <algorithm>
#include <new>

template <class F>
bool CGrooveClipHost::ConvertThroughDocument(F fnConvert)
{
    // The transport's attached document: its live tempo map (pinned while it converts) while
    // the arrangement plays, else its song map, at the transport's rate.
    CTransport* pTransport = GetTransport();
    CMidiDoc* pDocument = pTransport ? pTransport->GetAttachedDocument() : nullptr;
    if (!pDocument)
        return false;
    const int nRate = pTransport->GetSampleRate();
    if (nRate <= 0)
        return false;
    if (pTransport->IsPlaying() && pTransport->IsSongPlay())
    {
        CLiveTempoMap::CReadPin map = pDocument->GetLiveTempoMap().Read();
        fnConvert(*map, nRate);
    }
    else
        fnConvert(pDocument->GetSongTempoMap(), nRate);
    return true;
}

BOOL CGrooveClipHost::KeptConversions::Find(ULONGLONG llInWindow, LONGLONG llValue, LONGLONG* pllTo)
{
    // The arrays are not cleared for a new window: with nUsed at 0 the old entries are out of
    // reach. Find also records the window, so it must run before Keep, which stores without
    // checking it.
    if (llWindow != llInWindow)
    {
        llWindow = llInWindow;
        nUsed = 0;
        nNext = 0;
        return FALSE;
    }
    for (int i = 0; i < nUsed; ++i)
    {
        if (llFrom[i] == llValue)
        {
            *pllTo = llTo[i];
            return TRUE;
        }
    }
    return FALSE;
}

void CGrooveClipHost::KeptConversions::Keep(LONGLONG llValue, LONGLONG llConverted)
{
    llFrom[nNext] = llValue;
    llTo[nNext] = llConverted;
    // The slots form a ring. After three calls nNext and nUsed are both 3; the eighth wraps nNext
    // to 0, which sets nUsed to 8, and from then on each call overwrites the oldest entry.
    nNext = (nNext + 1) % kCount;
    nUsed = std::max(nUsed, nNext == 0 ? kCount : nNext);
}

template <class F>
LONGLONG CGrooveClipHost::ConvertKept(KeptConversions& kept, LONGLONG llValue, F fnConvert)
{
    CTransport* pTransport = PeekTransport();
    // Window 0 means no render window: nothing is looked up or kept, and the value is converted
    // afresh.
    const ULONGLONG llWindow = pTransport ? pTransport->GetCurrentRenderWindow() : 0;
    LONGLONG llConverted = 0;
    if (llWindow != 0 && kept.Find(llWindow, llValue, &llConverted))
        return llConverted;
    llConverted = fnConvert(llValue);
    if (llWindow != 0)
        kept.Keep(llValue, llConverted);
    return llConverted;
}

LONGLONG CGrooveClipHost::SamplesToTicks(LONGLONG frames)
{
    return ConvertKept(m_keptTicks, frames, [this](LONGLONG llValue) { return ConvertSamplesToTicks(llValue); });
}

LONGLONG CGrooveClipHost::TicksToSamples(LONGLONG ticks)
{
    return ConvertKept(m_keptSamples, ticks, [this](LONGLONG llValue) { return ConvertTicksToSamples(llValue); });
}

LONGLONG CGrooveClipHost::ConvertSamplesToTicks(LONGLONG frames)
{
    if (!m_pConverter)
    {
        // Stays 0 when ConvertThroughDocument returns false, because the lambda has not run then.
        LONGLONG fixed = 0;
        ConvertThroughDocument([&](const CTempoMap& map, int nRate) { fixed = map.SamplesToFixedTicks(frames, nRate); });
        return fixed;
    }
    NivoTime t{};
    t.format = NIVO_TIME_SAMPLES;
    t.samples = frames;
    if (FAILED(m_pConverter->ConvertTime(&t, kNivoTimeTicksFixed)))
        return 0;
    return t.samples;
}

LONGLONG CGrooveClipHost::ConvertTicksToSamples(LONGLONG ticks)
{
    if (!m_pConverter)
    {
        LONGLONG frames = 0;
        ConvertThroughDocument([&](const CTempoMap& map, int nRate) { frames = map.FixedTicksToSamples(ticks, nRate); });
        return frames;
    }
    NivoTime t{};
    t.format = kNivoTimeTicksFixed;
    // The samples field carries ticks here; the format field tells the converter which unit it
    // holds.
    t.samples = ticks;
    if (FAILED(m_pConverter->ConvertTime(&t, NIVO_TIME_SAMPLES)))
        return ticks;
    return t.samples;
}

LONG CGrooveClipHost::GetSampleRate()
{
    CTransport* pTransport = GetTransport();
    return pTransport ? pTransport->GetSampleRate() : 44100;
}

HRESULT CGrooveClipHost::SetScratchFrames(LONG n)
{
    return GrooveResetScratch(m_pScratch, m_cbScratch, n);
}

void CGrooveClipHost::FreeStorage()
{
    m_pScratch.reset();
    m_cbScratch = 0;
}

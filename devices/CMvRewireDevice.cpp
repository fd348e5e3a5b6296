#include "CMvRewireDevice.h"

#include "CMeterKey.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "IAudioTransport.h"
#include "RewireHostCommand.h"
#include "resource.h"

#include <cstring>

namespace
{
    constexpr LONG kMinTempo = 8000;     // 8 BPM x 1000
    constexpr LONG kMaxTempo = 1000000;  // 1000 BPM x 1000

    // The base-2 logarithm of a meter denominator the program can count with, or -1.
    int BeatValueOf(LONG lDenominator)
    {
        for (int n = 0; n <= CMeterKey::kMaxBeatValue; ++n)
        {
            if ((1L << n) == lDenominator)
                return n;
        }
        return -1;
    }
}

CMvRewireDevice::~CMvRewireDevice()
{
    Shutdown(0);
}

CMidiDoc* CMvRewireDevice::GetDocument()
{
    CMidiDoc* pDocument = nullptr;
    if (!m_pTransport || FAILED(m_pTransport->GetDocument(&pDocument)))
        return nullptr;
    return pDocument;
}

UINT CMvRewireDevice::GetDeviceNameId()
{
    return IDS_REWIRE_DEVICE;
}

void CMvRewireDevice::SetTempo(CMidiDoc* pDocument, LONG lTick, LONG lTempo, bool bForced)
{
    if (!pDocument)
        return;
    if (bForced || pDocument->GetLiveTempoMap().TempoAtTick(lTick) != lTempo)
    {
        CRewireHostCommand command;
        pDocument->SetLiveTempo(lTick, lTempo);
    }
}

HRESULT CMvRewireDevice::ApplyHostState(CMidiDoc* pDocument, const SHostBlock& block)
{
    // After the first call into the engine only these: the device may be gone once it returns.
    IAudioTransport* pTransport = m_pTransport;
    SHostMemory& memory = HostMemory();
    if (!pTransport)
        return E_UNEXPECTED;
    CRewireHostCommand command;  // nothing done here is echoed to the host
    // 1.
    const LONG lTick = pTransport->GetPlayPosition(FALSE);
    const BOOL bPlaying = pTransport->IsPlaying();
    const BOOL bPlayRec = bPlaying && pTransport->IsSongPlay();
    const BOOL bPlayOnly = bPlaying && !bPlayRec;
    const LONG lPosition = block.songPosition / 16;
    // A tempo outside 8 to 1000 BPM is not applied.
    const bool bTempo = block.tempo >= kMinTempo && block.tempo <= kMaxTempo;
    const LONG lTempo = block.tempo / 10;

    switch (block.hostState)
    {
    case 0:  // 2. stopped
    {
        if (bPlayRec)
            pTransport->Stop();
        if (lPosition == lTick)
        {
            memory.lStoppedAtZero = lPosition ? 0 : memory.lStoppedAtZero + 1;
            break;
        }
        // A host stopped at 0 moves the program there only on the second request that finds it so.
        const LONG lSeen = lPosition ? memory.lStoppedAtZero : std::max<LONG>(memory.lStoppedAtZero, 0) + 1;
        if (lPosition != 0 || lSeen >= 2)
        {
            if (!bPlayOnly)
            {
                if (bTempo)
                    SetTempo(pDocument, lPosition, lTempo, true);
                pTransport->Locate(lPosition);
            }
            memory.lStoppedAtZero = lPosition ? 0 : lSeen;
        }
        else
        {
            memory.lStoppedAtZero = lSeen;
        }
        break;
    }
    case 1:  // 3. playing
        if (!bPlayRec)
            pTransport->Play();
        break;
    case 2:  // 4. relocated while playing
        if (bPlaying)
            pTransport->Stop();
        if (bTempo)
            SetTempo(pDocument, lPosition, lTempo, true);
        pTransport->Locate(lPosition);
        pTransport->Play();
        // The groove-pane recorder's restart waits for its recorder (none is made yet).
        memory.lStoppedAtZero = lPosition ? 0 : memory.lStoppedAtZero + 1;
        break;
    default:
        break;
    }

    // 5.
    const LONG lNow = pTransport->GetPlayPosition(FALSE);
    if (bTempo)
        SetTempo(pDocument, lNow, lTempo, false);

    // 6. The loop.
    const LONG lStart = block.loopStart / 16;
    const LONG lEnd = block.loopEnd / 16;
    const BOOL bHostOn = block.loopOn != 0;
    const BOOL bEngineOn = pTransport->IsLoopOn(FALSE);
    if (lStart != memory.lAppliedLoopStart || lEnd != memory.lAppliedLoopEnd || bEngineOn != bHostOn)
    {
        const bool bPending = pTransport->GetPendingLoopState() == 1;
        if (!bPending)
        {
            if (bHostOn || !bEngineOn)
                pTransport->SetLoop(lStart, lEnd, bHostOn, FALSE);
            else
                pTransport->SetLoopOn(FALSE, FALSE);
        }
        memory.lAppliedLoopStart = lStart;
        memory.lAppliedLoopEnd = lEnd;
    }

    // 7. The meter; a denominator outside the table is not applied.
    const int nBeatValue = BeatValueOf(block.denominator);
    if (pDocument && nBeatValue >= 0 && block.numerator >= CMeterKey::kMinBeats && block.numerator <= CMeterKey::kMaxBeats)
    {
        CMeterKeySigMap& map = pDocument->GetMeterKeySigMap();
        const int nIndex = map.IndexAtTime(lNow);
        if (nIndex >= 0 && nIndex < static_cast<int>(map.size()) &&
            (map[static_cast<size_t>(nIndex)].m_nBeats != block.numerator || map[static_cast<size_t>(nIndex)].m_nBeatValue != nBeatValue))
        {
            pDocument->ClearMeterKeys(0);
            CMeterKey change(map.MeasureAtTime(lNow), block.numerator, nBeatValue, 0);
            change.m_nTicksPerBeat = 3840 >> nBeatValue;
            change.m_nTicksPerMeasure = change.m_nTicksPerBeat * block.numerator;
            pDocument->ReadMeterKeyFromStream(lNow, &change);
        }
    }
    return S_OK;
}

HRESULT CMvRewireDevice::RenderChunk(CMidiDoc*, BYTE* pBlock, const SHostBlock&, LONG lFrames, LONG lOffset)
{
    // After the engine's Render only the block: the device may be gone once it returns.
    IAudioTransport* pTransport = m_pTransport;
    if (lFrames <= 0 || lOffset < 0 || lOffset + lFrames > kMaxFrames || !pBlock || !pTransport)
        return S_OK;
    // The main mix into pair 0, 32-bit float stereo.
    BYTE* pPair = pBlock + kPairs + static_cast<size_t>(lOffset) * 8;
    const HRESULT hr = pTransport->Render(pPair, nullptr, lFrames * 8, lFrames, nullptr);
    LONG lWritten = 0;
    std::memcpy(&lWritten, pBlock + kPairWritten, sizeof(lWritten));
    lWritten |= 1;
    std::memcpy(pBlock + kPairWritten, &lWritten, sizeof(lWritten));
    return hr;
}

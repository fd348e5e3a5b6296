#include "CMvRewireDevice.h"
#include "IGroovePaneRecorder.h"

#include "CAuxBus.h"
#include "CMeterKey.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CNivoBufferFactory.h"
#include "COutputBranch.h"
#include "CTrack.h"
#include "IAudioTransport.h"
#include "IRewireAudioTap.h"
#include "RenderCheck.h"
#include "RewireHostCommand.h"
#include "resource.h"

#include <cstring>

namespace
{
    constexpr LONG kMinTempo = 8000;     // 8 BPM x 1000
    constexpr LONG kMaxTempo = 1000000;  // 1000 BPM x 1000

    constexpr int kAuxPairs = 4;        // pairs 1 to 4
    constexpr int kFirstSynthPair = 5;  // pairs 5 to 63

    bool IsPairEnabled(const CRewireDevice::SHostBlock& block, int nPair)
    {
        const int nBit = 2 * nPair;
        return ((block.enableMask[nBit / 32] >> (nBit % 32)) & 1u) != 0;
    }

    BYTE* PairFrames(BYTE* pBlock, int nPair, LONG lOffset)
    {
        return pBlock + CRewireDevice::kPairs + static_cast<size_t>(nPair) * CRewireDevice::kPairBytes +
               static_cast<size_t>(lOffset) * 8;
    }

    void MarkWritten(BYTE* pBlock, int nPair)
    {
        BYTE* pWord = pBlock + CRewireDevice::kPairWritten + static_cast<size_t>(nPair) * 4;
        LONG lWritten = 0;
        std::memcpy(&lWritten, pWord, sizeof(lWritten));
        lWritten |= 1;
        std::memcpy(pWord, &lWritten, sizeof(lWritten));
    }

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
    // The transport's position and play state.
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
    case 0:  // stopped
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
    case 1:  // playing
        if (!bPlayRec)
            pTransport->Play();
        break;
    case 2:  // relocated while playing
    {
        // A groove-matrix pass that the stop ends begins again at the new position.
        IGroovePaneRecorder* pGrooveRecorder = pTransport->GetGroovePaneRecorder();
        const BOOL bGrooveRecording = pGrooveRecorder && pGrooveRecorder->IsRecording();
        if (bPlaying)
            pTransport->Stop();
        if (bTempo)
            SetTempo(pDocument, lPosition, lTempo, true);
        pTransport->Locate(lPosition);
        pTransport->Play();
        if (bGrooveRecording && !pGrooveRecorder->IsRecording())
            pGrooveRecorder->BeginRecording();
        memory.lStoppedAtZero = lPosition ? 0 : memory.lStoppedAtZero + 1;
        break;
    }
    default:
        break;
    }

    // A tempo from the host is set at the current position.
    const LONG lNow = pTransport->GetPlayPosition(FALSE);
    if (bTempo)
        SetTempo(pDocument, lNow, lTempo, false);

    // The loop.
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

    // The meter; a denominator outside the table is not applied.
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

void CMvRewireDevice::PointTaps(CMidiDoc* pDocument, const SHostBlock& block, LONG lFrames, SPairStaging& staging)
{
    CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
    auto point = [&](IRewireAudioTap* pTap, int nPair) {
        BYTE* pData = nullptr;
        ULONG cbData = 0;
        const size_t cbFrames = static_cast<size_t>(lFrames) * 8;
        if (!pTap || FAILED(factory.GetHandlePointer(staging.blocks[nPair], &pData, &cbData)) || cbData < cbFrames)
            return;
        // What the gain/pan does not deliver in the chunk stays silence.
        std::memset(pData, 0, cbFrames);
        const RewireTapBuffer tap{staging.blocks[nPair], lFrames, 0};
        pTap->SetTapBuffer(&tap);
        staging.taps[nPair] = pTap;
    };
    // Aux buses 1 to 4, each while some send feeds it: its mixer has a connected input (the
    // tracks' sends themselves are behind their tracks' locks).
    for (int i = 0; i < kAuxPairs; ++i)
    {
        IBus* pBus = nullptr;
        if (!IsPairEnabled(block, i + 1) || FAILED(pDocument->GetAuxBusByIndex(i, &pBus)))
            continue;
        auto* pAux = dynamic_cast<CAuxBus*>(pBus);
        if (pAux && pAux->HasConnectedInputs())
            point(pAux->GetRewireTap(), i + 1);
    }
    // The instruments, numbered across the tracks in their order; the 60th and later get none.
    int nSynth = 0;
    const int nTracks = pDocument->GetTrackCount();
    for (int t = 0; t < nTracks && nSynth + kFirstSynthPair < kPairCount; ++t)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(pDocument->GetTrackByIndex(t, &pTrack)) || !pTrack)
            continue;
        const int nSynths = pTrack->GetSynthCount();
        for (int s = 0; s < nSynths && nSynth + kFirstSynthPair < kPairCount; ++s, ++nSynth)
        {
            const int nPair = nSynth + kFirstSynthPair;
            // A track holds at most one instrument (published for the render path, as its
            // vector is behind the track's lock): its first output is the track's output 0,
            // and that output sounds unless it is switched off.
            if (!IsPairEnabled(block, nPair) || pTrack->IsBypassed() || s != 0 || !pTrack->GetRenderSynth())
                continue;
            IOutputBranch* pOutput = nullptr;
            if (!pTrack->TryGetOutputBranch(0, &pOutput) || !pOutput || pOutput->IsOutputDisabled())
                continue;
            if (auto* pBranch = dynamic_cast<COutputBranch*>(pOutput))
                point(pBranch->GetRewireTap(), nPair);
        }
    }
}

void CMvRewireDevice::CollectTaps(BYTE* pBlock, const SHostBlock& block, LONG lFrames, LONG lOffset, SPairStaging& staging)
{
    CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
    const size_t cbFrames = static_cast<size_t>(lFrames) * 8;
    for (int nPair = 1; nPair < kPairCount; ++nPair)
    {
        IRewireAudioTap* pTap = staging.taps[nPair];
        staging.taps[nPair] = nullptr;
        BYTE* pData = nullptr;
        ULONG cbData = 0;
        if (pTap)
            pTap->SetTapBuffer(nullptr);
        if (pTap && SUCCEEDED(factory.GetHandlePointer(staging.blocks[nPair], &pData, &cbData)) && cbData >= cbFrames)
        {
            std::memcpy(PairFrames(pBlock, nPair, lOffset), pData, cbFrames);
            MarkWritten(pBlock, nPair);
        }
        else if (IsPairEnabled(block, nPair))
        {
            std::memset(PairFrames(pBlock, nPair, lOffset), 0, cbFrames);
        }
    }
}

HRESULT CMvRewireDevice::RenderChunk(CMidiDoc* pDocument, BYTE* pBlock, const SHostBlock& block, LONG lFrames, LONG lOffset)
{
    // After the engine's Render only the block, the staging and the document's lock: the device
    // may be gone once it returns.
    CRenderScope render;
    IAudioTransport* pTransport = m_pTransport;
    SPairStaging& staging = PairStaging();
    if (lFrames <= 0 || lOffset < 0 || lOffset + lFrames > kMaxFrames || !pBlock || !pTransport)
        return S_OK;
    // Pairs 1 to 63: their taps pointed while the document's structure holds still.
    CCritSecPtr* pGraph = pDocument ? &pDocument->GetGraphLock() : nullptr;
    const bool bTaps = lFrames <= kMaxChunkFrames && pGraph && pGraph->GetSection() && pGraph->TryLock();
    if (bTaps)
        PointTaps(pDocument, block, lFrames, staging);
    // The main mix into pair 0, 32-bit float stereo.
    const HRESULT hr = pTransport->Render(PairFrames(pBlock, 0, lOffset), nullptr, lFrames * 8, lFrames, nullptr);
    MarkWritten(pBlock, 0);
    CollectTaps(pBlock, block, lFrames, lOffset, staging);
    if (bTaps)
        pGraph->Unlock();
    return hr;
}

/*
 * Lets the tracks, the engine and the peak builder work on audio events through tables of plain
 * functions, which RegisterAudioEventHooks hands out. Most hooks check their pointers, and those
 * taking 64-bit frame ranges check them before narrowing to LONG; the segment and peak functions
 * further down take a valid event for granted. Sound passes through HookMix, which renders short
 * steps with CAudEventImp::MixInto and adds them to the caller's buffer. The block hooks create,
 * number and delete the CAudPersist object that saves and loads the events.
 */
#include "CAudEvent.h"
#include "CAudioPeakBuilder.h"

#include "AudioEventHooks.h"
#include "AudioFileResults.h"
#include "CAudPersist.h"
#include "CFileRef.h"

#include <algorithm>
#include <new>

// The operations the tracks and the engine call on audio events (AudioEventHooks), over the
// events of this layer.
namespace
{
    // Frames mixed per step through the caller's stack: the event's mix writes its output,
    // the hook adds it into the caller's window.
    constexpr LONG kMixStepFrames = 1024;

    // Ranges are half-open and may be empty, even at the very end. The hooks rely on this test
    // before they cast positions to LONG.
    bool InEvent(CAudEvent* pEvent, LONGLONG llStart, LONGLONG llEnd)
    {
        return llStart >= 0 && llEnd >= llStart && llEnd <= pEvent->GetLength();
    }

    // Creates an event from a file and passes it to the caller, who frees it with HookDelete. The
    // result pointer is cleared first, so it is null after any later failure.
    HRESULT HookCreateFromFile(IAudDocument* pDocument, LPCWSTR pszPath, DWORD dwOptions, CAudEvent** ppEvent)
    {
        if (!ppEvent)
            return E_POINTER;
        *ppEvent = nullptr;
        if (!pszPath)
            return E_POINTER;
        CAudEvent* pEvent = CAudEvent::Create();
        if (!pEvent)
            return E_OUTOFMEMORY;
        HRESULT hr = S_OK;
        if (pDocument)
            hr = pEvent->LoadFile(pDocument, pszPath, nullptr, dwOptions);
        else
        {
            // Without a document the file is used where it is, as it is.
            CAudSegment segment;
            segment.Clear();
            // A reference without an open file counts as a failed open, too.
            if (!segment.OpenFile(nullptr, pszPath, FALSE) || !segment.pFile->GetFile())
                hr = E_AUD_OPEN_FAILED;
            else
                hr = pEvent->GetData()->InsertSegmentAt(segment, 0);
            // The local segment gives up its reference whether or not the insertion worked; the
            // event keeps only what InsertSegmentAt took for it.
            segment.ReleaseFileRef();
        }
        if (FAILED(hr))
        {
            CAudEvent::Delete(pEvent);
            return hr;
        }
        *ppEvent = pEvent;
        return S_OK;
    }

    HRESULT HookCreate(CAudEvent** ppEvent)
    {
        if (!ppEvent)
            return E_POINTER;
        *ppEvent = CAudEvent::Create();
        return *ppEvent ? S_OK : E_OUTOFMEMORY;
    }

    CJovPersistObject* HookGetPersist(CAudEvent* pEvent)
    {
        return pEvent;
    }

    // Returns null when memory runs out. The block is to be freed with HookDeleteBlock.
    CJovPersistObject* HookCreateBlock(IAudDocument* pDocument, IAudEventSource* pSource)
    {
        return new (std::nothrow) CAudPersist(pDocument, pSource);
    }

    HRESULT HookNumberEvents(CJovPersistObject* pBlock)
    {
        // The cast is unchecked, so the object has to be one made by HookCreateBlock.
        return pBlock ? static_cast<CAudPersist*>(pBlock)->NumberEvents() : E_POINTER;
    }

    void HookDeleteBlock(CJovPersistObject* pBlock)
    {
        // The CAudPersist destructor also empties the table of loaded event data, so events must
        // have looked theirs up before this.
        delete static_cast<CAudPersist*>(pBlock);
    }

    HRESULT HookClone(CAudEvent* pEvent, CAudEvent** ppCopy)
    {
        if (!ppCopy)
            return E_POINTER;
        *ppCopy = pEvent ? pEvent->Clone() : nullptr;
        // A null event gives E_POINTER and a null copy; a null copy of a real event is reported as
        // out of memory.
        return !pEvent ? E_POINTER : *ppCopy ? S_OK : E_OUTOFMEMORY;
    }

    void HookDelete(CAudEvent* pEvent)
    {
        CAudEvent::Delete(pEvent);
    }

    LONGLONG HookLength(CAudEvent* pEvent)
    {
        return pEvent ? pEvent->GetLength() : 0;
    }

    int HookChannels(CAudEvent* pEvent)
    {
        // Without an event the answer is one channel, so a caller does not get zero to divide or
        // allocate by.
        return pEvent ? pEvent->GetChannelCount() : 1;
    }

    HRESULT HookDeleteRange(CAudEvent* pEvent, LONGLONG llStart, LONGLONG llEnd)
    {
        if (!pEvent)
            return E_POINTER;
        if (!InEvent(pEvent, llStart, llEnd))
            return E_INVALIDARG;
        return pEvent->DeleteRange(static_cast<LONG>(llStart), static_cast<LONG>(llEnd));
    }

    HRESULT HookSetName(CAudEvent* pEvent, LPCWSTR pszName)
    {
        if (!pEvent)
            return E_POINTER;
        pEvent->SetName(pszName);
        return S_OK;
    }

    LPCWSTR HookGetName(CAudEvent* pEvent)
    {
        // A null event gives an empty string instead of a null pointer.
        return pEvent ? static_cast<LPCWSTR>(pEvent->GetName()) : u"";
    }

    // [audio] never blocks, never allocates.
    HRESULT HookMix(CAudEvent* pEvent, LONGLONG llFirst, LONGLONG llEnd, float* pDest, int nDestChannels, float fGain,
                    LONG lMixValue)
    {
        // One or two channels only: the scratch buffer below is sized for two.
        if (!pEvent || !pDest || nDestChannels < 1 || nDestChannels > 2)
            return E_POINTER;
        if (!InEvent(pEvent, llFirst, llEnd))
            return E_INVALIDARG;
        CAudEventImp* pData = pEvent->GetData();
        const LONG lLength = pData->GetLength();
        float scratch[kMixStepFrames * 2];
        AudMixContext context{};
        context.nOutputChannels = nDestChannels;
        context.nOutputBits = 32;
        context.fGain = fGain;
        context.lMixValue = lMixValue;
        // A stereo range of 2500 frames is mixed in steps of 1024, 1024 and 452, the last one
        // added from float 2048 x 2 = 4096 on. The context serves all steps because MixInto starts
        // its output position at 0 each time. If a step fails, the earlier ones are already in the
        // destination.
        for (LONGLONG llAt = llFirst; llAt < llEnd;)
        {
            const LONG lStep = static_cast<LONG>(std::min<LONGLONG>(llEnd - llAt, kMixStepFrames));
            const LONG lStart = static_cast<LONG>(llAt);
            // The event's own length is the target, so a loop is not stretched or shortened here.
            if (!pData->MixInto(lStart, lStart + lStep, scratch, nullptr, 0, MixPieceIntoOutput, &context,
                                sizeof(float), lLength, 0))
                return E_FAIL;
            float* pOut = pDest + static_cast<size_t>(llAt - llFirst) * nDestChannels;
            const LONG n = lStep * nDestChannels;
            for (LONG k = 0; k < n; ++k)
                pOut[k] += scratch[k];
            llAt += lStep;
        }
        return S_OK;
    }

    // Marks the file of the first segment as saved and leaves its temporary flag as it is. S_FALSE
    // means that there is no such file.
    HRESULT HookKeepFirstFile(CAudEvent* pEvent)
    {
        if (!pEvent)
            return E_POINTER;
        const CAudSegment* pSegment = pEvent->GetSegmentCount() > 0 ? pEvent->GetSegment(0) : nullptr;
        if (!pSegment || !pSegment->pFile)
            return S_FALSE;
        pSegment->pFile->SetSavedAndTemporary(TRUE, pSegment->pFile->IsTemporary());
        return S_OK;
    }

    // Sets the two flags of the first segment's file: a negative value keeps a flag, 0 clears it
    // and a positive value sets it. For example, nKept = -1 with nMadeByProgram = 1 changes only
    // the temporary flag.
    HRESULT HookMarkFirstFile(CAudEvent* pEvent, int nKept, int nMadeByProgram, BOOL* pbWasKept)
    {
        if (pbWasKept)
            *pbWasKept = FALSE;
        if (!pEvent)
            return E_POINTER;
        const CAudSegment* pSegment = pEvent->GetSegmentCount() > 0 ? pEvent->GetSegment(0) : nullptr;
        if (!pSegment || !pSegment->pFile)
            return S_FALSE;
        CFileRef* pFile = pSegment->pFile;
        // Read before the change below, so the caller learns the earlier state and can restore it.
        if (pbWasKept)
            *pbWasKept = pFile->IsSaved();
        pFile->SetSavedAndTemporary(nKept < 0 ? pFile->IsSaved() : (nKept ? TRUE : FALSE),
                                    nMadeByProgram < 0 ? pFile->IsTemporary() : (nMadeByProgram ? TRUE : FALSE));
        return S_OK;
    }
}

namespace
{
    int HookSegmentCount(CAudEvent* pEvent)
    {
        return pEvent->GetSegmentCount();
    }

    LPCWSTR HookSegmentPath(CAudEvent* pEvent, int nSegment)
    {
        return pEvent->GetSegmentFilePath(nSegment);
    }

    // Points every segment whose path equals pszOld, compared with case, at pszNew. Segments
    // already changed stay changed if a later one fails.
    HRESULT HookRelocate(CAudEvent* pEvent, LPCWSTR pszOld, LPCWSTR pszNew)
    {
        CAudEventImp* pData = pEvent->GetData();
        if (!pData || !pszOld || !pszNew)
            return E_POINTER;
        for (int i = 0; i < pData->GetSegmentCount(); ++i)
        {
            CAudSegment* pSegment = pData->GetSegment(i);
            if (!pSegment->pFile || CString(pSegment->pFile->GetPath()) != CString(pszOld))
                continue;
            // The new reference is acquired before the old one is given up, so a failure leaves
            // the segment on its old file.
            CFileRef* pNew = CFileRef::Acquire(nullptr, pszNew, FALSE);
            if (!pNew)
                return E_OUTOFMEMORY;
            pSegment->ReleaseFileRef();
            pSegment->pFile = pNew;
            pSegment->AddFileRef();
            // Drops the reference from Acquire; the segment holds its own from AddFileRef.
            pNew->Release();
        }
        return S_OK;
    }

    int PeakChannels(CAudEvent* pEvent)
    {
        return pEvent->GetChannelCount();
    }

    // The request points at locals and is valid only during the call. ppNotReady must not be null,
    // as it is written whether or not the columns could be made.
    int PeakColumns(CAudEvent* pEvent, LONG lStart, LONG lEnd, double dFramesPerColumn, int nColumns, DWORD* pOutput,
                    void** ppNotReady)
    {
        CFileRef* pNotReady = nullptr;
        AudPeakRequest request{lStart, lEnd, dFramesPerColumn, pOutput, nColumns, &pNotReady};
        const int nOk = pEvent->GetPeakColumns(&request);
        *ppNotReady = pNotReady;
        return nOk;
    }

    int PeakFramesInt32(CAudEvent* pEvent, LONG lStart, LONG lEnd, void* pBuffer)
    {
        return pEvent->ReadFramesInt32(lStart, lEnd, pBuffer);
    }

    int PeakFrames16(CAudEvent* pEvent, LONG lStart, LONG lEnd, SHORT* pBuffer)
    {
        return pEvent->ReadFrames16(lStart, lEnd, pBuffer);
    }
}

namespace
{
    void HookClearLastError()
    {
        // After this, an error code read back stems from something that ran later.
        SetAudioFileLastError(S_OK);
    }
}

// Both tables are filled by position, so their order has to match the fields of AudioPeakSource
// and AudioEventHooks. They are locals and end with this call, so their addresses must not be used
// afterwards.
void CAudEvent::RegisterAudioEventHooks()
{
    const AudioPeakSource source = {PeakChannels, PeakColumns, PeakFramesInt32, PeakFrames16};
    CAudioPeakBuilder::SetSource(&source);
    const AudioEventHooks hooks = {HookCreateFromFile, HookCreate,      HookGetPersist, HookClone,        HookDelete,
                                   HookLength,         HookChannels,    HookDeleteRange, HookSetName,     HookMix,
                                   HookCreateBlock,    HookNumberEvents, HookDeleteBlock,
                                   HookSegmentCount,   HookSegmentPath, HookRelocate,      HookKeepFirstFile,
                                   HookGetName,
                                   HookMarkFirstFile,
                                   HookClearLastError};
    SetAudioEventHooks(&hooks);
}

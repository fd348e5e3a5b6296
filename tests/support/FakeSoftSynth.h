/*
 * Each call that drives the synth appends one text line to a shared log, so the order of calls
 * across different methods can be read back from a single list. OnEvents also copies the queue's
 * events into a second list, which grows from call to call. Queries about banks, patches, names
 * and instruments answer that there is nothing, with their out pointers nulled. A test must hold a
 * reference while it reads the public fields, since they go with the object.
 */
#pragma once

// CFakeSoftSynth: a soft-synth interface double for tests. It logs connect, disconnect, start,
// loop and stop with their arguments, counts its references and keeps the events it was handed.
// Heap object; starts with one reference; deletes itself at the last Release.

#include "INivoEventQueue.h"
#include "INivoSoftSynth.h"

#include <string>
#include <vector>

namespace testsupport
{
class CFakeSoftSynth : public INivoSoftSynth2
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        // One pointer serves all three ids, and the caller owes a Release for each success.
        if (riid == IID_IUnknown || riid == IID_INivoSoftSynth || riid == IID_INivoSoftSynth2)
        {
            *ppv = static_cast<INivoSoftSynth2*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override
    {
        // The count is kept in a local because m_cRef no longer exists after the delete.
        const LONG c = --m_cRef;
        if (c == 0)
            delete this;
        return static_cast<ULONG>(c);
    }

    HRESULT Connect(IUnknown* pHost) override
    {
        log.push_back("connect");
        // Takes over one reference from the caller, even when hrConnect is a failure; no pointer
        // to the host is kept.
        if (pHost != nullptr)
            pHost->Release();
        return hrConnect;
    }
    HRESULT Disconnect() override
    {
        log.push_back("disconnect");
        return S_OK;
    }
    HRESULT Start(LONG tick) override
    {
        log.push_back("start " + std::to_string(tick));
        return S_OK;
    }
    HRESULT Loop(LONG fromTick, LONG toTick) override
    {
        log.push_back("loop " + std::to_string(fromTick) + " " + std::to_string(toTick));
        return S_OK;
    }
    HRESULT Stop(LONG tick) override
    {
        log.push_back("stop " + std::to_string(tick));
        return S_OK;
    }
    HRESULT OnEvents(LONG first, LONG last, LONG sourceId, INivoEventQueue* pQueue) override
    {
        // Stays 0 for a null queue, which is then logged as "x0" and skips the loop.
        LONG count = 0;
        if (pQueue != nullptr)
            pQueue->GetCount(&count);
        // Three events from source 2 over 0 to 480 give "events 0 480 2 x3".
        log.push_back("events " + std::to_string(first) + " " + std::to_string(last) + " " + std::to_string(sourceId) +
                      " x" + std::to_string(count));
        for (LONG i = 0; pQueue != nullptr && i < count; ++i)
        {
            NivoEvent e{};
            // An event that cannot be read is skipped, so fewer may be stored than the log line
            // counts.
            if (SUCCEEDED(pQueue->GetAt(i, &e)))
                events.push_back(e);
        }
        return S_OK;
    }
    HRESULT OnLiveInput(LONG, INivoDataQueue*) override { return S_OK; }
    HRESULT GetBanks(LONG** ppBanks, LONG* pCount) override
    {
        if (ppBanks != nullptr)
            *ppBanks = nullptr;
        if (pCount != nullptr)
            *pCount = 0;
        // S_FALSE passes SUCCEEDED; only a comparison with S_OK tells it apart.
        return S_FALSE;
    }
    HRESULT HasPatch(LONG, LONG) override { return S_FALSE; }
    HRESULT IsPatchValid(LONG, LONG) override { return S_FALSE; }
    HRESULT GetPatchNames(LONG, INivoNameList** ppList) override { return None(ppList); }
    HRESULT GetNoteNames(LONG, LONG, INivoNameList** ppList) override { return None(ppList); }
    HRESULT GetControllerNames(INivoNameList** ppList) override { return None(ppList); }
    HRESULT GetRpnNames(INivoNameList** ppList) override { return None(ppList); }
    HRESULT GetNrpnNames(INivoNameList** ppList) override { return None(ppList); }
    HRESULT GetInstrument(LONG, INivoInstrument** ppInstrument) override
    {
        if (ppInstrument != nullptr)
            *ppInstrument = nullptr;
        return E_NOTIMPL;
    }

    LONG RefCount() const { return m_cRef; }

    std::vector<std::string> log;
    std::vector<NivoEvent> events;
    // Set before Connect to choose its answer.
    HRESULT hrConnect = S_OK;

private:
    // Private, so outside code can neither delete the object nor place it on the stack.
    virtual ~CFakeSoftSynth() = default;
    static HRESULT None(INivoNameList** ppList)
    {
        if (ppList != nullptr)
            *ppList = nullptr;
        return E_NOTIMPL;
    }
    LONG m_cRef = 1;
};
} // namespace testsupport

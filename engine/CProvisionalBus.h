#pragma once

#include "CPlaceholderChunk.h"
#include "IBus.h"

class CBaseAudioMixer;

// CProvisionalBus: what the aux buses and the main bus have so far: their container ID, their
// document and their chunk, kept whole as it was read (class 0x600F or 0x6010) and written back
// unchanged; the render notifications have nothing to do yet (no graph segment, automation or
// chain). Waits for the buses (issue 14).
// Ownership: owned by the document through IBus; freed by Destroy.
// Threads: [ui] for the chunk; the notifications on the caller's thread, never blocking.
class CProvisionalBus : public IBus
{
public:
    HRESULT InitBus(CMidiDoc* pDocument, short nId) override;
    void Destroy() override { delete this; }
    short GetId() const override { return m_nId; }

    HRESULT ApplyAutomation(LONG) override { return S_OK; }
    HRESULT RenderAutomation(LONG, LONG) override { return S_OK; }
    HRESULT OnStart(LONG) override { return S_OK; }
    HRESULT OnStop(LONG) override { return S_OK; }
    HRESULT OnLoop(LONG, LONG) override { return S_OK; }
    HRESULT NotifyChain(LONG) override { return S_OK; }

    IPersistStreamInit* GetPersist() override { return m_chunk.AsPersistStreamInit(); }

    // No graph segment yet: the rebuild finds nothing to do (S_FALSE), no mixer, no effects.
    HRESULT PrepareRebuild() override { return S_FALSE; }
    HRESULT RecreateFilters() override { return S_FALSE; }
    HRESULT ConnectGraph() override { return S_FALSE; }
    HRESULT RecoverAfterFailedConnect(HRESULT) override { return S_FALSE; }
    HRESULT GetMixerPin(IPin** ppPin) override;
    int CountConnectedMixerInputs() override { return 0; }
    BOOL HasEffectsInUse() override { return FALSE; }
    HRESULT StopIdleFilters() override { return S_FALSE; }
    IFxChain* GetEffectChain() override { return nullptr; }
    IBaseFilter* GetChainFilter() override { return nullptr; }
    IUnknown* GetChainBufMatcherControl() override { return nullptr; }
    // The name, parameters and switches live in the bus's chunk, which is kept unread: a
    // provisional bus has no name to show and takes no change (E_NOTIMPL); its switch is off,
    // it is not armed and has no live input, instances, preview or feed to refresh (S_FALSE).
    CString GetName() override { return CString(); }
    HRESULT SetName(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT GetParamValue(DWORD, float*) override { return E_NOTIMPL; }
    HRESULT SetParamValue(DWORD, float) override { return E_NOTIMPL; }
    HRESULT GetParamLabel(DWORD, CString*) override { return E_NOTIMPL; }
    HRESULT FormatParamValue(DWORD, float, CString*) override { return E_NOTIMPL; }
    BOOL IsMuted() override { return FALSE; }
    HRESULT SetMuted(BOOL bOn) override { return bOn ? E_NOTIMPL : S_FALSE; }
    BOOL IsArmed() override { return FALSE; }
    HRESULT ClearMidiInput() override { return S_FALSE; }
    HRESULT InvalidateInstances(short) override { return S_FALSE; }
    HRESULT StartPreview(short) override { return E_NOTIMPL; }
    HRESULT StopPreview() override { return S_FALSE; }
    HRESULT RefreshFed() override { return S_FALSE; }

protected:
    explicit CProvisionalBus(WORD wClassId) : m_chunk(wClassId) {}
    // A free input pin of a bus's sum mixer (borrowed), made when all are connected;
    // E_UNEXPECTED without the mixer.
    static HRESULT GetFreeMixerInput(CBaseAudioMixer* pMixer, IPin** ppPin);
    virtual ~CProvisionalBus() = default;

    CMidiDoc* m_pDocument = nullptr;   // borrowed
    short m_nId = -1;

private:
    CPlaceholderChunk m_chunk;
};

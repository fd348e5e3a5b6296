#pragma once

#include "CChainHost.h"
#include "CControlParamSet.h"
#include "CCritSecPtr.h"
#include "CPatternInstanceBase.h"
#include "CBusChunk.h"
#include "IBus.h"

#include <cstddef>
#include <memory_resource>
#include <vector>

class CBaseAudioMixer;
class CPattern;
class CPatternInstance;
class CPersistArchive;
class CStereoSumMixer;
struct IBaseFilter;
struct IMediaParams;
struct IRewireAudioTap;
struct IVUMeter;
struct IVUMeterHost;

// CBus: what the main bus and the aux buses share. A bus is a parameter set: its own parameters
// are those of its gain/pan filter, registered under (the bus's own GUID, GUID_NULL), each
// effect's under (its class id, its instance id); a value set reaches the plug-in; an edit that
// changed a value becomes an undoable command of the document. Its automation lane is a private
// pattern (id -1) whose automation events become media-parameter envelopes of the plug-ins while
// the arrangement plays. It also holds the segment's sum mixer and gain/pan (with its meter host
// and tap), its effect chain, its container ID, its document and its chunk, whose versions the
// main bus and the aux bus lay out from the steps below (PersistOwnState, PersistChain,
// PersistAutomation).
// Ownership: owned by the document through IBus; freed by Destroy. Owns its automation pattern
//   and instance, its chain, one reference on each of its filters.
// Threads: [ui] for the chunk and the structure; values from [ui], remote control and the render
//   path (plain stores); RenderAutomation on [audio] inside the render pass, never blocking,
//   allocating nothing; the locate and the transport notifications on the thread moving the
//   transport, under its locks.
class CBus : public CControlParamSet, public IBus, public CChainHost
{
public:
    // Gain/pan parameter indices of a bus's own source.
    enum : DWORD
    {
        kEnabled = 0,
        kVolume = 1,
        kPan = 2,
        kWidth = 3,
        kBalance = 4,
        kMute = 5,
        kPhase = 6,
        kMuteForSolo = 7,
    };

    // IBus
    HRESULT InitBus(CMidiDoc* pDocument, short nId) override;
    void Destroy() override
    {
        Shutdown();
        delete this;
    }
    short GetId() const override { return m_nId; }
    HRESULT ApplyAutomation(LONG lTick) override { return Locate(lTick); }
    HRESULT RenderAutomation(LONG t0, LONG t1) override;
    HRESULT OnStart(LONG lTick) override { return OnTransportStart(lTick); }
    HRESULT OnStop(LONG lTick) override { return OnTransportStop(lTick); }
    HRESULT OnLoop(LONG lRestart, LONG lEnd) override { return OnTransportLoop(lRestart, lEnd); }
    HRESULT NotifyChain(LONG lValue) override { return SetEffectsBufferFrames(lValue); }
    IPersistStreamInit* GetPersist() override { return m_chunk.AsPersistStreamInit(); }
    HRESULT PrepareRebuild() override { return S_OK; }
    HRESULT GetMixerPin(IPin** ppPin) override;
    int CountConnectedMixerInputs() override;
    // The same count into *pnCount: E_POINTER; E_UNEXPECTED without the mixer.
    HRESULT CountConnectedMixerInputs(int* pnCount);
    // A free input pin of the sum mixer (borrowed): the first unconnected one, else a new one;
    // null without the mixer (or when no pin can be made). The document hands it to the
    // branches and the aux buses.
    IPin* GetFreeMixerInput();
    // [engine] The plug-in buffer length for every effect of the chain (after a change).
    HRESULT SetEffectsBufferFrames(LONG lFrames) { return GetChain()->SetEffectsBufferFrames(lFrames); }
    IFxChain* GetEffectChain() override { return GetChain(); }
    IBaseFilter* GetChainFilter() override { return GetChain()->GetBufMatcherFilter(); }
    IUnknown* GetChainBufMatcherControl() override;
    // The set's name (the user's, saved with the parameter set in the bus's chunk). SetName
    // stores the name as given (null: empty); the document records it for undo.
    CString GetName() override { return GetOwnName(); }
    HRESULT SetName(LPCWSTR pszName) override
    {
        CControlParamSet::SetName(pszName);
        return S_OK;
    }
    // [any] The normalised value of a handle (E_INVALIDARG for one the set does not hold).
    HRESULT GetParamValue(DWORD dwHandle, float* pfValue) override { return CControlParamSet::GetParamValue(dwHandle, pfValue); }
    // [ui] The value an undo step of the handle restores: the value at the start of its open
    // edit, else the current one.
    HRESULT GetParamUndoValue(DWORD dwHandle, float* pfValue) override;
    // [any] Stores the value; unless the plug-in's own editor set it, the plug-in gets
    // min + (max - min) x value (a Mute change makes the document forget its solo summary).
    // E_INVALIDARG for a handle the set does not hold; E_UNEXPECTED without the gain/pan; the
    // plug-in's failure.
    HRESULT SetParamValue(DWORD dwHandle, float fValue) override;
    HRESULT GetParamLabel(DWORD dwHandle, CString* pText) override { return CControlParamSet::GetParamLabel(dwHandle, pText); }
    // [any] The value's text: volume in dB, balance as a pan, width in degrees, mute On/Off, any
    // other On/Off (a BOOL) or a percentage. E_INVALIDARG for a handle the set does not hold,
    // E_UNEXPECTED when the bus's own source is missing, E_NOTIMPL for the volume and balance
    // texts until the UI library installed them (BusValueTexts).
    HRESULT FormatParamValue(DWORD dwHandle, float fValue, CString* pText) override;
    // [any] TRUE when the own source's Mute is above 0.5 (FALSE without the source).
    BOOL IsMuted() override;
    // [any] Mute set to 1 or 0; E_UNEXPECTED without the own source.
    HRESULT SetMuted(BOOL bOn) override;
    // The arm flag: a plain switch, not saved and not undone (the strips invert it).
    BOOL IsArmed() override { return m_bArmed; }
    void SetArmed(BOOL bArmed) override { m_bArmed = bArmed ? TRUE : FALSE; }
    // A bus takes no live input; it has no instances of the document's patterns and (but the
    // main bus, whose preview player loops groove patterns) no preview: nothing to refresh
    // (S_FALSE), a preview E_NOTIMPL.
    HRESULT ClearMidiInput() override { return S_FALSE; }
    HRESULT InvalidateInstances(short) override { return S_FALSE; }
    HRESULT StartPreview(short) override { return E_NOTIMPL; }
    HRESULT StopPreview() override { return S_FALSE; }
    HRESULT RefreshFed() override { return S_FALSE; }

    // CControlParamSet
    HRESULT FormatValue(DWORD dwHandle, float fValue, CString* pText) override { return FormatParamValue(dwHandle, fValue, pText); }
    // [any] Removes the envelopes of the gain/pan, then of every effect; the first failure.
    HRESULT FlushEnvelopes() override;
    // [ui] The recorder hears of the edit, then the base opens it.
    HRESULT BeginParamEdit(DWORD dwHandle, int nSource) override;
    // [ui] A value that differs from the edit's start becomes the document's command; the
    // recorder hears of the end, then the base closes the edit.
    HRESULT EndParamEdit(DWORD dwHandle, int nSource) override;
    // The bus's own GUID: the bus's name ("Master Bus", "Aux %d"); an effect's identity: its
    // name; anything else "unknown".
    CString GetSourceName(REFGUID source, REFGUID identity) override;
    // The gain/pan for the own source, the matching effect's filter for an effect's (S_FALSE
    // and null when none matches). E_INVALIDARG for a handle the set does not hold.
    HRESULT FindParamTarget(DWORD dwHandle, DWORD* pdwIndex, IUnknown** ppTarget) override;

    // [ui] One version of the bus's chunk, saving or loading; JOV_E_UNKNOWNVERSION for a version
    // the bus does not write. The first failure ends it.
    virtual HRESULT PersistData(WORD wVersion, CPersistArchive* pArchive) = 0;

    // CChainHost
    short GetContainerId() override { return m_nId; }
    CControlParamSet* GetOwner() override { return this; }

    // The transport's notifications ([audio] never blocks; the thread moving the transport).
    // Start: the plug-ins' envelopes flushed, then (with automation) each parameter set to the
    // value it had at the tick, then the effects told. Loop: the automation located at the
    // restart, then the effects told. Stop: the envelopes flushed, then the effects told.
    virtual HRESULT OnTransportStart(LONG lTick);
    virtual HRESULT OnTransportLoop(LONG lRestart, LONG lEnd);
    virtual HRESULT OnTransportStop(LONG lTick);
    // [ui] Before deletion: the filters released, the effects' windows closed, the automation
    // and the effects destroyed (Destroy runs it).
    virtual HRESULT Shutdown() = 0;

    // [any] SetParamValue with the value as float, then the recorder gets the value.
    HRESULT SetParamValueRecorded(DWORD dwHandle, double dValue);
    // [any] A value from remote control or a plug-in's own editor: recorded as above.
    HRESULT ApplyNormalizedValue(DWORD dwHandle, double dValue) override { return SetParamValueRecorded(dwHandle, dValue); }
    // [any] The identity and index of a handle and its plug-in's media parameters (AddRef'd; null
    // and S_OK when no effect matches). E_POINTER for a null GUID; E_INVALIDARG for a handle the
    // set does not hold; E_UNEXPECTED without the gain/pan.
    HRESULT GetParamTarget(DWORD dwHandle, DWORD* pdwIndex, GUID* pOwner, GUID* pParam, IMediaParams** ppParams);
    // [any] TRUE when the handle lies in the own source's block.
    BOOL IsOwnParam(DWORD dwHandle) const;
    // [ui] A new client of the gain/pan's meter (0 input, 1 output), AddRef'd for the caller.
    // E_POINTER; E_UNEXPECTED without the meter host.
    HRESULT GetVUMeter(IVUMeter** ppMeter, int nIndex);
    // [ui] At creation: the gain/pan's parameters (Enabled, Pan and MuteForSolo unlisted), then
    // every effect's. E_UNEXPECTED without the gain/pan or when one of those handles is missing.
    HRESULT ReadParams();
    // [engine] The automation's render cursor to the tick, then every plug-in's envelopes
    // flushed (when the automation sent any). E_UNEXPECTED without the automation instance.
    HRESULT Locate(LONG lTick);
    // [engine] The automation's render cursor reset when the id is -1 or the automation
    // pattern's (-1); E_UNEXPECTED without the instance.
    HRESULT ResetAutomation(short nPatternId);
    // [ui] The automation pattern and its instance (borrowed; null when they could not be made).
    CPattern* GetAutomationPattern() override { return m_pAutomation; }
    CPatternInstance* GetAutomationInstance() const { return m_pInstance; }
    CControlParamSet* GetParamSet() override { return this; }
    // The bus's own GUID.
    REFGUID GetOwnGuid() const { return m_ownGuid; }
    // [any] never blocks. The gain/pan, its meter host and tap, and the sum mixer (borrowed;
    // null before they exist).
    IBaseFilter* GetGainPan() const { return m_pGainPan; }
    IVUMeterHost* GetMeterHost() const { return m_pMeterHost; }
    IRewireAudioTap* GetRewireTap() const { return m_pTap; }
    CStereoSumMixer* GetMixer() const { return m_pMixer; }

protected:
    CBus(WORD wClassId, WORD wCurrentVersion, REFGUID ownGuid);
    ~CBus() override;
    // [any] Hands an ended edit that changed a parameter from fStart to fValue to the document,
    // which records it as the main bus's or an aux bus's command (on the UI thread).
    virtual HRESULT RecordParamCommand(DWORD dwHandle, float fStart, float fValue) = 0;
    // The bus's name as a parameter source.
    virtual CString GetOwnSourceName() = 0;
    // [ui] The automation instance and pattern deleted (the bus's shutdown).
    void DestroyAutomation();
    // [ui][engine] A new gain/pan gets the parameters: read at the first one, the stored
    // values given to a later one.
    HRESULT AdoptGainPan();
    // [ui] The chunk's steps. The parameter set, then the gain/pan's state; loading reads the
    // gain/pan's values back into the set. A version-0 chunk holding only a zero word (written
    // by builds that kept bus chunks unread) loads as nothing stored: S_FALSE.
    HRESULT PersistOwnState(CPersistArchive* pArchive);
    // The gain/pan's state while the bus has no gain/pan (no engine): kept as read, else empty.
    HRESULT PersistKeptGainPanState(CPersistArchive* pArchive);
    // The effect chain as a nested object; loading reads the loaded effects' parameters.
    HRESULT PersistChain(CPersistArchive* pArchive);
    // The automation pattern as a nested object; loading resets its render cursor.
    HRESULT PersistAutomation(CPersistArchive* pArchive);
    CMidiDoc* m_pDocument = nullptr;   // borrowed
    short m_nId = -1;
    BOOL m_bArmed = FALSE;
    CCritSecPtr m_lock;                   // the owner's lock given to the chain
    CStereoSumMixer* m_pMixer = nullptr;  // one reference
    IBaseFilter* m_pGainPan = nullptr;    // one reference
    IVUMeterHost* m_pMeterHost = nullptr; // one reference
    IRewireAudioTap* m_pTap = nullptr;    // one reference

private:
    HRESULT CreateAutomation();
    // Every effect's parameters read into the set; the first failure.
    HRESULT ReadEffectParams();
    HRESULT ApplyToPlugIn(DWORD dwHandle);
    HRESULT FindEffect(REFGUID clsid, REFGUID instance, IBaseFilter** ppFilter);
    HRESULT ChaseAutomation(LONG lTick);
    // FlushEnvelopes when the automation sent envelopes since the last flush: the plug-ins'
    // envelopes take their locks, which the render path does not take without need.
    HRESULT FlushSentEnvelopes();

    GUID m_ownGuid;
    CBusChunk m_chunk;
    std::vector<BYTE> m_gainPanState;          // read while there was no gain/pan
    CPattern* m_pAutomation = nullptr;        // owned
    CPatternInstance* m_pInstance = nullptr;  // owned
    std::vector<CNivoEvent> m_events;         // the rendered window (room reserved)
    BOOL m_bEnvelopesSent = FALSE;            // [render] envelopes sent since the last flush
    // The chase's memory: a fixed arena, so the start never allocates.
    static constexpr size_t kChaseBytes = 32 * 1024;
    std::unique_ptr<std::byte[]> m_pChaseBuffer;
    std::pmr::monotonic_buffer_resource m_chaseArena;
};

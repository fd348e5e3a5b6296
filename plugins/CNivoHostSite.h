#pragma once

// CNivoHostSite: the one host object every MIDI-effect plug-in (the arpeggiator too) is
// connected to. It answers the song's tempo, meter, key-signature and marker maps, converts time
// records, runs the tracks' input pulse while a plug-in asks for it, reads and drives the
// transport (commands are posted to the main window, never run on the caller's thread) and
// reports an offline render. Without a document it answers fixed defaults.
// Ownership: reference counted; the engine holds the reference Create gives. The document is
// borrowed.
// Threads: the map, marker and conversion reads are [any] and never block (the tempo map is
// read through the document's published live copy); the transport operations are serialised by
// the site's own lock; SetTransportState, SetTransportTime and the previews are [ui]; OnTimer
// runs on [timer]; SetDocument [ui].

#include "CCritSecPtr.h"
#include "CTimerClient.h"
#include "INivoInputCallback.h"
#include "INivoInputPulse.h"
#include "INivoInstruments.h"
#include "INivoKeySigMap.h"
#include "INivoMarkerMap.h"
#include "INivoMeterMap.h"
#include "INivoNotifyHost.h"
#include "INivoRenderState.h"
#include "INivoTempoMap.h"
#include "INivoTimeConverter.h"
#include "IStepSeqHostPreview.h"
#include "IVirelTransport.h"

#include <atomic>

class CMidiDoc;

class CNivoHostSite final : public INivoTempoMap,
                            public INivoMeterMap,
                            public INivoKeySigMap,
                            public INivoMarkerMap,
                            public INivoInputPulse,
                            public INivoNotifyHost,
                            public INivoInputCallback,
                            public INivoTimeConverter,
                            public INivoInstruments,
                            public IStepSeqHostPreview,
                            public INivoRenderState,
                            public CTimerClient,
                            public IVirelTransport
{
public:
    // The pulse period in milliseconds.
    static constexpr LONG kPulsePeriodMs = 50;
    // Commands and messages posted to the main window.
    static constexpr UINT kCmdPlay = 32777;
    static constexpr UINT kCmdStop = 32778;
    static constexpr UINT kCmdRecord = 32851;
    static constexpr UINT kCmdLoop = 32870;
    static constexpr UINT kMsgLocate = 0x8000 + 8;     // WM_APP+8, the tick in wParam
    static constexpr UINT kMsgLoopStart = 0x8000 + 9;
    static constexpr UINT kMsgLoopEnd = 0x8000 + 10;

    // [ui] E_POINTER, E_OUTOFMEMORY; the new site has one reference.
    static HRESULT Create(CNivoHostSite** ppSite);
    // [ui] Installs (or removes) the creator through which the engine's bring-up makes the one
    // site and tells it the document it plays.
    static void InstallEngineCreator(BOOL bOn = TRUE);
    // [ui] Attaches a document or none (none also stops the pulses' timer registration).
    void SetDocument(CMidiDoc* pDocument);
    CMidiDoc* GetDocument() const { return m_pDocument.load(std::memory_order_acquire); }
    LONG GetPulseCount() const { return m_lPulses; }

    // IUnknown (every base forwards here).
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // INivoTempoMap
    LONG TicksToMs(LONG tick) override;
    LONG MsToTicks(LONG ms) override;
    LONG GetTicksPerQuarter() override;
    LONG GetTempoIndexAt(LONG tick) override;
    LONG GetTempoCount() override;
    HRESULT GetTempoAt(LONG index, LONG* pTick, LONG* pTempo) override;
    // INivoMeterMap
    HRESULT TicksToMbt(LONG tick, LONG* pMeasure, LONG* pBeat, LONG* pTick) override;
    LONG MbtToTicks(LONG measure, LONG beat, LONG tick) override;
    LONG GetMeterIndexAt(LONG tick) override;
    LONG GetMeterCount() override;
    HRESULT GetMeterChangeAt(LONG index, LONG* pTick, LONG* pBeatsPerMeasure, LONG* pBeatExponent) override;
    // INivoKeySigMap
    LONG GetKeySigIndexAt(LONG tick) override;
    LONG GetKeySigCount() override;
    HRESULT GetKeySigAt(LONG index, LONG* pTick, LONG* pKey) override;
    // INivoMarkerMap
    LONG GetMarkerIndexAt(LONG tick) override;
    LONG GetMarkerCount() override;
    HRESULT GetMarkerAt(LONG index, LONG* pTick, LONG* pReserved, WCHAR** ppszName) override;
    // INivoInputPulse
    HRESULT GetPulsePeriod(LONG* pPeriodMs) override;
    HRESULT BeginPulses() override;
    HRESULT EndPulses() override;
    // INivoNotifyHost: kinds 1 and 2 are acknowledged.
    HRESULT OnNotify(LONG kind, LONG_PTR a, LONG b) override;
    // INivoInputCallback: acknowledged.
    HRESULT OnInputCallback(LONG a, LONG b) override;
    // INivoTimeConverter
    HRESULT ConvertTime(NivoTime* pTime, LONG targetFormat) override;
    // INivoInstruments
    HRESULT GetInstrumentNames1(INivoNameListSet** ppSet) override;
    HRESULT GetInstrumentNames2(INivoNameListSet** ppSet) override;
    HRESULT GetInstrumentNames3(INivoNameListSet** ppSet) override;
    // IStepSeqHostPreview
    HRESULT BeginTrackPreview(short nTrackId) override;
    HRESULT EndTrackPreview(short nTrackId) override;
    // INivoRenderState
    HRESULT IsRendering() override;
    // CTimerClient: every track's input pulse.
    void OnTimer() override;
    // IVirelTransport
    HRESULT SetTransportState(LONG kind, LONG value) override;
    HRESULT GetTransportState(LONG kind, LONG* pValue) override;
    HRESULT SetTransportTime(LONG kind, NivoTime* pTime) override;
    HRESULT GetTransportTime(LONG kind, NivoTime* pTime) override;

private:
    CNivoHostSite() = default;
    ~CNivoHostSite() override;

    HRESULT Post(UINT message, WPARAM wParam);
    HRESULT NewNameListSet(INivoNameListSet** ppSet);
    // [any] never blocks. Whether the engine's MIDI recorder records.
    static BOOL IsRecording();

    std::atomic<LONG> m_cRef{1};
    LONG m_lPulses = 0;                      // BeginPulses not yet matched by EndPulses
    std::atomic<CMidiDoc*> m_pDocument{nullptr};
    CCritSecPtr m_transportLock;             // serialises the IVirelTransport operations
};

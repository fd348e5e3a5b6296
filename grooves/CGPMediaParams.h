#pragma once

// CGPMediaParams: the groove player filter's media-parameter object: it declares no
// automatable parameter to the host (GetParamCount answers 0), accepts envelopes without
// storing them, and keeps one internal parameter whose value travels with the filter's
// persisted state (GetParam and SetParam with index 0).
// Ownership: COM-counted (its own count; Create hands out the first reference); the owner,
// the filter's controlling IUnknown, is not counted and answers the interfaces other than
// IUnknown. The UI callback is held (counted).
// Threads: [ui] [any]; the envelope's critical section guards its segment list.

#include "CGPParamEnvelope.h"
#include "MediaParams.h"

#include <atomic>

class CGPMediaParams : public IMediaParams,
                       public IMediaParamInfo,
                       public IMediaParamsSetUICallback,
                       public IMediaParamsUICallback
{
public:
    // [ui] E_POINTER for null arguments, E_OUTOFMEMORY. The object comes back with one reference.
    static HRESULT Create(CGPMediaParams** ppOut, IUnknown* pOwner);

    // IUnknown: IUnknown is this object; every other interface is asked of the owner.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IMediaParams: index 0 only (E_INVALIDARG otherwise).
    HRESULT GetParam(DWORD dwParamIndex, MP_DATA* pValue) override;
    HRESULT SetParam(DWORD dwParamIndex, MP_DATA value) override;
    // Index -1 only; accepted without storing.
    HRESULT AddEnvelope(DWORD dwParamIndex, DWORD cSegments, MP_ENVELOPE_SEGMENT* pEnvelopeSegments) override;
    HRESULT FlushEnvelope(DWORD dwParamIndex, REFERENCE_TIME refTimeStart, REFERENCE_TIME refTimeEnd) override;
    HRESULT SetTimeFormat(GUID guidTimeFormat, MP_TIMEDATA mpTimeData) override;

    // IMediaParamInfo: no parameter is declared; one time format, reference time.
    HRESULT GetParamCount(DWORD* pdwParams) override;
    HRESULT GetParamInfo(DWORD dwParamIndex, MP_PARAMINFO* pInfo) override;
    HRESULT GetParamText(DWORD dwParamIndex, WCHAR** ppwchText) override;
    HRESULT GetNumTimeFormats(DWORD* pdwNumTimeFormats) override;
    HRESULT GetSupportedTimeFormat(DWORD dwFormatIndex, GUID* pguidTimeFormat) override;
    HRESULT GetCurrentTimeFormat(GUID* pguidTimeFormat, MP_TIMEDATA* pTimeData) override;

    // IMediaParamsSetUICallback: keeps the callback (AddRef'd; may be null), releases the old one.
    HRESULT SetUICallback(IMediaParamsUICallback* pICallback) override;

    // IMediaParamsUICallback: capture marks and values, then passed on to the kept callback.
    HRESULT ParamsBeginCapture(DWORD* aIndex, DWORD cPoints) override;
    HRESULT ParamsChanged(DWORD* aIndex, DWORD cPoints, MP_DATA* paData) override;
    HRESULT ParamsEndCapture(DWORD* aIndex, DWORD cPoints) override;

    // The rate of the player's input stream (44100 until the filter's input type sets it).
    void SetSampleRate(LONG rate) { m_rate = rate; }
    LONG GetSampleRate() const { return m_rate; }
    CGPParamEnvelope& GetEnvelope() { return m_envelopes[0]; }
    double GetGridSeconds() const { return m_dGrid; }

private:
    explicit CGPMediaParams(IUnknown* pOwner) : m_pOwner(pOwner) {}
    virtual ~CGPMediaParams();
    HRESULT SetCapture(const DWORD* aIndex, DWORD cPoints, BOOL bCaptured);

    IUnknown* m_pOwner;                              // not counted
    std::atomic<ULONG> m_cRef{0};
    IMediaParamsUICallback* m_pCallback = nullptr;   // counted
    CGPParamEnvelope m_envelopes[1];
    double m_dGrid = 0.02;                           // the change-point grid of the engine's objects, kept
    LONG m_rate = 44100;
};

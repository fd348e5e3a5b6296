#pragma once

// CMediaParams: a fixed table of automatable parameters behind the DirectX media-parameter
// interfaces, one CParamEnvelope per parameter. The owner asks where inside a block any parameter
// changes (GetChangePoints), evaluates every envelope at a frame (UpdateValuesAt) and ramps with
// each envelope's value, d1 and d2 between change points.
// Ownership: COM-counted (its own count); the owner (not counted) created it, answers its
// QueryInterface and holds one reference, released when the owner is destroyed.
// Threads: interface calls [ui] [midi-in]; GetChangePoints and UpdateValuesAt [audio], may block
// briefly on an envelope's locks (see CParamEnvelope). The changed flag and the count are atomic.

#include "CParamEnvelope.h"
#include "IMediaParamsRoom.h"
#include "MediaParams.h"

#include <atomic>
#include <vector>

// The program's own instance: the arpeggiator's 11 parameters (plus the empty closing entry).
extern const MediaParamEntry g_ArpeggiatorParams[12];
#define ARPEGGIATOR_PARAM_COUNT 11

class CMediaParams : public IMediaParams,
                     public IMediaParamInfo,
                     public IMediaParamsSetUICallback,
                     public IMediaParamsUICallback,
                     public IMediaParamsRoom
{
public:
    // [ui] never blocks. The arpeggiator's table. E_POINTER for a null argument, E_OUTOFMEMORY.
    // The new object holds one reference for the caller.
    static HRESULT Create(CMediaParams** ppOut, IUnknown* pOwner);
    // [ui] never blocks. Any table of count real entries followed by one empty entry.
    static HRESULT CreateWithTable(CMediaParams** ppOut, IUnknown* pOwner, const MediaParamEntry* table, DWORD count);

    // IUnknown: every interface, IUnknown included, is answered by the owner (one identity).
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IMediaParams
    HRESULT GetParam(DWORD dwParamIndex, MP_DATA* pValue) override;
    HRESULT SetParam(DWORD dwParamIndex, MP_DATA value) override;
    HRESULT AddEnvelope(DWORD dwParamIndex, DWORD cSegments, MP_ENVELOPE_SEGMENT* pEnvelopeSegments) override;
    HRESULT FlushEnvelope(DWORD dwParamIndex, REFERENCE_TIME refTimeStart, REFERENCE_TIME refTimeEnd) override;
    HRESULT SetTimeFormat(GUID guidTimeFormat, MP_TIMEDATA mpTimeData) override;
    // S_FALSE when nothing changed since the last call; otherwise clears the flag, S_OK.
    virtual HRESULT TestAndClearChanged();
    // [any] never blocks. Whether TestAndClearChanged would answer S_OK, without clearing (a
    // plain read: the per-block poll of a plug-in costs no locked instruction while nothing moves).
    bool IsChanged() const { return m_changed.load(std::memory_order_relaxed) != 0; }
    virtual HRESULT MarkChanged();

    // IMediaParamsRoom: [ui] the envelope's room (every parameter's for 0xFFFFFFFF).
    HRESULT ReserveEnvelope(DWORD dwParamIndex, DWORD cSegments) override;

    // IMediaParamInfo
    HRESULT GetParamCount(DWORD* pdwParams) override;
    HRESULT GetParamInfo(DWORD dwParamIndex, MP_PARAMINFO* pInfo) override;
    HRESULT GetParamText(DWORD dwParamIndex, WCHAR** ppwchText) override;
    HRESULT GetNumTimeFormats(DWORD* pdwNumTimeFormats) override;
    HRESULT GetSupportedTimeFormat(DWORD dwFormatIndex, GUID* pguidTimeFormat) override;
    HRESULT GetCurrentTimeFormat(GUID* pguidTimeFormat, MP_TIMEDATA* pTimeData) override;

    // IMediaParamsSetUICallback: keeps the callback (AddRef'd; may be null), releases the old one.
    HRESULT SetUICallback(IMediaParamsUICallback* pICallback) override;

    // IMediaParamsUICallback: capture flags and values, then passed on to the stored callback.
    HRESULT ParamsBeginCapture(DWORD* aIndex, DWORD cPoints) override;
    HRESULT ParamsChanged(DWORD* aIndex, DWORD cPoints, MP_DATA* paData) override;
    HRESULT ParamsEndCapture(DWORD* aIndex, DWORD cPoints) override;

    // [audio] may block briefly. Appends to list the 20 ms grid and every segment bound in
    // [start, end) (frames at the object's rate), sorted; the list is untouched when no envelope has
    // segments. E_POINTER, E_UNEXPECTED without a valid rate, E_OUTOFMEMORY when the list cannot grow
    // (the caller reserves it to keep the render path free of allocation).
    HRESULT GetChangePoints(LONGLONG start, LONGLONG end, std::vector<LONGLONG>* list);
    // [audio] may block briefly. Evaluates every reported envelope at the frame position; the result
    // is the last envelope's (S_FALSE when it has no segments); stops at a failure.
    HRESULT UpdateValuesAt(LONGLONG position);

    // [ui] never blocks. Frames per second of the owner's stream; E_INVALIDARG unless positive.
    HRESULT SetSampleRate(LONG rate);
    LONG GetSampleRate() const { return m_rate; }

    // The envelope of a parameter (index <= count, the empty entry included), or null.
    CParamEnvelope* GetEnvelope(DWORD index);
    DWORD GetCount() const { return m_count; }

protected:
    CMediaParams(IUnknown* pOwner, const MediaParamEntry* table, DWORD count);
    virtual ~CMediaParams();

private:
    HRESULT Init();
    bool IsReportedOrAll(DWORD index) const { return index < m_count || index == static_cast<DWORD>(-1); }

    IUnknown* m_pOwner;                            // not counted
    IMediaParamsUICallback* m_pCallback = nullptr; // counted; [ui]
    std::atomic<ULONG> m_cRef{1};
    const MediaParamEntry* m_pTable;
    DWORD m_count;                      // reported parameters; N + 1 envelopes
    CParamEnvelope* m_pEnvelopes = nullptr;
    double m_gridSeconds = 0.02;        // change-point grid interval
    LONG m_rate = 44100;                // frames per second
    std::atomic<LONG> m_changed{0};
    std::atomic<LONG> m_lSegmented{0};   // the envelopes that have segments: none, and a window has nothing to look at
};

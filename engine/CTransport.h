#pragma once

#include "IAudioTransport.h"

class CMidiDoc;

// CTransport: the one engine object. Provisional: it holds the attached document, the engine
// sample rate, the play state and the play-mode bits, and answers the few calls the document
// and the tracks make; the devices, graph, renderers and recorders are not here yet.
// Ownership: created on first use by GetTransport, deleted by DestroyTransport.
// Threads: [ui] for the setters; the queries are [any] and never block.
class CTransport : public IAudioTransport
{
public:
    CTransport() = default;
    ~CTransport() override = default;
    CTransport(const CTransport&) = delete;
    CTransport& operator=(const CTransport&) = delete;

    // [ui] Attaches the document to the engine, or detaches it with null. S_OK.
    HRESULT SetDocument(CMidiDoc* pDocument);
    // [any] The attached document, or null.
    CMidiDoc* GetDocument() const { return m_pDocument; }

    // [any] The engine's sample rate in Hz.
    LONG GetSampleRate() const { return m_lSampleRate; }
    // [ui] E_INVALIDARG unless positive.
    HRESULT SetSampleRate(LONG lRate);

    // IAudioTransport
    BOOL IsPlaying() override { return m_bPlaying; }
    BOOL IsRecording() override { return m_bRecording; }
    BOOL IsRenderingOffline() override { return FALSE; }

    // [ui] The play and record flags as Play, Record and Stop leave them.
    void SetPlayState(BOOL bPlaying, BOOL bRecording)
    {
        m_bPlaying = bPlaying ? TRUE : FALSE;
        m_bRecording = bRecording ? TRUE : FALSE;
    }

    // [ui] The play-mode bits (bit 2: running to deliver input pulses to MIDI effects).
    HRESULT SetPlayMode(LONG lBits);
    LONG GetPlayMode() const { return m_lPlayMode; }

    // [ui] While playing and recording the disk reader is serviced at once. S_OK; the number
    // of calls is kept (GetDiskReaderKicks).
    HRESULT KickDiskReader();
    LONG GetDiskReaderKicks() const { return m_lKicks; }

    // [any] Nonzero when live input is restricted to tracks with an instrument.
    BOOL IsLiveInputForInstrumentsOnly() const { return FALSE; }

private:
    CMidiDoc* m_pDocument = nullptr;   // borrowed
    LONG m_lSampleRate = 44100;
    BOOL m_bPlaying = FALSE;
    BOOL m_bRecording = FALSE;
    LONG m_lPlayMode = 0;
    LONG m_lKicks = 0;
};

// [ui] The one transport, created on the first call (null when memory is exhausted).
CTransport* GetTransport();
// [ui] Deletes the transport (application exit).
void DestroyTransport();

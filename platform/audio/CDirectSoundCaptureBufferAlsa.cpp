/*
 * Runs a capture buffer whose halves are filled either by Run on its own thread or, while
 * m_bLinked is set, by the feeder of a play buffer. Start configures and starts the stream, links
 * if a matching play buffer is found, and only then sets m_bCapturing; Stop undoes this in
 * reverse. The application's Unlock marks what it has read, which CaptureHalf waits for before
 * overwriting a half. A failed transfer sets m_bLost, after which Start and Lock refuse.
 */
#include "CDirectSoundCaptureBufferAlsa.h"

#include "CDirectSoundBufferAlsa.h"
#include "DirectSoundCommon.h"

CDirectSoundCaptureBufferAlsa::CDirectSoundCaptureBufferAlsa(const WAVEFORMATEX& format, std::string statsName)
    : CDirectSoundCaptureBufferBase(format), m_stream(std::move(statsName))
{
}

CDirectSoundCaptureBufferAlsa::~CDirectSoundCaptureBufferAlsa()
{
    // The order matters: unlinking comes first so the feeder lets go of this buffer, and the
    // thread stops before the stream closes because Run uses the stream.
    Unlink();
    if (m_pPlay)
        m_pPlay->Release();
    m_thread.Stop();
    m_stream.Close();
}

HRESULT CDirectSoundCaptureBufferAlsa::Create(const std::string& pcmName, bool bViaPlug, LPCDSCBUFFERDESC pDesc,
                                              CDirectSoundCaptureBufferAlsa** ppBuffer)
{
    *ppBuffer = nullptr;
    if (!pDesc || pDesc->dwSize < sizeof(DSCBUFFERDESC) || !pDesc->lpwfxFormat)
        return DSERR_INVALIDPARAM;
    if (pDesc->dwFXCount)
        return DSERR_UNSUPPORTED;
    unsigned format = 0;
    const HRESULT check = DsCheckBuffer(pDesc->lpwfxFormat, pDesc->dwBufferBytes, &format);
    if (FAILED(check))
        return check;
    const WAVEFORMATEX& wave = *pDesc->lpwfxFormat;
    auto* buffer = new CDirectSoundCaptureBufferAlsa(wave, "capture " + pcmName);
    HRESULT hr = buffer->m_buffer.Init(pDesc->dwBufferBytes, wave.nBlockAlign) ? DS_OK : DSERR_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        hr = DsResultOf(buffer->m_stream.Open(pcmName, bViaPlug, true, format, wave.nChannels, wave.nSamplesPerSec, true));
    // The thread gets a bare pointer and no reference, so it does not keep the buffer alive; the
    // destructor stops it before the members go.
    if (SUCCEEDED(hr) && buffer->m_thread.Start([buffer] { buffer->Run(); }) != ERROR_SUCCESS)
        hr = DSERR_OUTOFMEMORY;
    if (FAILED(hr))
    {
        // Drops the only reference, the one the constructor starts with, so the destructor cleans
        // up whichever steps had succeeded.
        buffer->Release();
        return hr;
    }
    *ppBuffer = buffer;
    return DS_OK;
}

void* CDirectSoundCaptureBufferAlsa::QueryOwnInterface(REFIID riid)
{
    return riid == IID_IAudioStreamStats ? static_cast<IAudioStreamStats*>(this) : nullptr;
}

HRESULT CDirectSoundCaptureBufferAlsa::Unlock(LPVOID pv1, DWORD cb1, LPVOID pv2, DWORD cb2)
{
    const HRESULT hr = m_buffer.Unlock(pv1, cb1, pv2, cb2);
    if (SUCCEEDED(hr))
    {
        // Whoever captures into the buffer may go on.
        if (m_bLinked.load(std::memory_order_acquire))
        {
            if (CDirectSoundBufferAlsa* play = m_pPlay)
                play->Wake();
        }
        m_thread.Wake();
    }
    return hr;
}

HRESULT CDirectSoundCaptureBufferAlsa::Start(DWORD dwFlags)
{
    if (m_bLost.load(std::memory_order_acquire))
        return DSERR_BUFFERLOST;
    if (m_bCapturing.load())
    {
        // A Start while capturing changes only the looping flag; the cursor and stream go on
        // undisturbed.
        m_bLooping.store((dwFlags & DSCBSTART_LOOPING) != 0);
        return DS_OK;
    }
    // Runs on the buffer's own thread, which keeps the PCM to one thread; Run picks the call up
    // through RunPending.
    const DWORD error = m_thread.Call([&]() -> DWORD {
        if (!m_stream.IsConfigured())
        {
            // Done at the first Start only. With 4-byte frames and a first half of 1920 bytes,
            // HalfFrames() is 1920 / 4 = 480.
            const DWORD error = m_stream.Configure(HalfFrames(), 2);
            if (error != ERROR_SUCCESS)
                return error;
        }
        m_bWaiting = false;
        return m_stream.SetRunning(true);
    });
    if (error != ERROR_SUCCESS)
        return m_bLost.load() ? DSERR_BUFFERLOST : DSERR_GENERIC;
    m_bLooping.store((dwFlags & DSCBSTART_LOOPING) != 0);
    // In lockstep with a play buffer of the same rate and segment length, when one plays.
    if (CDirectSoundBufferAlsa* play = CDirectSoundBufferAlsa::FindPlaying(Rate(), HalfFrames()))
    {
        if (m_pPlay)
            m_pPlay->Release();
        m_pPlay = play;
        // Set before Link, so that an OnUnlinked coming straight after it is not overwritten. It
        // also precedes m_bCapturing, or Run could start capturing beside the feeder.
        m_bLinked.store(true, std::memory_order_release);
        if (!play->Link(this))
            Unlink();
    }
    m_bCapturing.store(true, std::memory_order_release);
    m_thread.Wake();
    return DS_OK;
}

HRESULT CDirectSoundCaptureBufferAlsa::Stop()
{
    // Capturing ends and the link is cut before the call below, so the stream is back with its own
    // thread when that thread stops it.
    m_bCapturing.store(false, std::memory_order_release);
    Unlink();
    m_thread.Call([this]() -> DWORD {
        m_stream.SetRunning(false);
        // A partly filled half is dropped. The cursor does not move, so the next Start fills the
        // same half from its beginning.
        m_halfDone = 0;
        return ERROR_SUCCESS;
    });
    return DS_OK;
}

void CDirectSoundCaptureBufferAlsa::Unlink()
{
    // The play buffer itself stays referenced until this buffer goes or links anew: Unlock
    // may still be waking its feeder.
    if (m_pPlay && m_bLinked.load(std::memory_order_acquire))
        m_pPlay->Unlink(this);
    m_bLinked.store(false, std::memory_order_release);
}

void CDirectSoundCaptureBufferAlsa::OnUnlinked()
{
    // Run idles while linked, so it must be woken to take over; m_halfDone is shared, so it
    // resumes within a half the feeder left unfinished.
    m_bLinked.store(false, std::memory_order_release);
    m_thread.Wake();
}

HRESULT CDirectSoundCaptureBufferAlsa::GetStreamStats(AUDIO_STREAM_STATS* pStats)
{
    return m_stream.Stats().Get(pStats);
}

void CDirectSoundCaptureBufferAlsa::Run()
{
    while (!m_thread.StopRequested())
    {
        // Drained before the work and flags are looked at: a wake that arrives later stays pending
        // and ends the next wait.
        m_thread.DrainWake();
        m_thread.RunPending();
        if (m_thread.StopRequested())
            break;
        if (!m_bCapturing.load(std::memory_order_acquire) || m_bLinked.load(std::memory_order_acquire) ||
            m_bLost.load(std::memory_order_acquire))
        {
            m_stream.IdleWait(m_thread.WakeFd(), -1);
            continue;
        }
        // Pending work makes CaptureHalf return early with m_halfDone kept, and the next round
        // resumes there. Its result can be ignored here, since a failure sets m_bLost and the loop
        // then idles.
        CaptureHalf(m_thread.WakeFd(), [this] { return m_thread.HasWork(); });
    }
}

/*
 * Plays the part of audio hardware for one client: RenderOneBuffer prepares the output, fills the
 * capture, calls the client and then records what it wrote. It is reached from the device thread
 * or, with kOnDemand, from RunBuffers. Open sizes the two buffers, Start picks the clock and Stop
 * ends the thread before Close gives the endpoints up. Pause, Resume and Stop set atomic flags and
 * signal m_hWake, and the thread reads the flags again after each wait. m_lock guards what the
 * test's side shares with rendering, and it is not held while the client runs.
 */
#include "CVirtualSoundCard.h"

#include "FileApi.h"
#include "PlatformClock.h"
#include "Synch.h"
#include "Threads.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
    void PutU16(std::vector<BYTE>& v, size_t at, DWORD x)
    {
        v[at] = static_cast<BYTE>(x);
        v[at + 1] = static_cast<BYTE>(x >> 8);
    }

    // Wave files are little-endian: 44100 (0xAC44) is stored as 44 AC 00 00.
    void PutU32(std::vector<BYTE>& v, size_t at, DWORD x)
    {
        for (int i = 0; i < 4; ++i)
            v[at + i] = static_cast<BYTE>(x >> (8 * i));
    }

    DWORD GetU32(const BYTE* p)
    {
        // The top byte is widened first, because shifting a value of 128 or more by 24 would
        // overflow an int.
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
    }

    // The 44-byte header of a PCM wave file in the layout (sizes filled in later).
    std::vector<BYTE> WaveHeader(const VirtualCardFormat& f, DWORD cbData)
    {
        std::vector<BYTE> h(44, 0);
        std::memcpy(&h[0], "RIFF", 4);
        // The RIFF size leaves out the file's first 8 bytes, so it is the other 36 header bytes
        // plus the data: 1764 data bytes give 1800.
        PutU32(h, 4, 36 + cbData);
        std::memcpy(&h[8], "WAVEfmt ", 8);
        PutU32(h, 16, 16);
        PutU16(h, 20, 1);
        PutU16(h, 22, f.outputChannels);
        PutU32(h, 24, f.rate);
        const DWORD nBlockAlign = static_cast<DWORD>(f.outputChannels) * f.sampleBytes;
        // Bytes per second: 44100 Hz with 2 channels of 2 bytes gives 176400.
        PutU32(h, 28, f.rate * nBlockAlign);
        PutU16(h, 32, nBlockAlign);
        PutU16(h, 34, static_cast<DWORD>(f.sampleBytes) * 8);
        std::memcpy(&h[36], "data", 4);
        PutU32(h, 40, cbData);
        return h;
    }

    BOOL WriteAll(HANDLE hFile, const void* pData, DWORD cb)
    {
        DWORD cbDone = 0;
        // A short write counts as a failure too.
        return WriteFile(hFile, pData, cb, &cbDone, nullptr) && cbDone == cb;
    }
}

DWORD CVirtualSoundCard::CapsBitOf(const WAVEFORMATEX& wave)
{
    static constexpr DWORD kRates[6] = {11025, 22050, 44100, 48000, 88200, 96000};
    int nContainer = -1;
    // The container size comes from the block align, which tells 24 bits packed in 3 bytes from 24
    // bits held in 4. Zero channels give 0, which matches no container, so the result is 0.
    const int nSampleBytes = wave.nChannels ? wave.nBlockAlign / wave.nChannels : 0;
    if (wave.wBitsPerSample == 16 && nSampleBytes == 2)
        nContainer = 0;
    else if (wave.wBitsPerSample == 24 && nSampleBytes == 3)
        nContainer = 1;
    else if (wave.wBitsPerSample == 24 && nSampleBytes == 4)
        nContainer = 2;
    else if (wave.wBitsPerSample == 32 && nSampleBytes == 4)
        nContainer = 3;
    for (int nRate = 0; nRate < 6 && nContainer >= 0; ++nRate)
    {
        // Four bits per rate, one for each container: 44100 Hz is rate 2, so 16 bits give bit 8
        // (0x100) and 24 bits in 4 bytes give bit 10 (0x400).
        if (kRates[nRate] == wave.nSamplesPerSec)
            return 1u << (nRate * 4 + nContainer);
    }
    return 0;
}

CVirtualSoundCard::CVirtualSoundCard() = default;

CVirtualSoundCard::~CVirtualSoundCard()
{
    // The device thread must have ended before the wave file is closed, as it writes to that file.
    // m_format outlives Close, so the final header can still be built from it.
    Stop(INFINITE);
    Close();
    std::lock_guard<std::mutex> lock(m_lock);
    CloseWaveFile();
}

void CVirtualSoundCard::AddOutput(const VirtualCardEndpoint& endpoint)
{
    m_outputs.push_back(endpoint);
}

void CVirtualSoundCard::AddInput(const VirtualCardEndpoint& endpoint)
{
    m_inputs.push_back(endpoint);
}

void CVirtualSoundCard::ClearEndpoints()
{
    m_outputs.clear();
    m_inputs.clear();
}

int CVirtualSoundCard::GetOutputCount() const
{
    return static_cast<int>(m_outputs.size());
}

int CVirtualSoundCard::GetInputCount() const
{
    return static_cast<int>(m_inputs.size());
}

BOOL CVirtualSoundCard::GetOutput(int nIndex, VirtualCardEndpoint* pEndpoint) const
{
    if (!pEndpoint || nIndex < 0 || nIndex >= GetOutputCount())
        return FALSE;
    *pEndpoint = m_outputs[nIndex];
    return TRUE;
}

BOOL CVirtualSoundCard::GetInput(int nIndex, VirtualCardEndpoint* pEndpoint) const
{
    if (!pEndpoint || nIndex < 0 || nIndex >= GetInputCount())
        return FALSE;
    *pEndpoint = m_inputs[nIndex];
    return TRUE;
}

// A null name finds nothing; of endpoints with the same name the first one wins.
int CVirtualSoundCard::FindOutput(LPCWSTR pszName) const
{
    for (size_t i = 0; pszName && i < m_outputs.size(); ++i)
    {
        if (m_outputs[i].name == pszName)
            return static_cast<int>(i);
    }
    return -1;
}

int CVirtualSoundCard::FindInput(LPCWSTR pszName) const
{
    for (size_t i = 0; pszName && i < m_inputs.size(); ++i)
    {
        if (m_inputs[i].name == pszName)
            return static_cast<int>(i);
    }
    return -1;
}

void CVirtualSoundCard::SetFault(int nSlot, HRESULT hr, int nErrorCode, LPCWSTR pszArgument, int nTimes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Replaces a fault already set for the slot, together with what was left of its count.
    m_faults[nSlot] = Fault{hr, nErrorCode, pszArgument ? std::u16string(pszArgument) : std::u16string(), nTimes};
}

void CVirtualSoundCard::ClearFaults()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_faults.clear();
}

BOOL CVirtualSoundCard::TakeFault(int nSlot)
{
    HRESULT hr = S_OK;
    int nCode = -1;
    std::u16string argument;
    return TakeFault(nSlot, &hr, &nCode, &argument);
}

BOOL CVirtualSoundCard::TakeFault(int nSlot, HRESULT* phr, int* pnErrorCode, std::u16string* pArgument)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_faults.find(nSlot);
    if (it == m_faults.end())
        return FALSE;
    if (phr)
        *phr = it->second.hr;
    if (pnErrorCode)
        *pnErrorCode = it->second.nErrorCode;
    if (pArgument)
        *pArgument = it->second.argument;
    // With a count of 2 the first call leaves 1, the second removes the entry and still reports
    // the fault, and the third finds none. A count that is not above zero never runs down, so the
    // fault stays until it is replaced or cleared.
    if (it->second.nTimes > 0 && --it->second.nTimes == 0)
        m_faults.erase(it);
    return TRUE;
}

void CVirtualSoundCard::PlayIntoMemory(size_t cbLimit)
{
    std::lock_guard<std::mutex> lock(m_lock);
    CloseWaveFile();
    m_cbPlayedLimit = cbLimit;
    m_played.clear();
    // Reserving ahead spares the rendering thread most reallocations; the cap keeps a huge limit
    // from claiming that much memory at once.
    m_played.reserve(std::min<size_t>(cbLimit, 64 * 1024 * 1024));
}

HRESULT CVirtualSoundCard::PlayIntoWaveFile(LPCWSTR pszPath)
{
    if (!pszPath)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    CloseWaveFile();
    // Nothing more is kept in memory from here on, even when creating the file fails; bytes
    // already kept stay until TakePlayed.
    m_cbPlayedLimit = 0;
    HANDLE hFile = CreateFile(pszPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    // A placeholder that reserves the 44 bytes, since the stream's layout and length may not be
    // known yet; CloseWaveFile overwrites it.
    std::vector<BYTE> header = WaveHeader(m_format, 0);
    if (!WriteAll(hFile, header.data(), static_cast<DWORD>(header.size())))
    {
        CloseHandle(hFile);
        return E_FAIL;
    }
    m_hWave = hFile;
    m_strWavePath = pszPath;
    m_cbWaveData = 0;
    return S_OK;
}

// The caller holds m_lock. Does nothing without an open file, so it can be called ahead of any
// change of target. The layout written is that of the latest Open.
void CVirtualSoundCard::CloseWaveFile()
{
    if (m_hWave == INVALID_HANDLE_VALUE)
        return;
    // The header again, with the sizes and the layout of the stream that was played.
    std::vector<BYTE> header = WaveHeader(m_format, m_cbWaveData);
    if (SetFilePointer(m_hWave, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER)
        WriteAll(m_hWave, header.data(), static_cast<DWORD>(header.size()));
    CloseHandle(m_hWave);
    m_hWave = INVALID_HANDLE_VALUE;
}

size_t CVirtualSoundCard::GetPlayedBytes() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_played.size();
}

std::vector<BYTE> CVirtualSoundCard::TakePlayed()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<BYTE> out;
    out.swap(m_played);
    // Gives the emptied store its old capacity back, so the next buffers append without growing it
    // step by step. The limit counts from zero again.
    m_played.reserve(out.capacity());
    return out;
}

void CVirtualSoundCard::CaptureFromMemory(const std::vector<BYTE>& data, BOOL bLoop)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_captureSource = data;
    m_nCapturePos = 0;
    m_bCaptureLoop = bLoop;
}

HRESULT CVirtualSoundCard::CaptureFromWaveFile(LPCWSTR pszPath, BOOL bLoop)
{
    if (!pszPath)
        return E_POINTER;
    // The file is read and parsed without m_lock, because CaptureFromMemory takes it at the end
    // and the mutex is not recursive. A failure on the way leaves the earlier capture source in
    // place.
    HANDLE hFile = CreateFile(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    LARGE_INTEGER size{};
    std::vector<BYTE> file;
    BOOL bRead = GetFileSizeEx(hFile, &size) && size.QuadPart < 0x7FFFFFFF;
    if (bRead)
    {
        file.resize(static_cast<size_t>(size.QuadPart));
        DWORD cbDone = 0;
        bRead = ReadFile(hFile, file.data(), static_cast<DWORD>(file.size()), &cbDone, nullptr) && cbDone == file.size();
    }
    CloseHandle(hFile);
    if (!bRead || file.size() < 12 || std::memcmp(&file[0], "RIFF", 4) != 0 || std::memcmp(&file[8], "WAVE", 4) != 0)
        return E_FAIL;
    // The first "data" chunk, bounded by the file.
    size_t pos = 12;
    while (pos + 8 <= file.size())
    {
        const DWORD cbChunk = GetU32(&file[pos + 4]);
        const size_t cbAvailable = file.size() - (pos + 8);
        if (std::memcmp(&file[pos], "data", 4) == 0)
        {
            // A chunk that claims more than the file holds is cut: 1000 bytes announced with 600
            // left give 600. The format chunk is skipped like any other, so the bytes are used as
            // they stand, in the open input layout.
            const size_t cb = std::min<size_t>(cbChunk, cbAvailable);
            CaptureFromMemory(std::vector<BYTE>(file.begin() + pos + 8, file.begin() + pos + 8 + cb), bLoop);
            return S_OK;
        }
        if (cbChunk > cbAvailable)
            break;
        // Chunks start at even offsets, so an odd size is followed by one padding byte: a 5-byte
        // chunk moves the position by 14.
        pos += 8 + cbChunk + (cbChunk & 1);
    }
    return E_FAIL;
}

HRESULT CVirtualSoundCard::Open(int nOutput, int nInput, const VirtualCardFormat& format)
{
    if (m_bOpen)
        return E_UNEXPECTED;
    const bool bSampleBytes = format.sampleBytes == 2 || format.sampleBytes == 3 || format.sampleBytes == 4;
    // A negative input is valid and means no capture; a negative output is refused.
    if (nOutput < 0 || nOutput >= GetOutputCount() || nInput >= GetInputCount() || format.rate == 0 || !bSampleBytes ||
        format.outputChannels == 0 || format.frames <= 0 || (nInput >= 0 && format.inputChannels == 0))
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    m_format = format;
    if (nInput < 0)
        m_format.inputChannels = 0;
    m_nOutput = nOutput;
    m_nInput = nInput;
    // One period of interleaved samples: 441 frames of 2 channels at 2 bytes are 1764 bytes.
    // Without an input the channel count is 0, which leaves m_capture empty, and that is what
    // makes the client receive a null capture pointer.
    m_output.assign(static_cast<size_t>(m_format.frames) * m_format.outputChannels * m_format.sampleBytes, 0);
    m_capture.assign(static_cast<size_t>(m_format.frames) * m_format.inputChannels * m_format.sampleBytes, 0);
    // Set after the buffers have their sizes, so GetOutputBufferBytes does not report a size from
    // before.
    m_bOpen = TRUE;
    return S_OK;
}

void CVirtualSoundCard::Close()
{
    if (IsRunning())
        Stop(INFINITE);
    m_nOutput = -1;
    m_nInput = -1;
    m_bOpen = FALSE;  // the last this touches: a closed card may go
}

UINT CVirtualSoundCard::GetOutputBufferBytes() const
{
    return m_bOpen ? static_cast<UINT>(m_output.size()) : 0;
}

HRESULT CVirtualSoundCard::Start(IVirtualCardClient* pClient)
{
    if (!pClient)
        return E_POINTER;
    if (!m_bOpen || IsRunning())
        return E_UNEXPECTED;
    // The client and the flags must be in place before the thread exists, as its loop reads them
    // at once.
    m_pClient = pClient;
    m_bStop.store(FALSE, std::memory_order_release);
    m_bPaused.store(FALSE, std::memory_order_release);
    m_bRunning.store(TRUE, std::memory_order_release);
    if (m_eClock == kOnDemand)
        return S_OK;
    m_hWake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (m_hWake)
        m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    // Reached with no thread when either the event or the thread could not be created; the running
    // flag is taken back so that a later Start is accepted.
    if (!m_hThread)
    {
        if (m_hWake)
            CloseHandle(m_hWake);
        m_hWake = nullptr;
        m_bRunning.store(FALSE, std::memory_order_release);
        return E_FAIL;
    }
    SetThreadPriority(m_hThread, THREAD_PRIORITY_TIME_CRITICAL);
    return S_OK;
}

// Not to be called from OnCardBuffer on the device thread, which would then wait for its own end.
HRESULT CVirtualSoundCard::Stop(DWORD dwTimeoutMs)
{
    if (!IsRunning())
        return S_FALSE;
    HRESULT hr = S_OK;
    m_bStop.store(TRUE, std::memory_order_release);
    if (m_hThread)
    {
        // Ends a wait for a deadline or for the end of a pause early, so the thread sees the stop
        // flag without delay.
        SetEvent(m_hWake);
        if (WaitForSingleObject(m_hThread, dwTimeoutMs) != WAIT_OBJECT_0)
        {
            // The bounded wait ran out; the thread is still joined before the card goes.
            hr = S_FALSE;
            WaitForSingleObject(m_hThread, INFINITE);
        }
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    if (m_hWake)
        CloseHandle(m_hWake);
    m_hWake = nullptr;
    m_bRunning.store(FALSE, std::memory_order_release);
    m_bPaused.store(FALSE, std::memory_order_release);
    // Cleared only after the join, since a buffer still under way uses the pointer.
    m_pClient = nullptr;
    return hr;
}

// Does not wait for the device thread: a buffer already under way still reaches the client after
// this returns.
HRESULT CVirtualSoundCard::Pause()
{
    if (!IsRunning() || IsPaused())
        return S_FALSE;
    m_bPaused.store(TRUE, std::memory_order_release);
    if (m_hWake)
        SetEvent(m_hWake);
    return S_OK;
}

HRESULT CVirtualSoundCard::Resume()
{
    if (!IsRunning() || !IsPaused())
        return S_FALSE;
    m_bPaused.store(FALSE, std::memory_order_release);
    // A paused thread waits without a time limit, so without this signal it would not notice the
    // resume.
    if (m_hWake)
        SetEvent(m_hWake);
    return S_OK;
}

LONG CVirtualSoundCard::RunBuffers(LONG lCount)
{
    LONG lRun = 0;
    // The state is checked before each buffer, so a client that pauses or stops the card from its
    // callback ends the loop. With a device thread the result is 0, which keeps two threads from
    // rendering at once.
    while (lRun < lCount && IsRunning() && !IsPaused() && !m_hThread)
    {
        RenderOneBuffer();
        ++lRun;
    }
    return lRun;
}

// The count runs on across restarts, so to wait for n more buffers, add n to the current count.
BOOL CVirtualSoundCard::WaitForBuffers(LONG lCount, DWORD dwRealMs) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_counted.wait_for(lock, std::chrono::milliseconds(dwRealMs), [&] { return GetBufferCount() >= lCount; })
               ? TRUE
               : FALSE;
}

DWORD WINAPI CVirtualSoundCard::ThreadProc(LPVOID pParameter)
{
    static_cast<CVirtualSoundCard*>(pParameter)->RunThread();
    return 0;
}

void CVirtualSoundCard::RunThread()
{
    const LONGLONG llPeriodNumerator = static_cast<LONGLONG>(m_format.frames) * PlatformClock::kPerSecond;
    LONGLONG llBase = PlatformClock::Now();
    LONGLONG llBuffers = 0;
    while (!m_bStop.load(std::memory_order_acquire))
    {
        if (m_bPaused.load(std::memory_order_acquire))
        {
            // Any signal ends this wait, also one left over from the pause itself; the loop then
            // checks the flags again and waits once more if still paused. Taking a new base
            // afterwards keeps the paused time from being made up in a burst of buffers.
            WaitForSingleObject(m_hWake, INFINITE);
            // The stream resumes from now.
            llBase = PlatformClock::Now();
            llBuffers = 0;
            continue;
        }
        if (m_eClock == kDeadlines)
        {
            // The absolute deadline of the next buffer: one period per buffer from the start.
            const LONGLONG llDue = llBase + (llBuffers + 1) * llPeriodNumerator / m_format.rate;
            const LONGLONG llNow = PlatformClock::Now();
            if (llNow < llDue)
            {
                // Rounded up to whole milliseconds: 0.2 ms left would otherwise become a wait of
                // 0, and the loop would spin until the deadline.
                const LONGLONG llWaitMs = (llDue - llNow + PlatformClock::kPerMillisecond - 1) / PlatformClock::kPerMillisecond;
                WaitForSingleObject(m_hWake, static_cast<DWORD>(std::min<LONGLONG>(llWaitMs, 0x7FFFFFFF)));
                // Back to the top instead of rendering, because the wait may have ended through a
                // stop or pause, or before the deadline.
                continue;
            }
        }
        RenderOneBuffer();
        ++llBuffers;
    }
}

void CVirtualSoundCard::FillCapture()
{
    if (m_capture.empty())
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    size_t nDone = 0;
    while (nDone < m_capture.size())
    {
        if (m_nCapturePos >= m_captureSource.size())
        {
            // The check for an empty source matters when looping: without it the position would be
            // reset forever and no byte copied.
            if (!m_bCaptureLoop || m_captureSource.empty())
                break;
            m_nCapturePos = 0;
        }
        // Copies up to the end of the buffer or of the source, whichever is nearer. A looped
        // source of 400 bytes fills a 1000-byte buffer with 400, 400 and 200, and the next buffer
        // goes on at position 200. Without looping, 400 bytes are copied and 600 become silence.
        const size_t n = std::min(m_capture.size() - nDone, m_captureSource.size() - m_nCapturePos);
        std::memcpy(&m_capture[nDone], &m_captureSource[m_nCapturePos], n);
        nDone += n;
        m_nCapturePos += n;
    }
    std::fill(m_capture.begin() + static_cast<std::ptrdiff_t>(nDone), m_capture.end(), 0);
}

void CVirtualSoundCard::RenderOneBuffer()
{
    std::fill(m_output.begin(), m_output.end(), m_bFill);
    FillCapture();
    // Called without m_lock, so the client may use card methods that take it, such as TakeFault.
    m_pClient->OnCardBuffer(m_output.data(), m_capture.empty() ? nullptr : m_capture.data(),
                            static_cast<UINT>(m_output.size()), m_format.frames);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_hWave != INVALID_HANDLE_VALUE)
        {
            if (WriteAll(m_hWave, m_output.data(), static_cast<DWORD>(m_output.size())))
                m_cbWaveData += static_cast<DWORD>(m_output.size());
        }
        else if (m_played.size() < m_cbPlayedLimit)
        {
            // The last buffer is kept in part: with a limit of 1000 and 900 bytes stored, 100
            // bytes of it are added.
            const size_t n = std::min(m_output.size(), m_cbPlayedLimit - m_played.size());
            m_played.insert(m_played.end(), m_output.begin(), m_output.begin() + static_cast<std::ptrdiff_t>(n));
        }
        // Counted after the data is stored, so whoever sees the count finds the buffer's bytes
        // there. Counting under the lock keeps WaitForBuffers from missing the notification
        // between its check and its sleep.
        m_lBuffers.fetch_add(1, std::memory_order_acq_rel);
    }
    m_counted.notify_all();
}

// The level-history recorder of CVUMeterServer: the IVUMeterHistory operations, the record step
// the render thread runs for each committed frame, and the deferred writes of the schedule
// thread.

#include "CVUMeterServer.h"

#include "CCritSecLock.h"
#include "CScheduleThread.h"
#include "IVUMeter.h"
#include "Memory.h"
#include "OsVersion.h"
#include "Synch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// The largest LONGLONG serves as the capture start while no capture runs. No frame can start after
// it, so the test frame.start > m_captureStart in CaptureFrame then finds no gap to fill.
constexpr LONGLONG kNoCapture = 0x7FFFFFFFFFFFFFFFLL;
// The capture timer's period while no buffer waits: it stays dormant.
constexpr int kDormantMs = 10000000;
// How long a transfer that the system reports pending may take.
constexpr DWORD kTransferWaitMs = 5000;

// The platform is asked once whether it is of the NT family, which transfers overlapped.
BOOL IsNtFamily()
{
    static const BOOL nt = [] {
        OSVERSIONINFOW info{};
        // GetVersionEx checks this size and fails without it. A failed call counts as not NT, and
        // the recorder then opens its file without overlapped transfers.
        info.dwOSVersionInfoSize = sizeof(info);
        return GetVersionEx(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT ? TRUE : FALSE;
    }();
    return nt;
}

OVERLAPPED* MakeOverlapped()
{
    OVERLAPPED* overlapped = new (std::nothrow) OVERLAPPED{};
    if (overlapped == nullptr)
        return nullptr;
    // Manual reset: the event stays signalled after the wait in Transfer, which resets it before
    // the next transfer. A record without an event is not handed out, so callers need only test
    // the pointer.
    overlapped->hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (overlapped->hEvent == nullptr)
    {
        delete overlapped;
        return nullptr;
    }
    return overlapped;
}

void FreeOverlapped(OVERLAPPED*& overlapped)
{
    if (overlapped == nullptr)
        return;
    if (overlapped->hEvent != nullptr)
        CloseHandle(overlapped->hEvent);
    delete overlapped;
    overlapped = nullptr;
}

// VirtualAlloc returns page-aligned, zeroed memory. The alignment matters because the history file
// is opened with FILE_FLAG_NO_BUFFERING, which needs aligned addresses, sizes and offsets. Returns
// null when memory is short.
BYTE* AllocateBuffer(LONG bytes)
{
    return static_cast<BYTE*>(VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_COMMIT, PAGE_READWRITE));
}

// Takes the pointer by reference and clears it, so a second call does nothing. MEM_RELEASE
// requires the size 0 and gives back the whole allocation.
void FreeBuffer(BYTE*& buffer)
{
    if (buffer != nullptr)
        VirtualFree(buffer, 0, MEM_RELEASE);
    buffer = nullptr;
}

void CloseFile(HANDLE& h)
{
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
}

// Moves bytes at offset, overlapped when a record is given (a pending transfer is waited for),
// else from the file pointer set first. TRUE when every byte moved.
BOOL Transfer(BOOL write, HANDLE h, OVERLAPPED* overlapped, BYTE* buffer, LONG bytes, LONGLONG offset)
{
    DWORD done = 0;
    BOOL ok = FALSE;
    if (overlapped != nullptr)
    {
        ResetEvent(overlapped->hEvent);
        // The 64-bit offset is split into halves: 0x100002000 gives Offset 0x2000 and OffsetHigh
        // 1.
        overlapped->Offset = static_cast<DWORD>(offset);
        overlapped->OffsetHigh = static_cast<DWORD>(offset >> 32);
        ok = write ? WriteFile(h, buffer, static_cast<DWORD>(bytes), &done, overlapped)
                   : ReadFile(h, buffer, static_cast<DWORD>(bytes), &done, overlapped);
        if (!ok && GetLastError() == ERROR_IO_PENDING)
        {
            if (WaitForSingleObject(overlapped->hEvent, kTransferWaitMs) != WAIT_OBJECT_0)
            {
                CancelIo(h);
                return FALSE;
            }
            ok = GetOverlappedResult(h, overlapped, &done, FALSE);
        }
    }
    else
    {
        LARGE_INTEGER at;
        at.QuadPart = offset;
        ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
        if (ok)
            ok = write ? WriteFile(h, buffer, static_cast<DWORD>(bytes), &done, nullptr)
                       : ReadFile(h, buffer, static_cast<DWORD>(bytes), &done, nullptr);
    }
    return ok && done == static_cast<DWORD>(bytes);
}
} // namespace

// The exchange takes the id and leaves 0 in one step, so two callers cannot both remove the timer.
// From then on OnScheduleTimer ignores a late tick and AppendRecord writes full buffers itself.
void CVUMeterServer::RemoveCaptureTimer()
{
    // Never with m_recorderLock held: the timer's callback takes it under the schedule lock.
    // Once RemoveTimer has the schedule lock no callback of this timer runs any more.
    int id = m_timerId.exchange(0);
    if (id != 0)
        CScheduleThread::GetInstance().RemoveTimer(id);
}

// Also cleans up after a StartRecording that failed halfway, since each step accepts a member that
// was not set. Both handles must be closed before DeleteFile: they were opened without delete
// sharing, so the deletion would fail while one is open.
void CVUMeterServer::CloseHistoryFile()
{
    CloseFile(m_hWrite);
    CloseFile(m_hRead);
    FreeOverlapped(m_pReadOverlapped);
    FreeOverlapped(m_pWriteOverlapped);
    if (!m_fileName.empty())
        DeleteFile(m_fileName.c_str());
    m_fileName.clear();
}

// m_fill and m_pending own nothing: they point at m_bufferA or m_bufferB. They are cleared, not
// freed, and AppendRecord refuses to work while m_fill is null.
void CVUMeterServer::FreeHistoryBuffers()
{
    FreeBuffer(m_bufferA);
    FreeBuffer(m_bufferB);
    FreeBuffer(m_readCache);
    m_fill = nullptr;
    m_pending = nullptr;
}

// Takes m_csServer before m_csReader, as StopRecording and RewindRecording do; keep that order, or
// two callers can deadlock. Returns S_FALSE and changes nothing while a recording already runs.
// Recording alone stores no levels: frames are taken once BeginCapture has been called.
HRESULT CVUMeterServer::StartRecording(int pages, int decimation, const WCHAR* directory)
{
    CCritSecLock server(&m_csServer);
    CCritSecLock reader(&m_csReader);
    if (m_recording)
        return S_FALSE;
    if (directory == nullptr)
        return E_INVALIDARG;
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const LONG page = static_cast<LONG>(info.dwPageSize);
    // A buffer must hold a record, and a record count is taken modulo the decimation.
    if (pages < 1 || decimation < 1 || pages > 0x7FFFFFFF / page || static_cast<LONGLONG>(m_channels) * 4 > static_cast<LONGLONG>(pages) * page)
        return E_INVALIDARG;
    // The checks above keep pages * page within a LONG: with 4096-byte pages the limit is 524287
    // pages. They also rule out a decimation of 0, by which RecordFrame would divide.
    m_pagesPerBuffer = pages;
    m_decimation = decimation;
    m_written = 0;
    m_sinceCapture = 0;
    m_captureStart = kNoCapture;
    CloseHistoryFile();
    FreeHistoryBuffers();
    WCHAR fileName[MAX_PATH] = {};
    if (GetTempFileName(directory, u"", 0, fileName) == 0)
        return E_FAIL;
    // GetTempFileName has already created the file. Keeping its name now lets each later failure
    // path delete it through CloseHistoryFile.
    m_fileName = fileName;
    DWORD overlappedFlag = 0;
    if (IsNtFamily())
    {
        // Reads and writes get a record each, because a read for ReadRecords can be in flight
        // while another thread writes a full buffer.
        m_pReadOverlapped = MakeOverlapped();
        m_pWriteOverlapped = MakeOverlapped();
        if (m_pReadOverlapped == nullptr || m_pWriteOverlapped == nullptr)
        {
            CloseHistoryFile();
            return E_OUTOFMEMORY;
        }
        overlappedFlag = FILE_FLAG_OVERLAPPED;
    }
    // The read handle is opened first and must share writing, or the open for writing below would
    // fail. The write handle shares reading for the same reason.
    m_hRead = CreateFile(m_fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                         FILE_FLAG_NO_BUFFERING | FILE_ATTRIBUTE_NORMAL | overlappedFlag, nullptr);
    if (m_hRead != INVALID_HANDLE_VALUE)
        m_hWrite = CreateFile(m_fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING | FILE_ATTRIBUTE_NORMAL | overlappedFlag, nullptr);
    if (m_hRead == INVALID_HANDLE_VALUE || m_hWrite == INVALID_HANDLE_VALUE)
    {
        CloseHistoryFile();
        return E_FAIL;
    }
    m_bufferBytes = pages * page;
    m_recordBytes = m_channels * 4;
    // Whole records only: 6 channels make 24 bytes, so a 4096-byte buffer holds 170 records and
    // its last 16 bytes stay zero. With no channels the count is 0, which WriteHistoryBuffer and
    // ReadRecords check before dividing.
    m_recordsPerBuffer = m_recordBytes > 0 ? m_bufferBytes / m_recordBytes : 0;
    m_bufferA = AllocateBuffer(m_bufferBytes);
    m_bufferB = AllocateBuffer(m_bufferBytes);
    m_readCache = AllocateBuffer(m_bufferBytes);
    try
    {
        m_accumulator.assign(static_cast<size_t>(m_channels), 0.0f);
    }
    catch (...)
    {
        // No return here: the buffers are now null, so the test below reports E_OUTOFMEMORY and
        // closes the file as well.
        FreeHistoryBuffers();
    }
    if (m_bufferA == nullptr || m_bufferB == nullptr || m_readCache == nullptr)
    {
        FreeHistoryBuffers();
        CloseHistoryFile();
        return E_OUTOFMEMORY;
    }
    std::memset(m_bufferA, 0, static_cast<size_t>(m_bufferBytes));
    std::memset(m_bufferB, 0, static_cast<size_t>(m_bufferBytes));
    std::memset(m_readCache, 0, static_cast<size_t>(m_bufferBytes));
    m_fill = m_bufferA;
    m_pending = nullptr;
    m_usedBytes = 0;
    m_currentFirst = 0;
    // -1 marks the read cache as empty, so the first read of an older record goes to the file.
    m_cacheFirst = -1;
    // The low bit keeps the seed from being 0, a state the shifts and XORs in AppendRecord could
    // never leave. The address gives each meter its own sequence of delays.
    m_randomState = static_cast<UINT>(reinterpret_cast<UINT_PTR>(this) >> 4) | 1u;
    // Set last, when file, buffers and counters are ready for whoever sees the flag.
    m_recorderLock.Lock();
    m_recording = TRUE;
    m_recorderLock.Unlock();
    return S_OK;
}

// Works in three steps: clear the flag under m_recorderLock, remove the timer without that lock,
// then take it again to free file and buffers. The timer must be gone before the buffers are,
// since its callback writes from them. m_written is kept, so GetRecordCount still gives the last
// count until the next start or rewind.
HRESULT CVUMeterServer::StopRecording()
{
    CCritSecLock server(&m_csServer);
    CCritSecLock reader(&m_csReader);
    m_recorderLock.Lock();
    if (!m_recording)
    {
        m_recorderLock.Unlock();
        return S_FALSE;
    }
    m_recording = FALSE;
    m_captureUsers = 0;
    m_recorderLock.Unlock();
    RemoveCaptureTimer();
    // A pending buffer is dropped with the file.
    m_recorderLock.Lock();
    CloseHistoryFile();
    FreeHistoryBuffers();
    m_usedBytes = 0;
    m_currentFirst = 0;
    m_recorderLock.Unlock();
    m_captureStart = kNoCapture;
    UpdateMode();
    return S_OK;
}

// Starts again at record 0 in the same file. The file is not truncated: with m_written at 0 its
// old contents are out of reach of ReadRecords, and new buffers overwrite them from offset 0.
HRESULT CVUMeterServer::RewindRecording()
{
    CCritSecLock server(&m_csServer);
    CCritSecLock reader(&m_csReader);
    if (!m_recording)
        return S_FALSE;
    RemoveCaptureTimer();
    m_recorderLock.Lock();
    m_written = 0;
    m_sinceCapture = 0;
    m_fill = m_bufferA;
    std::memset(m_bufferA, 0, static_cast<size_t>(m_bufferBytes));
    std::memset(m_bufferB, 0, static_cast<size_t>(m_bufferBytes));
    std::memset(m_readCache, 0, static_cast<size_t>(m_bufferBytes));
    m_pending = nullptr;
    m_usedBytes = 0;
    m_currentFirst = 0;
    std::fill(m_accumulator.begin(), m_accumulator.end(), 0.0f);
    m_cacheFirst = -1;
    m_recorderLock.Unlock();
    if (m_pWriteOverlapped == nullptr)
    {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        if (!SetFilePointerEx(m_hWrite, zero, nullptr, FILE_BEGIN))
            return E_ACCESSDENIED;
    }
    return S_OK;
}

// Both answers are success codes, so compare with S_OK; SUCCEEDED does not tell them apart.
HRESULT CVUMeterServer::IsRecording()
{
    m_recorderLock.Lock();
    BOOL recording = m_recording;
    m_recorderLock.Unlock();
    return recording ? S_OK : S_FALSE;
}

HRESULT CVUMeterServer::GetChannelCount(int* pCount)
{
    if (pCount == nullptr)
        return E_POINTER;
    *pCount = m_channels;
    return S_OK;
}

// The time one record covers: a frame period of 100 and a decimation of 4 give 400.
HRESULT CVUMeterServer::GetRecordDuration(LONGLONG* pDuration)
{
    if (pDuration == nullptr)
        return E_POINTER;
    *pDuration = m_decimation * m_framePeriod;
    return S_OK;
}

HRESULT CVUMeterServer::GetRecordCount(LONGLONG* pCount)
{
    if (pCount == nullptr)
        return E_POINTER;
    *pCount = m_written;
    return S_OK;
}

HRESULT CVUMeterServer::GetPagesPerBuffer(int* pPages)
{
    if (pPages == nullptr)
        return E_INVALIDARG;
    *pPages = m_pagesPerBuffer;
    return S_OK;
}

// Captures are counted, and the first one adds the timer. If AddTimer fails, m_timerId stays 0 and
// the capture still works, with AppendRecord writing each full buffer on the spot. A further call
// while one is open sets the start time anew and lets the next frame fill a gap again.
HRESULT CVUMeterServer::BeginCapture(LONGLONG start, LONGLONG* pWritten)
{
    CCritSecLock server(&m_csServer);
    if (!m_recording)
        return S_FALSE;
    const HRESULT hr = EnsureHistory();
    if (FAILED(hr))
        return hr;
    if (m_captureUsers == 0)
    {
        // Dormant until a full buffer arms it.
        int id = 0;
        if (CScheduleThread::GetInstance().AddTimer(this, kDormantMs, &id, FALSE))
            m_timerId = id;
    }
    m_captureStart = start;
    ++m_captureUsers;
    m_sinceCapture = 0;
    m_gapOpen = TRUE;
    // RecordFrame stores the peak levels, so a mode of 0 is raised to peak for the capture;
    // UpdateMode runs again when the last capture ends.
    if (m_mode == 0)
        m_mode = VU_MODE_PEAK;
    if (pWritten != nullptr)
        *pWritten = m_written;
    return S_OK;
}

HRESULT CVUMeterServer::EndCapture(LONGLONG* pWritten)
{
    CCritSecLock server(&m_csServer);
    if (!m_recording)
        return S_FALSE;
    // The test keeps the count from going below zero when a capture is ended after StopRecording
    // has reset it and a new recording has begun.
    if (m_captureUsers > 0)
        --m_captureUsers;
    if (pWritten != nullptr)
        *pWritten = m_written;
    if (m_captureUsers == 0)
    {
        RemoveCaptureTimer();
        m_captureStart = kNoCapture;
        UpdateMode();
    }
    return S_OK;
}

void CVUMeterServer::CaptureFrame(const CVUMeterFrame& frame)
{
    if (!IsCapturing() || m_channels <= 0 || m_recordBytes == 0)
        return;
    // The first frame of a capture that starts after the capture's time: the records of the
    // time between are empty, one for each decimation frame periods.
    if (m_gapOpen)
    {
        m_gapOpen = FALSE;
        if (frame.start > m_captureStart && m_framePeriod > 0)
        {
            double span = static_cast<double>(m_framePeriod) * m_decimation;
            // Rounded to the nearest record: a period of 100 and a decimation of 4 give a span of
            // 400, so a gap of 900 is 2.25 records and adds 2, while 1000 is 2.5 and adds 3.
            LONGLONG gap = static_cast<LONGLONG>(std::floor(static_cast<double>(frame.start - m_captureStart) / span + 0.5));
            std::fill(m_accumulator.begin(), m_accumulator.end(), 0.0f);
            for (LONGLONG i = 0; i < gap; ++i)
            {
                if (FAILED(AppendRecord()))
                    return;
            }
        }
    }
    RecordFrame(frame.levels.data());
}

// Folds one frame into the accumulator and appends a record when the decimation is reached;
// S_FALSE also means that the frame was only accumulated. Null levels count as silence.
HRESULT CVUMeterServer::RecordFrame(const CVUMeterLevel* levels)
{
    if (!m_recording)
        return S_FALSE;
    if (m_hWrite == INVALID_HANDLE_VALUE || m_fill == nullptr)
        return E_ACCESSDENIED;
    const int channels = std::min(m_channels, static_cast<int>(m_accumulator.size()));
    for (int c = 0; c < channels; ++c)
    {
        // The square root of the peak is stored, so 0.25 is recorded as 0.5. With decimation the
        // largest value of the frames is kept, without it the newest replaces the last.
        float v = levels != nullptr ? std::sqrt(levels[c].peak) : 0.0f;
        m_accumulator[c] = m_decimation > 1 ? std::max(m_accumulator[c], v) : v;
    }
    // Records close on multiples of the committed frame count, not counted from the start of the
    // capture: with a decimation of 4, at 8, 12 and 16. The first record may therefore cover fewer
    // frames.
    if (m_committed % m_decimation != 0)
        return S_FALSE;
    return AppendRecord();
}

// Copies the accumulator into the fill buffer, emptying that buffer first when no further record
// fits. With a running schedule thread, a timer and no pending buffer, the two buffers swap and
// the write is deferred; otherwise the caller waits for the write here.
HRESULT CVUMeterServer::AppendRecord()
{
    if (m_hWrite == INVALID_HANDLE_VALUE || m_fill == nullptr)
        return E_ACCESSDENIED;
    if (m_usedBytes + m_recordBytes > m_bufferBytes)
    {
        CScheduleThread& schedule = CScheduleThread::GetInstance();
        const int timer = m_timerId.load();
        if (schedule.IsStarted() && timer != 0 && m_pending.load() == nullptr)
        {
            // ReadRecords uses m_fill and m_currentFirst together under this lock, so both must
            // change within it. Otherwise it could copy from the new buffer with the old buffer's
            // first record.
            m_recorderLock.Lock();
            m_pendingFirst = m_currentFirst;
            m_pending = m_fill;
            m_fill = m_fill == m_bufferA ? m_bufferB : m_bufferA;
            std::memset(m_fill, 0, static_cast<size_t>(m_bufferBytes));
            m_currentFirst = m_written;
            m_recorderLock.Unlock();
            // Written on the schedule thread 25 to 15024 ms from now, so that the writes of
            // many meters spread over time.
            m_randomState ^= m_randomState << 13;
            m_randomState ^= m_randomState >> 17;
            m_randomState ^= m_randomState << 5;
            schedule.SetPeriod(timer, 25 + static_cast<int>(m_randomState % 15000));
        }
        else
        {
            // If this write fails, the buffer and the counters stay as they are, and the next
            // append tries the same buffer again.
            HRESULT hr = WriteHistoryBuffer(m_fill, m_currentFirst);
            if (FAILED(hr))
                return hr;
            m_recorderLock.Lock();
            std::memset(m_fill, 0, static_cast<size_t>(m_bufferBytes));
            m_currentFirst = m_written;
            m_recorderLock.Unlock();
        }
        m_usedBytes = 0;
    }
    // The record is copied before m_written rises. ReadRecords stops at m_written, so it does not
    // reach a record that is still being copied.
    std::memcpy(m_fill + m_usedBytes, m_accumulator.data(), static_cast<size_t>(m_recordBytes));
    m_usedBytes += m_recordBytes;
    m_written += 1;
    m_sinceCapture += 1;
    // With a decimation of 1 RecordFrame overwrites each value, so clearing is needed only when
    // maxima are collected.
    if (m_decimation > 1)
        std::fill(m_accumulator.begin(), m_accumulator.end(), 0.0f);
    return S_OK;
}

HRESULT CVUMeterServer::WriteHistoryBuffer(const BYTE* buffer, LONGLONG first)
{
    // One transfer at a time: the render thread may write a full buffer while the schedule
    // thread writes the pending one.
    m_recorderLock.Lock();
    // Buffers lie in the file one after another, and first is a multiple of the records per
    // buffer, as a buffer is changed only when full. With 170 records in 4096 bytes, record 340 is
    // at 340 / 170 * 4096 = 8192.
    LONGLONG offset = m_recordsPerBuffer > 0 ? first / m_recordsPerBuffer * m_bufferBytes : 0;
    BOOL ok = m_hWrite != INVALID_HANDLE_VALUE &&
              Transfer(TRUE, m_hWrite, m_pWriteOverlapped, const_cast<BYTE*>(buffer), m_bufferBytes, offset);
    m_recorderLock.Unlock();
    return ok ? S_OK : E_FAIL;
}

// Called by the schedule thread and by ReadRecords. It holds m_recorderLock while
// WriteHistoryBuffer takes it again, so the lock must let its owner re-enter. S_FALSE means that
// nothing was pending.
HRESULT CVUMeterServer::WritePendingHistory()
{
    m_recorderLock.Lock();
    BYTE* pending = m_pending.load();
    HRESULT hr = S_FALSE;
    if (pending != nullptr)
    {
        // Cleared once written: until then the render thread does not reuse the buffer.
        hr = WriteHistoryBuffer(pending, m_pendingFirst);
        m_pending = nullptr;
    }
    m_recorderLock.Unlock();
    return hr;
}

HRESULT CVUMeterServer::ReadHistoryBuffer(LONGLONG index)
{
    if (!Transfer(FALSE, m_hRead, m_pReadOverlapped, m_readCache, m_bufferBytes, index * m_bufferBytes))
    {
        // A failed read may have overwritten part of the cache, so its old contents no longer
        // count.
        m_cacheFirst = -1;
        return E_ACCESSDENIED;
    }
    m_cacheFirst = index * m_recordsPerBuffer;
    return S_OK;
}

// Copies records from the fill buffer, the read cache or the file, and one call may cross all
// three. The destination needs room for count times the channel count in floats. Asking past the
// end still delivers what exists: with 100 records written, 20 from record 90 give *pRead 10 and
// E_ACCESSDENIED.
HRESULT CVUMeterServer::ReadRecords(LONGLONG first, int count, float* pDestination, int* pRead)
{
    if (count < 0 || first < 0 || pDestination == nullptr || pRead == nullptr)
        return E_INVALIDARG;
    // Start, stop and rewind take this lock too, so file, buffers and cache stay in place for the
    // whole read.
    CCritSecLock reader(&m_csReader);
    *pRead = 0;
    if (!m_recording)
        return S_FALSE;
    const LONGLONG written = m_written;
    if (m_hRead == INVALID_HANDLE_VALUE || m_recordsPerBuffer <= 0 || first >= written)
        return E_ACCESSDENIED;
    const LONGLONG perBuffer = m_recordsPerBuffer;
    const size_t recordFloats = static_cast<size_t>(m_recordBytes / 4);
    LONGLONG remaining = std::min<LONGLONG>(count, written - first);
    LONGLONG cursor = first;
    while (remaining > 0)
    {
        LONGLONG n = 0;
        m_recorderLock.Lock();
        if (cursor >= m_currentFirst)
        {
            LONGLONG end = std::min(m_currentFirst + perBuffer, m_written.load());
            if (cursor >= end)
            {
                m_recorderLock.Unlock();
                return E_ACCESSDENIED;
            }
            n = std::min(remaining, end - cursor);
            std::memcpy(pDestination, m_fill + (cursor - m_currentFirst) * m_recordBytes, static_cast<size_t>(n * m_recordBytes));
            m_recorderLock.Unlock();
        }
        else
        {
            m_recorderLock.Unlock();
            if (m_cacheFirst >= 0 && cursor >= m_cacheFirst && cursor < m_cacheFirst + perBuffer)
            {
                // Stops at the end of the cached buffer: with records 170 to 339 cached, 100
                // records from 300 give 40 here, and the next round goes on at 340.
                n = std::min(remaining, m_cacheFirst + perBuffer - cursor);
                std::memcpy(pDestination, m_readCache + (cursor - m_cacheFirst) * m_recordBytes, static_cast<size_t>(n * m_recordBytes));
            }
            else
            {
                // The record may still sit in the pending buffer, not yet in the file, so that
                // buffer is written before the file is read.
                WritePendingHistory();
                HRESULT hr = ReadHistoryBuffer(cursor / perBuffer);
                if (FAILED(hr))
                    return hr;
                // Nothing has been copied yet; the next round finds the record in the cache just
                // filled.
                continue;
            }
        }
        pDestination += static_cast<size_t>(n) * recordFloats;
        *pRead += static_cast<int>(n);
        cursor += n;
        remaining -= n;
    }
    return *pRead == count ? S_OK : E_ACCESSDENIED;
}

void CVUMeterServer::OnScheduleTimer(int timerId)
{
    if (timerId == 0 || timerId != m_timerId.load())
        return;
    // Dormant again until the next full buffer.
    CScheduleThread::GetInstance().SetPeriod(timerId, kDormantMs);
    // Comes after the timer is made dormant. Once the write clears m_pending, the render thread
    // may swap buffers and arm the timer again, and a later dormant period would undo that.
    WritePendingHistory();
}

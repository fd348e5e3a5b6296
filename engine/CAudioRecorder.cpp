#include "CAudioRecorder.h"

#include "AudioEventHooks.h"
#include "CAudioRenderer.h"
#include "CCommandHistory.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CTimeKeeper.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CUndoInsertStep.h"
#include "EngineServices.h"
#include "IAudioDevice.h"
#include "FolderPaths.h"
#include "IFile.h"
#include "PathHelpers.h"
#include "R250Dither.h"
#include "ResStrings.h"
#include "SampleRoutines.h"
#include "UndoRecord.h"
#include "resource.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <set>

namespace
{
    constexpr HRESULT kTakeWriteFailed = static_cast<HRESULT>(0x8CA00106);
    constexpr DWORD kErrNoDiskSpace = 0xC0000115;
    constexpr DWORD kErrCreateFailed = 0xC0000116;
    constexpr DWORD kErrFormatFailed = 0xC0000117;
    constexpr LONG kLoopOffEnd = CAudioRecorder::kLoopOff;

    // Holds the disk cache lock for a scope.
    class CDiskCacheLock
    {
    public:
        CDiskCacheLock() : m_pLock(GetAudioFileServices().pfnGetDiskCacheLock()) { EnterCriticalSection(m_pLock); }
        ~CDiskCacheLock() { LeaveCriticalSection(m_pLock); }
        CDiskCacheLock(const CDiskCacheLock&) = delete;
        CDiskCacheLock& operator=(const CDiskCacheLock&) = delete;

    private:
        CRITICAL_SECTION* m_pLock;
    };

    // A file or folder name from project text: no separators, no "..", no ":" and no control
    // characters, so a name can never leave the folder it is made in.
    CString SafeName(CString strName)
    {
        for (int i = 0; i < strName.GetLength(); ++i)
        {
            const WCHAR c = strName[i];
            if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == 0x7F)
                strName.SetAt(i, u'_');
        }
        while (strName.Find(u"..") >= 0)
            strName.Replace(u"..", u"_");
        MakeSafeFileName(strName, FALSE);
        strName.Trim();
        return strName.IsEmpty() ? CString(u"Take") : strName;
    }

    CString FolderOf(const CString& strPath)
    {
        const int n = strPath.ReverseFind(u'\\');
        return n >= 0 ? strPath.Left(n) : strPath;
    }

    // Whether the track records from the input of take file nIndex: an audio track (no synth)
    // whose input is on and is that input.
    bool RecordsFrom(CTrack* pTrack, int nIndex)
    {
        return pTrack && pTrack->IsMidiInputActive() && pTrack->HasNullSynth() && pTrack->GetAudioInput() == nIndex;
    }
}

// ---------------------------------------------------------------------------------------------
// A take file

CAudioRecorder::CRecFile::~CRecFile()
{
    if (m_pFile)
    {
        m_pFile->Close();
        m_pFile->Release();
    }
}

void CAudioRecorder::CRecFile::Reset(const CString& strFolder)
{
    m_takes.clear();
    m_armed.clear();
    if (m_pFile && m_pFile->IsOpen())
        m_pFile->Close();
    m_strPath.Format(u"%s\\Rec %d.wav", static_cast<LPCWSTR>(strFolder), m_nIndex);
    m_strTakeName.Empty();
    m_bNameDirty = TRUE;
    m_lFramesWritten = 0;
    m_lStartOffset = 0;
    m_bMade = FALSE;
    m_bMakeFailed = FALSE;
}

void CAudioRecorder::CRecFile::TakeAllArmed()
{
    for (Take take : m_armed)
    {
        take.lFrames = m_lFramesWritten - take.lFileStart;
        take.bOpen = FALSE;
        m_takes.push_back(take);
    }
    m_armed.clear();
}

HRESULT CAudioRecorder::CRecFile::Commit(CMidiDoc* pDocument, CCommand* pCommand, const WAVEFORMATEX& format)
{
    UNREFERENCED_PARAMETER(format);
    const CString strFolder = FolderOf(m_strPath);
    // No records: nothing to commit.
    if (m_takes.empty() && m_armed.empty())
    {
        Reset(strFolder);
        return S_OK;
    }
    // The file, closed; an empty one is skipped.
    if (!m_pFile)
        return E_UNEXPECTED;
    m_pFile->Close();
    LONG lFrames = 0;
    if (SUCCEEDED(m_pFile->Open(m_strPath, 1, 0, 0)))
        lFrames = m_pFile->GetFrameCount();
    m_pFile->Close();
    if (lFrames <= 0)
    {
        Reset(strFolder);
        return S_OK;
    }
    // The armed tracks' takes are gathered.
    TakeAllArmed();
    // The take name: the names of its tracks, once each.
    std::vector<short> seen;
    CString strName;
    for (const Take& take : m_takes)
    {
        if (std::find(seen.begin(), seen.end(), take.nTrackId) != seen.end())
            continue;
        seen.push_back(take.nTrackId);
        CTrack* pTrack = nullptr;
        CString strTrack = SUCCEEDED(pDocument->GetTrack(take.nTrackId, &pTrack)) && pTrack ? pTrack->GetName() : CString(u"Track");
        if (!strName.IsEmpty())
            strName += LoadResString(IDS_TAKE_NAME_SEPARATOR);
        strName += strTrack;
    }
    strName = SafeName(strName);
    m_strTakeName = strName;
    // Into the project's folder under a name of its own.
    CString strTarget;
    HRESULT hr = pDocument->MakeUniqueAudioFileName(&strTarget, strName, 2, nullptr, nullptr, 1, FALSE);
    if (FAILED(hr) || !GetAudioFileServices().pfnRename(m_strPath, strTarget))
        return E_FAIL;
    m_strPath = strTarget;
    // The event of the whole file, without the frames before the takes began.
    const AudioEventHooks& events = GetAudioEventHooks();
    CAudEvent* pEvent = nullptr;
    hr = events.pfnCreateFromFile(pDocument, m_strPath, 0, &pEvent);
    if (FAILED(hr) || !pEvent)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    events.pfnSetName(pEvent, strName);
    if (m_lStartOffset > 0)
        events.pfnDeleteRange(pEvent, 0, std::min<LONGLONG>(m_lStartOffset, events.pfnGetLength(pEvent)));
    // Every take: cut from the event, split per loop pass, placed.
    CTransport* pTransport = GetTransport();
    for (const Take& take : m_takes)
    {
        const LONGLONG llLength = events.pfnGetLength(pEvent);
        const LONGLONG llFirst = std::clamp<LONGLONG>(static_cast<LONGLONG>(take.lFileStart) - m_lStartOffset, 0, llLength);
        const LONGLONG llEnd = std::clamp<LONGLONG>(llFirst + take.lFrames, llFirst, llLength);
        if (llEnd <= llFirst)
            continue;
        // The parts: up to the loop end at the take's position, then whole loop passes from
        // the loop start.
        struct Part
        {
            LONGLONG llFrom, llTo, llAt;
        };
        std::vector<Part> parts;
        LONGLONG llAt = take.lPlayPosition;
        LONGLONG llFrom = llFirst;
        const LONGLONG llLoopLength = static_cast<LONGLONG>(take.lLoopEnd) - take.lLoopStart;
        while (llFrom < llEnd)
        {
            LONGLONG llTo = llEnd;
            if (take.lLoopEnd != kLoopOffEnd && llLoopLength > 0 && llAt < take.lLoopEnd && llAt + (llEnd - llFrom) > take.lLoopEnd)
                llTo = llFrom + (take.lLoopEnd - llAt);
            parts.push_back(Part{llFrom, llTo, llAt});
            llFrom = llTo;
            llAt = take.lLoopStart;
        }
        CTrack* pTrack = nullptr;
        if (FAILED(pDocument->GetTrack(take.nTrackId, &pTrack)) || !pTrack)
            continue;
        short nLastLayer = take.nTrackId;
        for (short nLayer : pTrack->GetLayerSet())
            nLastLayer = nLayer;
        for (size_t i = 0; i < parts.size(); ++i)
        {
            CAudEvent* pPart = nullptr;
            hr = events.pfnClone(pEvent, &pPart);
            if (FAILED(hr) || !pPart)
                break;
            if (parts[i].llTo < llLength)
                events.pfnDeleteRange(pPart, parts[i].llTo, llLength);
            if (parts[i].llFrom > 0)
                events.pfnDeleteRange(pPart, 0, parts[i].llFrom);
            CString strPart = strName;
            if (parts.size() > 1)
                strPart.Format(LoadResString(IDS_TAKE_ROUND), static_cast<LPCWSTR>(strName), static_cast<int>(i + 1));
            events.pfnSetName(pPart, strPart);
            // The first part on the track, every later one on a new layer after its last one.
            short nTarget = take.nTrackId;
            if (i > 0)
            {
                hr = pDocument->AddLayer(nLastLayer, &nTarget, TRUE, pCommand);
                if (FAILED(hr))
                {
                    events.pfnDelete(pPart);
                    break;
                }
                nLastLayer = nTarget;
            }
            CTrack* pTarget = nullptr;
            pDocument->GetTrack(nTarget, &pTarget);
            // The pattern, its instance at the part's position, both active.
            CPattern* pPattern = nullptr;
            hr = CPattern::Create(CPattern::GetNextFreeId(), PATTERN_AUDIO, &pPattern);
            if (FAILED(hr))
            {
                events.pfnDelete(pPart);
                break;
            }
            pPattern->SetAudioEvent(pPart);
            pPattern->SetName(strPart);
            LONG lStartTick = 0;
            LONG lEndTick = 0;
            pTransport->SampleToTick(parts[i].llAt, &lStartTick);
            pTransport->SampleToTick(parts[i].llAt + (parts[i].llTo - parts[i].llFrom), &lEndTick);
            pPattern->SetDuration(std::max<LONG>(lEndTick - lStartTick, 1));
            hr = pDocument->AddPattern(pPattern, pCommand);
            if (FAILED(hr))
            {
                CPattern::Destroy(pPattern);
                break;
            }
            CPatternInstance instance(pPattern);
            instance.MoveTo(lStartTick);
            CTimeline* pTimeline = pTarget ? pTarget->GetTimeline() : nullptr;
            if (!pTimeline)
            {
                hr = E_UNEXPECTED;
                break;
            }
            try
            {
                UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertStep<int, CPatternInstance>(
                                                 pTimeline, pTimeline->FindInsertIndex(instance), instance));
            }
            catch (long hrStep)
            {
                hr = hrStep;
                break;
            }
            pDocument->SetActivePattern(pPattern->GetId(), pCommand);
            pDocument->SetActivePatternInstance(static_cast<LONG>(instance.GetInstanceId()), pCommand);
        }
        if (FAILED(hr))
            break;
    }
    events.pfnDelete(pEvent);
    if (FAILED(hr))
        return hr;
    // The recorder starts over, ready for the next pass in the folder.
    Reset(strFolder);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The recorder

CAudioRecorder::CAudioRecorder()
    : m_pConvert(new (std::nothrow) BYTE[kBufferBytes]()), m_pSplit(new (std::nothrow) BYTE[kBufferBytes]())
{
}

CAudioRecorder::~CAudioRecorder()
{
    ClosePass();
    DiscardTakeFiles();
}

HRESULT CAudioRecorder::Init()
{
    if (!m_pConvert || !m_pSplit)
        return E_OUTOFMEMORY;
    const CString strFolder = GetRecordFolder();
    for (int i = 0; i < 3; ++i)
    {
        m_files[i].reset(new (std::nothrow) CRecFile(i));
        if (!m_files[i])
            return E_OUTOFMEMORY;
        // Without the audio-file layer no take file can be made: recording is refused later.
        GetAudioFileServices().pfnCreateWaveFile(&m_files[i]->m_pFile);
        m_files[i]->Reset(strFolder);
    }
    return S_OK;
}

CString CAudioRecorder::GetRecordFolder() const
{
    CMidiDoc* pOpen = CMidiDoc::GetOpenDocument();
    CString strFolder;
    if (pOpen && !pOpen->GetProjectPath().IsEmpty())
    {
        strFolder = pOpen->GetProjectPath();
    }
    else
    {
        // A document without a folder records into the program's own folder of the user.
        strFolder = GetUserDataFolderPath();
        if (!strFolder.IsEmpty() && strFolder[strFolder.GetLength() - 1] != u'\\')
            strFolder += u"\\";
        strFolder += u"Temp";
    }
    if (!strFolder.IsEmpty() && strFolder[strFolder.GetLength() - 1] == u'\\')
        strFolder = strFolder.Left(strFolder.GetLength() - 1);
    return strFolder + u"\\Record";
}

HRESULT CAudioRecorder::SetDocument(CMidiDoc* pDocument)
{
    ClosePass();
    if (pDocument != m_pDocument)
        DiscardTakeFiles();
    m_pDocument = pDocument;
    return S_OK;
}

HRESULT CAudioRecorder::ClosePass()
{
    m_bPassOpen = 0;
    return S_OK;
}

HRESULT CAudioRecorder::Arm()
{
    if (m_pDocument && m_pDocument->GetAudioRecordingDisabled())
    {
        if (CTransport* pTransport = PeekTransport())
            pTransport->ShowError(kErrNoDiskSpace);
        return S_FALSE;
    }
    m_bArmed = 1;
    Refresh();
    return S_OK;
}

HRESULT CAudioRecorder::Disarm()
{
    m_bArmed = 0;
    Refresh();
    return S_OK;
}

void CAudioRecorder::BuildFormats()
{
    const LONG lRate = m_pDocument ? m_pDocument->GetAudioSampleRate() : 44100;
    const LONG lBits = m_pDocument && m_pDocument->GetAudioBitDepth() == 24 ? 24 : 16;
    for (WAVEFORMATEX* p : {&m_wfxStereo, &m_wfxMono})
    {
        p->wFormatTag = WAVE_FORMAT_PCM;
        p->nChannels = p == &m_wfxStereo ? 2 : 1;
        p->nSamplesPerSec = static_cast<DWORD>(lRate);
        p->wBitsPerSample = static_cast<WORD>(lBits);
        p->nBlockAlign = static_cast<WORD>(p->nChannels * lBits / 8);
        p->nAvgBytesPerSec = p->nSamplesPerSec * p->nBlockAlign;
        p->cbSize = 0;
    }
}

HRESULT CAudioRecorder::OpenPass()
{
    if (m_bPassOpen)
        return S_OK;
    m_bPassOpen = 1;
    BuildFormats();
    // The files get their paths now; each is made on disk when a track first records from it.
    const CString strFolder = GetRecordFolder();
    CDiskCacheLock lock;
    for (auto& pFile : m_files)
        pFile->Reset(strFolder);
    PublishArmedFiles();
    return S_OK;
}

void CAudioRecorder::PublishArmedFiles()
{
    LONG lMask = 0;
    for (auto& pFile : m_files)
    {
        if (pFile && !pFile->m_armed.empty())
            lMask |= 1 << pFile->m_nIndex;
    }
    m_lArmedFiles.store(lMask, std::memory_order_release);
}

HRESULT CAudioRecorder::MakeTakeFile(CRecFile& file)
{
    CTransport* pTransport = PeekTransport();
    const WAVEFORMATEX& wfx = file.m_nIndex == 2 ? m_wfxStereo : m_wfxMono;
    DWORD dwError = 0;
    if (!file.m_pFile || FAILED(file.m_pFile->Open(file.m_strPath, 12, wfx.nBlockAlign, 0)))
        dwError = kErrCreateFailed;
    else if (FAILED(file.m_pFile->WriteHeader(&wfx)))
        dwError = kErrFormatFailed;
    if (dwError)
    {
        if (pTransport)
            pTransport->AddError(dwError, file.m_strPath, nullptr);
        // Nothing of the failed file stays: neither the file nor a record folder made for it.
        if (file.m_pFile && file.m_pFile->IsOpen())
            file.m_pFile->Close();
        GetAudioFileServices().pfnRemove(file.m_strPath);
        if (!std::any_of(std::begin(m_files), std::end(m_files), [](const auto& p) { return p && p->m_bMade; }))
            RemoveDirectory(FolderOf(file.m_strPath));
        file.m_bMakeFailed = TRUE;
        return kTakeWriteFailed;
    }
    file.m_lFramesWritten = 0;
    {
        CDiskCacheLock lock;
        GetAudioFileServices().pfnSetCacheLock(file.m_pFile, TRUE);
        file.m_bMade = TRUE;
    }
    return S_OK;
}

bool CAudioRecorder::AnyTrackRecordsFrom(int nIndex) const
{
    for (int i = 0; i < m_pDocument->GetTrackCount(); ++i)
    {
        CTrack* pTrack = nullptr;
        if (SUCCEEDED(m_pDocument->GetTrackByIndex(i, &pTrack)) && RecordsFrom(pTrack, nIndex))
            return true;
    }
    return false;
}

HRESULT CAudioRecorder::PrepareAtLocate()
{
    if (!m_pDocument)
        return E_UNEXPECTED;
    CTransport* pTransport = PeekTransport();
    // Recording is possible only with a capture: without an input there is no pass to open.
    IAudioDevice* pDevice = pTransport ? pTransport->GetAudioDevice() : nullptr;
    if (!pDevice || !pTransport->IsDeviceOpen() || !pDevice->IsInputSelected())
        return S_FALSE;
    const LONG lFramesPerBuffer = pTransport->GetBufferFrames();
    // Enough room for one buffer's frames in the project's folder, else recording is refused.
    ULONGLONG ullTotal = 0;
    ULONGLONG ullFree = 0;
    const CString strFolder = GetRecordFolder();
    if (!GetAudioFileServices().pfnGetFreeSpace(FolderOf(strFolder), &ullTotal, &ullFree) ||
        ullFree < static_cast<ULONGLONG>(std::max<LONG>(lFramesPerBuffer, 0)))
    {
        m_pDocument->SetAudioRecordingDisabled(1);
        return S_FALSE;
    }
    m_pDocument->SetAudioRecordingDisabled(0);
    HRESULT hr = OpenPass();
    if (FAILED(hr))
        return hr;
    m_llCaptured = 0;
    m_llBeforeStart = 0;
    m_lStartOffset = -1;
    // The input and the output latency; a count-in adds its length.
    m_llSkip = 2LL * lFramesPerBuffer;
    if (pTransport && pTransport->IsCountInPending())
    {
        LONGLONG llEnd = 0;
        if (SUCCEEDED(pTransport->GetCountInEndSample(&llEnd)) && pTransport->GetTimeKeeper())
            m_llSkip += llEnd - pTransport->GetTimeKeeper()->GetPlayPositionSamples();
    }
    return S_OK;
}

HRESULT CAudioRecorder::Refresh()
{
    CTransport* pTransport = PeekTransport();
    if (!pTransport || !pTransport->IsPlaying() || !m_pDocument)
        return S_FALSE;
    LONGLONG llLoopStart = 0;
    LONGLONG llLoopEnd = kLoopOffEnd;
    const BOOL bLoop = pTransport->IsLoopOn(FALSE) && SUCCEEDED(pTransport->GetLoopSamples(&llLoopStart, &llLoopEnd));
    // A file about to get its first armed track is made first, outside the disk cache lock:
    // neither the render thread (no armed track) nor the disk thread (not handed over yet)
    // touches it, and the render thread never waits for a file to be made.
    HRESULT hr = S_OK;
    if (m_bArmed && m_bPassOpen && !pTransport->IsRewirePanelMode())
    {
        for (int nIndex : {2, 0, 1})
        {
            CRecFile& file = *m_files[nIndex];
            if (!file.m_bMade && AnyTrackRecordsFrom(nIndex) && (file.m_bMakeFailed || FAILED(MakeTakeFile(file))))
                hr = kTakeWriteFailed;
        }
    }
    const LONG lPosition = static_cast<LONG>(std::min<LONGLONG>(pTransport->TimeKeeperQuery(FALSE), kLoopOffEnd));
    CDiskCacheLock lock;
    for (int nIndex : {2, 0, 1})
    {
        CRecFile& file = *m_files[nIndex];
        if (m_bArmed)
        {
            // Only a file made in the open pass takes armed tracks: every buffer they record
            // has its file.
            if (!pTransport->IsRewirePanelMode() && m_bPassOpen && file.m_bMade)
            {
                for (int i = 0; i < m_pDocument->GetTrackCount(); ++i)
                {
                    CTrack* pTrack = nullptr;
                    if (FAILED(m_pDocument->GetTrackByIndex(i, &pTrack)) || !RecordsFrom(pTrack, nIndex))
                        continue;
                    const short nId = pTrack->GetId();
                    const bool bListed = std::any_of(file.m_armed.begin(), file.m_armed.end(), [&](const Take& t) { return t.nTrackId == nId; });
                    if (bListed)
                        continue;
                    Take take{nId, 0, file.m_lFramesWritten, lPosition, bLoop ? static_cast<LONG>(llLoopStart) : 0,
                              bLoop ? static_cast<LONG>(std::min<LONGLONG>(llLoopEnd, kLoopOffEnd)) : kLoopOffEnd, TRUE};
                    file.m_armed.push_back(take);
                }
            }
            // A track whose input went off: its take ends now.
            for (size_t i = 0; i < file.m_armed.size();)
            {
                CTrack* pTrack = nullptr;
                const Take& t = file.m_armed[i];
                const bool bStill = SUCCEEDED(m_pDocument->GetTrack(t.nTrackId, &pTrack)) && RecordsFrom(pTrack, nIndex);
                if (bStill)
                {
                    ++i;
                    continue;
                }
                Take take = t;
                take.lFrames = file.m_lFramesWritten - take.lFileStart;
                take.bOpen = FALSE;
                file.m_takes.push_back(take);
                file.m_armed.erase(file.m_armed.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        else
        {
            file.TakeAllArmed();
        }
    }
    PublishArmedFiles();
    return hr;
}

const BYTE* CAudioRecorder::ConvertCapture(LONG lFrames, int* pnFrameBytes)
{
    CTransport* pTransport = PeekTransport();
    CAudioRenderer* pRenderer = pTransport->GetAudioRenderer();
    const BYTE* pCapture = pRenderer->GetCaptureSamples();
    const int nTakeBits = m_wfxStereo.wBitsPerSample;
    const int nSamples = static_cast<int>(lFrames) * 2;
    BYTE* pOut = m_pConvert.get();
    *pnFrameBytes = nTakeBits / 8 * 2;
    if (pRenderer->GetBitDepth() == 16)
    {
        if (nTakeBits == 16)
            return pCapture;
        std::memcpy(pOut, pCapture, static_cast<size_t>(nSamples) * 2);
        ExpandPackedSamples(24, pOut, nSamples);
        return pOut;
    }
    const int nType = pRenderer->GetSampleType();
    if (nType == 0)
    {
        std::memcpy(pOut, pCapture, static_cast<size_t>(nSamples) * 3);
        if (nTakeBits == 24)
            return pOut;
        Unpack24To32(pOut, nSamples);
    }
    else
    {
        std::memcpy(pOut, pCapture, static_cast<size_t>(nSamples) * 4);
        if (nType == 1 || nType == 3)
        {
            auto* p = reinterpret_cast<UINT32*>(pOut);
            for (int i = 0; i < nSamples; ++i)
                p[i] <<= 8;
        }
        if (nTakeBits == 24)
        {
            Pack32To24(pOut, reinterpret_cast<const INT32*>(pOut), nSamples, 8);
            return pOut;
        }
    }
    // To 16 bits: dither, then the upper 16 bits of each word.
    auto* pWords = reinterpret_cast<INT32*>(pOut);
    DitherInt32(pWords, nSamples, 16);
    auto* pShorts = reinterpret_cast<SHORT*>(pOut);
    for (int i = 0; i < nSamples; ++i)
        pShorts[i] = static_cast<SHORT>(pWords[i] >> 16);
    return pOut;
}

HRESULT CAudioRecorder::WriteCapture()
{
    CTransport* pTransport = PeekTransport();
    if (!pTransport || !pTransport->IsPlaying())
        return S_FALSE;
    CAudioRenderer* pRenderer = pTransport->GetAudioRenderer();
    if (!pRenderer || !m_pDocument)
        return E_UNEXPECTED;
    if (!m_bPassOpen)
        return S_FALSE;
    const LONG lFrames = pRenderer->GetCaptureFrames();
    // The frames of the skip are counted, not written.
    m_llCaptured += lFrames;
    if (m_llCaptured <= m_llSkip)
    {
        m_llBeforeStart = m_llCaptured;
        return S_OK;
    }
    // The first buffer beyond the skip: where in it the takes begin.
    if (m_lStartOffset < 0)
    {
        m_lStartOffset = static_cast<LONG>(std::max<LONGLONG>(m_llSkip - m_llBeforeStart, 0));
        for (auto& pFile : m_files)
            pFile->m_lStartOffset = m_lStartOffset;
    }
    // The take files are touched only while some track is armed on one: only then is the disk
    // cache lock taken. Under it the armed lists are read again, as they stand.
    if (m_lArmedFiles.load(std::memory_order_acquire) == 0)
        return S_OK;
    const auto waitStart = std::chrono::steady_clock::now();
    CDiskCacheLock lock;
    const LONGLONG llWaited = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - waitStart).count();
    if (llWaited > m_llLongestWaitNs)
        m_llLongestWaitNs = llWaited;
    const bool bStereo = !m_files[2]->m_armed.empty();
    const bool bLeft = !m_files[0]->m_armed.empty();
    const bool bRight = !m_files[1]->m_armed.empty();
    if (!bStereo && !bLeft && !bRight)
        return S_OK;
    // The capture in the takes' format, into the files that have armed tracks.
    const AudioFileServices& files = GetAudioFileServices();
    int nFrameBytes = 0;
    const BYTE* pData = ConvertCapture(lFrames, &nFrameBytes);
    HRESULT hr = S_OK;
    auto write = [&](CRecFile& file, const void* pFrames) {
        const LONG lTaken = files.pfnWriteFrames(file.m_pFile, pFrames, lFrames);
        file.m_lFramesWritten += lTaken;
        for (Take& take : file.m_armed)
            take.lFrames += lTaken;
        if (lTaken < lFrames)
        {
            m_pDocument->SetAudioRecordingDisabled(1);
            hr = kTakeWriteFailed;
        }
    };
    if (bStereo)
        write(*m_files[2], pData);
    if (bLeft || bRight)
    {
        const int nBits = m_wfxStereo.wBitsPerSample;
        DeinterleaveToStereo(nBits, pData, m_pSplit.get(), static_cast<int>(lFrames), static_cast<int>(lFrames));
        const size_t nRightOffset = static_cast<size_t>(lFrames) * (nBits == 16 ? 2 : 4);
        if (bLeft)
            write(*m_files[0], m_pSplit.get());
        if (bRight)
            write(*m_files[1], m_pSplit.get() + nRightOffset);
    }
    // Data waiting for the disk thread: wake it.
    for (auto& pFile : m_files)
    {
        if (!pFile->m_armed.empty() && files.pfnHasPendingWrites(pFile->m_pFile) && pTransport->GetDiskEvent())
        {
            SetEvent(pTransport->GetDiskEvent());
            break;
        }
    }
    return hr;
}

BOOL CAudioRecorder::IsRecordingAudio()
{
    for (auto& pFile : m_files)
    {
        if (pFile && (!pFile->m_armed.empty() || !pFile->m_takes.empty()))
            return TRUE;
    }
    return FALSE;
}

HRESULT CAudioRecorder::GetTakesForTrack(short nTrackId, std::vector<Take>* pList)
{
    if (!pList)
        return E_POINTER;
    // The render thread counts the armed records' frames under the disk cache lock.
    CDiskCacheLock lock;
    for (auto& pFile : m_files)
    {
        if (!pFile)
            continue;
        for (const Take& take : pFile->m_takes)
            if (take.nTrackId == nTrackId && take.lFrames != 0)
                pList->push_back(take);
        for (const Take& take : pFile->m_armed)
            if (take.nTrackId == nTrackId && take.lFrames != 0)
                pList->push_back(take);
    }
    return S_OK;
}

HRESULT CAudioRecorder::GetRecordedTrackIds(std::vector<short>* pList)
{
    if (!pList)
        return E_POINTER;
    for (auto& pFile : m_files)
    {
        for (const auto* pTakes : {&pFile->m_takes, &pFile->m_armed})
        {
            for (const Take& take : *pTakes)
            {
                if (std::find(pList->begin(), pList->end(), take.nTrackId) == pList->end())
                    pList->push_back(take.nTrackId);
            }
        }
    }
    return S_OK;
}

HRESULT CAudioRecorder::Stop(LONG lTick, CCommand* pCommand)
{
    UNREFERENCED_PARAMETER(lTick);
    HRESULT hr = CommitTakes(pCommand);
    // A commit that placed takes ends the arming.
    if (hr == S_OK)
        m_bArmed = 0;
    return hr;
}

HRESULT CAudioRecorder::CommitTakes(CCommand* pCommand)
{
    if (!m_pDocument)
        return E_UNEXPECTED;
    CDiskCacheLock lock;
    // Not recording: the take files go and nothing is placed.
    if (!IsRecordingAudio())
    {
        DiscardTakeFiles();
        return S_FALSE;
    }
    // The pass is closed, and the take patterns go into a record command (the caller's, or one of its own).
    ClosePass();
    CMvCommand* pOwn = nullptr;
    if (!pCommand)
    {
        if (FAILED(CMvCommand::Open(&pOwn, m_pDocument, LoadResString(IDS_RECORD_AUDIO_PATTERNS), 0x2D, TRUE, FALSE, 0x8007,
                                    TRUE)) ||
            !pOwn)
            return S_FALSE;
        pCommand = pOwn;
    }
    // Left, right, stereo; the first failure ends it.
    HRESULT hr = S_OK;
    for (int nIndex : {0, 1, 2})
    {
        hr = m_files[nIndex]->Commit(m_pDocument, pCommand, nIndex == 2 ? m_wfxStereo : m_wfxMono);
        if (FAILED(hr))
            break;
    }
    // A failed placement keeps the take files and names them; else they go.
    if (FAILED(hr))
    {
        if (CTransport* pTransport = PeekTransport())
        {
            for (auto& pFile : m_files)
            {
                if (!pFile->m_takes.empty())
                    pTransport->AddError(0xC0000113, pFile->m_strPath, nullptr);
            }
        }
        for (auto& pFile : m_files)
        {
            pFile->m_takes.clear();
            pFile->m_armed.clear();
        }
    }
    else
    {
        DiscardTakeFiles();
    }
    PublishArmedFiles();
    if (pOwn)
    {
        if (SUCCEEDED(hr))
            hr = pOwn->Submit(GetCommandHistory());
        else
            pOwn->CancelAndDelete();
    }
    return hr;
}

void CAudioRecorder::DiscardTakeFiles()
{
    if (m_bPassOpen)
        return;
    const AudioFileServices& files = GetAudioFileServices();
    const CString strFolder = GetRecordFolder();
    CDiskCacheLock lock;
    for (auto& pFile : m_files)
    {
        if (!pFile)
            continue;
        if (pFile->m_pFile && pFile->m_pFile->IsOpen())
            pFile->m_pFile->Close();
        if (!pFile->m_strPath.IsEmpty() && FolderOf(pFile->m_strPath) == strFolder)
            files.pfnRemove(pFile->m_strPath);
        pFile->Reset(strFolder);
    }
    PublishArmedFiles();
    RemoveDirectory(strFolder);
}

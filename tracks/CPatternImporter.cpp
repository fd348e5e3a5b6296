/*
 * Turns pattern, MIDI and wave files, or an existing audio event, into new patterns. ImportFile
 * picks a loader by extension, and the loaders share ReadNewPattern, which creates the pattern,
 * runs the loader's read step, names the result and appends it to the caller's list. A pattern
 * belongs to this code until it is in that list, so failures before then destroy it. MIDI reading
 * and wave loop analysis are done by installed readers, and without them those paths return
 * E_NOTIMPL.
 */
#include "CPatternImporter.h"

#include "AudioEventHooks.h"
#include "CFile.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CSharedPatterns.h"
#include "CWaitCursorScope.h"
#include "ComStream.h"
#include "CoreShellHooks.h"
#include "DialogApi.h"
#include "IAudioTransport.h"
#include "IGroovePatternClips.h"
#include "ResStrings.h"

#include <algorithm>
#include <new>

namespace
{
    // Both stay null until the setters at the end install a reader, so each use checks for null
    // first.
    CPatternImporter::PFN_READSMF g_pfnReadSmf = nullptr;
    CPatternImporter::PFN_READSMFPATTERN g_pfnReadSmfPattern = nullptr;

    void ShowOpenError(LPCWSTR pszPath)
    {
        GetCoreShellHooks().pfnMessageBox(FileOpenErrorText(pszPath), MB_OK | MB_ICONEXCLAMATION);
    }

    // The new pattern appended to the caller's list (destroyed when the list cannot grow).
    HRESULT HandOver(CPattern* pPattern, std::vector<CPattern*>* pPatterns)
    {
        // Success passes the pattern to the list's holder. After a failure it is already
        // destroyed, so callers must return at once and not touch it again.
        try
        {
            pPatterns->push_back(pPattern);
        }
        catch (const std::bad_alloc&)
        {
            CPattern::Destroy(pPattern);
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // A new pattern of the type, named after the file (unique in the open document), read by
    // fnRead(document, pattern) and handed to the caller's list; destroyed when the read fails.
    // E_FAIL without open document.
    template <typename F>
    HRESULT ReadNewPattern(LPCWSTR pszPath, LONG lType, std::vector<CPattern*>* pPatterns, F fnRead)
    {
        CMidiDoc* pDocument = CMidiDoc::GetOpenDocument();
        if (!pDocument)
            return E_FAIL;
        CPattern* pPattern = nullptr;
        HRESULT hr = CPatternImporter::CreatePatternWithFreeId(&pPattern, lType);
        if (FAILED(hr))
            return hr;
        CString name = CPatternImporter::GetBaseName(pszPath);
        MakeUniquePatternName(pDocument, &name);
        // The read runs before the name is set, so a name that the read itself gives the pattern
        // is replaced by the one derived from the file. A failed read leaves the caller's list
        // unchanged.
        hr = fnRead(pDocument, pPattern);
        if (FAILED(hr))
        {
            CPattern::Destroy(pPattern);
            return hr;
        }
        pPattern->SetName(name);
        return HandOver(pPattern, pPatterns);
    }
}

CString CPatternImporter::GetLowerExtension(LPCWSTR pszPath)
{
    const CString path(pszPath ? pszPath : u"");
    const int nDot = path.ReverseFind(u'.');
    // A dot before the last separator belongs to a folder: "C:\Loops.v2\Beat" has no extension,
    // while "Kick.WAV" gives ".wav", dot included.
    const int nSlash = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
    if (nDot < 0 || nDot < nSlash)
        return CString();
    CString extension = path.Mid(nDot);
    extension.MakeLower();
    return extension;
}

CString CPatternImporter::GetBaseName(LPCWSTR pszPath)
{
    const CString path(pszPath ? pszPath : u"");
    const int nSlash = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
    // Without a separator nSlash is -1, so the whole path is kept.
    CString name = path.Mid(nSlash + 1);
    const int nDot = name.ReverseFind(u'.');
    // Only the last extension is cut, so "Kick.01.wav" becomes "Kick.01". A dot in first place is
    // left alone, as ".wav" would otherwise become an empty name.
    if (nDot > 0)
        name = name.Left(nDot);
    return name;
}

HRESULT CPatternImporter::CreatePatternWithFreeId(CPattern** ppPattern, LONG lType)
{
    if (!ppPattern)
        return E_UNEXPECTED;
    return CPattern::Create(CPattern::GetNextFreeId(), lType, ppPattern);
}

HRESULT CPatternImporter::ImportFile(LPCWSTR pszPath, std::vector<CPattern*>* pPatterns, CCommand* pCommand,
                                     BOOL bForceGroove, BOOL bGrooveOptions)
{
    if (!pszPath || !pPatterns)
        return E_POINTER;
    const CString extension = GetLowerExtension(pszPath);
    if (extension == u".ptn")
        return LoadPatternFile(pszPath, pPatterns, pCommand);
    if (extension == u".mid" || extension == u".midi")
        return ImportMidiFileAsPatterns(pszPath, pPatterns, pCommand);
    if (extension == u".wav")
    {
        // Either flag makes the wave a groove without reading its loop information. Only
        // bGrooveOptions is passed on, so bForceGroove alone loads the clip without slicing it.
        BOOL bAcid = bForceGroove || bGrooveOptions;
        if (!bAcid)
        {
            LONGLONG llFrames = 0;
            HRESULT hr = ReadWaveLoopInfo(pszPath, &bAcid, &llFrames);
            if (FAILED(hr))
                return hr;
        }
        return bAcid ? ImportWaveAsGroovePattern(pszPath, pPatterns, bGrooveOptions, pCommand)
                     : ImportWaveAsAudioPattern(pszPath, pPatterns, pCommand);
    }
    return E_INVALIDARG;
}

HRESULT CPatternImporter::GetPatternFileType(LPCWSTR pszPath, LONG* plType, LONGLONG* pllFrames)
{
    if (!plType)
        return E_POINTER;
    const CString extension = GetLowerExtension(pszPath);
    // These files are judged by extension alone: they are not opened, type 0 is reported and the
    // frame count is left unwritten.
    if (extension == u".ptn" || extension == u".mid" || extension == u".midi")
    {
        *plType = 0;
        return S_OK;
    }
    if (extension != u".wav")
        return E_INVALIDARG;
    BOOL bAcid = FALSE;
    // The reader refuses null outputs, while the caller's frame count is optional, so a local
    // receives it first.
    LONGLONG llFrames = 0;
    HRESULT hr = ReadWaveLoopInfo(pszPath, &bAcid, &llFrames);
    if (FAILED(hr))
        return hr;
    *plType = bAcid ? PATTERN_GROOVE : PATTERN_AUDIO;
    if (pllFrames)
        *pllFrames = llFrames;
    return S_OK;
}

HRESULT CPatternImporter::OpenPatternFileByType(LPCWSTR pszPath, LONG lType, LONGLONG llSamples,
                                                std::vector<CPattern*>* pPatterns, CCommand* pCommand)
{
    // The range check relies on PATTERN_MIDI being the lowest type and PATTERN_AUDIO the highest.
    if (lType < PATTERN_MIDI || lType > PATTERN_AUDIO)
        return E_INVALIDARG;
    if (!pszPath || !pPatterns)
        return E_POINTER;
    // For the other types lType plays no further part, and ImportFile decides by the extension.
    if (lType != PATTERN_AUDIO)
        return ImportFile(pszPath, pPatterns, pCommand, FALSE, FALSE);
    // An audio pattern gets just a name and a length here, without the file being read. The length
    // comes from the caller's sample count, converted to ticks by the transport.
    LONG lTicks = 0;
    HRESULT hr = GetAudioTransport()->SampleToTick(llSamples, &lTicks);
    if (FAILED(hr))
        return hr;
    CPattern* pPattern = nullptr;
    hr = CreatePatternWithFreeId(&pPattern, PATTERN_AUDIO);
    if (FAILED(hr))
        return hr;
    pPattern->SetName(GetBaseName(pszPath));
    // A sound too short to reach one tick still gets a duration of 1, so the pattern is not left
    // with zero length.
    pPattern->SetDuration(std::max<LONG>(lTicks, 1));
    return HandOver(pPattern, pPatterns);
}

HRESULT CPatternImporter::CreateAudioPatternFromEvent(CPattern** ppPattern, CAudEvent* pEvent)
{
    if (!ppPattern || !pEvent)
        return E_POINTER;
    *ppPattern = nullptr;
    const AudioEventHooks& events = GetAudioEventHooks();
    CAudEvent* pCopy = nullptr;
    HRESULT hr = events.pfnClone(pEvent, &pCopy);
    // A clone that reports success but delivers no event is treated as out of memory, so the code
    // below can rely on pCopy.
    if (FAILED(hr) || !pCopy)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    CPattern* pPattern = nullptr;
    hr = CreatePatternWithFreeId(&pPattern, PATTERN_AUDIO);
    if (FAILED(hr))
    {
        // The copy has not been given to a pattern yet, so it must be deleted here.
        events.pfnDelete(pCopy);
        return hr;
    }
    pPattern->SetName(events.pfnGetName(pEvent));
    pPattern->SetAudioEvent(pCopy);
    // The duration is taken from the audio, so the event has to be set first. The out pointer is
    // still null if this fails, and the caller gets no half-built pattern.
    hr = pPattern->SetDurationFromAudio();
    if (FAILED(hr))
    {
        CPattern::Destroy(pPattern);
        return hr;
    }
    *ppPattern = pPattern;
    return S_OK;
}

HRESULT CPatternImporter::LoadPatternFile(LPCWSTR pszPath, std::vector<CPattern*>* pPatterns, CCommand* pCommand)
{
    // The caller's command stays the caller's: a failure is returned and the caller cancels it.
    UNREFERENCED_PARAMETER(pCommand);
    // The pattern is made as a step pattern; its type comes from the file.
    return ReadNewPattern(pszPath, PATTERN_STEP, pPatterns, [&](CMidiDoc* pDocument, CPattern* pPattern) {
        IStream* pStream = nullptr;
        // Sharing lets others read the file during the load but not write to it. A null stream
        // counts as failure even when the call succeeds.
        if (FAILED(SHCreateStreamOnFile(pszPath, STGM_READ | STGM_SHARE_DENY_WRITE, &pStream)) || !pStream)
        {
            ShowOpenError(pszPath);
            return E_FAIL;
        }
        // The pattern's chunk (and a groove pattern's clip).
        HRESULT hr = pDocument->StreamPattern(pPattern, pStream, FALSE);
        // Released before the result is examined, so success and failure both let go of the file.
        pStream->Release();
        if (FAILED(hr))
            ShowOpenError(pszPath);
        return hr;
    });
}

HRESULT CPatternImporter::ImportMidiFileAsPatterns(LPCWSTR pszPath, std::vector<CPattern*>* pPatterns, CCommand* pCommand)
{
    // The scope object lives until the method returns, so the wait cursor covers the whole import.
    CWaitCursorScope wait;
    return ReadNewPattern(pszPath, PATTERN_MIDI, pPatterns, [&](CMidiDoc* pDocument, CPattern* pPattern) {
        CFile file;
        if (!file.Open(pszPath, CFile::modeRead | CFile::shareDenyWrite))
        {
            ShowOpenError(pszPath);
            return E_FAIL;
        }
        HRESULT hr = g_pfnReadSmfPattern ? g_pfnReadSmfPattern(pDocument, file.m_hFile, pszPath, pPattern, pCommand)
                                         : E_NOTIMPL;
        // E_NOTIMPL is returned without a message, because it can simply mean that no reader is
        // installed and says nothing about the file. The new pattern is destroyed by
        // ReadNewPattern in either case.
        if (FAILED(hr) && hr != E_NOTIMPL)
            ShowOpenError(pszPath);
        return hr;
    });
}

HRESULT CPatternImporter::ImportWaveAsAudioPattern(LPCWSTR pszPath, std::vector<CPattern*>* pPatterns, CCommand* pCommand)
{
    UNREFERENCED_PARAMETER(pCommand);
    // The audio event is imported by the audio-file layer (E_NOTIMPL while none is installed).
    return ReadNewPattern(pszPath, PATTERN_AUDIO, pPatterns,
                          [&](CMidiDoc*, CPattern* pPattern) { return pPattern->LoadAudioFile(pszPath); });
}

HRESULT CPatternImporter::ImportWaveAsGroovePattern(LPCWSTR pszPath, std::vector<CPattern*>* pPatterns,
                                                    BOOL bGrooveOptions, CCommand* pCommand)
{
    UNREFERENCED_PARAMETER(pCommand);
    return ReadNewPattern(pszPath, PATTERN_GROOVE, pPatterns, [&](CMidiDoc* pDocument, CPattern* pPattern) {
        // The clip of the new pattern (shared with a clip of the same file).
        HRESULT hr = pDocument->LoadGroovePatternClip(pPattern, pszPath, nullptr);
        if (FAILED(hr) || !bGrooveOptions)
            return hr;
        // With the groove options a start-only loop is sliced at its attacks; a failed slicing
        // is told and leaves the pattern as loaded.
        LONG lTicks = 0;
        IGroovePatternClips* pClips = GetGroovePatternClips();
        // Only S_OK brings a new length; any other success code leaves the duration from loading.
        // Missing groove clips count as a failed slicing. The step then returns S_OK regardless,
        // since a failure code would make ReadNewPattern destroy a pattern that had loaded
        // properly.
        hr = pClips ? pClips->ResliceClip(pPattern->GetId(), &lTicks) : E_UNEXPECTED;
        if (FAILED(hr))
            ShowOpenError(pszPath);
        else if (hr == S_OK)
            pPattern->SetDuration(lTicks);
        return S_OK;
    });
}

HRESULT CPatternImporter::ReadWaveLoopInfo(LPCWSTR pszPath, BOOL* pbAcid, LONGLONG* pllFrames)
{
    if (!pbAcid || !pllFrames)
        return E_POINTER;
    // The ACID wave reader belongs to the grooves, which install it with the groove clips.
    IGroovePatternClips* pClips = GetGroovePatternClips();
    // Without groove clips a wave's type cannot be determined, so ImportFile stops with E_NOTIMPL
    // for a wave unless one of its groove flags is set.
    return pClips ? pClips->ReadWaveLoopInfo(pszPath, pbAcid, pllFrames) : E_NOTIMPL;
}

HRESULT CPatternImporter::ReadSmf(CMidiDoc* pDocument, LPCWSTR pszPath, const SmfOptions& options)
{
    if (!pszPath)
        return E_POINTER;
    // The path is the only argument checked here; the document is passed on as given.
    return g_pfnReadSmf ? g_pfnReadSmf(pDocument, pszPath, options) : E_NOTIMPL;
}

void CPatternImporter::SetSmfReader(PFN_READSMF pfnReader)
{
    // Replaces any earlier reader; null puts ReadSmf back to E_NOTIMPL.
    g_pfnReadSmf = pfnReader;
}

void CPatternImporter::SetSmfPatternReader(PFN_READSMFPATTERN pfnReader)
{
    // This reader is separate from the one above and serves ImportMidiFileAsPatterns, so
    // installing one does not enable the other.
    g_pfnReadSmfPattern = pfnReader;
}

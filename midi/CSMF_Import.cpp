// The MIDI file reader's import into the document: the first chunk's song events, and the
// chunks' event lists as new patterns placed on tracks, all as steps of one command.

#include "CSMF.h"

#include "CCommandHistory.h"
#include "CFile.h"
#include "CMeterKey.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternImporter.h"
#include "CPatternInstance.h"
#include "CSMFTrack.h"
#include "CTrack.h"
#include "CInstanceChange.h"
#include "CUndoSetTrackNameStep.h"
#include "CoreShellHooks.h"
#include "DialogApi.h"
#include "InstrumentClassIds.h"
#include "ResStrings.h"
#include "TextApi.h"
#include "UndoRecord.h"

#include <algorithm>
#include <new>

namespace
{
    constexpr LONG kImportTicksPerQuarter = 960;
    constexpr int kTempoImportHint = 0x102B;
    constexpr int kImportHint = 0x2B;
    // Posted to the main window before the combine question, so that the views show what has
    // been imported so far.
    constexpr UINT kShowImportMessage = 0x8007;
    constexpr WPARAM kShowImportWParam = 0x29;

    // Text of the file (the system code page) as UTF-16.
    CString FromFileText(const std::string& text)
    {
        if (text.empty())
            return CString();
        // At most the first 128 bytes are converted; the rest of a longer text is dropped.
        const int nBytes = static_cast<int>(std::min<size_t>(text.size(), 128));
        // The first call only counts the characters. As the byte count is passed explicitly, no
        // terminator is included, which is why the buffer below has one extra zero element.
        const int nChars = MultiByteToWideChar(CP_ACP, 0, text.data(), nBytes, nullptr, 0);
        if (nChars <= 0)
            return CString();
        std::vector<WCHAR> wide(static_cast<size_t>(nChars) + 1, 0);
        MultiByteToWideChar(CP_ACP, 0, text.data(), nBytes, wide.data(), nChars);
        return CString(wide.data());
    }
}

// Works inside the caller's command if there is one, else opens its own. pOwn stays null for a
// caller's command, and FinishOwn receives it together with the result of all steps.
HRESULT CSMF::ImportIntoDocument(CCommand* pExternal)
{
    if (!m_pDocument)
        return E_UNEXPECTED;
    CMvCommand* pOwn = nullptr;
    CCommand* pCommand = pExternal;
    if (!pCommand)
    {
        CString label;
        label.Format(LoadResString(16541), static_cast<LPCWSTR>(m_file.GetFilePath()));
        HRESULT hrOpen = CMvCommand::Open(&pOwn, m_pDocument, label, m_bImportTempo ? kTempoImportHint : kImportHint, 1, 1);
        if (FAILED(hrOpen))
            return hrOpen;
        if (!pOwn)
            return E_OUTOFMEMORY;
        pCommand = pOwn;
    }
    // Song events go first, then the chunks in file order; the first failing step ends the import
    // and its code becomes the result.
    HRESULT hr = UndoRecord::Catch([&] {
        HRESULT hrStep = ImportSongEvents(pCommand);
        if (FAILED(hrStep))
            return hrStep;
        // Shared by all chunks, but only format 0 advances it.
        int nRunningIndex = m_nFirstTrackIndex;
        for (StagedChunk& chunk : m_chunks)
        {
            hrStep = PlaceChunk(pCommand, chunk, &nRunningIndex);
            if (FAILED(hrStep))
                return hrStep;
        }
        return S_OK;
    });
    // Done on failure too. PlaceChunk empties the lists it copies, so the staged chunks cannot be
    // imported twice.
    m_chunks.clear();
    return CMvCommand::FinishOwn(pOwn, hr);
}

// Tempos are taken only when the import asks for them, markers always. Meters and keys need a
// CMvCommand, because InsertMeterKey takes no other kind; with another command they are left out.
HRESULT CSMF::ImportSongEvents(CCommand* pCommand)
{
    HRESULT hr = S_OK;
    if (m_bImportTempo)
    {
        for (const SongTempo& tempo : m_tempos)
        {
            hr = m_pDocument->SetSongTempoAt(tempo.lTick, tempo.nTempo, FALSE, pCommand);
            if (FAILED(hr))
                return hr;
        }
    }
    // Meters and keys in tick order (a meter before a key at the same tick): each copies the
    // change in force at its tick.
    CMvCommand* pMvCommand = dynamic_cast<CMvCommand*>(pCommand);
    if (pMvCommand)
    {
        // Exactly one of the two pointers is set. They point into m_meters and m_keys, which must
        // not change while the list is in use.
        struct Change
        {
            LONG lTick;
            const SongMeter* pMeter;
            const SongKey* pKey;
        };
        std::vector<Change> changes;
        for (const SongMeter& meter : m_meters)
            changes.push_back({meter.lTick, &meter, nullptr});
        for (const SongKey& key : m_keys)
            changes.push_back({key.lTick, nullptr, &key});
        // The sort has to be stable: meters were added first and so stay ahead of keys at the same
        // tick.
        std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.lTick < b.lTick; });
        CMeterKeySigMap& map = m_pDocument->GetMeterKeySigMap();
        for (const Change& change : changes)
        {
            // A map entry holds meter and key together, so the entry in force is copied and only
            // one half replaced. With 3 beats in force, a key change to 2 inserts an entry with 3
            // beats and key 2. Without an entry at or before the tick, the other half keeps the
            // CMeterKey defaults.
            CMeterKey current;
            const int nIndex = map.IndexAtTime(change.lTick);
            if (nIndex >= 0)
                map.Get(nIndex, &current);
            if (change.pMeter)
            {
                current.m_nBeats = change.pMeter->nBeats;
                current.m_nBeatValue = change.pMeter->nBeatValue;
            }
            else
                current.m_nKey = change.pKey->nKey;
            hr = m_pDocument->InsertMeterKey(change.lTick, &current, FALSE, pMvCommand);
            if (FAILED(hr))
                return hr;
        }
    }
    for (const CMarker& marker : m_markers)
    {
        hr = m_pDocument->InsertMarker(marker, FALSE, pCommand);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Looks for the pattern in the order target pattern, pattern already made for this key, new
// pattern. S_FALSE leaves *ppPattern null yet passes a FAILED test, so callers must check the
// pointer as well.
HRESULT CSMF::GetChannelPattern(int nKey, BOOL bCreate, CCommand* pCommand, std::map<int, short>* pChunkPatterns,
                                CPattern** ppPattern)
{
    *ppPattern = nullptr;
    // The target pattern is not entered in pChunkPatterns, so the placing loop of PlaceChunk has
    // nothing to place.
    if (m_pTargetPattern)
    {
        *ppPattern = m_pTargetPattern;
        return S_OK;
    }
    // In format 0 the key is a channel, so anything outside 0..15 gets no pattern.
    if (m_wFormat == 0 && (nKey < 0 || nKey > 15))
        return S_FALSE;
    auto it = pChunkPatterns->find(nKey);
    if (it != pChunkPatterns->end())
        return m_pDocument->GetPattern(it->second, ppPattern);
    if (!bCreate)
        return S_FALSE;
    CPattern* pPattern = nullptr;
    HRESULT hr = m_pDocument->CreatePattern(CPattern::GetNextFreeId(), FALSE, pCommand, &pPattern, PATTERN_MIDI);
    if (FAILED(hr))
        return hr;
    if (!pPattern)
        return E_OUTOFMEMORY;
    (*pChunkPatterns)[nKey] = pPattern->GetId();
    *ppPattern = pPattern;
    return S_OK;
}

// The answer is stored for the rest of the import. SetCombineAnswer sets the same flag, so a
// caller who answers in advance suppresses both the message and the question.
BOOL CSMF::AskCombine()
{
    if (m_bCombineAsked)
        return m_bCombineAnswer;
    const CoreShellHooks& shell = GetCoreShellHooks();
    shell.pfnPostMainWindowMessage(kShowImportMessage, kShowImportWParam, 0);
    m_bCombineAnswer = shell.pfnMessageBox(LoadResString(114), MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0;
    m_bCombineAsked = 1;
    return m_bCombineAnswer;
}

// Works in two passes: the first copies each event list into its pattern, the second places the
// newly made patterns on tracks. Only pattern ids pass between them, and the document turns these
// back into patterns.
HRESULT CSMF::PlaceChunk(CCommand* pCommand, StagedChunk& chunk, int* pnRunningIndex)
{
    // The chunk's patterns, by key.
    std::map<int, short> chunkPatterns;
    const CString trackName = FromFileText(chunk.strTrackName);
    for (auto& [nKey, list] : chunk.lists)
    {
        CPattern* pPattern = nullptr;
        HRESULT hr = GetChannelPattern(nKey, TRUE, pCommand, &chunkPatterns, &pPattern);
        if (FAILED(hr))
            return hr;
        if (!pPattern)
            continue;
        LONG lEnd = kImportTicksPerQuarter;
        hr = CSMFTrack::CopyToPattern(list, pPattern, &lEnd);
        // Swapping with an empty list frees the events at once, so a large file is not held twice.
        // It happens before the check, so a failed copy uses up the list too.
        CSMFTrack::NivoTrack().swap(list);
        if (FAILED(hr))
            return hr;
        // A length given by the file wins over the events: 4 quarters give 4 * 960 = 3840 ticks,
        // even if events end later. Otherwise the last event end counts, at least 960.
        hr = pPattern->SetDuration(chunk.nPatternQuarters > 0 ? chunk.nPatternQuarters * kImportTicksPerQuarter : lEnd);
        if (FAILED(hr))
            return hr;
        // In format 0 one chunk feeds several patterns, and they do not get its name.
        if (m_wFormat != 0 && !trackName.IsEmpty())
            pPattern->SetName(trackName);
    }
    // Each new pattern placed, in key order.
    for (const auto& [nKey, nPatternId] : chunkPatterns)
    {
        CPattern* pPattern = nullptr;
        HRESULT hr = m_pDocument->GetPattern(nPatternId, &pPattern);
        if (FAILED(hr))
            return hr;
        CPatternInstance instance(pPattern);
        if (m_bPlaceAtPosition)
        {
            hr = instance.MoveTo(m_lPosition);
            if (FAILED(hr))
                return hr;
        }
        CTrack* pTrack = nullptr;
        // The order of the tests matters: AskCombine runs only once an earlier pattern has been
        // placed, so a file with a single pattern raises no question. If the answer is no, or the
        // track cannot be fetched, the pattern gets a track of its own below.
        if (m_nTargetTrackId != -1 && AskCombine() && SUCCEEDED(m_pDocument->GetTrack(m_nTargetTrackId, &pTrack)) && pTrack)
        {
            // A track that takes a second pattern is given the sequence name, or an empty name if
            // the file had none.
            const CString name = m_bSequenceNameFound ? FromFileText(m_szSequenceName) : CString();
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoSetTrackNameStep(&m_pDocument->GetTrackMap(),
                                                                                 pTrack->GetId(), name));
        }
        else
        {
            // Clears whatever the lookup above may have left, because a null pTrack is what leads
            // to a new track below.
            pTrack = nullptr;
            if (m_bPlaceFromTrack)
            {
                // Format 0 uses consecutive tracks: from index 2, channels 0, 3 and 9 go to tracks
                // 2, 3 and 4. Format 1 adds the chunk's own index, so chunk 3 goes to track 5 and
                // chunks without events still keep their place in the count.
                const int nCandidate = m_wFormat == 0 ? (*pnRunningIndex)++ : m_nFirstTrackIndex + std::max(chunk.nIndex, 0);
                CTrack* pExisting = nullptr;
                // An index past the last track, or a frozen track, falls through to a new track.
                // In format 0 the running index has moved on all the same.
                if (nCandidate >= 0 && nCandidate < m_pDocument->GetTrackCount() &&
                    SUCCEEDED(m_pDocument->GetTrackByIndex(nCandidate, &pExisting)) && pExisting && !pExisting->IsFrozen())
                    pTrack = pExisting;
            }
            if (!pTrack)
            {
                // A new track at the end, without instrument: the file names none.
                const short nId = m_pDocument->NextTrackId();
                // No free id or a full document ends the whole import, not just this chunk.
                if (nId == -1 || m_pDocument->GetTrackCount() >= MIDIDOC_MAX_TRACKS)
                    return E_UNEXPECTED;
                hr = CTrack::CreateWithInstrument(m_pDocument, nId, &CLSID_SynthlessTrack, u"", &pTrack);
                if (FAILED(hr))
                    return hr;
                if (!pTrack)
                    return E_OUTOFMEMORY;
                if (!trackName.IsEmpty())
                    pTrack->SetName(trackName);
                hr = m_pDocument->AddTrack(pTrack, pCommand);
                if (FAILED(hr))
                {
                    // The document has not taken the track when AddTrack fails, so it is deleted
                    // here.
                    CTrack::Delete(&pTrack);
                    return hr;
                }
            }
        }
        hr = pTrack->AddPatternInstance(instance, FALSE, pCommand);
        if (FAILED(hr))
            return hr;
        // A summary of 9 gives channel 9; 16 (no channel) and 0xFFFF (several) both give -1.
        const SHORT nChannel = static_cast<SHORT>(chunk.nChannelSummary <= 15 ? chunk.nChannelSummary : -1);
        if (m_wFormat != 0 && instance.GetChannel() != nChannel)
        {
            // The chunk's one channel; a chunk without channel messages, or with several
            // channels, leaves the instance without channel override.
            CInstanceChange change;
            change.channel = nChannel;
            // Has to follow AddPatternInstance, since the edit finds the instance on the track by
            // its id.
            hr = pTrack->EditPatternInstance(static_cast<LONG>(instance.GetInstanceId()), change, FALSE, pCommand);
            if (FAILED(hr))
                return hr;
        }
        // Remembered across chunks, as the combine test above looks at it for the next pattern.
        m_nTargetTrackId = pTrack->GetId();
    }
    return S_OK;
}

HRESULT CSMF::ImportFile(CMidiDoc* pDocument, LPCWSTR pszPath, BOOL bEmptyProject, LONG lTrackPosition, LONG lStartTick)
{
    if (!pDocument || !pszPath)
        return E_POINTER;
    // Stays E_FAIL when the file cannot be opened, so that case reaches the same message as a
    // failed read.
    HRESULT hr = E_FAIL;
    // Declared outside the block of the reader, which only borrows the handle and so must be gone
    // before the file closes. Denying others write access keeps the length the reader took at the
    // start valid.
    CFile file;
    if (file.Open(pszPath, CFile::modeRead | CFile::shareDenyWrite))
    {
        CSMF smf(pDocument, file.m_hFile, pszPath);
        smf.SetImportTempo(bEmptyProject);
        smf.SetPlaceFromTrack(lTrackPosition >= 0 ? static_cast<int>(lTrackPosition) : -1);
        // A negative tick switches this option off, so -1 can be passed straight on.
        smf.SetPlaceAtPosition(lStartTick);
        hr = smf.Read();
    }
    if (FAILED(hr))
        GetCoreShellHooks().pfnMessageBox(FileOpenErrorText(pszPath), MB_OK | MB_ICONEXCLAMATION);
    return hr;
}

// Both readers build a fresh CSMF per call and capture nothing, so no state carries over from one
// import to the next. The pattern reader only returns a failure, while the project reader also
// shows it through ImportFile.
void CSMF::InstallImporter()
{
    // A pattern made from a file (the pattern browser, File > Import of a pattern): every track
    // of the file into the one pattern, the song left alone.
    CPatternImporter::SetSmfPatternReader(
        [](CMidiDoc* pDocument, HANDLE hFile, LPCWSTR pszPath, CPattern* pPattern, CCommand* pCommand) {
            CSMF smf(pDocument, hFile, pszPath);
            smf.SetTargetPattern(pPattern);
            smf.SetImportTempo(FALSE);
            // Answered in advance so that filling a single pattern can never bring up the combine
            // question.
            smf.SetCombineAnswer(TRUE);
            // With a null command, the steps go into one that the import opens itself.
            smf.SetCommand(pCommand);
            return smf.Read();
        });
    CPatternImporter::SetSmfReader([](CMidiDoc* pDocument, LPCWSTR pszPath, const CPatternImporter::SmfOptions& options) {
        return ImportFile(pDocument, pszPath, options.bEmptyProject, options.lTrackPosition, options.lStartTick);
    });
}

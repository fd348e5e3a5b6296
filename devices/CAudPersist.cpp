/*
 * Saves and loads a project's audio block: one keyed record for each distinct event data, followed
 * by the list of files. PersistData passes the block through a memory stream. Saving collects the
 * events, numbers them, writes their records and then the list; loading reads the list first, so
 * the file table is filled before any record is parsed. The file table, the map of loaded data and
 * the open flag are shared by all CAudPersist objects, so only one block can be open at a time.
 * Loaded data stays available by key until the next block is opened or a CAudPersist is destroyed.
 */
#include "CAudPersist.h"

#include "AudioFileResults.h"
#include "CAudEvent.h"
#include "CAudioBlockContext.h"
#include "CFileRef.h"
#include "ComStream.h"
#include "IAudErrorUI.h"
#include "PersistClassIds.h"
#include "CTransport.h"

#include <algorithm>
#include <map>
#include <vector>

namespace
{
    // Failure of a save step of the audio block.
    constexpr HRESULT kSaveFailed = MORVANE_HR(0x8CA20005);

    // The entry at position i belongs to table index i + 1, since index 0 means no file. An entry
    // can be null.
    std::vector<CFileRef*> g_table;                 // uncounted
    std::map<DWORD, CAudEventImp*> g_loaded;        // owned
    // Set once OpenAudioBlock has succeeded; while it is set, another open is refused. Each
    // failing path after that has to clear it, or no further block could be opened.
    bool g_bBlockOpen = false;

    // The first character goes into the lowest byte, so "aud1" becomes 0x31647561, which a
    // little-endian stream stores in reading order.
    DWORD Tag(const char* psz)
    {
        return static_cast<DWORD>(static_cast<BYTE>(psz[0])) | static_cast<DWORD>(static_cast<BYTE>(psz[1])) << 8 |
               static_cast<DWORD>(static_cast<BYTE>(psz[2])) << 16 | static_cast<DWORD>(static_cast<BYTE>(psz[3])) << 24;
    }

    // A block operation's failure goes to the engine's error report with the project's path.
    int Fail(CAudioBlockContext* pBlock, HRESULT hr)
    {
        SetAudioFileLastError(hr);
        IAudErrorUI* pReport = GetTransport();
        if (!pReport || hr == E_AUD_NO_FILEREF)
            return 0;
        const CString path = pBlock->GetStreamPath();
        DWORD code = 0;
        switch (hr)
        {
        case E_OUTOFMEMORY:
            code = AUDERR_OUT_OF_MEMORY;
            break;
        case E_AUD_INVALID_WAVE:
            code = AUDERR_INVALID_FORMAT;
            break;
        case E_AUD_OPEN_FAILED:
            code = AUDERR_OPEN_FAILED;
            break;
        case E_AUD_WRITE_FAILED:
            code = AUDERR_WRITE_FAILED;
            break;
        case E_AUD_SEEK_FAILED:
            code = AUDERR_SEEK_FAILED;
            break;
        case E_AUD_CHUNK_MISSING:
            code = AUDERR_CHUNK_MISSING;
            break;
        default:
        {
            CString text;
            text.Format(u"hr: %lu, File: %s", static_cast<unsigned long>(hr), path.GetString());
            pReport->AddError(AUDERR_UNEXPECTED, text, nullptr);
            return 0;
        }
        }
        pReport->AddError(code, path, nullptr);
        return 0;
    }
}

// Returns the file's index counted from 1, or 0 for null, adding the file to the table on first
// use. With lStereo set the result is 2, and a table of one entry first gets a null second one,
// which EndAudioBlock writes as a placeholder.
int FileRefTableIndexOf(CFileRef* pRef, LONG lStereo)
{
    if (!pRef)
        return 0;
    if (pRef->GetTableIndex() == 0)
    {
        g_table.push_back(pRef);
        pRef->SetTableIndex(static_cast<LONG>(g_table.size()));
    }
    if (!lStereo)
        return pRef->GetTableIndex();
    if (g_table.size() == 1)
        g_table.push_back(nullptr);
    return 2;
}

// Counts from 0, unlike the indices given out by FileRefTableIndexOf: index 1 is found at position
// 0. Null means out of range or an entry without a file.
CFileRef* FileRefTableAt(int i)
{
    return i >= 0 && i < static_cast<int>(g_table.size()) ? g_table[static_cast<size_t>(i)] : nullptr;
}

// The map keeps ownership. The pointer is valid until the map is cleared or a later record with
// the same key replaces the data.
CAudEventImp* LookupLoadedEventData(DWORD dwKey)
{
    const auto it = g_loaded.find(dwKey);
    return it == g_loaded.end() ? nullptr : it->second;
}

void ClearLoadedEventData()
{
    for (auto& [key, pData] : g_loaded)
        delete pData;
    g_loaded.clear();
}

CAudPersist::CAudPersist(IAudDocument* pDocument, IEventSource* pSource)
    : CJovPersistObject(0, PersistClassId::AudPersist), m_pDocument(pDocument), m_pSource(pSource)
{
}

// The map is shared, so this also drops data that was loaded through another CAudPersist.
CAudPersist::~CAudPersist()
{
    ClearLoadedEventData();
}

// Saves or loads the block, depending on the archive's direction. The detour through memory gives
// the block functions a stream they can seek in: EndAudioBlock goes back to fill in the size, and
// OpenAudioBlock jumps ahead to the file list.
HRESULT CAudPersist::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    IStream* pMemory = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &pMemory)))
        return E_OUTOFMEMORY;
    CAudioBlockContext block(pMemory, m_pDocument);
    block.SetStreamPath(m_strPath);
    HRESULT hr = S_OK;
    if (pArchive->IsSaving())
    {
        hr = SaveAudio(&block);
        ULONGLONG ullSize = 0;
        // SaveAudio leaves the stream at its end, so the position is the number of bytes to copy.
        // Without events that is the 4-byte zero flag.
        if (SUCCEEDED(hr) && SUCCEEDED(hr = block.Tell(&ullSize)) && SUCCEEDED(hr = block.SeekTo(0)))
        {
            std::vector<BYTE> bytes(static_cast<size_t>(ullSize));
            hr = block.Read(bytes.data(), static_cast<ULONG>(bytes.size()));
            if (SUCCEEDED(hr))
                hr = pArchive->SerializeBytes(static_cast<ULONG>(bytes.size()), bytes.data());
        }
    }
    else
    {
        // The version's data whole, then parsed in memory. An empty chunk (written by earlier
        // builds of this program for a project without audio) holds no block.
        const ULONGLONG ullLeft = pArchive->GetBytesLeft();
        if (ullLeft == 0)
            hr = S_OK;
        else if (ullLeft > 0x7FFFFFFF)
            hr = E_AUD_INVALID_WAVE;
        else
        {
            // The size was limited above, so it fits both the buffer and the ULONG counts.
            std::vector<BYTE> bytes(static_cast<size_t>(ullLeft));
            hr = pArchive->SerializeBytes(static_cast<ULONG>(bytes.size()), bytes.data());
            if (SUCCEEDED(hr))
                hr = block.Write(bytes.data(), static_cast<ULONG>(bytes.size()));
            if (SUCCEEDED(hr))
                hr = block.SeekTo(0);
            if (SUCCEEDED(hr))
                hr = LoadAudio(&block);
        }
    }
    pMemory->Release();
    return FAILED(hr) ? hr : S_OK;
}

// Gives event data the keys a save would, without writing anything. Events sharing data share a
// key: data A, B, A gives A key 1 and B key 2.
HRESULT CAudPersist::NumberEvents()
{
    std::vector<CAudEvent*> events;
    if (m_pSource && FAILED(m_pSource->CollectAudioEvents(&events)))
        return kSaveFailed;
    // The same walk as a save's: each event's data once, keys in collection order.
    std::vector<CAudEventImp*> numbered;
    DWORD dwKey = 0;
    for (CAudEvent* pEvent : events)
    {
        CAudEventImp* pData = pEvent ? pEvent->GetData() : nullptr;
        if (!pData || std::find(numbered.begin(), numbered.end(), pData) != numbered.end())
            continue;
        numbered.push_back(pData);
        pData->SetKey(++dwKey);
    }
    return S_OK;
}

// Starts with a flag that LoadAudio checks: 1 if a block follows, 0 if there are no events. The
// flag and the collection wait for the first event that is not null. Each failure is returned as
// the one code kSaveFailed.
HRESULT CAudPersist::SaveAudio(CAudioBlockContext* pBlock)
{
    std::vector<CAudEvent*> events;
    if (m_pSource && FAILED(m_pSource->CollectAudioEvents(&events)))
        return kSaveFailed;
    bool bFirst = true;
    for (CAudEvent* pEvent : events)
    {
        if (!pEvent)
            continue;
        if (bFirst)
        {
            if (FAILED(pBlock->WriteDword(1)) || FAILED(BeginCollect(pBlock)))
                return kSaveFailed;
            bFirst = false;
        }
        if (FAILED(AddEvent(pEvent->GetData())))
            return kSaveFailed;
    }
    if (bFirst)
        return SUCCEEDED(pBlock->WriteDword(0)) ? S_OK : kSaveFailed;
    return SUCCEEDED(WriteAudioBlock()) ? S_OK : kSaveFailed;
}

// Refused while another collection is unfinished; WriteAudioBlock ends one.
HRESULT CAudPersist::BeginCollect(CAudioBlockContext* pBlock)
{
    if (!m_events.empty() || m_pCollecting)
        return E_FAIL;
    m_pCollecting = pBlock;
    return S_OK;
}

HRESULT CAudPersist::AddEvent(CAudEventImp* pData)
{
    if (!pData)
        return E_INVALIDARG;
    if (!m_pCollecting)
        return E_UNEXPECTED;
    // Events can share their data, which is then written once. The order of first appearance is
    // kept, since it decides the keys.
    if (std::find(m_events.begin(), m_events.end(), pData) == m_events.end())
    {
        try
        {
            m_events.push_back(pData);
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

HRESULT CAudPersist::WriteAudioBlock()
{
    CAudioBlockContext* pBlock = m_pCollecting;
    if (!pBlock)
        return S_OK;
    // Keys are counted per save, in the order the events were collected.
    DWORD dwKey = 0;
    // Has to come before the records, because WriteEventRecord writes the key it finds in the
    // data.
    for (CAudEventImp* pData : m_events)
        pData->SetKey(++dwKey);
    bool bOk = OpenAudioBlock(pBlock, TRUE) != 0;
    for (size_t i = 0; bOk && i < m_events.size(); ++i)
        bOk = WriteEventRecord(pBlock, m_events[i]) != 0;
    // EndAudioBlock clears the open flag itself; after an earlier failure it is not called, so the
    // flag is cleared here.
    if (bOk)
        bOk = EndAudioBlock(pBlock) != 0;
    else
        g_bBlockOpen = false;
    // Forgotten after success and failure alike, so that the object can collect again.
    m_events.clear();
    m_pCollecting = nullptr;
    return bOk ? S_OK : E_FAIL;
}

HRESULT CAudPersist::LoadAudio(CAudioBlockContext* pBlock)
{
    DWORD f = 0;
    HRESULT hr = pBlock->ReadDword(&f);
    if (FAILED(hr))
        return hr;
    if (f != 0)
    {
        hr = ReadAudioBlock(pBlock);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Reads the file list and all records into the map of loaded data. The resident batch begins
// before the first file is loaded, and each failure after that must abort it.
HRESULT CAudPersist::ReadAudioBlock(CAudioBlockContext* pBlock)
{
    if (!m_events.empty() || m_pCollecting)
        return E_FAIL;
    CFileRef::BeginResidentBatch();
    if (!OpenAudioBlock(pBlock, FALSE))
    {
        CFileRef::AbortResidentBatch();
        return E_UNEXPECTED;
    }
    for (DWORD i = 0; i < pBlock->m_dwEventCount; ++i)
    {
        auto* pData = new (std::nothrow) CAudEventImp;
        if (!pData)
        {
            g_bBlockOpen = false;
            CFileRef::AbortResidentBatch();
            return E_OUTOFMEMORY;
        }
        // The map takes ownership only when the record was read successfully; otherwise the data
        // is still this function's to delete.
        if (!ReadEventRecord(pBlock, pData))
        {
            delete pData;
            g_bBlockOpen = false;
            CFileRef::AbortResidentBatch();
            return E_UNEXPECTED;
        }
    }
    // Kept across the commit, so that an error OpenAudioBlock noted for a file is not replaced by
    // one from loading samples.
    const HRESULT hrLast = GetAudioFileLastError();
    // The loops' first segments are loaded into memory; a file that cannot be plays unfitted.
    CFileRef::CommitResidentBatch();
    SetAudioFileLastError(hrLast);
    return EndAudioBlock(pBlock) ? S_OK : E_FAIL;
}

// Resets the shared tables and opens a block: tag, size, event count, records, then the file list.
// For writing it leaves room for size and count; for reading it loads the file list and stops at
// the first record. Returns 1 for success and 0 for failure.
int CAudPersist::OpenAudioBlock(CAudioBlockContext* pBlock, BOOL bWriting)
{
    if (g_bBlockOpen)
        return 0;
    g_table.clear();
    // FileRefTableIndexOf adds only files whose index is 0, so indices left from an earlier block
    // would keep files out of the new table.
    CFileRef::ClearAllTableIndices();
    ClearLoadedEventData();
    pBlock->m_bWriting = bWriting;
    pBlock->m_dwEventCount = 0;
    pBlock->m_dwSize = 0;
    HRESULT hr = S_OK;
    HRESULT hrEntries = S_OK;
    if (bWriting)
    {
        // The block start is the position of the size field, just after the tag. Both zeros are
        // placeholders that EndAudioBlock overwrites.
        if (FAILED(hr = pBlock->WriteDword(Tag("aud1"))) || FAILED(hr = pBlock->Tell(&pBlock->m_ullBlockStart)) ||
            FAILED(hr = pBlock->WriteDword(0)) || FAILED(hr = pBlock->WriteDword(0)))
            return Fail(pBlock, hr == E_AUD_SEEK_FAILED ? hr : E_AUD_WRITE_FAILED);
    }
    else
    {
        DWORD tag = 0;
        if (FAILED(hr = pBlock->ReadDword(&tag)))
            return Fail(pBlock, hr);
        if (tag != Tag("aud1") && tag != Tag("evnt") && tag != Tag("aud2") && tag != Tag("aud3"))
            return Fail(pBlock, E_AUD_CHUNK_MISSING);
        if (FAILED(hr = pBlock->Tell(&pBlock->m_ullBlockStart)) || FAILED(hr = pBlock->ReadDword(&pBlock->m_dwSize)))
            return Fail(pBlock, hr);
        // The size includes its own field and the count, hence at least 8. Its own 4 bytes have
        // been read already, so only the rest is compared with what is left.
        if (pBlock->m_dwSize < 8 || pBlock->m_dwSize - 4 > pBlock->BytesLeft())
            return Fail(pBlock, E_AUD_INVALID_WAVE);
        if (FAILED(hr = pBlock->SeekTo(pBlock->m_ullBlockStart + pBlock->m_dwSize)))
            return Fail(pBlock, E_AUD_SEEK_FAILED);
        DWORD list = 0;
        DWORD count = 0;
        if (FAILED(hr = pBlock->ReadDword(&list)))
            return Fail(pBlock, hr);
        if (list != Tag("fref"))
            return Fail(pBlock, E_AUD_CHUNK_MISSING);
        if (FAILED(hr = pBlock->ReadDword(&count)))
            return Fail(pBlock, hr);
        // Each entry holds two strings of at least 4 bytes each.
        if (static_cast<ULONGLONG>(count) * 8 > pBlock->BytesLeft())
            return Fail(pBlock, E_AUD_INVALID_WAVE);
        for (DWORD i = 0; i < count; ++i)
        {
            HRESULT hrEntry = S_OK;
            CFileRef* pRef = CFileRef::Load(pBlock, i == 0, &hrEntry);
            // After malformed or unreadable data the next entry's position is unknown, so loading
            // stops. Other failures concern just the one file: the last of them is remembered and
            // the list is read on.
            if (hrEntry == E_AUD_INVALID_WAVE || hrEntry == E_AUD_READ_FAILED)
                return Fail(pBlock, hrEntry);
            if (FAILED(hrEntry))
                hrEntries = hrEntry;
            // A null is entered as well, so that the files after it keep their indices.
            g_table.push_back(pRef);
            if (pRef)
                pRef->SetTableIndex(static_cast<LONG>(g_table.size()));
        }
        ULONGLONG ullEnd = 0;
        if (FAILED(hr = pBlock->Tell(&ullEnd)))
            return Fail(pBlock, hr);
        // Reaches from the size field to the end of the file list; EndAudioBlock uses it to skip
        // the whole block.
        pBlock->m_ullTotal = ullEnd - pBlock->m_ullBlockStart;
        // Back to the event count, which follows the 4-byte size; the records come right after it.
        if (FAILED(hr = pBlock->SeekTo(pBlock->m_ullBlockStart + 4)))
            return Fail(pBlock, hr);
        if (FAILED(hr = pBlock->ReadDword(&pBlock->m_dwEventCount)))
            return Fail(pBlock, hr);
        // Each record holds at least its key, a count and a loop byte.
        if (static_cast<ULONGLONG>(pBlock->m_dwEventCount) * 9 > pBlock->m_dwSize)
            return Fail(pBlock, E_AUD_INVALID_WAVE);
    }
    g_bBlockOpen = true;
    SetAudioFileLastError(hrEntries);
    // A file that could not be loaded is reported, yet the block still opens.
    if (FAILED(hrEntries))
        Fail(pBlock, hrEntries);
    return 1;
}

int CAudPersist::WriteEventRecord(CAudioBlockContext* pBlock, CAudEventImp* pData)
{
    HRESULT hr = pBlock->WriteDword(pData->GetKey());
    if (SUCCEEDED(hr))
        hr = pData->SaveToBlock(pBlock);
    if (FAILED(hr))
        return Fail(pBlock, hr);
    // Counted only once the record is complete; EndAudioBlock writes the total into the header.
    ++pBlock->m_dwEventCount;
    return 1;
}

// Reads one record and hands pData to the map under its key. On failure pData still belongs to the
// caller.
int CAudPersist::ReadEventRecord(CAudioBlockContext* pBlock, CAudEventImp* pData)
{
    DWORD dwKey = 0;
    HRESULT hr = pBlock->ReadDword(&dwKey);
    if (SUCCEEDED(hr))
        hr = pData->LoadFromBlock(pBlock);
    if (FAILED(hr))
        return Fail(pBlock, hr);
    ULONGLONG ullPos = 0;
    // A record may not run past the block's size into its file list.
    if (FAILED(pBlock->Tell(&ullPos)) || ullPos > pBlock->m_ullBlockStart + pBlock->m_dwSize)
        return Fail(pBlock, E_AUD_INVALID_WAVE);
    pData->SetKey(dwKey);
    auto it = g_loaded.find(dwKey);
    // If a key occurs twice, the later record replaces the earlier one, whose data is deleted.
    if (it != g_loaded.end())
    {
        delete it->second;
        it->second = pData;
    }
    else
        g_loaded.emplace(dwKey, pData);
    return 1;
}

// Finishes an open block; without one it succeeds and does nothing. The open flag is cleared
// before any step that can fail, so that a later block can be opened in any case.
int CAudPersist::EndAudioBlock(CAudioBlockContext* pBlock)
{
    if (!g_bBlockOpen || !pBlock->GetStream())
        return 1;
    g_bBlockOpen = false;
    HRESULT hr = S_OK;
    if (pBlock->m_bWriting)
    {
        ULONGLONG ullEnd = 0;
        if (FAILED(hr = pBlock->Tell(&ullEnd)))
            return Fail(pBlock, hr);
        // Covers the size field, the count and the records, but not the file list. With the size
        // field at 8 and the records ending at 76, the size is 68.
        const DWORD dwSize = static_cast<DWORD>(ullEnd - pBlock->m_ullBlockStart);
        // Size and count are adjacent and are overwritten in one go; the stream then returns to
        // the end of the records for the file list.
        if (FAILED(hr = pBlock->SeekTo(pBlock->m_ullBlockStart)) || FAILED(hr = pBlock->WriteDword(dwSize)) ||
            FAILED(hr = pBlock->WriteDword(pBlock->m_dwEventCount)) || FAILED(hr = pBlock->SeekTo(ullEnd)))
            return Fail(pBlock, hr);
        pBlock->m_dwSize = dwSize;
        // The list comes after the records, because FileRefTableIndexOf can add files until the
        // last record is written.
        if (FAILED(hr = pBlock->WriteDword(Tag("fref"))) || FAILED(hr = pBlock->WriteDword(static_cast<DWORD>(g_table.size()))))
            return Fail(pBlock, hr);
        for (CFileRef* pRef : g_table)
        {
            if (pRef)
                hr = pRef->Save(pBlock);
            else
            {
                // A null entry is written with two strings, so that it takes a place in the list
                // and the entries after it keep theirs.
                hr = pBlock->WriteString(u"**Stereo Data");
                if (SUCCEEDED(hr))
                    hr = pBlock->WriteString(u"");
            }
            if (FAILED(hr))
                return Fail(pBlock, hr);
        }
        ULONGLONG ullAfter = 0;
        if (FAILED(hr = pBlock->Tell(&ullAfter)))
            return Fail(pBlock, hr);
        pBlock->m_ullTotal = ullAfter - pBlock->m_ullBlockStart;
        return 1;
    }
    // OpenAudioBlock has already read the file list, so the stream only has to be moved past it,
    // to the end of the block.
    if (FAILED(hr = pBlock->SeekTo(pBlock->m_ullBlockStart + pBlock->m_ullTotal)))
        return Fail(pBlock, E_AUD_SEEK_FAILED);
    return 1;
}

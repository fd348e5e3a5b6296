// CGrooveClip: the clip stream (projects, pattern files, the clipboard) and the clip chunk.

#include "CGrooveClip.h"

#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CGroovePersistType.h"
#include "CWaveMem.h"
#include "GrooveStreamIO.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
    // The 24-byte record after the header.
#pragma pack(push, 1)
    struct SClipRecord
    {
        UINT32 id;
        INT32 startOnly;
        // Written as zeros by SaveToStream and ignored by LoadFromStream.
        BYTE reserved[16];
    };
#pragma pack(pop)
    // The record goes to the stream as raw bytes, so a change of size would shift everything
    // stored after it.
    static_assert(sizeof(SClipRecord) == 24);

    // The stored size of one marker, 32 bytes, added up in the order PersistData writes its
    // fields. It bounds the marker count on loading and must change along with them.
    constexpr ULONGLONG kMarkerBytes = 4 + 8 + 4 + 4 + 4 + 8;

    // A string as its byte count (twice its characters) and its UTF-16 bytes.
    HRESULT WriteString(IStream* pStream, const CString& text)
    {
        // For example, a name of 4 characters is stored as the count 8 and then 8 bytes, with no
        // terminator.
        const INT32 n = text.GetLength() * 2;
        HRESULT hr = GrooveWriteExact(pStream, &n, sizeof(n));
        if (SUCCEEDED(hr))
            hr = GrooveWriteExact(pStream, text.GetString(), static_cast<ULONGLONG>(n));
        return FAILED(hr) ? E_FAIL : S_OK;
    }

    // A count n, then n bytes taken as the UTF-16 characters they hold (an odd last byte is
    // dropped). A count the stream cannot hold: E_FAIL before anything is allocated.
    HRESULT ReadString(IStream* pStream, CString* pText)
    {
        INT32 n = 0;
        if (FAILED(GrooveReadExact(pStream, &n, sizeof(n))) || n < 0 ||
            static_cast<ULONGLONG>(n) > GrooveBytesLeft(pStream))
            return E_FAIL;
        std::u16string text(static_cast<size_t>(n) / 2, u'\0');
        // The odd byte is skipped, not left, so the next field starts in the right place: a count
        // of 7 gives 3 characters and 1 skipped byte.
        if (FAILED(GrooveReadExact(pStream, text.data(), text.size() * 2)) || FAILED(GrooveSkip(pStream, n & 1)))
            return E_FAIL;
        // The text ends at the first null character. All its bytes have been read by then, so the
        // stream position is not affected.
        const size_t nul = text.find(u'\0');
        if (nul != std::u16string::npos)
            text.resize(nul);
        *pText = CString(std::move(text));
        return S_OK;
    }

    float Finite(float v, float fallback)
    {
        return std::isfinite(v) ? v : fallback;
    }
}

// Writes header, record, name, path, link pair (from version 2), audio flag, audio if flagged,
// event count and events. LoadFromStream reads in exactly this order, so the two must change
// together. The link values passed in are also kept in the clip.
HRESULT CGrooveClip::SaveToStream(IStream* pStream, BOOL bWithAudio, INT32 linkedFlag, INT32 linkedId)
{
    if (!pStream)
        return E_POINTER;
    m_linkedFlag = linkedFlag;
    m_linkedId = linkedId;
    const CGroovePersistType* pType = GetGroovePersistType();
    const INT32 version = pType ? pType->GetStreamVersion() : 2;
    // The first form has no link fields: a linked clip is written with its source's audio and
    // events, so that it reloads sounding the same.
    const CGrooveClip* pSource = version == 1 ? GetOwner() : this;

    // Zeroed, so fields not set below go out as 0. That includes compact, which tells
    // LoadFromStream that a full record follows.
    GrooveClipStreamHeader header{};
    header.version = version;
    header.audioFrames = m_llAudioFrames;
    header.lengthFixed = m_length.fixed;
    header.loopStartFrames = m_loopStart.frames;
    header.loopStartFixed = m_loopStart.fixed;
    header.syncStartFrames = m_syncStart.frames;
    header.syncStartFixed = m_syncStart.fixed;
    header.loopLengthFrames = m_loopLength.frames;
    header.loopLengthFixed = m_loopLength.fixed;
    header.looping = m_looping;
    header.sliced = m_sliced;
    header.silent = m_silent;
    header.ownAudio = m_ownAudio;
    header.followKey = m_followKey;
    header.rootKey = m_rootKey;
    header.transpose = m_transpose;
    header.tempo = m_dTempo;
    header.gain = m_fGain;
    header.pan = m_fPan;
    header.playChannel = m_playChannel;
    header.secondsLimit = m_dSecondsLimit;
    if (FAILED(GrooveWriteExact(pStream, &header, sizeof(header))))
        return E_FAIL;

    SClipRecord record{};
    record.id = m_id;
    record.startOnly = m_startOnly;
    HRESULT hr = GrooveWriteExact(pStream, &record, sizeof(record));
    if (SUCCEEDED(hr))
        hr = WriteString(pStream, m_strName);
    if (SUCCEEDED(hr))
        hr = WriteString(pStream, m_strPath);
    if (SUCCEEDED(hr) && version >= 2)
    {
        const INT32 link[2] = {m_linkedFlag, m_linkedId};
        hr = GrooveWriteExact(pStream, link, sizeof(link));
    }
    if (FAILED(hr))
        return E_FAIL;

    // From version 2 a linked clip stores no audio, as loading finds it through the source's id.
    // In version 1 the flag follows the source's wave, and the events below come from the source
    // too.
    const INT32 audio = (bWithAudio && pSource->m_pWave && !(version >= 2 && m_linkedFlag)) ? 1 : 0;
    if (FAILED(GrooveWriteExact(pStream, &audio, sizeof(audio))))
        return E_FAIL;
    if (audio)
    {
        hr = pSource->m_pWave->Save(pStream);
        if (FAILED(hr))
            return hr;
    }
    const INT32 count = static_cast<INT32>(pSource->size());
    if (FAILED(GrooveWriteExact(pStream, &count, sizeof(count))))
        return E_FAIL;
    for (const CGrooveEvent* pEvent : *pSource)
    {
        hr = pEvent->Save(pStream);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Takes over the fields as it reads them, so a failure part of the way leaves the clip partly
// filled. For a linked clip with a manager the source must already be registered, because its
// audio is looked up by id during the load.
HRESULT CGrooveClip::LoadFromStream(IStream* pStream)
{
    if (!pStream)
        return E_POINTER;
    GrooveClipStreamHeader header;
    if (FAILED(GrooveReadExact(pStream, &header, sizeof(header))))
        return E_FAIL;
    m_llAudioFrames = header.audioFrames;
    m_length.frames = header.audioFrames;
    m_length.fixed = header.lengthFixed;
    // The braces take the fixed position first and then the frames.
    m_loopStart = {header.loopStartFixed, header.loopStartFrames};
    m_syncStart = {header.syncStartFixed, header.syncStartFrames};
    m_loopLength = {header.loopLengthFixed, header.loopLengthFrames};
    m_looping = header.looping;
    m_sliced = header.sliced;
    m_silent = header.silent;
    m_ownAudio = header.ownAudio;
    m_followKey = header.followKey;
    SetRootKey(header.rootKey);
    SetTranspose(header.transpose);
    // A tempo that cannot convert positions is replaced by the default.
    m_dTempo = (std::isfinite(header.tempo) && header.tempo > 0.0) ? header.tempo : 100.0;
    SetGain(Finite(header.gain, 1.0f));
    SetPan(Finite(header.pan, 0.5f));
    m_playChannel = header.playChannel;
    m_dSecondsLimit = header.secondsLimit;

    // A compact header carries the clip's id in its version field and has no record, strings or
    // link pair after it. A version below 1 has none of these either; both go straight on to the
    // audio flag.
    if (header.compact)
        m_id = static_cast<ULONG>(header.version);
    else if (header.version >= 1)
    {
        SClipRecord record;
        if (FAILED(GrooveReadExact(pStream, &record, sizeof(record))))
            return E_FAIL;
        m_id = record.id;
        m_startOnly = record.startOnly;
        if (FAILED(ReadString(pStream, &m_strName)) || FAILED(ReadString(pStream, &m_strPath)))
            return E_FAIL;
        if (header.version >= 2)
        {
            INT32 link[2];
            if (FAILED(GrooveReadExact(pStream, link, sizeof(link))))
                return E_FAIL;
            m_linkedFlag = link[0];
            m_linkedId = link[1];
        }
    }

    INT32 audio = 0;
    if (FAILED(GrooveReadExact(pStream, &audio, sizeof(audio))))
        return E_FAIL;
    // The old events and wave go before the new audio is chosen, so a failure from here on cannot
    // leave old events beside new audio.
    DeleteEvents();
    if (m_pWave)
        m_pWave->Release();
    m_pWave = nullptr;
    if (m_linkedFlag && m_pManager)
    {
        // The audio is that of the clip the stream names; an unknown one leaves none.
        CGrooveClip* pSource = m_pManager->FindClip(static_cast<ULONG>(m_linkedId));
        m_pWave = pSource ? pSource->GetWave() : nullptr;
        // FindClip lends its clip without a reference, and the wave must outlive that clip if it
        // goes first, so this clip takes a reference of its own.
        if (m_pWave)
            m_pWave->AddRef();
    }
    else if (audio)
    {
        CWaveMem* pWave = new (std::nothrow) CWaveMem;
        if (!pWave)
            return E_OUTOFMEMORY;
        // Loaded through a local pointer, so on failure the wave is released and m_pWave stays
        // null.
        HRESULT hr = pWave->Load(pStream);
        if (SUCCEEDED(hr))
            hr = pWave->KeepLoaded();
        if (FAILED(hr))
        {
            pWave->Release();
            return hr;
        }
        m_pWave = pWave;
    }

    INT32 count = 0;
    // Each event takes at least one record, so a count the remaining bytes cannot hold is refused
    // before memory is reserved for it.
    if (FAILED(GrooveReadExact(pStream, &count, sizeof(count))) || count < 0 ||
        static_cast<ULONGLONG>(count) > GrooveBytesLeft(pStream) / sizeof(GrooveEventRecord))
        return E_FAIL;
    try
    {
        // With the room reserved here, push_back in the loop below does not have to allocate, and
        // so cannot throw while an event is not yet in the list.
        reserve(static_cast<size_t>(count));
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    m_markers.ClearMarkers(FALSE, nullptr);
    for (INT32 i = 0; i < count; ++i)
    {
        CGrooveEvent* pEvent = new (std::nothrow) CGrooveEvent;
        if (!pEvent)
            return E_OUTOFMEMORY;
        HRESULT hr = pEvent->Load(pStream);
        // An event must lie inside its audio.
        const LONGLONG first = pEvent->GetLoadedFirstFrame();
        const LONGLONG frames = std::max<LONGLONG>(pEvent->GetLength(GROOVE_UNIT_FRAMES, FALSE), 0);
        // The last frame may touch the end: in a wave of 1000 frames an event at 900 may be 100
        // long, not 101. Without a wave, as for a link whose source is unknown, just the signs are
        // checked.
        if (SUCCEEDED(hr) && (first < 0 || pEvent->GetLength(GROOVE_UNIT_FRAMES, FALSE) < 0 ||
                              (m_pWave && first + frames > m_pWave->GetFrames())))
            hr = E_FAIL;
        if (FAILED(hr))
        {
            delete pEvent;
            return hr;
        }
        if (m_pWave)
            pEvent->AttachWave(m_pWave, static_cast<INT32>(first));
        push_back(pEvent);
        // Markers are made again from the events; the one at the very start is left out, as in
        // LoadAcidSlices.
        if (pEvent->GetStart(GROOVE_UNIT_FRAMES) != 0 || i != 0)
            m_markers.AddMarker(LOOP_MARKER_MANUAL, pEvent->GetStart(GROOVE_UNIT_FIXED), 0, 0, -1, FALSE, nullptr);
    }
    if (count > 0)
    {
        SetMaxBeatsFromFrames(m_llAudioFrames);
        // The beat count is not in the header, so it is derived from the fixed length, rounded to
        // whole beats. The transients are found again from the audio as well.
        m_beats = static_cast<INT32>(GrooveRound(static_cast<double>(m_length.fixed) / kGrooveBeatUnits));
        DetectTransients(static_cast<INT32>(std::clamp<LONGLONG>(m_llAudioFrames, 0, 0x7FFFFFFF)));
    }
    ReserveSchedule();
    return S_OK;
}

// One routine for both directions: each PERSIST_IO writes its field when saving and reads it when
// loading, so the order of these lines is the stored format.
HRESULT CGrooveClip::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    HRESULT hr = S_OK;
    // The present number of markers matters for saving; loading overwrites it with the stored
    // count.
    INT32 count = m_markers.GetMarkerCount();
    PERSIST_IO(m_beats);
    PERSIST_IO(m_divisions);
    PERSIST_IO(m_transientSetting);
    PERSIST_IO(count);
    const bool bSaving = pArchive->IsSaving() != FALSE;
    if (!bSaving)
    {
        // A negative count, or one needing more than the bytes left at 32 per marker, is refused
        // before the present markers are cleared.
        if (count < 0 || static_cast<ULONGLONG>(count) > pArchive->GetBytesLeft() / kMarkerBytes)
            return STG_E_READFAULT;
        // Stored markers replace those in the clip, including any that LoadFromStream made from
        // the events.
        m_markers.ClearMarkers(FALSE, nullptr);
    }
    for (INT32 i = 0; i < count; ++i)
    {
        // When loading, the marker starts out empty and is filled by the lines below. When saving
        // it is a copy, so the list itself is not touched.
        ULoopMarker m = bSaving ? m_markers.GetMarker(i) : ULoopMarker{};
        PERSIST_IO(m.kind);
        PERSIST_IO(m.position);
        PERSIST_IO(m.samplePosition);
        PERSIST_IO(m.disabled);
        PERSIST_IO(m.moved);
        PERSIST_IO(m.sourcePosition);
        // The stored frame is not used: a manual marker's is computed again.
        if (!bSaving)
            m_markers.AddMarker(m.kind, m.position, m.disabled, m.moved, m.sourcePosition, FALSE, nullptr);
    }
    return S_OK;
}

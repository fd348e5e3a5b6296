// CTransport: the transport chunk (class 0x6018), versions 0 and 1.
#include "CTransport.h"

namespace
{
    // Bytes of version 1 after the nested MIDI sync generator.
    constexpr ULONGLONG kVersion1Fields = 4 + 4 + 1 + 16;

    // The same call writes on save and reads on load. dwZero is set anew for each word, so a save
    // writes zeros and a load drops whatever it reads.
    HRESULT SerializeReserved(CPersistArchive* pArchive, int nWords)
    {
        for (int i = 0; i < nWords; ++i)
        {
            DWORD dwZero = 0;
            HRESULT hr = pArchive->Serialize(dwZero);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    // The fields of version 0, in their order (saved and loaded by the same pass).
    struct Version0Fields
    {
        BYTE bReserved = 0;
        LONG lCurrent = 0;
        LONG lRender = 0;
        BYTE bLoopOn = 0;
        LONG lStart = 0;
        LONG lEnd = 0;
    };

    // The order of the calls is the stored layout, so moving one breaks chunks already saved. The
    // first failure skips the rest and is returned.
    HRESULT SerializeFields(CPersistArchive* pArchive, Version0Fields& f)
    {
        HRESULT hr = pArchive->Serialize(f.bReserved);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(f.lCurrent);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(f.lRender);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(f.bLoopOn);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(f.lStart);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(f.lEnd);
        if (SUCCEEDED(hr))
            hr = SerializeReserved(pArchive, 4);
        return hr;
    }

    // The fields of version 1 after the nested sync generator.
    struct Version1Fields
    {
        LONG lMode = 0;
        LONG lEnabled = 0;
        BYTE bBeats = 0;
    };

    // The bytes passed here must add up to kVersion1Fields (4 + 4 + 1, then 4 reserved words of 4
    // = 25), because LoadVersion1 uses that sum to tell whether a nested object comes first.
    HRESULT SerializeFields(CPersistArchive* pArchive, Version1Fields& f)
    {
        HRESULT hr = pArchive->Serialize(f.lMode);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(f.lEnabled);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(f.bBeats);
        if (SUCCEEDED(hr))
            hr = SerializeReserved(pArchive, 4);
        return hr;
    }
}

// The version comes from the tag and the direction from the archive. An unknown version is refused
// before anything is read or written.
HRESULT CTransport::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    const WORD wVersion = PersistTagVersion(dwTag);
    if (wVersion == 0)
        return pArchive->IsSaving() ? SaveVersion0(pArchive) : LoadVersion0(pArchive);
    if (wVersion == 1)
        return pArchive->IsSaving() ? SaveVersion1(pArchive) : LoadVersion1(pArchive);
    return JOV_E_UNKNOWNVERSION;
}

HRESULT CTransport::SaveVersion0(CPersistArchive* pArchive)
{
    Version0Fields f;
    f.lCurrent = GetCurrentTick();
    f.lRender = GetRenderTick();
    f.bLoopOn = m_bLoopOn.load() ? 1 : 0;
    f.lStart = m_lLoopStart.load();
    f.lEnd = m_lLoopEnd.load();  // as stored, not the effective end
    return SerializeFields(pArchive, f);
}

HRESULT CTransport::LoadVersion0(CPersistArchive* pArchive)
{
    // Read into a local first, so a chunk that ends early leaves the transport as it was.
    Version0Fields f;
    HRESULT hr = SerializeFields(pArchive, f);
    if (FAILED(hr))
        return hr;
    m_lCurrentTick.store(f.lCurrent);
    m_lRenderTick.store(f.lRender);
    // In ReWire panel mode the loop is stored directly, without SetLoop, so this branch cannot
    // fail.
    if (IsRewirePanelMode())
    {
        m_lLoopStart.store(f.lStart);
        m_lLoopEnd.store(f.lEnd);
        m_bLoopOn.store(f.bLoopOn ? TRUE : FALSE);
    }
    else
    {
        hr = SetLoop(f.lStart, f.lEnd, f.bLoopOn ? TRUE : FALSE, FALSE);
        if (FAILED(hr))
            return hr;
    }
    // The pending loop is copied from the members, not from f, so it matches whatever SetLoop left
    // in force.
    m_lPendingLoopStart.store(m_lLoopStart.load());
    m_lPendingLoopEnd.store(m_lLoopEnd.load());
    m_bPendingLoopOn.store(m_bLoopOn.load());
    // UpdateEngine sends the loop to the host on this flag, and only in ReWire panel mode.
    m_bRewireLoopPush.store(TRUE);
    return S_OK;
}

HRESULT CTransport::SaveVersion1(CPersistArchive* pArchive)
{
    // The MIDI sync generator as a nested object when there is one: kept as it was read while
    // the generator does not exist here.
    HRESULT hr = S_OK;
    // A live generator wins over the kept chunk. With neither, nothing is written here and the
    // record is just its fields.
    if (IPersistStreamInit* pSync = m_pMidi ? m_pMidi->GetSyncPersist() : nullptr)
        hr = pArchive->SerializeObject(pSync);
    else if (m_bHasSyncGenChunk)
        hr = pArchive->SerializeObject(m_syncGenChunk.AsPersistStreamInit());
    Version1Fields f;
    f.lMode = GetMetronomeMode();
    f.lEnabled = IsCountInEnabled() ? 1 : 0;
    f.bBeats = static_cast<BYTE>(GetCountInBeats());
    if (SUCCEEDED(hr))
        hr = SerializeFields(pArchive, f);
    return hr;
}

HRESULT CTransport::LoadVersion1(CPersistArchive* pArchive)
{
    HRESULT hr = S_OK;
    // More than the fields: the nested sync generator comes first.
    m_syncGenChunk.Reset();
    // Cleared before reading, so a chunk without a nested object does not leave an earlier one to
    // be saved again.
    m_bHasSyncGenChunk = FALSE;
    // With exactly 25 bytes left there is no nested object; with 26 or more it is read first, or
    // the fields would start inside it.
    if (pArchive->GetBytesLeft() > kVersion1Fields)
    {
        IPersistStreamInit* pSync = m_pMidi ? m_pMidi->GetSyncPersist() : nullptr;
        hr = pArchive->SerializeObject(pSync ? pSync : m_syncGenChunk.AsPersistStreamInit());
        if (FAILED(hr))
            return hr;
        m_bHasSyncGenChunk = TRUE;
    }
    Version1Fields f;
    hr = SerializeFields(pArchive, f);
    if (FAILED(hr))
        return hr;
    // The settings are applied only once every field has been read.
    SetMetronomeMode(f.lMode);
    SetCountInBeats(f.bBeats);
    SetCountInEnabled(f.lEnabled);
    return S_OK;
}

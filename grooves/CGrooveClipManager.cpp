/*
 * Keeps the groove clips by id, and makes them by loading, copying or linking. Every new clip ends
 * in Register, which settles its id, enters it in m_clips and publishes a fresh table. Control
 * code works on m_clips, while the render path reads only the published table through an atomic
 * pointer, so each change to the map has to be followed by Publish. Replaced tables go to the
 * reclaimer instead of being deleted on the spot.
 */
#include "CGrooveClipManager.h"

#include "CGrooveClip.h"
#include "CGrooveReclaimer.h"

#include <algorithm>
#include <new>

namespace
{
    constexpr LONG kPointsPerSecond = 2000;

    // The file name of a path without its folder and extension.
    CString NameFromPath(LPCWSTR pszPath)
    {
        std::u16string path(pszPath ? pszPath : u"");
        const size_t slash = path.find_last_of(u"\\/");
        if (slash != std::u16string::npos)
            path.erase(0, slash + 1);
        // Only the last dot counts, and only after the folder is gone: "loops\beat.v2.wav" gives
        // "beat.v2", and a dot in a folder name does no harm.
        const size_t dot = path.find_last_of(u'.');
        if (dot != std::u16string::npos)
            path.erase(dot);
        return CString(std::move(path));
    }

    CString NameOrPath(LPCWSTR pszName, LPCWSTR pszPath)
    {
        return (pszName && *pszName) ? CString(pszName) : NameFromPath(pszPath);
    }
}

CGrooveClipManager::CGrooveClipManager() = default;

CGrooveClipManager::~CGrooveClipManager()
{
    // Set before the clips are touched: from here on RemoveClip returns S_FALSE, so nothing can
    // erase from m_clips while the loop below walks it.
    m_bShuttingDown = 1;
    // Clips that outlive the manager forget it: their last release finds no manager.
    for (auto& entry : m_clips)
        entry.second->SetManager(nullptr);
    m_clips.clear();
    if (STable* pOld = m_pTable.exchange(nullptr))
        CGrooveReclaimer::Instance().Retire(pOld, FreeTable);
}

void CGrooveClipManager::FreeTable(void* p)
{
    delete static_cast<STable*>(p);
}

void CGrooveClipManager::Publish()
{
    // The table is built in full before the exchange makes it visible, so a reader sees either the
    // old set of clips or the new one, never a half-filled one. FindClipForRender does a binary
    // search, so the entries must be in ascending id order.
    STable* pTable = new (std::nothrow) STable;
    if (pTable)
    {
        try
        {
            pTable->entries.assign(m_clips.begin(), m_clips.end());
        }
        catch (...)
        {
            delete pTable;
            pTable = nullptr;
        }
    }
    // Without memory for the new table the render path finds no clip at all rather than one
    // that may already be gone.
    if (STable* pOld = m_pTable.exchange(pTable))
        CGrooveReclaimer::Instance().Retire(pOld, FreeTable);
}

CGrooveClip* CGrooveClipManager::FindClipForRender(ULONG id) const
{
    // The acquire load pairs with the exchange in Publish, so the entries are seen complete. No
    // lock is taken and m_clips is not touched here.
    const STable* pTable = m_pTable.load(std::memory_order_acquire);
    if (!pTable)
        return nullptr;
    auto it = std::lower_bound(pTable->entries.begin(), pTable->entries.end(), id,
                               [](const std::pair<ULONG, CGrooveClip*>& e, ULONG key) { return e.first < key; });
    return (it != pTable->entries.end() && it->first == id) ? it->second : nullptr;
}

CGrooveClip* CGrooveClipManager::FindClip(ULONG id) const
{
    auto it = m_clips.find(id);
    return it != m_clips.end() ? it->second : nullptr;
}

HRESULT CGrooveClipManager::CheckId(ULONG requestedId) const
{
    // kNewClipId asks for an automatic id and always passes; any other id must still be unused.
    return (requestedId != kNewClipId && m_clips.count(requestedId)) ? E_INVALIDARG : S_OK;
}

ULONG CGrooveClipManager::NextFreeId()
{
    // A groove pattern's clip goes under its pattern's id: the counter never gives one of those.
    do
    {
        // Starts at kFirstAutomaticId when the counter is below it, and returns there after
        // kNewClipId - 1, so kNewClipId itself is never given out. After a wrap, ids still in use
        // are skipped by the loop, which needs at least one free id to end.
        m_nextId = (m_nextId < kFirstAutomaticId || m_nextId >= kNewClipId - 1) ? kFirstAutomaticId : m_nextId + 1;
    } while (m_clips.count(m_nextId));
    return m_nextId;
}

// Takes over the caller's reference to pClip: on failure the clip is released here, so callers
// must not use or release it afterwards. They check the id beforehand as well, which spares them
// making a clip for an id already taken.
HRESULT CGrooveClipManager::Register(CGrooveClip* pClip, ULONG requestedId, CGrooveClip** ppClip)
{
    HRESULT hr = CheckId(requestedId);
    if (FAILED(hr))
    {
        pClip->Release();
        return hr;
    }
    const ULONG id = requestedId != kNewClipId ? requestedId : NextFreeId();
    pClip->SetId(id);
    try
    {
        m_clips[id] = pClip;
    }
    catch (...)
    {
        // The clip must forget the manager before its release, as it never got into the map.
        pClip->SetManager(nullptr);
        pClip->Release();
        return E_OUTOFMEMORY;
    }
    // Comes after the insertion, since Publish copies m_clips; only then can the render path find
    // the clip.
    Publish();
    *ppClip = pClip;
    return S_OK;
}

HRESULT CGrooveClipManager::NewClip(ULONG requestedId, CGrooveClip** ppClip)
{
    if (!ppClip)
        return E_POINTER;
    *ppClip = nullptr;
    HRESULT hr = CheckId(requestedId);
    if (FAILED(hr))
        return hr;
    CGrooveClip* pClip = new (std::nothrow) CGrooveClip(this);
    if (!pClip)
        return E_FAIL;
    return Register(pClip, requestedId, ppClip);
}

HRESULT CGrooveClipManager::LoadClip(LPCWSTR pszName, LPCWSTR pszPath, const WAVEFORMATEX* pEngineFormat,
                                     ULONG requestedId, IGrooveClipHost* pHost, CGrooveClip** ppClip, LONG* pReason,
                                     BOOL bNoSharing)
{
    if (!ppClip)
        return E_POINTER;
    *ppClip = nullptr;
    if (pReason)
        *pReason = 0;
    // Checked before the file is read, so a taken id costs no load.
    HRESULT hr = CheckId(requestedId);
    if (FAILED(hr))
        return hr;
    const CString name = NameOrPath(pszName, pszPath);
    const std::u16string path(pszPath ? pszPath : u"");
    if (!bNoSharing)
    {
        for (auto& entry : m_clips)
        {
            // The comparison is exact: paths that differ in case or in slashes count as different
            // files, and the file is loaded again.
            if (entry.second->GetPath().Str() != path)
                continue;
            CGrooveClip* pCopy = CGrooveClip::CGrooveClipCopy(entry.second, TRUE, TRUE);
            if (!pCopy)
                return E_OUTOFMEMORY;
            pCopy->SetManager(this);
            // The copy takes the source's data but not its loop: start and length are both set to
            // 0. On this route pHost, pEngineFormat and the limits set further down are not
            // applied.
            pCopy->SetLoopStart(0, GROOVE_UNIT_FIXED);
            pCopy->SetLoopLength(0, GROOVE_UNIT_FIXED);
            pCopy->SetName(name);
            return Register(pCopy, requestedId, ppClip);
        }
    }
    CGrooveClip* pClip = new (std::nothrow) CGrooveClip(pHost, this);
    if (!pClip)
        return E_FAIL;
    // Both limits are set before LoadFile so that they are in place while the file is read.
    pClip->SetMaxBeats(m_maxBeats);
    pClip->SetMaxSeconds(m_dMaxSeconds);
    hr = pClip->LoadFile(name, pszPath, pEngineFormat, pReason, FALSE, TRUE, kPointsPerSecond);
    if (FAILED(hr))
    {
        pClip->SetManager(nullptr);
        pClip->Release();
        return hr;
    }
    return Register(pClip, requestedId, ppClip);
}

// Shared end of CloneClip and DuplicateClip, which have already checked ppClip and pSource and set
// *ppClip to null; nothing is checked again here except the id.
HRESULT CGrooveClipManager::CopyClip(LPCWSTR pszName, CGrooveClip* pSource, ULONG requestedId, CGrooveClip** ppClip)
{
    HRESULT hr = CheckId(requestedId);
    if (FAILED(hr))
        return hr;
    CGrooveClip* pCopy = CGrooveClip::CGrooveClipCopy(pSource, TRUE, TRUE);
    if (!pCopy)
        return E_OUTOFMEMORY;
    pCopy->SetManager(this);
    pCopy->SetName(pszName);
    pCopy->SetLoopStart(0, GROOVE_UNIT_FIXED);
    pCopy->SetLoopLength(0, GROOVE_UNIT_FIXED);
    return Register(pCopy, requestedId, ppClip);
}

HRESULT CGrooveClipManager::CloneClip(LPCWSTR pszName, ULONG sourceId, ULONG requestedId, CGrooveClip** ppClip)
{
    if (!ppClip)
        return E_POINTER;
    *ppClip = nullptr;
    CGrooveClip* pSource = FindClip(sourceId);
    if (!pSource)
        return E_FAIL;
    return CopyClip(pszName, pSource, requestedId, ppClip);
}

HRESULT CGrooveClipManager::DuplicateClip(LPCWSTR pszName, CGrooveClip* pSource, ULONG requestedId,
                                          CGrooveClip** ppClip)
{
    if (!ppClip)
        return E_POINTER;
    *ppClip = nullptr;
    if (!pSource)
        return E_INVALIDARG;
    return CopyClip(pszName, pSource, requestedId, ppClip);
}

HRESULT CGrooveClipManager::LinkClip(LPCWSTR pszName, CGrooveClip* pSource, ULONG requestedId, CGrooveClip** ppClip)
{
    if (!ppClip)
        return E_POINTER;
    *ppClip = nullptr;
    if (!pSource)
        return E_INVALIDARG;
    HRESULT hr = CheckId(requestedId);
    if (FAILED(hr))
        return hr;
    // Passes FALSE where the copying methods pass TRUE, and leaves the loop start and length
    // alone, unlike CopyClip.
    CGrooveClip* pLink = CGrooveClip::CGrooveClipCopy(pSource, FALSE, TRUE);
    if (!pLink)
        return E_OUTOFMEMORY;
    pLink->SetManager(this);
    // A link to a linked clip plays what that clip plays.
    pLink->SetLinkedClip(pSource->GetOwner());
    pLink->SetName(pszName);
    return Register(pLink, requestedId, ppClip);
}

HRESULT CGrooveClipManager::ReleaseClip(ULONG id)
{
    CGrooveClip* pClip = FindClip(id);
    if (!pClip)
        return S_FALSE;
    // Gives up one reference and leaves the map alone; the entry goes only through RemoveClip, so
    // a clip that others still hold can be found under its id until then.
    pClip->Release();
    return S_OK;
}

HRESULT CGrooveClipManager::RemoveClip(ULONG id, const CGrooveClip* pClip)
{
    if (m_bShuttingDown)
        return S_FALSE;
    auto it = m_clips.find(id);
    // With a null pClip the entry is removed by id alone. Otherwise the entry must name this very
    // clip: if clip A was registered as 5 but now asks with 9, which belongs to B, the search by
    // pointer finds entry 5 and B stays.
    if (pClip && (it == m_clips.end() || it->second != pClip))
    {
        // A clip that goes under another id than it was registered with (a stream read into it
        // gave it the stream's id): its own entry goes, never one naming another clip.
        it = std::find_if(m_clips.begin(), m_clips.end(), [&](const auto& entry) { return entry.second == pClip; });
    }
    if (it == m_clips.end())
        return S_FALSE;
    // Erased first, because Publish copies what m_clips holds at that moment. The clip's reference
    // count is not touched here.
    m_clips.erase(it);
    Publish();
    return S_OK;
}

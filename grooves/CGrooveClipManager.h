#pragma once

// CGrooveClipManager: the registry of groove clips under their 32-bit ids: makes empty clips,
// loads clips from wave files (sharing the audio of a clip already loaded from the same path),
// clones and links clips, and forgets a clip when its last reference goes. The map holds no
// reference. The render path looks ids up in a table that the UI thread publishes whole after
// every change (FindClipForRender), inside a render pass (CGrooveRenderPass), so that neither
// the table nor a clip it names is freed under it.
// Ownership: one per engine (the transport makes and destroys it). Clips that outlive it lose
// their manager pointer when it is destroyed.
// Threads: every operation [ui] except FindClipForRender [audio] (never blocks, never
// allocates). Locks: none taken by the operations (the critical-section base is the one the
// engine's callers may use); the published table is an atomic pointer.

#include "CCritSec.h"
#include "MmReg.h"
#include "Win32.h"

#include <atomic>
#include <map>
#include <vector>

class CGrooveClip;
struct IGrooveClipHost;

class CGrooveClipManager : public CCritSec
{
public:
    CGrooveClipManager();
    ~CGrooveClipManager() override;
    CGrooveClipManager(const CGrooveClipManager&) = delete;
    CGrooveClipManager& operator=(const CGrooveClipManager&) = delete;

    // Every creating operation takes a requested id: any id, 0 included (a groove pattern's clip
    // goes under the pattern's id, and pattern ids are 0..32767), or kNewClipId for the next free
    // id of a counter, which stays above the pattern ids (kFirstAutomaticId up to kNewClipId - 1,
    // then round again, skipping ids in use); an id in use gives E_INVALIDARG. The new clip comes
    // back with the creator's reference (AddRef'd, caller releases).
    static constexpr ULONG kNewClipId = 0xFFFFFFFFu;
    static constexpr ULONG kFirstAutomaticId = 0x8000u;

    // An empty clip of this manager; E_FAIL when it cannot be made.
    HRESULT NewClip(ULONG requestedId, CGrooveClip** ppClip);
    // [ui] may block. A clip from a wave file named by the name or the file's name: a copy
    // sharing the audio of the first clip loaded from exactly that path (unless bNoSharing),
    // else a new clip of the host that loads the file (the loader's error and reason word).
    HRESULT LoadClip(LPCWSTR pszName, LPCWSTR pszPath, const WAVEFORMATEX* pEngineFormat, ULONG requestedId,
                     IGrooveClipHost* pHost, CGrooveClip** ppClip, LONG* pReason, BOOL bNoSharing);
    // A copy of the clip with that id, sharing its audio; E_FAIL when there is none.
    HRESULT CloneClip(LPCWSTR pszName, ULONG sourceId, ULONG requestedId, CGrooveClip** ppClip);
    // The same for a clip given directly; E_INVALIDARG without one.
    HRESULT DuplicateClip(LPCWSTR pszName, CGrooveClip* pSource, ULONG requestedId, CGrooveClip** ppClip);
    // A clip that plays the source's audio and events; E_INVALIDARG without a source.
    HRESULT LinkClip(LPCWSTR pszName, CGrooveClip* pSource, ULONG requestedId, CGrooveClip** ppClip);

    // [ui] The clip or null (borrowed: no reference is added).
    CGrooveClip* FindClip(ULONG id) const;
    // [audio] never blocks, never allocates. The clip or null, from the published table;
    // call inside a render pass (borrowed).
    CGrooveClip* FindClipForRender(ULONG id) const;
    // [ui] Releases one reference of the clip; S_FALSE when no clip has the id.
    HRESULT ReleaseClip(ULONG id);
    // [ui] Forgets the id (the clip's last release calls it; with a clip given, that clip's own
    // entry, whatever id the clip carries now); S_FALSE when absent or while shutting down.
    HRESULT RemoveClip(ULONG id, const CGrooveClip* pClip = nullptr);

    INT32 GetMaxBeats() const { return m_maxBeats; }
    void SetMaxBeats(INT32 beats) { m_maxBeats = beats; }
    double GetMaxSeconds() const { return m_dMaxSeconds; }
    void SetMaxSeconds(double seconds) { m_dMaxSeconds = seconds; }
    size_t GetClipCount() const { return m_clips.size(); }

private:
    struct STable
    {
        std::vector<std::pair<ULONG, CGrooveClip*>> entries; // ascending id
    };
    static void FreeTable(void* p);
    HRESULT CheckId(ULONG requestedId) const;
    ULONG NextFreeId();
    // Gives the clip its id, enters it in the map and publishes the table.
    HRESULT Register(CGrooveClip* pClip, ULONG requestedId, CGrooveClip** ppClip);
    HRESULT CopyClip(LPCWSTR pszName, CGrooveClip* pSource, ULONG requestedId, CGrooveClip** ppClip);
    void Publish();

    std::map<ULONG, CGrooveClip*> m_clips;   // [ui]; holds no reference
    ULONG m_nextId = kFirstAutomaticId - 1;  // [ui] the last automatic id given
    LONG m_bShuttingDown = 0;
    INT32 m_maxBeats = 256;
    double m_dMaxSeconds = 60.0;
    std::atomic<STable*> m_pTable{nullptr};  // atomic: published whole, freed through the reclaimer
};

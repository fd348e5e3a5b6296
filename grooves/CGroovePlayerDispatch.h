#pragma once

// CGroovePlayerDispatch: the groove player's IGroovePlayer, which the player filter answers (and
// answers for IDispatch). Each operation passes to the player's own member of the same name;
// names and paths arrive in the system code page and reach the player as UTF-16.
// Ownership: a member of the filter; its IUnknown is the filter's owner. Borrows the player.
// Threads: as the player's members (setters and clip operations take the player's lock).

#include "IGroovePlayer.h"

class CGroovePlayer;

class CGroovePlayerDispatch final : public IGroovePlayer
{
public:
    CGroovePlayerDispatch(CGroovePlayer* pPlayer, IUnknown* pOwner) : m_pPlayer(pPlayer), m_pOwner(pOwner) {}
    CGroovePlayerDispatch(const CGroovePlayerDispatch&) = delete;
    CGroovePlayerDispatch& operator=(const CGroovePlayerDispatch&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_pOwner->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return m_pOwner->AddRef(); }
    ULONG Release() override { return m_pOwner->Release(); }

    // IDispatch: nothing automates the player.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, LONG*) override { return E_NOTIMPL; }
    HRESULT Invoke(LONG, REFIID, LCID, WORD, void*, void*, void*, UINT*) override { return E_NOTIMPL; }

    HRESULT AddClipDuplicate(LPCSTR pszName, INT32 playChannel, CGrooveClip** ppClip, CGrooveClip* pSource, ULONG* pId) override;
    HRESULT AddClipDuplicateById(LPCSTR pszName, INT32 playChannel, CGrooveClip** ppClip, ULONG sourceId, ULONG* pId) override;
    HRESULT AddLinkedClip(LPCSTR pszName, INT32 playChannel, CGrooveClip** ppClip, CGrooveClip* pSource, ULONG* pId) override;
    HRESULT AttachClip(ULONG id) override;
    HRESULT DetachClip(ULONG id) override;
    HRESULT GetClipManager(CGrooveClipManager** ppManager) override;
    HRESULT SetClipManager(CGrooveClipManager* pManager) override;
    HRESULT LoadFirstClip(LPCSTR pszName, LPCSTR pszPath, LONG* pReason) override;
    HRESULT LoadOtherClip(LPCSTR pszName, LPCSTR pszPath, LONG* pReason) override;
    HRESULT GetToneDuration(LONG* pTicks) override;
    HRESULT SetToneDuration(LONG ticks) override;
    HRESULT GetFirstPitch(INT32* pPitch) override;
    HRESULT SetFirstPitch(INT32 pitch) override;
    HRESULT GetFirstVelocity(INT32* pVelocity) override;
    HRESULT SetFirstVelocity(INT32 velocity) override;
    HRESULT GetOtherPitch(INT32* pPitch) override;
    HRESULT SetOtherPitch(INT32 pitch) override;
    HRESULT GetOtherVelocity(INT32* pVelocity) override;
    HRESULT SetOtherVelocity(INT32 velocity) override;
    HRESULT IsMetronomeSounding(BOOL* pSounding) override;
    HRESULT GetVolume(float* pVolume) override;
    HRESULT SetVolume(float volume) override;
    HRESULT GetMetronomeEnabled(INT32* pEnabled) override;
    HRESULT SetMetronomeEnabled(INT32 enabled) override;
    HRESULT GetFirstBeatTone(INT32* pTone) override;
    HRESULT SetFirstBeatTone(INT32 tone) override;
    HRESULT GetOtherBeatTone(INT32* pTone) override;
    HRESULT SetOtherBeatTone(INT32 tone) override;
    HRESULT GetPlayClips(INT32* pPlay) override;
    HRESULT SetPlayClips(INT32 play) override;
    HRESULT GetPreviewEnabled(INT32* pEnabled) override;
    HRESULT SetPreviewEnabled(INT32 enabled) override;
    HRESULT GetMetronomeRunning(INT32* pRunning) override;
    HRESULT SetMetronomeRunning(INT32 running) override;
    HRESULT StartPreview(ULONG clipId) override;
    HRESULT StopPreview(ULONG clipId) override;
    HRESULT StopAllPreviews() override;

private:
    CGroovePlayer* const m_pPlayer;
    IUnknown* const m_pOwner;
};

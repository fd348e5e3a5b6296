/*
 * Adapts calls on the groove player's COM interface to the CGroovePlayer it borrows. Clip, load
 * and preview calls hand back the player's own HRESULT; getters go through Answer, which turns a
 * plain value into an out parameter; setters call the player and then report S_OK. Names and paths
 * pass through FromAnsi first. The class keeps no state of its own beyond the player and owner
 * pointers, so each value read here is the player's current one.
 */
#include "CGroovePlayerDispatch.h"

#include "CGroovePlayer.h"
#include "TextApi.h"

#include <string>

namespace
{
// A text of the system code page as UTF-16 (empty for null).
std::u16string FromAnsi(LPCSTR psz)
{
    // Null and "" end alike: the caller's c_str() then gives the player a pointer to an empty
    // text, not a null pointer.
    if (psz == nullptr || *psz == 0)
        return std::u16string();
    // With -1 as the length, the count includes the terminator: "Kick" gives 5 on a single-byte
    // code page.
    int n = MultiByteToWideChar(CP_ACP, 0, psz, -1, nullptr, 0);
    // 0 is the API's failure result. The text is then empty and the caller still goes on to the
    // player with it.
    if (n <= 0)
        return std::u16string();
    // Room for the terminator as well, since the second call writes all n units.
    std::u16string text(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, psz, -1, text.data(), n);
    // Cuts the terminator off again, 5 units to 4 for "Kick", so that size() counts characters
    // only.
    text.resize(static_cast<size_t>(n - 1));
    return text;
}

// Reads a getter's value into an out pointer.
template <typename T, typename V>
HRESULT Answer(T* pOut, V value)
{
    // The player's getter has already run by now, as its result is an argument; a null pointer
    // only stops the store.
    if (pOut == nullptr)
        return E_POINTER;
    *pOut = static_cast<T>(value);
    return S_OK;
}
} // namespace

HRESULT CGroovePlayerDispatch::AddClipDuplicate(LPCSTR pszName, INT32 playChannel, CGrooveClip** ppClip, CGrooveClip* pSource, ULONG* pId)
{
    // The UTF-16 temporary lives until this whole statement ends, so the pointer is good only
    // during the player's call. The out pointers pass through without a check here.
    return m_pPlayer->AddClipDuplicate(FromAnsi(pszName).c_str(), playChannel, ppClip, pSource, pId);
}

HRESULT CGroovePlayerDispatch::AddClipDuplicateById(LPCSTR pszName, INT32 playChannel, CGrooveClip** ppClip, ULONG sourceId, ULONG* pId)
{
    return m_pPlayer->AddClipDuplicateById(FromAnsi(pszName).c_str(), playChannel, ppClip, sourceId, pId);
}

HRESULT CGroovePlayerDispatch::AddLinkedClip(LPCSTR pszName, INT32 playChannel, CGrooveClip** ppClip, CGrooveClip* pSource, ULONG* pId)
{
    return m_pPlayer->AddLinkedClip(FromAnsi(pszName).c_str(), playChannel, ppClip, pSource, pId);
}

HRESULT CGroovePlayerDispatch::AttachClip(ULONG id)
{
    return m_pPlayer->AttachClip(id);
}

HRESULT CGroovePlayerDispatch::DetachClip(ULONG id)
{
    return m_pPlayer->DetachClip(id);
}

HRESULT CGroovePlayerDispatch::GetClipManager(CGrooveClipManager** ppManager)
{
    // No reference is added here: the pointer goes out just as the player returned it.
    return Answer(ppManager, m_pPlayer->GetClipManager());
}

HRESULT CGroovePlayerDispatch::SetClipManager(CGrooveClipManager* pManager)
{
    // Passed on as given, null included, and without taking a reference here.
    m_pPlayer->SetClipManager(pManager);
    return S_OK;
}

HRESULT CGroovePlayerDispatch::LoadFirstClip(LPCSTR pszName, LPCSTR pszPath, LONG* pReason)
{
    // Both temporaries last until the player returns, so the two pointers are valid together.
    return m_pPlayer->LoadFirstClip(FromAnsi(pszName).c_str(), FromAnsi(pszPath).c_str(), pReason);
}

HRESULT CGroovePlayerDispatch::LoadOtherClip(LPCSTR pszName, LPCSTR pszPath, LONG* pReason)
{
    return m_pPlayer->LoadOtherClip(FromAnsi(pszName).c_str(), FromAnsi(pszPath).c_str(), pReason);
}

HRESULT CGroovePlayerDispatch::GetToneDuration(LONG* pTicks)
{
    return Answer(pTicks, m_pPlayer->GetToneDuration());
}

HRESULT CGroovePlayerDispatch::SetToneDuration(LONG ticks)
{
    // No range is enforced here. The property page holds its numbers to a range before calling;
    // other callers reach the player with the raw value.
    m_pPlayer->SetToneDuration(ticks);
    return S_OK;
}

HRESULT CGroovePlayerDispatch::GetFirstPitch(INT32* pPitch)
{
    return Answer(pPitch, m_pPlayer->GetFirstPitch());
}

HRESULT CGroovePlayerDispatch::SetFirstPitch(INT32 pitch)
{
    m_pPlayer->SetFirstPitch(pitch);
    return S_OK;
}

HRESULT CGroovePlayerDispatch::GetFirstVelocity(INT32* pVelocity)
{
    return Answer(pVelocity, m_pPlayer->GetFirstVelocity());
}

HRESULT CGroovePlayerDispatch::SetFirstVelocity(INT32 velocity)
{
    m_pPlayer->SetFirstVelocity(velocity);
    return S_OK;
}

HRESULT CGroovePlayerDispatch::GetOtherPitch(INT32* pPitch)
{
    return Answer(pPitch, m_pPlayer->GetOtherPitch());
}

HRESULT CGroovePlayerDispatch::SetOtherPitch(INT32 pitch)
{
    m_pPlayer->SetOtherPitch(pitch);
    return S_OK;
}

HRESULT CGroovePlayerDispatch::GetOtherVelocity(INT32* pVelocity)
{
    return Answer(pVelocity, m_pPlayer->GetOtherVelocity());
}

HRESULT CGroovePlayerDispatch::SetOtherVelocity(INT32 velocity)
{
    m_pPlayer->SetOtherVelocity(velocity);
    return S_OK;
}

HRESULT CGroovePlayerDispatch::IsMetronomeSounding(BOOL* pSounding)
{
    return Answer(pSounding, m_pPlayer->IsMetronomeSounding());
}

HRESULT CGroovePlayerDispatch::GetVolume(float* pVolume)
{
    return Answer(pVolume, m_pPlayer->GetVolume());
}

HRESULT CGroovePlayerDispatch::SetVolume(float volume)
{
    // Passed on unscaled: the property page's slider position 150 arrives here as 1.5.
    m_pPlayer->SetVolume(volume);
    return S_OK;
}

HRESULT CGroovePlayerDispatch::GetMetronomeEnabled(INT32* pEnabled)
{
    return Answer(pEnabled, m_pPlayer->GetMetronomeEnabled());
}

HRESULT CGroovePlayerDispatch::SetMetronomeEnabled(INT32 enabled)
{
    // Not reduced to 0 or 1 here. The property page sends only those two and shows any value other
    // than 0 as on.
    m_pPlayer->SetMetronomeEnabled(enabled);
    return S_OK;
}

HRESULT CGroovePlayerDispatch::GetFirstBeatTone(INT32* pTone)
{
    return Answer(pTone, m_pPlayer->GetFirstBeatTone());
}

HRESULT CGroovePlayerDispatch::SetFirstBeatTone(INT32 tone)
{
    m_pPlayer->SetFirstBeatTone(tone);
    return S_OK;
}

HRESULT CGroovePlayerDispatch::GetOtherBeatTone(INT32* pTone)
{
    return Answer(pTone, m_pPlayer->GetOtherBeatTone());
}

HRESULT CGroovePlayerDispatch::SetOtherBeatTone(INT32 tone)
{
    m_pPlayer->SetOtherBeatTone(tone);
    return S_OK;
}

HRESULT CGroovePlayerDispatch::GetPlayClips(INT32* pPlay)
{
    return Answer(pPlay, m_pPlayer->GetPlayClips());
}

HRESULT CGroovePlayerDispatch::SetPlayClips(INT32 play)
{
    m_pPlayer->SetPlayClips(play);
    return S_OK;
}

HRESULT CGroovePlayerDispatch::GetPreviewEnabled(INT32* pEnabled)
{
    return Answer(pEnabled, m_pPlayer->GetPreviewEnabled());
}

HRESULT CGroovePlayerDispatch::SetPreviewEnabled(INT32 enabled)
{
    m_pPlayer->SetPreviewEnabled(enabled);
    return S_OK;
}

HRESULT CGroovePlayerDispatch::GetMetronomeRunning(INT32* pRunning)
{
    return Answer(pRunning, m_pPlayer->GetMetronomeRunning());
}

HRESULT CGroovePlayerDispatch::SetMetronomeRunning(INT32 running)
{
    m_pPlayer->SetMetronomeRunning(running);
    return S_OK;
}

HRESULT CGroovePlayerDispatch::StartPreview(ULONG clipId)
{
    // Unlike the setters, the preview calls report the player's own result, so a failure reaches
    // the caller.
    return m_pPlayer->StartPreview(clipId);
}

HRESULT CGroovePlayerDispatch::StopPreview(ULONG clipId)
{
    return m_pPlayer->StopPreview(clipId);
}

HRESULT CGroovePlayerDispatch::StopAllPreviews()
{
    return m_pPlayer->StopAllPreviews();
}

// The project's audio format: the bit depth and sample rate of its audio, fixed when the first
// audio pattern enters the project and forgotten again when nothing uses it.

#include "CMidiDoc.h"

#include "CAppConfig.h"
#include "CCommandHistory.h"
#include "CPattern.h"
#include "CTrack.h"
#include "IAudioTransport.h"

namespace
{
    // What the settings give when the program has none (tests without a configuration).
    const LONG kFallbackBitDepth = 16;
}

void CMidiDoc::ClearAudioFormat()
{
    if (HasAudioFormat())
        SetProjectAudioFormat(-1, -1);
}

void CMidiDoc::FixAudioFormat()
{
    if (HasAudioFormat())
        return;
    CAppConfig* pConfig = GetAppConfig();
    SetProjectAudioFormat(pConfig ? pConfig->GetDefaultBitDepth() : kFallbackBitDepth, GetAudioTransport()->GetSampleRate());
}

BOOL CMidiDoc::HasAudioContent()
{
    for (auto& [id, pPattern] : m_patternMap)
    {
        if (pPattern && pPattern->GetType() == PATTERN_AUDIO)
            return TRUE;
    }
    for (auto& [id, pTrack] : m_trackMap)
    {
        // A frozen track plays the audio of its freeze.
        CTrack* pRoot = pTrack ? pTrack->GetRootTrack() : nullptr;
        if (pRoot && pRoot->IsFrozen())
            return TRUE;
    }
    return FALSE;
}

HRESULT CMidiDoc::ForgetUnusedAudioFormat()
{
    int nCommands = 0;
    CCommandHistory* pHistory = GetCommandHistory();
    if (pHistory && SUCCEEDED(pHistory->GetCount(&nCommands)) && nCommands > 0)
        return S_FALSE;
    if (!HasAudioFormat() || HasAudioContent())
        return S_FALSE;
    ClearAudioFormat();
    return S_OK;
}

#pragma once

// CGroovePatternClips: the groove patterns' clips in the engine's groove-clip manager, found by
// pattern id (IGroovePatternClips); CEngineGrooveClips::Install installs the one object.
// Ownership: a program-wide object. Threads: [ui].

#include "IGroovePatternClips.h"

class CGrooveClipManager;

class CGroovePatternClips final : public IGroovePatternClips
{
public:
    static CGroovePatternClips& Get();
    // [ui] A manager the patterns use while no engine is up (a tool or a test that loads and
    // saves projects without sound); null removes it. The engine's manager wins while it runs.
    // The caller owns the manager and keeps it until every document using it is released.
    static void SetDetachedManager(CGrooveClipManager* pManager);

    HRESULT ReleaseClip(short nId) override;
    HRESULT CloneClip(short nSourceId, short nId, LPCWSTR pszName, LONG* plTicks, CGrooveClip** ppClip) override;
    HRESULT SetLengthTicks(short nId, LONG lTicks) override;
    BOOL GetSetting(short nId, Setting setting, LONG* plValue) override;
    HRESULT SetSetting(short nId, Setting setting, LONG lValue) override;
    BOOL GetSliceTicks(short nId, std::vector<SliceTicks>* pSlices) override;
    HRESULT SyncMarkers(short nId, CUndoMultiStep* pMultiStep) override;
    HRESULT SyncSlices(short nId, CUndoMultiStep* pMultiStep) override;
    HRESULT ConvertFormat(short nId, const WAVEFORMATEX* pFormat) override;
    HRESULT SaveClipStream(short nId, IStream* pStream) override;
    HRESULT LoadClipStream(short nId, IStream* pStream, BOOL bProjectClip) override;
    HRESULT PersistClipSettings(short nId, CPersistArchive* pArchive) override;
    HRESULT DropClipStream(IStream* pStream) override;
    HRESULT LoadClipFile(short nId, LPCWSTR pszPath, const WAVEFORMATEX* pFormat, LONG* plTicks,
                         CGrooveClip** ppClip) override;
    HRESULT ResliceClip(short nId, LONG* plTicks) override;
    HRESULT ReadWaveLoopInfo(LPCWSTR pszPath, BOOL* pbAcid, LONGLONG* pllFrames) override;
    HRESULT ExportClipWave(short nId, LPCWSTR pszPath, LONG lBitDepth, BOOL bAcid, IAudioFileProgress* pProgress) override;
    HRESULT BuildClipFromAudio(short nId, LPCWSTR pszName, CAudEvent* pEvent, LONGLONG llFirst, LONGLONG llFrames,
                               const WAVEFORMATEX* pFormat, LONG lTempo, LONG* plTicks, CString* pPath) override;

private:
    CGroovePatternClips() = default;
    // The engine's manager (else the detached one; null before the bring-up and after the
    // shut-down when none is set), and the clip of a pattern id in it.
    static CGrooveClipManager* Manager();
    static CGrooveClip* Find(short nId);
    // A pattern's clip loops; an unsliced one becomes sliced and start-only.
    static void MakePatternClip(CGrooveClip* pClip);

    static CGrooveClipManager* s_pDetached;
};

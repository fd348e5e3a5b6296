#pragma once

// Installed by devices (RegisterAudioDevices): InstallProgramServices.

#include "CString.h"
#include "Win32.h"

class CMidiDoc;
class CTrack;

// What the audio Combine asks of the engine and the export layer above this library: switch
// the other tracks' instruments off and back on around the render (the bypass and unbypass
// functors), and render one track's instrument output over a range into a wave file (the
// exporter with an audio tap, the track's timeline player in render mode). The audio-file
// layer installs them at start-up (SetCombineAudioExport); without them nothing can be
// rendered: bypass and render answer E_NOTIMPL, unbypass has nothing to restore (S_FALSE).
// Threads: [ui] may block (the render runs offline).
struct CombineAudioRender
{
    CMidiDoc* pDocument;
    CTrack* pTrack;          // the track rendered
    LONG lStart;             // the range in ticks
    LONG lEnd;
    int nSampleRate;
    int nBitDepth;
    int nChannels;           // 1 or 2
    CString strCaption;      // the progress caption
    CString strPath;         // the new wave file
};

struct CombineAudioExport
{
    // Switches off every instrument of the document's tracks but the spared track's, noting
    // what it switched in *ppState (for unbypass).
    HRESULT (*pfnBypassTracks)(CMidiDoc* pDocument, CTrack* pSpare, void** ppState);
    // Switches back on what the bypass switched off, and frees the state.
    HRESULT (*pfnUnbypassTracks)(CMidiDoc* pDocument, void* pState);
    HRESULT (*pfnRender)(const CombineAudioRender& render);
};

// [ui] never blocks. Installs the operations (a null table or entry: the stand-in's).
void SetCombineAudioExport(const CombineAudioExport* pExport);
const CombineAudioExport& GetCombineAudioExport();

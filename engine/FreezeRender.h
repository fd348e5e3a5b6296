#pragma once

#include "Win32.h"

class CMidiDoc;
struct IAudioTapHost;
struct IOutputBranch;

// What a freeze asks of the offline render: the branch's signal, taken at the tap host, over
// the range and the tail, into a wave file, while every other instrument of a live track is
// switched off (and those it switched are switched back on afterwards, also after a failure).
// The export lives above the engine: the audio-file layer installs the renderer
// (SetFreezeRenderer) when it registers its devices.
struct FreezeRenderRequest
{
    CMidiDoc* pDocument = nullptr;       // borrowed
    IOutputBranch* pBranch = nullptr;    // the one output that keeps playing (borrowed)
    IAudioTapHost* pTapHost = nullptr;   // where the branch's signal is taken (borrowed)
    int nSampleRate = 44100;
    int nBitDepth = 16;
    int nChannels = 2;
    LONG lStart = 0;                     // the range in ticks
    LONG lEnd = 0;
    LONG lTailMs = 0;
    LPCWSTR pszPath = nullptr;           // the wave file to write
    LPCWSTR pszCaption = nullptr;        // the progress caption
};

// The range as the render placed it: sample positions at the engine's rate.
struct FreezeRenderResult
{
    LONGLONG llStartSample = 0;
    LONGLONG llEndSample = 0;
};

// [ui] may block. S_OK, E_ABORT (cancelled) or the render's failure; a failed render leaves no
// file.
typedef HRESULT (*PFN_FREEZE_RENDER)(const FreezeRenderRequest& request, FreezeRenderResult* pResult);

// [ui] Installs the renderer (null: none; a freeze then answers E_NOTIMPL).
void SetFreezeRenderer(PFN_FREEZE_RENDER pfnRender);
PFN_FREEZE_RENDER GetFreezeRenderer();

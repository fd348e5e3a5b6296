#pragma once

#include "Win32.h"

class CAudEvent;

// The audio events as the model and the engine use them: an audio pattern owns one (the sound
// of a recorded take or an imported wave file), the audio timeline players mix them into the
// graph and the audio recorder makes them from its take files. The events are the audio-file
// layer's (devices/, above the model), which installs these operations at start-up (tests too).
// Until then no event can be made (E_NOTIMPL) and none exists.
// Threads: [ui] for making and editing events; MixInto on [audio], never blocking and never
// allocating.
struct AudioEventHooks
{
    // A new event over the whole of a wave file.
    HRESULT (*pfnCreateFromFile)(LPCWSTR pszPath, CAudEvent** ppEvent);
    HRESULT (*pfnClone)(CAudEvent* pEvent, CAudEvent** ppCopy);
    void (*pfnDelete)(CAudEvent* pEvent);
    // Frames of the event and its channels (1 or 2).
    LONGLONG (*pfnGetLength)(CAudEvent* pEvent);
    int (*pfnGetChannelCount)(CAudEvent* pEvent);
    // Removes the frames [start, end); E_INVALIDARG outside the event.
    HRESULT (*pfnDeleteRange)(CAudEvent* pEvent, LONGLONG llStart, LONGLONG llEnd);
    HRESULT (*pfnSetName)(CAudEvent* pEvent, LPCWSTR pszName);
    // [audio] Adds the frames [first, end) of the event, times the gain, into the interleaved
    // float destination of nDestChannels channels; E_INVALIDARG outside the event.
    HRESULT (*pfnMixInto)(CAudEvent* pEvent, LONGLONG llFirst, LONGLONG llEnd, float* pDest, int nDestChannels, float fGain);
};

// [ui] Installs the operations (null restores the defaults; a null member keeps its default).
void SetAudioEventHooks(const AudioEventHooks* pHooks);
// [any] The operations in force (every member set).
const AudioEventHooks& GetAudioEventHooks();

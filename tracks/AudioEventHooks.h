#pragma once

// Installed by devices (CAudEvent::RegisterAudioEventHooks): InstallProgramServices.

#include "Win32.h"

class CAudEvent;
class CJovPersistObject;
struct IAudDocument;
struct IAudEventSource;

// The audio events as the model and the engine use them: an audio pattern owns one (the sound
// of a recorded take or an imported wave file), the audio timeline players mix them into the
// graph and the audio recorder makes them from its take files. The events are the audio-file
// layer's (devices/, above the model), which installs these operations at start-up (tests too).
// Until then no event can be made (E_NOTIMPL) and none exists, and the document keeps its
// audio block's bytes as it read them.
// Threads: [ui] for making and editing events; MixInto on [audio], never blocking and never
// allocating.
struct AudioEventHooks
{
    // A new event over the whole of a wave file, imported into the document's audio folder as
    // the event's LoadFile does (dwOptions: its options; 0 imports a file outside the folder as
    // a copy and uses a file of the folder in place).
    HRESULT (*pfnCreateFromFile)(IAudDocument* pDocument, LPCWSTR pszPath, DWORD dwOptions, CAudEvent** ppEvent);
    // A new empty event (a pattern's chunk fills it from the project's audio block).
    HRESULT (*pfnCreate)(CAudEvent** ppEvent);
    // The event as the persistent object an audio pattern's chunk nests (its key into the block).
    CJovPersistObject* (*pfnGetPersist)(CAudEvent* pEvent);
    HRESULT (*pfnClone)(CAudEvent* pEvent, CAudEvent** ppCopy);
    void (*pfnDelete)(CAudEvent* pEvent);
    // Frames of the event and its channels (1 or 2).
    LONGLONG (*pfnGetLength)(CAudEvent* pEvent);
    int (*pfnGetChannelCount)(CAudEvent* pEvent);
    // Removes the frames [start, end); E_INVALIDARG outside the event.
    HRESULT (*pfnDeleteRange)(CAudEvent* pEvent, LONGLONG llStart, LONGLONG llEnd);
    HRESULT (*pfnSetName)(CAudEvent* pEvent, LPCWSTR pszName);
    // [audio] Adds the frames [first, end) of the event, times the gain, into the interleaved
    // float destination of nDestChannels channels; E_INVALIDARG outside the event. lMixValue is
    // the player's value handed with every mix (CAudioTimelinePlayer::GetMixValue), kept in the
    // reader's context.
    HRESULT (*pfnMixInto)(CAudEvent* pEvent, LONGLONG llFirst, LONGLONG llEnd, float* pDest, int nDestChannels, float fGain,
                          LONG lMixValue);

    // The project's audio block (the document's chunk 0x6021) for one save or load; null while
    // no audio layer is installed. The events' keys are numbered (pfnNumberAudioEvents) before
    // the patterns write them; a load reads the block before the patterns, which find their
    // events' data in it until the block is deleted.
    CJovPersistObject* (*pfnCreateAudioBlock)(IAudDocument* pDocument, IAudEventSource* pSource);
    HRESULT (*pfnNumberAudioEvents)(CJovPersistObject* pBlock);
    void (*pfnDeleteAudioBlock)(CJovPersistObject* pBlock);

    // The event's segments and the path of the file each plays (null for silence).
    int (*pfnGetSegmentCount)(CAudEvent* pEvent);
    LPCWSTR (*pfnGetSegmentFilePath)(CAudEvent* pEvent, int nSegment);
    // Every segment playing the file at the old path plays the file at the new path (paths
    // compared exactly); E_OUTOFMEMORY when the new file has no reference.
    HRESULT (*pfnRelocateFile)(CAudEvent* pEvent, LPCWSTR pszOld, LPCWSTR pszNew);
    // The closing document keeps the file of the event's first segment: it is marked as one a
    // project refers to (saved), so it stays on disk when its last reference goes, even when
    // the program made it. S_FALSE when the first segment has no file.
    HRESULT (*pfnKeepFirstFile)(CAudEvent* pEvent);
    // The event's name (borrowed; "" when it has none).
    LPCWSTR (*pfnGetName)(CAudEvent* pEvent);
    // The flags of the file of the event's first segment: kept by a saved project, and made by
    // the program (deleted with its last reference unless a saved project keeps it). A flag
    // argument of -1 leaves that flag; the kept flag as it was goes to *pbWasKept (may be null).
    // S_FALSE when the first segment has no file. May stay null (nothing is marked).
    HRESULT (*pfnMarkFirstFile)(CAudEvent* pEvent, int nKept, int nMadeByProgram, BOOL* pbWasKept);
    // Clears the audio files' last-error value (a project's save or load starts afresh).
    void (*pfnClearLastError)();
};

// [ui] Installs the operations (null restores the defaults; a null member keeps its default).
void SetAudioEventHooks(const AudioEventHooks* pHooks);
// [any] The operations in force (every member set).
const AudioEventHooks& GetAudioEventHooks();

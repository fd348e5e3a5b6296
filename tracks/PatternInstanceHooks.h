#pragma once

// Installed by grooves (CEngineGrooveClips), then midi (CRecorder): InstallProgramServices.

#include "Win32.h"

class CGroovePaneList;
class CPattern;
struct WAVEFORMATEX;

// Where a groove pattern's clip plays on the song: its start, end and loop origin (where the
// clip's time zero lies) in ticks and in samples of the engine, and the instance's transpose.
// An endless instance has the end kEndless in both units.
struct GrooveClipPlacement
{
    static constexpr LONGLONG kEndless = 0x7FFFFFFFFFFFFFFFLL;
    LONGLONG llStartTick;
    LONGLONG llEndTick;
    LONGLONG llOriginTick;
    LONGLONG llStartSample;
    LONGLONG llEndSample;
    LONGLONG llOriginSample;
    LONG lTranspose;
};

// The calls that pattern instances and tracks make into the layers above this library: the
// document's pattern map, the groove matrix and its recorder, the groove clips and the MIDI
// recorder.
// Each layer installs its operations when it starts; until then each answers a neutral value
// (the open document's patterns, unsnapped times, nothing recorded). The transport's state
// and time come through IAudioTransport, as everywhere in the model.
// Threads: the operations marked [audio] are called on the render path and must never block.
struct PatternInstanceHooks
{
    // [ui] The document's pattern of the id (S_OK), or a failure.
    HRESULT (*pfnLookupPattern)(short nPatternId, CPattern** ppPattern);

    // [audio] Groove matrix: the snapped time of a trigger at the time.
    LONG (*pfnSnapTriggerTime)(LONG lTime);
    // [ui] Groove matrix: make sure the transport runs (record when armed, else play).
    void (*pfnEnsureTransportRuns)();
    // [audio] Groove matrix: queue a start (1) or stop (0) record of an instance.
    void (*pfnQueueTrigger)(DWORD dwInstanceId, LONG lTime, LONG lStart);
    // [audio] Groove-matrix recorder: a stop entry, and a retrigger.
    void (*pfnRecordStop)(short nTrackId, DWORD dwInstanceId, LONG lTime);
    void (*pfnRecordTrigger)(DWORD dwInstanceId, LONG lTime);

    // [ui] Groove clips: the transpose of the clip of the pattern id.
    void (*pfnSetGrooveClipTranspose)(short nPatternId, LONG lSemitones);
    // [audio] Groove clips: places the clip of the pattern id and adds its sound for the
    // frames [first, first + count) of the engine into the buffer (floats of the format,
    // channels interleaved, beginning at the first frame). E_UNEXPECTED without the engine's
    // clip manager or without a clip of the id; S_FALSE when it sounds nothing there.
    HRESULT (*pfnRenderGrooveClip)(short nPatternId, const GrooveClipPlacement& placement, float* pBuffer,
                                   const WAVEFORMATEX* pFormat, LONGLONG llFirst, LONGLONG llCount);

    // [audio] MIDI recorder: whether it records the parameter for the instance, and whether
    // it records (in its replacing mode) into the pattern.
    BOOL (*pfnIsRecordingParam)(DWORD dwInstanceId, LONG lParam);
    BOOL (*pfnIsRecordingIntoPattern)(short nPatternId);

    // [ui] MIDI recorder: automation of a track's parameter, recorded for the track while it
    // records (an edit's start and end, and each value).
    void (*pfnBeginParamRecord)(DWORD dwHandle, short nTrackId);
    void (*pfnEndParamRecord)(DWORD dwHandle, short nTrackId);
    void (*pfnRecordParamValue)(DWORD dwHandle, short nTrackId, double dValue);

    // [audio] never blocks. MIDI recorder: whether it records the parameter for the container
    // (a track's ID): the container's automation playback leaves the parameter alone.
    BOOL (*pfnIsAutomationRecording)(DWORD dwParam, short nContainerId);

    // [audio] never blocks. Groove-matrix recorder: a track's groove pane before its cells
    // advance in a render window (the pane's read lock held).
    void (*pfnProcessTriggers)(short nTrackId, CGroovePaneList* pCells);
    // [ui] may block. Groove matrix: a track removes the cell with the instance id (a deletion,
    // or a cell replaced by another in its groove); its remote-control binding goes with it.
    void (*pfnCellRemoved)(DWORD dwInstanceId);
};

// [ui] never blocks. Installs the operations (a null entry, or a null table, keeps the
// neutral answer of that operation).
void SetPatternInstanceHooks(const PatternInstanceHooks* pHooks);

// [any] never blocks. Every entry is set.
const PatternInstanceHooks& GetPatternInstanceHooks();

#pragma once

// IGroovePatternClips: what a groove pattern asks of the groove clip registered under its id in
// the transport's groove-clip manager. The grooves lie above the patterns and install it at
// start-up (CEngineGrooveClips::Install); while none is installed, or the manager holds no clip
// of the id, a groove pattern is without a clip and answers its neutral values.
// Threads: [ui]; the installed object outlives its use.

#include "CString.h"
#include "Win32.h"

#include <vector>

class CAudEvent;
class CGrooveClip;
class CPersistArchive;
class CUndoMultiStep;
struct IAudioFileProgress;
struct IStream;
struct WAVEFORMATEX;

struct IGroovePatternClips
{
    // The clip's settings a pattern reads and writes.
    enum Setting
    {
        SETTING_TRANSIENT,   // transient-detection setting, 0..100
        SETTING_DIVISIONS,   // loop divisions, 0..6
        SETTING_BEATS,       // beat count, up to the maximum
        SETTING_MAX_BEATS,   // read only
        SETTING_CHANNELS,    // read only: channels of the clip's audio
        SETTING_FRAMES,      // read only: frames of the clip's audio (at most LONG's largest)
        SETTING_SAMPLE_RATE, // read only: the rate of the clip's audio
    };

    // Releases the clip of the id from the manager (S_FALSE when there is none).
    virtual HRESULT ReleaseClip(short nId) = 0;
    // A clone of the source id's clip registered under the id with the name; its length in
    // ticks. E_UNEXPECTED without a manager; the manager's failure.
    virtual HRESULT CloneClip(short nSourceId, short nId, LPCWSTR pszName, LONG* plTicks, CGrooveClip** ppClip) = 0;
    // The clip's length in ticks. E_UNEXPECTED without the clip.
    virtual HRESULT SetLengthTicks(short nId, LONG lTicks) = 0;
    // FALSE without the clip.
    virtual BOOL GetSetting(short nId, Setting setting, LONG* plValue) = 0;
    // Stores the value (the caller clamps it). The clip's events are left as they are: a
    // rebuild without undo would delete events that undo steps of the history still hold, so
    // the caller rebuilds them with SyncSlices, into the multi-step that holds the setting's
    // change. E_UNEXPECTED without the clip.
    virtual HRESULT SetSetting(short nId, Setting setting, LONG lValue) = 0;
    // One slice event of a clip in ticks; a position past the tick range reads as its largest.
    struct SliceTicks
    {
        LONG lStart;
        LONG lLength;
        LONG lEnd;
    };
    // The clip's slice events in their order (emptied first). FALSE without the clip.
    virtual BOOL GetSliceTicks(short nId, std::vector<SliceTicks>* pSlices) = 0;
    // The slice markers drop their empty and flagged markers; the clip rebuilds its events from
    // its markers. Undo steps go into the multi-step when one is given. E_UNEXPECTED without
    // the clip.
    virtual HRESULT SyncMarkers(short nId, CUndoMultiStep* pMultiStep) = 0;
    virtual HRESULT SyncSlices(short nId, CUndoMultiStep* pMultiStep) = 0;
    // Converts the clip's audio to the format. E_UNEXPECTED without the clip.
    virtual HRESULT ConvertFormat(short nId, const WAVEFORMATEX* pFormat) = 0;

    // Persistence of a groove pattern's clip after the pattern's chunk (a project, a pattern
    // file). Writes the clip's stream with its audio, in the form the project file puts in
    // force; E_UNEXPECTED without the clip.
    virtual HRESULT SaveClipStream(short nId, IStream* pStream) = 0;
    // Makes a clip under the id (the manager's failure; S_FALSE when it makes none) and reads
    // its stream into it with the engine's clip host and the id; a project's clip then loops,
    // and an unsliced one becomes sliced and start-only. A failed read releases the new clip
    // and is returned.
    virtual HRESULT LoadClipStream(short nId, IStream* pStream, BOOL bProjectClip) = 0;
    // The clip's settings chunk nested in the archive, either way; E_UNEXPECTED without the
    // clip.
    virtual HRESULT PersistClipSettings(short nId, CPersistArchive* pArchive) = 0;
    // Reads one clip stream (of an older layout that kept one per timeline instance) into a
    // clip of its own and lets it go; the read's failure.
    virtual HRESULT DropClipStream(IStream* pStream) = 0;

    // Wave files made groove patterns. [ui] may block. A clip of the wave file under the id,
    // named after the file, in the format (sharing the audio of a clip loaded from the same
    // path); it loops, and an unsliced one becomes sliced and start-only; its length in ticks.
    // E_UNEXPECTED without a manager; the manager's or loader's failure.
    virtual HRESULT LoadClipFile(short nId, LPCWSTR pszPath, const WAVEFORMATEX* pFormat, LONG* plTicks,
                                 CGrooveClip** ppClip) = 0;
    // A start-only clip sliced anew at its attacks: neither sliced nor start-only, 4 divisions,
    // transient setting 90, then its slices reset; its length in ticks. S_FALSE (nothing done)
    // for a clip that is not start-only; E_UNEXPECTED without the clip; the reset's failure.
    virtual HRESULT ResliceClip(short nId, LONG* plTicks) = 0;
    // [ui] may block. Whether the wave file holds an "acid" chunk, and its length in frames;
    // the read's failure (the outputs untouched).
    virtual HRESULT ReadWaveLoopInfo(LPCWSTR pszPath, BOOL* pbAcid, LONGLONG* pllFrames) = 0;
    // [ui] may block. Writes the clip's audio as a PCM wave file of the bit depth (16 or 24),
    // with the clip's slices and loop data as ACID information when asked; a failed export
    // leaves no file. With a progress window (borrowed), each block written sets its position
    // (0..100) and a Cancel there ends the export with E_ABORT. E_FAIL without the clip or its
    // audio, when the file cannot be made or a read or write falls short; the ACID writer's
    // failure.
    virtual HRESULT ExportClipWave(short nId, LPCWSTR pszPath, LONG lBitDepth, BOOL bAcid,
                                   IAudioFileProgress* pProgress) = 0;
    // [ui] may block. A clip under the id made from an audio event's frames [first, first +
    // frames): a wave of that many frames in the format (a mono event widened to its channels,
    // silence past the event's end), sliced at its transients with the name, the event's file
    // path and the tempo in whole beats per minute; room for 256 beats and any length, the
    // engine's clip host. Its length in ticks and the path it took. E_UNEXPECTED without a
    // manager; E_FAIL without an event or a wave, or when the event cannot be read; the
    // clip's failure. A failure leaves no clip under the id.
    virtual HRESULT BuildClipFromAudio(short nId, LPCWSTR pszName, CAudEvent* pEvent, LONGLONG llFirst,
                                       LONGLONG llFrames, const WAVEFORMATEX* pFormat, LONG lTempo, LONG* plTicks,
                                       CString* pPath) = 0;

protected:
    ~IGroovePatternClips() = default;
};

// [ui] The installed object (null: none) and its installation.
IGroovePatternClips* GetGroovePatternClips();
void SetGroovePatternClips(IGroovePatternClips* pClips);

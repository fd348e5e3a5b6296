#pragma once

#include "CString.h"
#include "MmReg.h"
#include "Win32.h"

#include <atomic>
#include <memory>
#include <vector>

class CCommand;
class CMidiDoc;
struct IFile;

// CAudioRecorder: records the audio input into new audio patterns. While the transport plays
// with recording armed, every device buffer's capture is written into three take files at once
// (the left channel, the right channel, both), each feeding the tracks without instrument that
// take their audio from that input and have their input on. When recording stops, the recorded
// part of each take file is cut per track, split per loop pass, moved into the project's folder
// under a name made from the track names, and placed as audio patterns on the tracks (the later
// loop rounds on new layer tracks), in one undoable command. A locate opens the pass without
// touching the disk: a take file (and the record folder) is made when a track first records
// from its input, so playing without recording leaves nothing beside the project.
// Ownership: owned by the engine object; the document is borrowed; owns its take files.
// Threads: WriteCapture on [audio] (under the engine's render locks and the disk cache lock,
// which the disk thread shares); the rest on [ui] [engine]. Every take-file operation holds the
// disk cache lock.
class CAudioRecorder
{
public:
    // Frames of one take record.
    struct Take
    {
        short nTrackId;
        LONG lFrames;         // frames recorded for this take
        LONG lFileStart;      // frames in the file when the take began
        LONG lPlayPosition;   // play position in samples when it began
        LONG lLoopStart;      // samples; 0 and kLoopOff when the loop is off
        LONG lLoopEnd;
        BOOL bOpen;           // still recording: an armed record, its frames counting up
    };

    // One take file: 0 left (mono), 1 right (mono), 2 both channels (stereo).
    class CRecFile
    {
    public:
        explicit CRecFile(int nIndex) : m_nIndex(nIndex) {}
        ~CRecFile();
        CRecFile(const CRecFile&) = delete;
        CRecFile& operator=(const CRecFile&) = delete;

        int m_nIndex;
        std::vector<Take> m_takes;
        std::vector<Take> m_armed;
        LONG m_lStartOffset = 0;
        IFile* m_pFile = nullptr;   // one reference
        CString m_strPath;
        CString m_strTakeName;
        BOOL m_bNameDirty = TRUE;
        LONG m_lFramesWritten = 0;
        // The file exists on disk in this pass (made for its first armed track), or making
        // it failed in this pass (not tried again until the next pass). [ui] only.
        BOOL m_bMade = FALSE;
        BOOL m_bMakeFailed = FALSE;

        // Empties both lists, closes the file and makes the path again.
        void Reset(const CString& strFolder);
        // Every armed record becomes a take that ends now.
        void TakeAllArmed();
        HRESULT Commit(CMidiDoc* pDocument, CCommand* pCommand, const WAVEFORMATEX& format);
    };

    // The size of each conversion buffer: a stereo buffer of 36000 frames of 32-bit samples.
    static constexpr size_t kBufferBytes = 288000;

    CAudioRecorder();
    virtual ~CAudioRecorder();
    CAudioRecorder(const CAudioRecorder&) = delete;
    CAudioRecorder& operator=(const CAudioRecorder&) = delete;

    // [ui] Makes the three take files and their paths (E_OUTOFMEMORY).
    HRESULT Init();
    // [ui] Ends the pass; a new document discards the take files.
    HRESULT SetDocument(CMidiDoc* pDocument);
    // [ui] Arms recording; S_FALSE and the disk-space message when the document refuses it.
    HRESULT Arm();
    HRESULT Disarm();
    BOOL IsArmed() const { return m_bArmed; }
    // [ui] may block. The armed lists follow the tracks' input arming (only while playing;
    // S_FALSE). A take file is made on disk when it gets its first armed track, before the
    // disk cache lock is taken; a file that cannot be made arms no track (0x8CA00106).
    HRESULT Refresh();
    // [ui] A locate: checks the free space and opens the pass (no file is made yet).
    HRESULT PrepareAtLocate();
    // [audio] One device buffer's capture into the take files.
    HRESULT WriteCapture();
    // [ui] Commits the takes into the command (the recorder's own when null); clears arming.
    HRESULT Stop(LONG lTick, CCommand* pCommand);
    // [any] TRUE when any take file has an armed track or a take.
    BOOL IsRecordingAudio();
    // lLoopEnd of a take recorded with the loop off.
    static constexpr LONG kLoopOff = 0x7FFFFFFF;
    // [ui] may block. Appends the take records of the track with frames, takes first then armed
    // records (open, their frames as counted so far).
    HRESULT GetTakesForTrack(short nTrackId, std::vector<Take>* pList);
    // [ui] Appends each track id with a take or an armed record, once.
    HRESULT GetRecordedTrackIds(std::vector<short>* pList);
    // [ui] The pass ends (the project's path changed, or a commit).
    HRESULT ClosePass();
    BOOL IsPassOpen() const { return m_bPassOpen; }
    // [ui] The folder the take files are made in, and a file's path.
    CString GetRecordFolder() const;
    const CString& GetFilePath(int nIndex) const { return m_files[nIndex]->m_strPath; }
    // [any] The longest the render thread waited for the disk cache lock (ns), for the
    // benchmarks; Reset clears it.
    LONGLONG GetLongestLockWait() const { return m_llLongestWaitNs; }
    void ResetLongestLockWait() { m_llLongestWaitNs = 0; }

private:
    HRESULT OpenPass();
    // [ui] may block. Makes the take file on disk with its header and hands it to the disk
    // thread; a failure is reported and leaves no file (0x8CA00106).
    HRESULT MakeTakeFile(CRecFile& file);
    // Whether a track of the document records from the input of the file's index.
    bool AnyTrackRecordsFrom(int nIndex) const;
    // [ui] Under the disk cache lock, after the armed lists changed: which files have armed
    // tracks, for the render thread's look before it takes the lock.
    void PublishArmedFiles();
    HRESULT CommitTakes(CCommand* pCommand);
    void DiscardTakeFiles();
    void BuildFormats();
    // The capture of N frames as takes' samples in the conversion buffer (bytes per frame of
    // both channels into *pnFrameBytes).
    const BYTE* ConvertCapture(LONG lFrames, int* pnFrameBytes);

    CMidiDoc* m_pDocument = nullptr;   // borrowed
    LONG m_bPassOpen = 0;
    LONG m_bArmed = 0;
    std::unique_ptr<CRecFile> m_files[3];
    // Bit n: file n has armed tracks (written under the disk cache lock; atomic, so the render
    // thread reads it without the lock and takes the lock only when a bit is set).
    std::atomic<LONG> m_lArmedFiles{0};
    WAVEFORMATEX m_wfxStereo{};
    WAVEFORMATEX m_wfxMono{};
    LONGLONG m_llCaptured = 0;
    LONGLONG m_llBeforeStart = 0;
    LONG m_lStartOffset = -1;
    LONGLONG m_llSkip = 0;
    std::unique_ptr<BYTE[]> m_pConvert;
    std::unique_ptr<BYTE[]> m_pSplit;
    LONGLONG m_llLongestWaitNs = 0;
};

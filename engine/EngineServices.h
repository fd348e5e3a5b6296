#pragma once

// Installed by devices, grooves, midi and plugins (each its creator): InstallProgramServices.

#include "Com.h"
#include "Win32.h"

class CMidiDoc;
class CMidiSink;
class CMvCommand;
class CTimer;

// The services of the libraries above the engine that the engine object makes at bring-up and
// drives: the disk reader driver (devices/), the MIDI recorder (midi/) and the groove clips
// (grooves/). The engine calls
// them through these interfaces; each library installs the creator of its service at start-up
// (tests too). Without a creator the engine runs without that service, as each operation of
// the engine says.
// Threads: as each operation says.

struct IBaseFilter;

// The disk reader driver: the timer client that owns the disk-reader thread and the read-ahead
// plan of the wave files that play.
struct IDiskReaderDriver
{
    virtual ~IDiskReaderDriver() = default;
    // [ui] Makes the reader for the current document and starts the thread; Stop stops it.
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    // [ui] Starts the thread again / stops it (an offline render serves the reads itself).
    virtual HRESULT StartThread() = 0;
    virtual HRESULT StopThread() = 0;
    virtual HRESULT SetDocument(CMidiDoc* pDocument) = 0;
    // [ui] [engine] Plans the reads from the current position; 1 unless the document's rate
    // is current.
    virtual HRESULT Prefetch() = 0;
    // [ui] [engine] [audio] The read position for the next plan.
    virtual HRESULT SetRange(LONGLONG llSample) = 0;
    // [audio] A window of the frames rendered: moves the read position on and wakes the thread
    // when a read is due.
    virtual HRESULT OnRenderWindow(LONGLONG llFrames) = 0;
    // [engine] The tempo changed while playing: plans again (the engine's worker calls it after
    // the render pass made the change; never the render path).
    virtual HRESULT OnTempoChange() = 0;
    // [ui] [audio] The fast (1 ms) or the slow (200 ms) timer period.
    virtual HRESULT SetTimerFast(BOOL bOn) = 0;
    // [ui] may block. The transport stopped (its play flag is down): the timer's ticks end (one
    // in flight is waited for) and so does the thread's serving in flight; the thread serves
    // only while the engine runs, so from the return until the next start nothing of the reader
    // reads the document's song maps, which the stop may then change (the recorded tempo).
    virtual HRESULT OnTransportStop() = 0;
    // [ui] Performs the queued reads on the calling thread.
    virtual HRESULT ServeReads() = 0;
};

// The MIDI recorder as the engine uses it.
struct IMidiRecorder
{
    virtual ~IMidiRecorder() = default;
    virtual HRESULT SetDocument(CMidiDoc* pDocument) = 0;
    // [any] never blocks. The recorder records.
    virtual BOOL IsRecording() = 0;
    // [ui] Hands out the recorder's open command (the caller owns it now), or null.
    virtual CMvCommand* TakeOpenCommand() = 0;
    // [ui] The command the recorder records into while it records, left with the recorder;
    // null when it does not record.
    virtual CMvCommand* GetRecordingCommand() { return nullptr; }
    // [ui] Commits the recorded events into its open command (submitted with the flag).
    virtual HRESULT StopRecording(BOOL bSubmit) = 0;
    // [audio] never blocks. A render window starts (arrangement record mode) / ends (pattern
    // real-time mode).
    virtual HRESULT OnRenderWindowArrangement(LONG lWindowStart) = 0;
    virtual HRESULT OnRenderWindowPattern(LONG lWindowEnd) = 0;
    // [audio] never blocks. The position wrapped from the loop end to the loop start.
    virtual HRESULT OnLoopWrap(LONG lLoopStart, LONG lLoopEnd) = 0;
    // [ui] The receiver the transport registers as a listener of its MIDI input while the
    // recorder lives (null: it hears no MIDI).
    virtual CMidiSink* GetInputListener() { return nullptr; }
    // [any] never blocks. Whether events were recorded since the last call (the flag is cleared).
    virtual BOOL TakeChangedFlag() { return FALSE; }
};

class CGrooveClipManager;
struct IGrooveClipHost;
struct INivoTimeConverter;

// The engine's groove clips (grooves/): the one clip manager and the one clip host, made at
// bring-up and freed at shut-down (deleting the manager, then freeing the host's storage and
// deleting it).
struct IGrooveClipServices
{
    virtual ~IGrooveClipServices() = default;
    // [any] The manager and the host (never null).
    virtual CGrooveClipManager* GetManager() = 0;
    virtual IGrooveClipHost* GetHost() = 0;
    // [ui] [engine] while nothing renders. The host's scratch buffer of n floats (freed first;
    // E_INVALIDARG out of its range, E_OUTOFMEMORY).
    virtual HRESULT SetScratchFloats(LONG n) = 0;
    // [ui] [engine] while nothing renders. The time converter of the host site, through which
    // the host converts between sample and song positions (held; null: none).
    virtual void SetTimeConverter(INivoTimeConverter* pConverter) = 0;
};

struct IFile;

// What the engine asks of the audio-file layer: the program-wide buffers it sizes at bring-up
// and frees at shut-down, and the take files, the file system and the disk cache lock of the
// audio recorder. Until the layer installs them, the bring-up sizes nothing (TRUE), no take file
// can be made (E_NOTIMPL) and the file system knows no free space.
struct AudioFileServices
{
    // [ui] The disk buffer cache for the columns; FALSE without memory.
    BOOL (*pfnResizeDiskCache)(int nColumns);
    // [ui] The program-wide page-aligned I/O buffer of 4 pages, and the wave files' shared
    // header buffer; FALSE without memory.
    BOOL (*pfnCreateIoBuffers)();
    void (*pfnFreeIoBuffers)();
    // [ui] The ASIO layer's driver list (program exit).
    void (*pfnFreeAsioDriverList)();
    // [ui] A closed wave file (one reference).
    HRESULT (*pfnCreateWaveFile)(IFile** ppFile);
    // [audio] Appends frames to a file opened for writing; the frames taken.
    LONG (*pfnWriteFrames)(IFile* pFile, const void* pData, LONG lFrames);
    // [ui] Hands the file's writes to the disk thread (the buffer cache).
    void (*pfnSetCacheLock)(IFile* pFile, BOOL bOn);
    // [audio] TRUE while the file has writes the disk thread has not made.
    BOOL (*pfnHasPendingWrites)(IFile* pFile);
    // [any] The lock of the disk thread's deferred writes, which the recorder holds around
    // every take-file operation.
    CRITICAL_SECTION* (*pfnGetDiskCacheLock)();
    // [ui] The file system: free space (FALSE when unknown), rename, remove.
    BOOL (*pfnGetFreeSpace)(LPCWSTR pszPath, ULONGLONG* pullTotal, ULONGLONG* pullFree);
    BOOL (*pfnRename)(LPCWSTR pszOld, LPCWSTR pszNew);
    BOOL (*pfnRemove)(LPCWSTR pszPath);
};

// [ui] Installs the layer's services (null restores the defaults; a null member keeps its
// default).
void SetAudioFileServices(const AudioFileServices* pServices);
// [any] The services in force (every member set).
const AudioFileServices& GetAudioFileServices();

typedef IDiskReaderDriver* (*PFN_CREATE_DISK_READER)(CTimer* pTimer);
typedef IMidiRecorder* (*PFN_CREATE_MIDI_RECORDER)();
// The manager with its limits (the longest clip in beats and in seconds); null without memory.
typedef IGrooveClipServices* (*PFN_CREATE_GROOVE_CLIPS)(INT32 maxBeats, double maxSeconds);
// The MIDI-effect host site of the plug-in hosting (plugins/): a new site (one reference; null
// without memory), and the document it answers for (null: none).
typedef IUnknown* (*PFN_CREATE_HOST_SITE)();
typedef void (*PFN_SET_HOST_SITE_DOCUMENT)(IUnknown* pSite, CMidiDoc* pDocument);
// The groove player filter (grooves/) named "GroovePlayer": one reference in *ppFilter, or the
// failure of its construction (E_OUTOFMEMORY when none was made).
typedef HRESULT (*PFN_CREATE_GROOVE_PLAYER)(IBaseFilter** ppFilter);

// [ui] The creators (null: none).
void SetDiskReaderDriverCreator(PFN_CREATE_DISK_READER pfnCreate);
void SetMidiRecorderCreator(PFN_CREATE_MIDI_RECORDER pfnCreate);
void SetGrooveClipsCreator(PFN_CREATE_GROOVE_CLIPS pfnCreate);
void SetNivoHostSiteCreator(PFN_CREATE_HOST_SITE pfnCreate, PFN_SET_HOST_SITE_DOCUMENT pfnSetDocument);
void SetGroovePlayerCreator(PFN_CREATE_GROOVE_PLAYER pfnCreate);
// [ui] Whether a creator of the groove clips (of the groove player) is installed.
BOOL HasGrooveClipsCreator();
BOOL HasGroovePlayerCreator();
// [ui] A new service from the installed creator, or null.
IDiskReaderDriver* CreateDiskReaderDriver(CTimer* pTimer);
IMidiRecorder* CreateMidiRecorder();
IGrooveClipServices* CreateGrooveClips(INT32 maxBeats, double maxSeconds);
IUnknown* CreateNivoHostSite();
// [ui] A new groove player filter; REGDB_E_CLASSNOTREG while no creator is installed.
HRESULT CreateGroovePlayer(IBaseFilter** ppFilter);
// [ui] Tells a site the installed creator made which document it answers for.
void SetNivoHostSiteDocument(IUnknown* pSite, CMidiDoc* pDocument);

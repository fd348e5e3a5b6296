#pragma once

#include "CJovPersistObject.h"
#include "CString.h"
#include "IAudEventSource.h"

#include <vector>

class CAudEvent;
class CAudEventImp;
class CAudioBlockContext;
class CFileRef;
struct IAudDocument;

// CAudPersist: the project's audio block: the segment records of every audio event, each once
// however often it is shared, and after them the table of the audio files they use, so that an
// event, a segment and a file each appear once. The document makes one while it saves or
// loads, writes it as a TOC-indexed object and reads it before the patterns, so that the
// events' chunks find their keys in the dictionary of loaded event data.
// The block is built in memory and written through the archive whole, and read whole into
// memory before it is parsed, so that its fields can be patched and its file list read first.
// A project without audio events stores the single 32-bit 0.
// Ownership: made by the document for one save or load; the dictionary of loaded event data it
// filled lives until the next block is opened or this object is destroyed.
// Threads: [ui], during document save and load.
class CAudPersist : public CJovPersistObject
{
public:
    // The audio events of the document, in pattern order (the document implements it).
    using IEventSource = IAudEventSource;

    CAudPersist(IAudDocument* pDocument, IEventSource* pSource);
    ~CAudPersist() override;

    // The project's path for error reports.
    void SetProjectPath(LPCWSTR psz) { m_strPath = psz ? psz : u""; }

    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    BOOL IsSequential() override { return 0; }

    // Numbers the events' keys 1..n in the order the source gives them, as the next save
    // writes them; the document calls it before its patterns write their events' keys.
    HRESULT NumberEvents();

    HRESULT SaveAudio(CAudioBlockContext* pBlock);
    HRESULT LoadAudio(CAudioBlockContext* pBlock);
    HRESULT BeginCollect(CAudioBlockContext* pBlock);
    HRESULT AddEvent(CAudEventImp* pData);
    HRESULT WriteAudioBlock();
    HRESULT ReadAudioBlock(CAudioBlockContext* pBlock);

    // Block operations: 1 on success, 0 on failure (reported, the code in the last error).
    static int OpenAudioBlock(CAudioBlockContext* pBlock, BOOL bWriting);
    static int EndAudioBlock(CAudioBlockContext* pBlock);
    static int WriteEventRecord(CAudioBlockContext* pBlock, CAudEventImp* pData);
    static int ReadEventRecord(CAudioBlockContext* pBlock, CAudEventImp* pData);

private:
    IAudDocument* m_pDocument;   // borrowed
    IEventSource* m_pSource;     // borrowed
    CAudioBlockContext* m_pCollecting = nullptr;
    std::vector<CAudEventImp*> m_events;  // by pointer value, no duplicates
    CString m_strPath;
};

// The file-reference table of the block being written or read: the 1-based index of a
// reference (appended on first use; 2 for the built-in stereo data entry), the entry at a
// 0-based index (null outside).
int FileRefTableIndexOf(CFileRef* pRef, LONG lStereo);
CFileRef* FileRefTableAt(int i);
// The event data loaded under a key, null when none.
CAudEventImp* LookupLoadedEventData(DWORD dwKey);
// Deletes every loaded event data (the next block, the persist object's end).
void ClearLoadedEventData();

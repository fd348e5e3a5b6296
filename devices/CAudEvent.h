#pragma once

#include "CAudEventImp.h"
#include "CJovPersistObject.h"
#include "CString.h"
#include "CTime.h"

class CFileRef;
struct IAudDocument;
struct IImportFormatProvider;

// The request of GetPeakColumns: min/max pairs of frames [start, end) in columns.
struct AudPeakRequest
{
    LONG lStart;
    LONG lEnd;
    double dFramesPerColumn;
    DWORD* pOutput;          // 2 words per column; n + 1 words are cleared first
    int nColumns;
    CFileRef** ppNotReady;   // optional: the file whose overview is not ready (cleared first)
};

// Options of LoadFile.
enum AudLoadOptions : DWORD
{
    kAudLoadCopy = 1,   // copy the file into the project's audio folder
    kAudLoadLoop = 2,   // load as a loop (fitted to its instances)
    kAudLoadKeep = 4,   // the given file is kept (not temporary)
};

// CAudEvent: the sound of an audio pattern (a recorded take, an imported wave file, a frozen
// track): the persisted object the pattern owns. Its audio is a CAudEventImp; its own chunk
// holds only the key of that audio in the project's audio block (CAudPersist), which is read
// before the patterns. The operations answering 1/0 leave their failure in the audio layer's
// last-error value.
// Ownership: owned by its pattern; Delete destroys it (the COM count never does).
// Threads: [ui]; its data renders on [audio] (CAudEventImp::MixInto).
class CAudEvent : public CJovPersistObject
{
public:
    static CAudEvent* Create();
    static void Delete(CAudEvent* pEvent);
    // A copy: segments copied with their file references counted, loop data and slices copied.
    CAudEvent* Clone() const;

    int GetChannelCount() const { return m_pData->GetChannelCount(); }
    LONG GetLength() const { return m_pData->GetLength(); }
    int GetSegmentCount() const { return m_pData ? m_pData->GetSegmentCount() : 0; }
    const CAudSegment* GetSegment(int i) const { return m_pData->GetSegment(i); }
    LPCWSTR GetSegmentFilePath(int i) const;
    CAudEventImp* GetData() const { return m_pData; }
    const CString& GetName() const { return m_strName; }
    void SetName(LPCWSTR psz) { m_strName = psz ? psz : u""; }

    int ReadFramesRaw(LONG lStart, LONG lEnd, void* pBuffer) { return m_pData->ReadFrames(lStart, lEnd, pBuffer, 0); }
    int ReadFramesInt32(LONG lStart, LONG lEnd, void* pBuffer) { return m_pData->ReadFrames(lStart, lEnd, pBuffer, 1); }
    int ReadFramesFloat(LONG lStart, LONG lEnd, void* pBuffer) { return m_pData->ReadFrames(lStart, lEnd, pBuffer, 2); }
    // 16-bit frames: at most 4096 frames unless the file is 16-bit.
    int ReadFrames16(LONG lStart, LONG lEnd, SHORT* pBuffer);
    int GetPeakColumns(AudPeakRequest* pRequest);
    HRESULT DeleteRange(LONG lStart, LONG lEnd) { return m_pData->DeleteRange(lStart, lEnd); }

    // Fills this event (and, given one, a second event with the right channel) from an audio
    // file through the import conversion (see the .cpp); options: AudLoadOptions.
    HRESULT LoadFile(IAudDocument* pDocument, IImportFormatProvider* pProvider, LPCWSTR pszPath, CAudEvent* pRight,
                     DWORD dwOptions);
    // The same with the document's format (its sample rate and bit depth) as the engine format
    // and new files named by the document in its audio folder.
    HRESULT LoadFile(IAudDocument* pDocument, LPCWSTR pszPath, CAudEvent* pRight, DWORD dwOptions);

    // IJovPersist: the 4-byte key of the event's data.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    BOOL IsLoopDataMade() const { return m_lLoopDataMade; }
    LONG GetLengthAtLoad() const { return m_lLengthAtLoad; }
    const CTime& GetCreationTime() const { return m_created; }
    const CTime& GetModificationTime() const { return m_modified; }

    ~CAudEvent() override;

    // [ui] Installs the tracks' audio-event operations over this class (see CAudEvent_Hooks.cpp).
    static void RegisterAudioEventHooks();

private:
    CAudEvent();
    CAudEvent(const CAudEvent&) = delete;
    CAudEvent& operator=(const CAudEvent&) = delete;

    void* m_pReserved = nullptr;
    LONG m_lReserved1 = 0;
    LONG m_lReserved2 = 1;
    CString m_strName;
    CAudEventImp* m_pData = nullptr;
    CTime m_created;
    CTime m_modified;
    LONG m_lLoopDataMade = 0;
    LONG m_lLengthAtLoad = 0;
};

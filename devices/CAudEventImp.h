#pragma once

#include "CAudSegment.h"
#include "CGrowBuf.h"
#include "IStreamingFile.h"

#include <atomic>
#include <vector>

class CAudioBlockContext;

// A region of a wave file that will play: the streaming face, the first frame, the frames.
typedef void (*PFN_DISK_REGION)(void* pContext, IStreamingFile* pFile, LONG lFirst, LONG lFrames);

// What MixInto hands its callback: the streaming request (pCaller is the AudMixContext) and,
// for a read-ahead call, the file position of the region (the request's lWanted frames).
struct AudMixRequest : StreamReadRequest
{
    LONG lFilePosition;
};

// The caller's side of one MixInto call: where the output goes, its channels, the gain the
// callback applies and the counters of frames the disk cache did not have. MixInto sets the
// source format before each streamed segment; the callback advances lOutputFrame.
struct AudMixContext
{
    float* pOutput;                          // interleaved float, nOutputChannels per frame
    int nOutputChannels;                     // 1 or 2
    int nOutputBits;                         // the output format's bits (informational)
    LONG lOutputFrame;                       // the next output frame the callback writes
    float fGain;                             // applied by the streaming callback
    LONG lMixValue;                          // the player's value handed with the mix (not read here)
    const WAVEFORMATEX* pSourceFormat;       // set by MixInto
    std::atomic<LONGLONG>* pMissingFrames;   // the track's counter of missing frames, or null
    void* pUser;                             // the caller's own field
};

// [audio] never blocks, never allocates. The standard render callback: converts a delivered
// piece (16-bit, packed 24-bit or float, mono or stereo) into the context's output at its
// gain; a piece the disk cache does not hold plays silence and is counted (in the context's
// counter and in the process-wide one).
HRESULT MixPieceIntoOutput(StreamReadRequest* pRequest);
// [any] never blocks. Frames that played silent because the disk cache did not hold them.
LONGLONG GetMissingStreamFrames();
void ResetMissingStreamFrames();

// CAudEventImp: the audio of an audio event: an ordered list of segments without gaps (each
// start the sum of the lengths before it), the loop data taken from the file's ACID chunks,
// two rate factors, a volume and a pan. Segment records are raw CGrowBuf records: the list
// counts the file references itself (SetSize releases the dropped records' references).
// Ownership: owned by its CAudEvent (or by the audio block's dictionary while a project loads).
// Threads: edited on [ui]; MixInto on [audio] (never blocks, never allocates).
class CAudEventImp : public CGrowBuf
{
public:
    CAudEventImp();
    ~CAudEventImp() override;
    CAudEventImp(const CAudEventImp&) = delete;
    CAudEventImp& operator=(const CAudEventImp&) = delete;

    // Releases the references of the records it drops, then resizes.
    int SetSize(int n) override;

    CAudSegment* GetSegment(int i) const { return reinterpret_cast<CAudSegment*>(ElementAt(i)); }
    int GetSegmentCount() const { return GetSize(); }
    LONG GetLength() const;
    // A copy of another event's content: segments (counted), loop data, slices, rates, volume
    // and pan. E_OUTOFMEMORY.
    HRESULT CopyContentFrom(const CAudEventImp& other);

    int FindSegment(LONG lPosition) const;
    // A segment boundary at the position with nGap empty slots opened there; the index of the
    // first slot after the boundary, -1 without memory.
    int SplitAt(LONG lPosition, int nGap);
    void RecomputeStarts(int nFrom);
    HRESULT InsertSegmentAt(const CAudSegment& segment, LONG lPosition);
    // Counted copy of the source's segments [first, end) to index nTo.
    int CopySegments(int nTo, const CAudEventImp& source, int nFirst, int nEnd);
    HRESULT DeleteRange(LONG lStart, LONG lEnd);

    void GetWaveFormat(void* pOut, int cb) const;
    const WAVEFORMATEX* GetFormatPointer() const;
    int GetChannelCount() const;
    // Frames [start, end) in mode 0 raw, 1 left-justified 32-bit integers, 2 floats; 1 or 0
    // (the code in the audio layer's last error). Every frame has the event's layout (its
    // first file's channels and width): a segment of a file in another layout is converted.
    int ReadFrames(LONG lStart, LONG lEnd, void* pBuffer, int nMode);

    // The render operation (see CAudEventImp_Mix.cpp); 1 or 0.
    int MixInto(LONG lStart, LONG lEnd, float* pOutput, float* pSecondOutput, int nMode, PFN_STREAM_PIECE pfnCallback,
                AudMixContext* pContext, int nBytesPerSample, LONG lTargetLength, int nKey);
    // The read-ahead of [start, end) as regions of files (MixInto in mode 1); 1 or 0.
    int ForEachRegion(LONG lStart, LONG lEnd, LONG lTargetLength, PFN_DISK_REGION pfn, void* pContext);
    double RateFactor(int nKey) const;
    BOOL IsFirstSegmentResident() const;

    // The event's record of the audio block, after its key.
    HRESULT SaveToBlock(CAudioBlockContext* pBlock);
    HRESULT LoadFromBlock(CAudioBlockContext* pBlock);

    // The key of this event in the audio block and in its chunk, counted per save (0 before
    // the event's first save).
    DWORD GetKey() const { return m_dwKey; }
    void SetKey(DWORD dw) { m_dwKey = dw; }

    // Loop data.
    LONG m_lLoop = 0;
    LONG m_lRepeating = 0;
    LONG m_lBeats = 0;
    double m_dTempo = 0;
    double m_dTicksPerFrame = 0;
    double m_dLoopExtra[2] = {0, 0};
    std::vector<LONG> m_slices;
    LONG m_lRootNoteSet = 0;
    LONG m_lRootNote = 0;
    double m_dRateA = 1.0;
    double m_dRateB = 1.0;
    LONG m_lStretchData = 0;
    float m_fVolume = 1.0f;
    float m_fPan = 0.5f;

private:
    // Frames of a file whose layout is not the event's, in the event's layout for the mode.
    BOOL ReadConverted(CFileRef* pRef, LONG lPosition, LONG lFrames, BYTE* pOut, int nMode) const;
    int MixFitted(LONG lStart, LONG lEnd, float* pOutput, AudMixContext* pContext, LONG lTargetLength, double dRate);

    DWORD m_dwKey = 0;
};

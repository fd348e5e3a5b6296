#pragma once

#include "CCritSec.h"
#include "MmReg.h"

// CAudResampler: a windowed-sinc sample-rate converter from integer or float PCM to 32-bit
// float, for the offline render at another rate and for the import of audio files. Output
// frame k stands at input time k / ratio; a block's last half-taps frames of output come out
// with the next block, or with Flush at the end.
// Ownership: one per stream, owned by its user; owns its buffers (task allocator) and table.
// Threads: [ui] [engine] may block; every operation takes the resampler's lock. Not for the
// render path (buffers grow as blocks do).
class CAudResampler
{
public:
    CAudResampler() = default;
    virtual ~CAudResampler();
    CAudResampler(const CAudResampler&) = delete;
    CAudResampler& operator=(const CAudResampler&) = delete;

    // Sets up the conversion of the 18-byte input format to lOutputRate. E_INVALIDARG for a
    // rate of 0 or bits per sample other than 4, 8, 16, 24 or 32 (or no format); S_FALSE when
    // format and rate are what they were (the running counts are kept); E_OUTOFMEMORY.
    HRESULT Setup(const WAVEFORMATEX* pwfxInput, DWORD dwOutputRate);
    // Converts nFrames input frames; *pnFrames and *ppOutput receive the float frames made
    // (the buffer is the resampler's, valid until the next call). E_ACCESSDENIED before a
    // setup, E_INVALIDARG for null out pointers, E_OUTOFMEMORY, E_FAIL for more than two
    // channels when the rates differ.
    HRESULT Process(int nFrames, const void* pInput, int* pnFrames, float** ppOutput);
    // Process with no input: the frames held back.
    HRESULT Flush(int* pnFrames, float** ppOutput);
    // Frees buffers and table and forgets the input format.
    void Free();
    // Clears the running counts.
    void ResetCounts();

    // The ratio output rate / input rate (1.0 before a setup).
    double GetRatio();
    // The output format: IEEE float, 32 bits, the input's channels, the output rate.
    const WAVEFORMATEX& GetOutputFormat() const { return m_wfxOutput; }
    int GetTapCount() const { return m_nTaps; }
    float GetCutoffScale() const { return m_fCutoff; }

private:
    static constexpr int kTableSteps = 1024;  // table steps per input sample

    bool Grow(float** ppBuffer, int* pnCapacity, int nFloats, bool bZeroNew);
    void ReadInput(const void* pInput, int nFrames, float* pOut) const;

    CCritSec m_lock;
    WAVEFORMATEX m_wfxInput{};   // guarded by m_lock; tag 0 before a setup
    WAVEFORMATEX m_wfxOutput{};  // guarded by m_lock
    DWORD m_dwOutputRate = 0;
    double m_dRatio = 1.0;
    int m_nTaps = 16;
    float m_fCutoff = 1.0f;
    float* m_pInput = nullptr;   // history, new frames, zeros
    int m_nInputCapacity = 0;    // floats
    float* m_pOutput = nullptr;
    int m_nOutputCapacity = 0;   // floats
    float* m_pTable = nullptr;   // m_nTaps x 1024 + 1 entries
    int m_nCentre = 0;           // m_nTaps x 512
    int m_nHalfTaps = 0;
    int m_nPreviousFrames = 0;   // frames of the previous block
    LONGLONG m_llInputFrames = 0;   // consumed since the last reset
    LONGLONG m_llOutputFrames = 0;  // produced since the last reset
};

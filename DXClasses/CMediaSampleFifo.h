#pragma once

// CMediaSampleFifo: a fixed ring of 64 media-sample references, oldest first. A full ring
// refuses the next sample (nothing is overwritten); popping releases the head's reference.
// Ownership: holds one reference per queued sample; owned by its input pin.
// Threads: guarded by the owner's lock; every operation [audio][any] never blocks and never
// allocates. Render-path rules: see engine/README.md.

#include "DShow.h"

class CMediaSampleFifo
{
public:
    static const int kCapacity = 64;

    CMediaSampleFifo() = default;
    ~CMediaSampleFifo() { Clear(); }
    CMediaSampleFifo(const CMediaSampleFifo&) = delete;
    CMediaSampleFifo& operator=(const CMediaSampleFifo&) = delete;

    // AddRef's the sample into the tail. FALSE (nothing kept) when the ring is full.
    BOOL Push(IMediaSample* pSample)
    {
        if (m_nCount >= kCapacity)
            return FALSE;
        pSample->AddRef();
        m_ppSamples[m_nWrite] = pSample;
        m_nWrite = (m_nWrite + 1) % kCapacity;
        ++m_nCount;
        return TRUE;
    }
    // The head (borrowed), or null.
    IMediaSample* Head() const { return m_nCount > 0 ? m_ppSamples[m_nRead] : nullptr; }
    // Releases the head; FALSE when empty.
    BOOL Pop()
    {
        if (m_nCount == 0)
            return FALSE;
        IMediaSample* pSample = m_ppSamples[m_nRead];
        m_ppSamples[m_nRead] = nullptr;
        m_nRead = (m_nRead + 1) % kCapacity;
        --m_nCount;
        pSample->Release();
        return TRUE;
    }
    // Releases every queued sample.
    void Clear()
    {
        while (Pop())
        {
        }
    }
    int GetCount() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

private:
    IMediaSample* m_ppSamples[kCapacity] = {};
    int m_nRead = 0;
    int m_nWrite = 0;
    int m_nCount = 0;
};

/*
 * Puts a media sample class on top of a zeroed byte vector, so that a test can hand a filter a
 * sample without an allocator. The constructors differ only in the base arguments; both then point
 * the base at the vector and declare all of it valid data.
 */
#pragma once

// Samples over test-owned memory for driving the effect plug-ins' filters and cores: one that
// answers the deferred-zero-fill interface and one that does not. Their counts never free them.

#include "CDeferZeroFillMediaSample.h"
#include "CMediaSample.h"

#include <atomic>
#include <vector>

template <class TBase>
class CTestSampleT : public TBase
{
public:
    // The default of 8 bytes is one stereo frame of 32-bit floats: 441 frames give 3528 bytes, or
    // 882 floats.
    explicit CTestSampleT(LONG frames, LONG blockAlign = 8);
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override { return static_cast<ULONG>(--m_refs); }
    float* Floats() { return reinterpret_cast<float*>(m_data.data()); }
    LONG Refs() const { return m_refs; }

private:
    std::vector<BYTE> m_data;
    // Starts at 1 for the test's own hold, so Refs() is back at 1 once the code under test has
    // released what it took.
    std::atomic<LONG> m_refs{1};
};

template <>
inline CTestSampleT<CMediaSample>::CTestSampleT(LONG frames, LONG blockAlign)
    : CMediaSample(u"CTestSample", nullptr, nullptr, nullptr, 0), m_data(static_cast<size_t>(frames * blockAlign))
{
    // The base is constructed before m_data exists, so it starts with a null buffer and gets the
    // real one here.
    this->SetPointer(m_data.data(), static_cast<LONG>(m_data.size()));
    this->SetActualDataLength(static_cast<LONG>(m_data.size()));
}

template <>
inline CTestSampleT<CDeferZeroFillMediaSample>::CTestSampleT(LONG frames, LONG blockAlign)
    : CDeferZeroFillMediaSample(u"CTestSample", nullptr, nullptr, nullptr, 0, 0), m_data(static_cast<size_t>(frames * blockAlign))
{
    this->SetPointer(m_data.data(), static_cast<LONG>(m_data.size()));
    this->SetActualDataLength(static_cast<LONG>(m_data.size()));
}

typedef CTestSampleT<CMediaSample> CTestSample;
typedef CTestSampleT<CDeferZeroFillMediaSample> CTestDeferSample;

#pragma once

// A graph with push sources and capture sinks for the tests of the routing filters.

#include "CaptureFilter.h"
#include "GraphTestFilters.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace graphtest
{
class FilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HRESULT hr = E_FAIL;
        m_pGraph = std::make_unique<CDxFilterGraph>(&hr);
        ASSERT_EQ(hr, S_OK);
    }
    void TearDown() override
    {
        for (IBaseFilter* pFilter : m_filters)
            pFilter->Stop();
        for (IBaseFilter* pFilter : m_filters)
        {
            m_pGraph->DisconnectFilter(pFilter);
            m_pGraph->RemoveFilter(pFilter);
        }
        for (IBaseFilter* pFilter : m_filters)
            pFilter->Release();
        m_filters.clear();
        m_pGraph.reset();
    }
    // Adds a filter the test holds one reference on (released at teardown).
    template <typename T>
    T* Add(T* pFilter, LPCWSTR pName)
    {
        EXPECT_EQ(m_pGraph->AddFilter(pFilter, pName), S_OK);
        m_filters.push_back(pFilter);
        return pFilter;
    }
    CCopySource* Source() { return Add(CCopySource::Create(m_pGraph.get(), 3), u"src"); }
    testsupport::CCaptureFilter* Capture(int nInputs = 1)
    {
        return Add(new testsupport::CCaptureFilter(m_pGraph.get(), nInputs), u"capture");
    }
    // Commits the source allocator with room for many buffers and runs every filter (the
    // graph has no clock here).
    void Start()
    {
        ASSERT_EQ(m_pGraph->SetSourceAllocatorCount(256), S_OK);
        ASSERT_EQ(m_pGraph->CommitSourceAllocator(), S_OK);
        for (IBaseFilter* pFilter : m_filters)
        {
            ASSERT_TRUE(SUCCEEDED(pFilter->Pause()));
            ASSERT_TRUE(SUCCEEDED(pFilter->Run(0)));
        }
    }
    // Interleaved stereo frames of one value per channel.
    static std::vector<float> Stereo(LONG lFrames, float fLeft, float fRight)
    {
        std::vector<float> v(static_cast<size_t>(lFrames) * 2);
        for (LONG i = 0; i < lFrames; ++i)
        {
            v[i * 2] = fLeft;
            v[i * 2 + 1] = fRight;
        }
        return v;
    }
    static REFERENCE_TIME TimeOf(LONGLONG llFrames, DWORD dwRate = 44100)
    {
        return (llFrames * 10000000 + dwRate / 2) / dwRate;
    }

    std::unique_ptr<CDxFilterGraph> m_pGraph;
    std::vector<IBaseFilter*> m_filters;
};
} // namespace graphtest

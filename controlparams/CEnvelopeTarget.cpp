#include "CEnvelopeTarget.h"

#include "CControlParamSet.h"
#include "IEnvelopeClock.h"

#include <algorithm>
#include <new>

namespace
{
    constexpr REFERENCE_TIME kWholeRange = 0x7FFFFFFFFFFFFFFFLL;

    // By start time; the order of equal starts is not fixed.
    void SortByStart(std::vector<MP_ENVELOPE_SEGMENT>& segments)
    {
        std::sort(segments.begin(), segments.end(),
                  [](const MP_ENVELOPE_SEGMENT& a, const MP_ENVELOPE_SEGMENT& b) { return a.rtStart < b.rtStart; });
    }
}

CEnvelopeTarget::~CEnvelopeTarget() = default;

HRESULT CEnvelopeTarget::ClearPoints()
{
    m_points.clear();
    return S_OK;
}

void CEnvelopeTarget::Reset()
{
    m_points.clear();
    while (!m_chunks.empty())
        DropFrontChunk();
}

COldEnvelope* CEnvelopeTarget::TakeChunk()
{
    // A spent chunk keeps its segment storage; only a chunk beyond every earlier count is new.
    // The pool is kept large enough for every chunk made, so returning one never allocates.
    if (!m_spare.empty())
    {
        m_chunks.push_back(std::move(m_spare.back()));
        m_spare.pop_back();
    }
    else
    {
        const size_t made = m_chunks.size() + 1;
        m_spare.reserve(made);
        m_chunks.reserve(made);
        m_chunks.push_back(std::make_unique<COldEnvelope>());
    }
    return m_chunks.back().get();
}

void CEnvelopeTarget::DropFrontChunk()
{
    m_spare.push_back(std::move(m_chunks.front()));
    m_chunks.erase(m_chunks.begin());
}

HRESULT CEnvelopeTarget::SendEnvelope(CControlParamSet* pSet, DWORD dwHandle, LONG t0, LONG t1)
{
    if (!pSet)
        return E_POINTER;
    IEnvelopeClock* pClock = GetEnvelopeClock();
    if (!pClock)
        return E_UNEXPECTED;
    const LONGLONG llTwoSamples = pClock->GetTwoSampleDuration();

    // The window's points become segments two samples long in the parameter's own units.
    if (!m_points.empty())
    {
        const CControlParamSet::CParamEntry* pEntry = pSet->GetEntry(dwHandle);
        if (!pEntry)
            return E_INVALIDARG;
        SortByStart(m_points);
        const float fMin = pEntry->info.mpdMinValue;
        const float fMax = pEntry->info.mpdMaxValue;
        for (MP_ENVELOPE_SEGMENT& point : m_points)
        {
            point.rtEnd = point.rtStart + llTwoSamples;
            point.valStart = point.valEnd = fMin + (fMax - fMin) * point.valStart;
        }
    }

    DWORD dwIndex = 0;
    IMediaParams* pParams = nullptr;
    if (FAILED(pSet->GetSourceMediaParams(dwHandle, &dwIndex, nullptr, nullptr, &pParams)) || !pParams)
    {
        // Not a plug-in parameter: nothing to send, the points are spent.
        m_points.clear();
        return S_OK;
    }
    pParams->FlushEnvelope(dwIndex, 0, kWholeRange);

    // Chunks the play position has passed are spent; chunks made after the window that now
    // starts belong to a pass the position jumped back from.
    const LONG lPosition = pClock->GetPlayPosition();
    while (!m_chunks.empty() && (m_chunks.front()->tag < lPosition || m_chunks.front()->tag > t0))
        DropFrontChunk();

    HRESULT hr = S_OK;
    try
    {
        if (!m_points.empty())
        {
            COldEnvelope* pChunk = TakeChunk();
            pChunk->segments.assign(m_points.begin(), m_points.end());
            pChunk->tag = t1;
            m_points.clear();
        }
        if (!m_chunks.empty())
        {
            size_t total = 0;
            for (const auto& pChunk : m_chunks)
                total += pChunk->segments.size();
            m_points.reserve(total + 1);
            MP_ENVELOPE_SEGMENT& first = m_chunks.front()->segments.front();
            if (first.rtStart != 0)
            {
                // The plug-in holds the first value from the song's start.
                MP_ENVELOPE_SEGMENT leadIn = first;
                leadIn.rtStart = 0;
                leadIn.rtEnd = llTwoSamples;
                m_points.push_back(leadIn);
            }
            else
                first.rtEnd = llTwoSamples;
            for (const auto& pChunk : m_chunks)
                m_points.insert(m_points.end(), pChunk->segments.begin(), pChunk->segments.end());
            if (lPosition >= t0)
                SortByStart(m_points);
            pParams->AddEnvelope(dwIndex, static_cast<DWORD>(m_points.size()), m_points.data());
        }
    }
    catch (const std::bad_alloc&)
    {
        hr = E_OUTOFMEMORY;
    }
    pParams->Release();
    m_points.clear();
    return hr;
}

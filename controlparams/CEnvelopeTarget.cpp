#include "CEnvelopeTarget.h"

#include "CControlParamSet.h"
#include "IEnvelopeClock.h"
#include "RenderCheck.h"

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

HRESULT CEnvelopeTarget::Reserve(size_t nWindowPoints)
{
    const size_t nRoom = std::clamp(std::max(nWindowPoints, m_nWindowRoom), kMinWindowPoints, kMaxWindowPoints);
    try
    {
        m_points.reserve((kChunks + 1) * nRoom + 1);
        m_chunks.reserve(kChunks);
        m_spare.reserve(kChunks);
        while (m_chunks.size() + m_spare.size() < kChunks)
            m_spare.push_back(std::make_unique<COldEnvelope>());
        for (auto* pList : {&m_chunks, &m_spare})
        {
            for (auto& pChunk : *pList)
                pChunk->segments.reserve(nRoom);
        }
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    m_nWindowRoom = nRoom;
    m_bRoomDue.store(FALSE, std::memory_order_release);
    return S_OK;
}

void CEnvelopeTarget::NoteDropped(size_t nPoints)
{
    m_lDropped.fetch_add(static_cast<LONG>(nPoints), std::memory_order_relaxed);
    m_bRoomDue.store(TRUE, std::memory_order_release);
    CControlParamSet::NoteEnvelopeRoomDue();
}

void CEnvelopeTarget::NotePlugInShort()
{
    m_bRoomDue.store(TRUE, std::memory_order_release);
    CControlParamSet::NoteEnvelopeRoomDue();
}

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

void CEnvelopeTarget::AddPoint(const MP_ENVELOPE_SEGMENT& segment)
{
    if (m_points.size() >= m_points.capacity() && IsInRender())
    {
        NoteDropped(1);
        return;
    }
    m_points.push_back(segment);
}

COldEnvelope* CEnvelopeTarget::TakeChunk()
{
    // A spent chunk keeps its segment storage. On the render path, without one, the oldest
    // window still held gives up its chunk; off it a chunk beyond every earlier count is made
    // (the pool is kept large enough for every chunk made, so returning one never allocates).
    if (m_spare.empty())
    {
        if (IsInRender())
        {
            if (m_chunks.empty())
                return nullptr;
            NoteDropped(m_chunks.front()->segments.size());
            DropFrontChunk();
        }
        else
        {
            const size_t made = m_chunks.size() + 1;
            m_spare.reserve(made);
            m_chunks.reserve(made);
            m_chunks.push_back(std::make_unique<COldEnvelope>());
            return m_chunks.back().get();
        }
    }
    m_chunks.push_back(std::move(m_spare.back()));
    m_spare.pop_back();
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
    const BOOL bRender = IsInRender();
    try
    {
        if (!m_points.empty())
        {
            COldEnvelope* pChunk = TakeChunk();
            size_t nKept = pChunk ? m_points.size() : 0;
            if (pChunk && bRender)
                nKept = std::min(nKept, pChunk->segments.capacity());
            if (nKept < m_points.size())
                NoteDropped(m_points.size() - nKept);
            if (pChunk)
            {
                pChunk->segments.assign(m_points.begin(), m_points.begin() + static_cast<std::ptrdiff_t>(nKept));
                pChunk->tag = t1;
            }
            m_points.clear();
            // A window whose every point was dropped keeps no empty chunk.
            if (pChunk && nKept == 0)
            {
                m_spare.push_back(std::move(m_chunks.back()));
                m_chunks.pop_back();
            }
        }
        if (!m_chunks.empty())
        {
            auto countHeld = [&] {
                size_t total = 0;
                for (const auto& pChunk : m_chunks)
                    total += pChunk->segments.size();
                return total;
            };
            size_t total = countHeld();
            if (!bRender)
                m_points.reserve(total + 1);
            // On the render path the list keeps its room: the oldest windows go first.
            while (total + 1 > m_points.capacity() && !m_chunks.empty())
            {
                NoteDropped(m_chunks.front()->segments.size());
                DropFrontChunk();
                total = countHeld();
            }
        }
        if (!m_chunks.empty())
        {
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
            // A plug-in without room for every segment took the first ones; the owner makes
            // room on [ui].
            if (pParams->AddEnvelope(dwIndex, static_cast<DWORD>(m_points.size()), m_points.data()) == S_FALSE)
                NotePlugInShort();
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

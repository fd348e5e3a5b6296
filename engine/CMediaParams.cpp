/*
 * Serves a plug-in's parameters from a fixed table, with one CParamEnvelope per row for the value
 * and its automation segments. The Create functions run Init before they hand the object out, so
 * the other methods can index the envelopes without a null test. Values come in through SetParam
 * and ParamsChanged, segments through AddEnvelope. For streaming, GetChangePoints lists the
 * positions in a block where values may change, and UpdateValuesAt moves the envelopes to one
 * position. Two shared atomics tie this together: m_changed tells a poller that something moved,
 * and m_lSegmented lets both streaming methods return early.
 */
#include "CMediaParams.h"

#include "Com.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{

const MP_CAPS kCurves = MP_CAPS_CURVE_JUMP | MP_CAPS_CURVE_LINEAR | MP_CAPS_CURVE_SQUARE | MP_CAPS_CURVE_INVSQUARE;

// Counts characters up to the NUL but reads no more than max of them, so a label that fills its
// whole array with no NUL is still measured correctly.
size_t BoundedLength(const WCHAR* text, size_t max)
{
    size_t n = 0;
    while (n < max && text[n] != 0)
        ++n;
    return n;
}

} // namespace

// Each row gives the type, curves, minimum, maximum, neutral value, unit and label, then a second
// range and the enum names. The blank last row is needed: Init reads one row past the count it is
// given, so a table must always hold count + 1 rows.
const MediaParamEntry g_ArpeggiatorParams[12] = {
    {{MPT_BOOL, kCurves, 0.0f, 1.0f, 0.0f, u"", u"Enabled"}, 0.0f, 1.0f, nullptr},
    {{MPT_FLOAT, kCurves, 0.0f, 100.0f, 0.0f, u"%", u"Chord Mix"}, 0.0f, 1.0f, nullptr},
    {{MPT_ENUM, kCurves, 0.0f, 13.0f, 1.0f, u"", u"Shape"}, 0.0f, 13.0f, nullptr},
    {{MPT_INT, kCurves, 1.0f, 8.0f, 2.0f, u"", u"Octave Range"}, 1.0f, 8.0f, nullptr},
    {{MPT_INT, kCurves, 0.0f, 21.0f, 11.0f, u"", u"Rate"}, 0.0f, 21.0f, nullptr},
    {{MPT_INT, kCurves, 0.0f, 127.0f, 100.0f, u"", u"Velocity"}, 0.0f, 127.0f, nullptr},
    {{MPT_FLOAT, kCurves, 1.0f, 200.0f, 100.0f, u"%", u"Gate"}, 0.0f, 2.0f, nullptr},
    {{MPT_INT, kCurves, -24.0f, 24.0f, 0.0f, u"", u"Pitch"}, -24.0f, 24.0f, nullptr},
    {{MPT_FLOAT, kCurves, 0.0f, 100.0f, 0.0f, u"%", u"Flam"}, 0.0f, 1.0f, nullptr},
    {{MPT_BOOL, kCurves, 0.0f, 1.0f, 0.0f, u"", u"Latch"}, 0.0f, 1.0f, nullptr},
    {{MPT_BOOL, kCurves, 0.0f, 1.0f, 0.0f, u"", u"Swing"}, 0.0f, 1.0f, nullptr},
    {{MPT_INT, 0, 0.0f, 0.0f, 0.0f, u"", u""}, 0.0f, 0.0f, nullptr},
};

CMediaParams::CMediaParams(IUnknown* pOwner, const MediaParamEntry* table, DWORD count)
    : m_pOwner(pOwner), m_pTable(table), m_count(count)
{
}

CMediaParams::~CMediaParams()
{
    // The callback is the one interface released here. Neither the constructor nor the destructor
    // calls AddRef or Release on the owner.
    if (m_pCallback != nullptr)
        m_pCallback->Release();
    delete[] m_pEnvelopes;
}

HRESULT CMediaParams::Create(CMediaParams** ppOut, IUnknown* pOwner)
{
    return CreateWithTable(ppOut, pOwner, g_ArpeggiatorParams, ARPEGGIATOR_PARAM_COUNT);
}

HRESULT CMediaParams::CreateWithTable(CMediaParams** ppOut, IUnknown* pOwner, const MediaParamEntry* table, DWORD count)
{
    if (ppOut == nullptr)
        return E_POINTER;
    *ppOut = nullptr;
    if (pOwner == nullptr || table == nullptr)
        return E_POINTER;
    CMediaParams* p = new (std::nothrow) CMediaParams(pOwner, table, count);
    if (p == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = p->Init();
    if (FAILED(hr))
    {
        // Release and not delete, so that the object goes the same way as any other; the
        // destructor copes with the envelopes that Init failed to allocate.
        p->Release();
        return hr;
    }
    *ppOut = p;
    return S_OK;
}

HRESULT CMediaParams::Init()
{
    m_pEnvelopes = new (std::nothrow) CParamEnvelope[m_count + 1];
    if (m_pEnvelopes == nullptr)
        return E_OUTOFMEMORY;
    // The loop includes m_count itself, the extra envelope for the table's closing row. Each
    // envelope gets the address of the same counter, through which the streaming methods learn
    // whether any of them has segments.
    for (DWORD i = 0; i <= m_count; ++i)
    {
        m_pEnvelopes[i].InitFromParamInfo(m_pTable[i]);
        m_pEnvelopes[i].SetSegmentedCount(&m_lSegmented);
    }
    return S_OK;
}

HRESULT CMediaParams::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // The owner decides which interfaces exist, so a query on this object gives the same answers
    // as one on the plug-in. The references are counted separately, in m_cRef.
    return m_pOwner->QueryInterface(riid, ppv);
}

ULONG CMediaParams::AddRef()
{
    return ++m_cRef;
}

ULONG CMediaParams::Release()
{
    const ULONG n = --m_cRef;
    if (n == 0)
        delete this;
    return n;
}

CParamEnvelope* CMediaParams::GetEnvelope(DWORD index)
{
    // An index equal to m_count is valid here and gives the extra envelope; one beyond it gives
    // null.
    return (index <= m_count && m_pEnvelopes != nullptr) ? &m_pEnvelopes[index] : nullptr;
}

HRESULT CMediaParams::SetSampleRate(LONG rate)
{
    if (rate <= 0)
        return E_INVALIDARG;
    m_rate = rate;
    return S_OK;
}

// IMediaParams

HRESULT CMediaParams::GetParam(DWORD index, MP_DATA* pValue)
{
    // The test is > and not >=, so the extra envelope can be read and set like a parameter.
    // GetParamInfo and GetParamText use >= and do not show it to a host.
    if (index > m_count)
        return E_INVALIDARG;
    if (pValue == nullptr)
        return E_POINTER;
    return m_pEnvelopes[index].GetValue(pValue);
}

HRESULT CMediaParams::SetParam(DWORD index, MP_DATA value)
{
    if (index > m_count)
        return E_INVALIDARG;
    HRESULT hr = m_pEnvelopes[index].SetValue(value);
    if (SUCCEEDED(hr))
        m_changed.store(1);
    return hr;
}

HRESULT CMediaParams::AddEnvelope(DWORD index, DWORD cSegments, MP_ENVELOPE_SEGMENT* pSegments)
{
    if (!IsReportedOrAll(index))
        return E_INVALIDARG;
    if (cSegments == 0)
        return S_OK;
    if (pSegments == nullptr)
        return E_POINTER;
    if (m_rate <= 0)
        return E_UNEXPECTED;
    // At 44100 this is 0.00441, so a segment time of 100000 units (10 ms) falls on frame 441.
    // Without a positive rate there is no such factor, hence the test above.
    const double k = m_rate * 1e-7; // frames per 100 ns
    if (index != static_cast<DWORD>(-1))
        return m_pEnvelopes[index].AddSegments(cSegments, pSegments, k);
    // The index -1 stands for all reported parameters; the extra envelope is left out. One S_FALSE
    // makes the whole answer S_FALSE, and a failure ends the loop at once.
    HRESULT hrAll = S_OK;
    for (DWORD i = 0; i < m_count; ++i)
    {
        const HRESULT hr = m_pEnvelopes[i].AddSegments(cSegments, pSegments, k);
        if (FAILED(hr))
            return hr;
        if (hr == S_FALSE)
            hrAll = S_FALSE;
    }
    return hrAll;
}

HRESULT CMediaParams::FlushEnvelope(DWORD index, REFERENCE_TIME start, REFERENCE_TIME end)
{
    // An empty span, with start equal to end, is let through; only a reversed one is refused.
    if (!IsReportedOrAll(index) || start > end)
        return E_INVALIDARG;
    if (index != static_cast<DWORD>(-1))
        return m_pEnvelopes[index].FlushSegments(start, end);
    for (DWORD i = 0; i < m_count; ++i)
        m_pEnvelopes[i].FlushSegments(start, end);
    return S_OK;
}

HRESULT CMediaParams::ReserveEnvelope(DWORD index, DWORD cSegments)
{
    if (!IsReportedOrAll(index))
        return E_INVALIDARG;
    if (index != static_cast<DWORD>(-1))
        return m_pEnvelopes[index].Reserve(cSegments);
    for (DWORD i = 0; i < m_count; ++i)
    {
        HRESULT hr = m_pEnvelopes[i].Reserve(cSegments);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CMediaParams::SetTimeFormat(GUID guidTimeFormat, MP_TIMEDATA mpTimeData)
{
    (void)mpTimeData;
    return guidTimeFormat == GUID_TIME_REFERENCE ? S_OK : E_INVALIDARG;
}

HRESULT CMediaParams::TestAndClearChanged()
{
    // Reading and clearing are one atomic step, so a change stored by another thread at the same
    // moment is either reported now or kept for the next call.
    return m_changed.exchange(0) != 0 ? S_OK : S_FALSE;
}

HRESULT CMediaParams::MarkChanged()
{
    m_changed.store(1);
    return S_OK;
}

// IMediaParamInfo

HRESULT CMediaParams::GetParamCount(DWORD* pdwParams)
{
    if (pdwParams == nullptr)
        return E_POINTER;
    *pdwParams = m_count;
    return S_OK;
}

HRESULT CMediaParams::GetParamInfo(DWORD index, MP_PARAMINFO* pInfo)
{
    if (index >= m_count)
        return E_INVALIDARG;
    if (pInfo == nullptr)
        return E_POINTER;
    std::memcpy(pInfo, &m_pTable[index].info, sizeof(MP_PARAMINFO));
    return S_OK;
}

HRESULT CMediaParams::GetParamText(DWORD index, WCHAR** ppText)
{
    if (index >= m_count)
        return E_INVALIDARG;
    if (ppText == nullptr)
        return E_POINTER;
    *ppText = nullptr;
    const MediaParamEntry& e = m_pTable[index];
    // The text fields are arrays of 32 characters, which gives the bound.
    const size_t labelLen = BoundedLength(e.info.szLabel, 32);
    const size_t unitLen = BoundedLength(e.info.szUnitText, 32);
    size_t enumLen = 0;
    if (e.enumText != nullptr)
        enumLen = std::char_traits<char16_t>::length(e.enumText) + 1; // the names, each closed by a NUL
    // label NUL unit NUL [names NUL ...] NUL
    const size_t total = labelLen + 1 + unitLen + 1 + enumLen + 1;
    // For label "Gate" and unit "%" without enum names the total is 4 + 1 + 1 + 1 + 0 + 1 = 8
    // characters: each text with its NUL, then the closing NUL. The block comes from the COM task
    // allocator, so the caller frees it with CoTaskMemFree.
    WCHAR* text = static_cast<WCHAR*>(CoTaskMemAlloc(total * sizeof(WCHAR)));
    if (text == nullptr)
        return E_OUTOFMEMORY;
    WCHAR* p = text;
    std::memcpy(p, e.info.szLabel, labelLen * sizeof(WCHAR));
    p += labelLen;
    *p++ = 0;
    std::memcpy(p, e.info.szUnitText, unitLen * sizeof(WCHAR));
    p += unitLen;
    *p++ = 0;
    if (e.enumText != nullptr)
    {
        // Commas in the names become NULs one for one, so the length counted above still fits:
        // "A,B" takes four characters, with its own closing NUL.
        for (const WCHAR* s = e.enumText; *s != 0; ++s)
            *p++ = (*s == u',') ? WCHAR(0) : *s;
        *p++ = 0;
    }
    *p = 0;
    *ppText = text;
    return S_OK;
}

HRESULT CMediaParams::GetNumTimeFormats(DWORD* pdwNumTimeFormats)
{
    if (pdwNumTimeFormats == nullptr)
        return E_POINTER;
    *pdwNumTimeFormats = 1;
    return S_OK;
}

HRESULT CMediaParams::GetSupportedTimeFormat(DWORD dwFormatIndex, GUID* pguidTimeFormat)
{
    if (pguidTimeFormat == nullptr)
        return E_POINTER;
    if (dwFormatIndex != 0)
        return E_INVALIDARG;
    *pguidTimeFormat = GUID_TIME_REFERENCE;
    return S_OK;
}

HRESULT CMediaParams::GetCurrentTimeFormat(GUID* pguidTimeFormat, MP_TIMEDATA* pTimeData)
{
    if (pguidTimeFormat == nullptr)
        return E_POINTER;
    *pguidTimeFormat = GUID_TIME_REFERENCE;
    if (pTimeData != nullptr)
        *pTimeData = 0;
    return S_OK;
}

// IMediaParamsSetUICallback

HRESULT CMediaParams::SetUICallback(IMediaParamsUICallback* pICallback)
{
    // The new callback is referenced before the old one is released, so setting the same one again
    // cannot destroy it. Null takes the callback away.
    if (pICallback != nullptr)
        pICallback->AddRef();
    IMediaParamsUICallback* old = m_pCallback;
    m_pCallback = pICallback;
    if (old != nullptr)
        old->Release();
    return S_OK;
}

// IMediaParamsUICallback

HRESULT CMediaParams::ParamsBeginCapture(DWORD* aIndex, DWORD cPoints)
{
    if (cPoints != 0 && aIndex == nullptr)
        return E_POINTER;
    for (DWORD i = 0; i < cPoints; ++i)
    {
        // Indices out of range are skipped here, but the callback below still gets the caller's
        // whole array.
        if (aIndex[i] <= m_count)
            m_pEnvelopes[aIndex[i]].SetCapture(TRUE);
    }
    return m_pCallback != nullptr ? m_pCallback->ParamsBeginCapture(aIndex, cPoints) : S_OK;
}

HRESULT CMediaParams::ParamsChanged(DWORD* aIndex, DWORD cPoints, MP_DATA* paData)
{
    if (cPoints != 0 && (aIndex == nullptr || paData == nullptr))
        return E_POINTER;
    HRESULT hr = S_OK;
    for (DWORD i = 0; i < cPoints; ++i)
    {
        if (aIndex[i] > m_count)
            continue;
        // A value that is refused ends the call before the callback hears of it; the values set
        // earlier in the loop stay set.
        hr = SetParam(aIndex[i], paData[i]);
        if (FAILED(hr))
            return hr;
    }
    return m_pCallback != nullptr ? m_pCallback->ParamsChanged(aIndex, cPoints, paData) : hr;
}

HRESULT CMediaParams::ParamsEndCapture(DWORD* aIndex, DWORD cPoints)
{
    if (cPoints != 0 && aIndex == nullptr)
        return E_POINTER;
    for (DWORD i = 0; i < cPoints; ++i)
    {
        if (aIndex[i] <= m_count)
            m_pEnvelopes[aIndex[i]].SetCapture(FALSE);
    }
    return m_pCallback != nullptr ? m_pCallback->ParamsEndCapture(aIndex, cPoints) : S_OK;
}

// Streaming

HRESULT CMediaParams::GetChangePoints(LONGLONG start, LONGLONG end, std::vector<LONGLONG>* list)
{
    if (list == nullptr)
        return E_POINTER;
    if (m_rate <= 0)
        return E_UNEXPECTED;
    const double k = m_rate * 1e-7;
    // The step is at least one frame. A step of zero would divide by zero below and keep the loop
    // from advancing.
    LONGLONG grid = static_cast<LONGLONG>(m_rate * m_gridSeconds);
    if (grid < 1)
        grid = 1;
    // No envelope has segments (nothing automates the parameters): no point, no lock.
    if (m_lSegmented.load(std::memory_order_acquire) == 0)
        return S_OK;
    // The list may already hold entries from the caller. They are left alone: running out of
    // memory cuts the list back to this size, and the sort covers only what was added after it.
    const size_t before = list->size();
    try
    {
        // Segment bounds first, each envelope read under its own lock; the grid joins only when
        // some envelope has segments.
        bool any = false;
        for (DWORD i = 0; i < m_count; ++i)
        {
            if (m_pEnvelopes[i].AppendChangePoints(start, end, k, list))
                any = true;
        }
        if (!any)
            return S_OK;
        // This is the first multiple of the grid at or after start. With a grid of 441, start 1000
        // gives 1440 / 441 = 3, so 1323; start -1000 gives -2 * 441 = -882. Negative starts need
        // their own form because integer division rounds towards zero. The end itself is left out.
        LONGLONG first = start >= 0 ? ((start + grid - 1) / grid) * grid : -((-start) / grid) * grid;
        for (LONGLONG p = first; p < end; p += grid)
            list->push_back(p);
    }
    catch (const std::bad_alloc&)
    {
        list->resize(before);
        return E_OUTOFMEMORY;
    }
    // Segment bounds and grid points were appended separately, so they are put in order here.
    // Duplicates are kept, and a reader of the list must accept the same position twice.
    std::sort(list->begin() + static_cast<std::ptrdiff_t>(before), list->end());
    return S_OK;
}

HRESULT CMediaParams::UpdateValuesAt(LONGLONG position)
{
    if (m_rate <= 0)
        return E_UNEXPECTED;
    // Without segments no envelope changes a value (each would answer S_FALSE).
    if (m_lSegmented.load(std::memory_order_acquire) == 0)
        return m_count > 0 ? S_FALSE : S_OK;
    // Frames go back to units of 100 ns, and the added half rounds to the nearest: frame 441 at
    // 44100 gives 100000.
    const REFERENCE_TIME t = static_cast<REFERENCE_TIME>(static_cast<double>(position) / (m_rate * 1e-7) + 0.5);
    HRESULT hr = S_OK;
    bool evaluated = false;
    for (DWORD i = 0; i < m_count; ++i)
    {
        hr = m_pEnvelopes[i].UpdateValueAt(t, m_rate);
        if (FAILED(hr))
            return hr;
        // Only S_OK counts as a new value. Envelopes that answer S_FALSE do not raise the changed
        // flag, so a block without movement gives the poller nothing to do.
        if (hr == S_OK)
            evaluated = true;
    }
    // Any automated parameter may have moved: the owner polls the flag.
    if (evaluated)
        m_changed.store(1);
    return hr;
}

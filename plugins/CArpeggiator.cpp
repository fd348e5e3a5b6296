/*
 * Sets up and tears down the arpeggiator, answers for its interfaces, and moves settings between
 * the panel, the host and the stored image. Parameter values stay in the media-parameter object
 * and are read from its envelopes on demand, while channel flags and swing are atomics that can be
 * read without a lock. Live notes take two paths: unchanged into the ring, and on to the output
 * with their velocity possibly reduced. Loading does its stream work before taking a lock, so the
 * locks cover little more than the final stores.
 */
#include "CArpeggiator.h"

#include "CCritSecLock.h"
#include "CMediaParams.h"
#include "CPattern.h"
#include "CPersistArchive.h"
#include "ComPtr.h"
#include "INivoDataQueue.h"
#include "MediaParams.h"

#include <new>

namespace
{
// Parameters 0 to 10, ARP_ENABLED to ARP_SWING. The number is written in front of the values, so a
// reader goes by the stored count and not by this constant.
const LONG kStoredParamCount = 11;
} // namespace

// Two-step creation: the constructor cannot report failure, so everything that can fail sits in
// Init. *ppOut stays null unless both steps succeed.
HRESULT CArpeggiator::CreateInstance(CArpeggiator** ppOut)
{
    if (ppOut == nullptr)
        return E_POINTER;
    *ppOut = nullptr;
    CArpeggiator* p = new (std::nothrow) CArpeggiator();
    if (p == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = p->Init();
    if (FAILED(hr))
    {
        // The count starts at 1, so this release destroys the half-built object; the destructor
        // copes with whatever Init did not reach.
        p->Release();
        return hr;
    }
    *ppOut = p;
    return S_OK;
}

CArpeggiator::CArpeggiator() : CJovPersistObject(kVersion, kClassId, nullptr, 0)
{
    for (int i = 0; i < 128; ++i)
        m_keys[i].Reset(static_cast<BYTE>(i));
    // The flag arrays have no initialiser in the class, so these stores give them their first
    // values: index 0 on, the other fifteen off.
    for (int i = 0; i < kChannels; ++i)
    {
        m_outFlags[i].store(i == 0 ? 1 : 0);
        m_inFlags[i].store(i == 0 ? 1 : 0);
    }
}

HRESULT CArpeggiator::Init()
{
    if (!m_csParams.Create() || !m_csNotes.Create())
        return E_OUTOFMEMORY;
    HRESULT hr = CMediaParams::Create(&m_pParams, static_cast<INivoEventFilter*>(this));
    if (FAILED(hr))
        return hr;
    hr = CPattern::Create(-1, PATTERN_STEP, &m_pPattern);
    if (FAILED(hr))
        return hr;
    m_pPattern->SetName(u"-----");
    try
    {
        // Room for the change points of any window, so the render pass never grows the list.
        m_changePoints.reserve(4096);
        m_targets.reserve(16);
    }
    catch (const std::bad_alloc&)
    {
        // The exception is turned into a result here so that it does not cross the COM-style
        // interface.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Also runs after a failed Init, hence the null tests. The locks go last, after the objects used
// under them.
CArpeggiator::~CArpeggiator()
{
    Disconnect();
    if (m_pParams != nullptr)
        m_pParams->Release();
    if (m_pPattern != nullptr)
        CPattern::Destroy(m_pPattern);
    m_csNotes.Destroy();
    m_csParams.Destroy();
}

// The three ids of the first branch yield one and the same pointer, which keeps IUnknown
// comparisons of this object valid. An unknown id leaves *ppv null.
HRESULT CArpeggiator::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_INivoEventFilter || riid == IID_IArpeggiator)
    {
        *ppv = static_cast<IArpeggiator*>(this);
    }
    else if (riid == IID_IPersistStream)
    {
        *ppv = static_cast<IPersistStream*>(this);
    }
    else if (riid == IID_IPersistStreamInit)
    {
        *ppv = static_cast<IPersistStreamInit*>(this);
    }
    else if (riid == IID_IMediaParams)
    {
        *ppv = static_cast<IMediaParams*>(m_pParams);
    }
    else if (riid == IID_IMediaParamInfo)
    {
        *ppv = static_cast<IMediaParamInfo*>(m_pParams);
    }
    else if (riid == IID_IMediaParamsSetUICallback)
    {
        *ppv = static_cast<IMediaParamsSetUICallback*>(m_pParams);
    }
    else if (riid == IID_IMediaParamsUICallback)
    {
        *ppv = static_cast<IMediaParamsUICallback*>(m_pParams);
    }
    else if (riid == IID_IMediaParamsRoom)
    {
        *ppv = static_cast<IMediaParamsRoom*>(m_pParams);
    }
    else
    {
        return E_NOINTERFACE;
    }
    // The parameter object's interfaces count on the parameter object.
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
}

ULONG CArpeggiator::AddRef()
{
    return static_cast<ULONG>(++m_cRefCount);
}

ULONG CArpeggiator::Release()
{
    // The new count is kept in a local because the member is gone once the object has deleted
    // itself.
    const LONG c = --m_cRefCount;
    if (c == 0)
        delete this;
    return static_cast<ULONG>(c);
}

HRESULT CArpeggiator::GetClassID(CLSID* pClassID)
{
    if (pClassID == nullptr)
        return E_POINTER;
    *pClassID = CLSID_Arpeggiator;
    return S_OK;
}

// ---------------------------------------------------------------- the host

HRESULT CArpeggiator::Connect(IUnknown* pHost)
{
    if (pHost == nullptr)
        return E_FAIL;
    CComPtr<INivoTempoMap> pTempo;
    CComPtr<INivoMeterMap> pMeter;
    CComPtr<INivoTimeConverter> pConverter;
    pHost->QueryInterface(IID_INivoTempoMap, reinterpret_cast<void**>(&pTempo));
    pHost->QueryInterface(IID_INivoMeterMap, reinterpret_cast<void**>(&pMeter));
    pHost->QueryInterface(IID_INivoTimeConverter, reinterpret_cast<void**>(&pConverter));
    // The caller's reference is dropped before the results are tested, so the failure path below
    // releases it as well. The queries' return codes are not needed: a pointer still null means
    // the interface is missing.
    pHost->Release();
    if (pTempo == nullptr || pConverter == nullptr)
        return E_FAIL;
    // The old interfaces are let go only once the required new ones are in hand, so a failed call
    // leaves an earlier connection in place.
    Disconnect();
    // Detach passes the reference on without another AddRef; Disconnect gives it back.
    m_pTempoMap = pTempo.Detach();
    m_pMeterMap = pMeter.Detach();
    m_pConverter = pConverter.Detach();
    return S_OK;
}

HRESULT CArpeggiator::Disconnect()
{
    if (m_pTempoMap != nullptr)
        m_pTempoMap->Release();
    if (m_pMeterMap != nullptr)
        m_pMeterMap->Release();
    if (m_pConverter != nullptr)
        m_pConverter->Release();
    // Nulling makes a second call harmless, which matters because Connect and the destructor both
    // call this without asking whether a host is connected.
    m_pTempoMap = nullptr;
    m_pMeterMap = nullptr;
    m_pConverter = nullptr;
    return S_OK;
}

HRESULT CArpeggiator::SetSampleRate(LONG rate)
{
    return m_pParams->SetSampleRate(rate);
}

// ---------------------------------------------------------------- parameters

float CArpeggiator::ParamValue(DWORD index)
{
    CParamEnvelope* pEnvelope = m_pParams->GetEnvelope(index);
    // A missing envelope reads as 0, so for ARP_ENABLED it means off.
    return pEnvelope != nullptr ? pEnvelope->ReadCurrentValue() : 0.0f;
}

void CArpeggiator::ReadParams()
{
    Params* p = &m_params;
    // Rounds to the nearest whole number. The cast cuts towards zero, so the half takes the sign
    // of the value: 2.6 becomes 3.1 and then 3, -1.6 becomes -2.1 and then -2.
    auto whole = [&](DWORD index) {
        const float v = ParamValue(index);
        return static_cast<int>(v + (v < 0 ? -0.5f : 0.5f));
    };
    p->enabled = ParamValue(ARP_ENABLED) != 0.0f;
    p->chordMix = ParamValue(ARP_CHORD_MIX);
    p->shape = whole(ARP_SHAPE);
    p->octaves = whole(ARP_OCTAVES);
    // Keeps the range at one octave or more, even when a missing envelope reads as 0.
    if (p->octaves < 1)
        p->octaves = 1;
    p->rate = whole(ARP_RATE);
    p->velocity = ParamValue(ARP_VELOCITY);
    // Gate is the percentage of the step (100 % = the whole step), as the panel shows it: the
    // linear map of 1..200 % onto 0..2 would make 100 % a shade short of the step.
    const CParamEnvelope* pGate = m_pParams->GetEnvelope(ARP_GATE);
    // The external value is a percentage: 50 gives a gate of 0.5, and a missing envelope counts as
    // the full step.
    const MP_DATA gate = pGate != nullptr ? pGate->ReadExternalValue() : 100.0f;
    p->gate = gate / 100.0f;
    p->pitch = whole(ARP_PITCH);
    p->flam = ParamValue(ARP_FLAM);
    p->latch = ParamValue(ARP_LATCH) != 0.0f;
    p->swing = ParamValue(ARP_SWING) != 0.0f;
}

HRESULT CArpeggiator::SetParamExternal(DWORD index, float value)
{
    return m_pParams->SetParam(index, value);
}

BOOL CArpeggiator::IsEnabled()
{
    return ParamValue(ARP_ENABLED) != 0.0f;
}

void CArpeggiator::SetDocumentAmount(float swing)
{
    // Clamped to 0..1 before the store, so 1.4 is kept as 1.
    m_swing.store(swing < 0.0f ? 0.0f : (swing > 1.0f ? 1.0f : swing), std::memory_order_relaxed);
}

void CArpeggiator::NotifyParamsChanged()
{
    // Announces one parameter at a time and passes over those whose value cannot be read.
    for (DWORD i = 0; i <= ARP_SWING; ++i)
    {
        MP_DATA value = 0.0f;
        if (SUCCEEDED(m_pParams->GetParam(i, &value)))
        {
            // The callee gets a pointer to a copy, so the loop counter stays out of its reach.
            DWORD index = i;
            m_pParams->ParamsChanged(&index, 1, &value);
        }
    }
}

// ---------------------------------------------------------------- channels

BOOL CArpeggiator::IsChannelOn(int nChannel) const
{
    if (nChannel < 0 || nChannel >= kChannels)
        return 0;
    // Reports the channel's own output flag; the all-channels switch does not show here.
    return m_outFlags[nChannel].load(std::memory_order_relaxed) != 0;
}

BOOL CArpeggiator::IsInputChannel(int nChannel) const
{
    // The mask keeps the index within 0..15, so unlike IsChannelOn this needs no range test. The
    // all-channels switch overrides the single flags.
    return m_bAllIn.load(std::memory_order_relaxed) || m_inFlags[nChannel & 0x0F].load(std::memory_order_relaxed) != 0;
}

void CArpeggiator::SetChannelOn(int nChannel, BOOL bOn)
{
    if (nChannel < 0 || nChannel >= kChannels)
        return;
    // Held over both the count and the stores: otherwise two edits could each see another channel
    // on and together switch off the last one.
    CCritSecLock lock(m_csParams.GetSection());
    if (!bOn && m_outFlags[nChannel].load() != 0)
    {
        int nOn = 0;
        for (int i = 0; i < kChannels; ++i)
            nOn += m_outFlags[i].load() != 0 ? 1 : 0;
        // The channel is known to be on, so a count of 1 means it is the only one. Returning here
        // leaves its input flag untouched too.
        if (nOn == 1)
            return;
    }
    m_outFlags[nChannel].store(bOn ? 1 : 0);
    m_inFlags[nChannel].store(bOn ? 1 : 0);
}

void CArpeggiator::SetAllChannels(BOOL bAll)
{
    CCritSecLock lock(m_csParams.GetSection());
    // The single flags are not changed, so the earlier channel selection applies again when the
    // switch goes off.
    m_bAllOut.store(bAll ? TRUE : FALSE);
    m_bAllIn.store(bAll ? TRUE : FALSE);
}

// ---------------------------------------------------------------- the live-input pass

HRESULT CArpeggiator::OnInput(INivoDataQueue* pIn, INivoDataQueue* pOut)
{
    // Tested before the pointers and before anything is added, so S_FALSE means pOut was not
    // touched.
    if (!IsEnabled())
        return S_FALSE;
    if (pIn == nullptr || pOut == nullptr)
        return E_POINTER;
    LONG count = 0;
    if (FAILED(pIn->GetCount(&count)))
        return S_OK;
    const float chordMix = ParamValue(ARP_CHORD_MIX);
    for (LONG i = 0; i < count; ++i)
    {
        NivoData record{};
        if (FAILED(pIn->GetAt(i, &record)))
            continue;
        const BYTE status = static_cast<BYTE>(record.dwMessage & 0xFF);
        // 0x80 to 0x9F covers note-off and note-on on the sixteen channels; the low four bits are
        // the channel.
        if (status >= 0x80 && status <= 0x9F && IsInputChannel(status & 0x0F))
        {
            // Pushed before the scaling below, so the arpeggio works from the played velocity. A
            // full ring drops the record for the arpeggio only; it still goes to the output.
            m_ring.Push(record);
            if (chordMix < 0.5f)
            {
                const int velocity = static_cast<int>((record.dwMessage >> 16) & 0x7F);
                // Below 0.5 the mix fades the played notes: at 0.25 a velocity of 100 becomes 50.
                // From 0.5 up they pass unchanged.
                const DWORD scaled = static_cast<DWORD>(static_cast<int>(chordMix * static_cast<float>(velocity) * 2.0f));
                // Replaces the velocity byte alone; status, key and the top byte stay.
                record.dwMessage = (record.dwMessage & 0xFF00FFFFu) | (scaled << 16);
            }
        }
        pOut->Add(&record);
    }
    return S_OK;
}

// ---------------------------------------------------------------- persistence

HRESULT CArpeggiator::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (pArchive == nullptr)
        return E_POINTER;
    switch (PersistTagVersion(dwTag))
    {
    case 0:
        return PersistVersion0(pArchive);
    case 1:
        return PersistVersion1(pArchive);
    case 2:
    {
        HRESULT hr = S_OK;
        PERSIST_IO(m_lPanelExpanded);
        return S_OK;
    }
    case 3:
        return PersistVersion3(pArchive);
    default:
        return JOV_E_UNKNOWNVERSION;
    }
}

HRESULT CArpeggiator::PersistVersion0(CPersistArchive* pArchive)
{
    HRESULT hr = S_OK;
    const BOOL bSaving = pArchive->IsSaving();
    LONG count = static_cast<LONG>(m_targets.size());
    PERSIST_IO(count);
    if (bSaving)
    {
        for (DWORD target : m_targets)
            PERSIST_IO(target);
    }
    else
    {
        // Checked before the resize, so a damaged count cannot ask for a huge allocation: 100
        // targets need 400 bytes still in the stream. Widening first keeps the product from
        // overflowing.
        if (count < 0 || static_cast<ULONGLONG>(count) * sizeof(DWORD) > pArchive->GetBytesLeft())
            return STG_E_DOCFILECORRUPT;
        std::vector<DWORD> targets;
        targets.resize(static_cast<size_t>(count));
        for (DWORD& target : targets)
            PERSIST_IO(target);
        m_targets.swap(targets);
    }
    PERSIST_IO(m_lastTarget);
    // Saving writes 0 here; the full set of flags is in the version 3 block. Loading switches the
    // stored channel on without switching others off, and ignores a number above 15.
    BYTE channel = 0;
    PERSIST_IO(channel);
    if (!bSaving && channel < kChannels)
    {
        m_outFlags[channel].store(1);
        m_inFlags[channel].store(1);
    }
    float swing = m_swing.load();
    PERSIST_IO(swing);
    LONG stepLength = m_stepLength;
    PERSIST_IO(stepLength);
    LONG patternLength = m_patternLength;
    PERSIST_IO(patternLength);
    LONG paramCount = kStoredParamCount;
    PERSIST_IO(paramCount);
    if (bSaving)
    {
        for (DWORD i = 0; i < static_cast<DWORD>(kStoredParamCount); ++i)
        {
            MP_DATA value = 0.0f;
            m_pParams->GetParam(i, &value);
            PERSIST_IO(value);
        }
        return S_OK;
    }
    if (paramCount < 0 || static_cast<ULONGLONG>(paramCount) * sizeof(float) > pArchive->GetBytesLeft())
        return STG_E_DOCFILECORRUPT;
    // Surplus values are read and discarded to keep the stream position right; with fewer than
    // eleven, the remaining parameters keep their values.
    for (LONG i = 0; i < paramCount; ++i)
    {
        MP_DATA value = 0.0f;
        PERSIST_IO(value);
        if (i < kStoredParamCount)
            SetParamExternal(static_cast<DWORD>(i), value);
    }
    // Taken after the last read, so the render pass, which only tries this lock, is not shut out
    // during stream access.
    CCritSecLock lock(m_csNotes.GetSection());
    m_swing.store(swing);
    // Step and pattern length are held to at least 1, whatever the image says.
    m_stepLength = stepLength < 1 ? 1 : stepLength;
    m_patternLength = patternLength < 1 ? 1 : patternLength;
    return S_OK;
}

HRESULT CArpeggiator::PersistVersion1(CPersistArchive* pArchive)
{
    if (pArchive->IsSaving())
    {
        // Held for the whole write, so the pattern cannot be exchanged and destroyed meanwhile.
        CCritSecLock lock(m_csNotes.GetSection());
        if (m_pPattern == nullptr)
            return E_FAIL;
        return pArchive->SerializeObject(m_pPattern->AsPersistStreamInit());
    }
    // The stored pattern is read into a pattern of its own, then taken over.
    CPattern* pPattern = nullptr;
    HRESULT hr = CPattern::Create(-1, PATTERN_STEP, &pPattern);
    if (FAILED(hr))
        return hr;
    pPattern->Clear(FALSE, nullptr);
    hr = pArchive->SerializeObject(pPattern->AsPersistStreamInit());
    // The limit is 65536 steps of 240 ticks, or 15728640 ticks. It must come before BuildSteps,
    // whose work and memory grow with the length.
    if (SUCCEEDED(hr) && pPattern->GetDuration() / kStepTicks > kMaxStoredSteps)
        hr = STG_E_DOCFILECORRUPT;   // a length no pattern has: the image is damaged
    if (FAILED(hr))
    {
        CPattern::Destroy(pPattern);
        return hr;
    }
    std::vector<ArpStep> steps;
    std::vector<std::vector<ArpStep>> chords;
    LONG refKey = 60;
    // The records are built from the new pattern outside the lock; under it only pointers and
    // vectors change hands.
    BuildSteps(pPattern, &steps, &chords, &refKey);
    CPattern* pOld = nullptr;
    {
        CCritSecLock lock(m_csNotes.GetSection());
        pOld = m_pPattern;
        m_pPattern = pPattern;
        m_steps.swap(steps);
        m_chords.swap(chords);
        m_refKey = refKey;
    }
    // Destroyed after the lock is released. The previous step records, now in the local vectors,
    // are likewise freed on return.
    if (pOld != nullptr)
        CPattern::Destroy(pOld);
    return S_OK;
}

HRESULT CArpeggiator::PersistVersion3(CPersistArchive* pArchive)
{
    HRESULT hr = S_OK;
    const BOOL bSaving = pArchive->IsSaving();
    LONG allOut = m_bAllOut.load();
    LONG allIn = m_bAllIn.load();
    PERSIST_IO(allOut);
    PERSIST_IO(allIn);
    LONG count = kChannels;
    PERSIST_IO(count);
    if (!bSaving)
    {
        // Two bytes per channel, one for output and one for input.
        if (count < 0 || static_cast<ULONGLONG>(count) * 2 > pArchive->GetBytesLeft())
            return STG_E_DOCFILECORRUPT;
    }
    BYTE out[kChannels] = {};
    BYTE in[kChannels] = {};
    // Starts from the present flags, which are what saving writes.
    for (int i = 0; i < kChannels; ++i)
    {
        out[i] = m_outFlags[i].load();
        in[i] = m_inFlags[i].load();
    }
    for (LONG i = 0; i < count; ++i)
    {
        // Entries past the sixteenth go into throwaway bytes: of 20 stored pairs, 16 are used and
        // 4 skipped.
        BYTE o = i < kChannels ? out[i] : 0;
        BYTE n = i < kChannels ? in[i] : 0;
        PERSIST_IO(o);
        PERSIST_IO(n);
        if (i < kChannels)
        {
            out[i] = o;
            in[i] = n;
        }
    }
    if (!bSaving)
    {
        CCritSecLock lock(m_csParams.GetSection());
        m_bAllOut.store(allOut != 0);
        m_bAllIn.store(allIn != 0);
        // Stops at the stored count, so channels the image does not mention keep their flags.
        // Nonzero bytes are stored as 1.
        for (int i = 0; i < kChannels && i < count; ++i)
        {
            m_outFlags[i].store(out[i] != 0 ? 1 : 0);
            m_inFlags[i].store(in[i] != 0 ? 1 : 0);
        }
    }
    return S_OK;
}

HRESULT CArpeggiator::ExchangePreset(IStream* pStream, BOOL bSave)
{
    if (pStream == nullptr)
        return E_FAIL;
    {
        // Held just for the test; the persistence code takes this lock itself where it needs it.
        CCritSecLock lock(m_csNotes.GetSection());
        if (m_pPattern == nullptr)
            return E_FAIL;
    }
    CPersistArchive archive(pStream, bSave, TRUE);
    HRESULT hr = archive.SerializeObject(AsPersistStreamInit());
    // Only a successful load has new values to show, so saving and failed loads announce nothing.
    if (SUCCEEDED(hr) && !bSave)
        NotifyParamsChanged();
    return hr;
}

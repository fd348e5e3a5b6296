/*
 * Serves plug-in doubles in process: synths, gain effects, a MIDI transposer and classes that fail
 * on purpose. RegisterTestPlugIns puts their factories in the class table and most of them in the
 * registry, so it must run before an object is made by class id, and RevokeTestPlugIns balances
 * it. Each double holds a CTestState that counts calls, keeps levels and parameters and injects
 * failures; a test reaches it through ITestPlugIn. In the synth, events become notes in sample
 * positions, and audio arriving at the input pin goes through Process, which adds levels and tones
 * for each connected output and delivers. TonePeriod and ExpectedToneSample let a test compute the
 * same tone.
 */
#include "TestPlugIns.h"

#include "CFactoryTemplate.h"
#include "CTransInPlaceFilter.h"
#include "ComApi.h"
#include "IBufferFrames.h"
#include "INivoDataQueue.h"
#include "INivoEventFilter.h"
#include "INivoEventQueue.h"
#include "INivoSoftSynth.h"
#include "INivoTimeConverter.h"
#include "ITethraDevice.h"
#include "MedParam.h"
#include "MmReg.h"
#include "WinReg.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace testplugins
{
namespace
{
// {023184E2-2BB5-4298-BF6B-7BB211E102CD}: the program's ReWire device class id.
const DWORD kStateMagic = 0x54504C47; // "GLPT"
// The slots of a synth's note pool. With all of them in use a further note is still counted, but
// it gets no slot and makes no sound.
const int kMaxNotes = 256;
// Sizes the level array for the largest synth, the one with 65 outputs, and bounds the level count
// that LoadImpl accepts from a stream. A double with more outputs needs this raised.
const int kMaxLevels = 65;

// A spin flag: the render path never waits on a kernel object.
class CSpin
{
public:
    // Acquire here pairs with release in Unlock, so the next holder sees the note changes made
    // under the flag. The loop spins without yielding, so the flag must be held briefly; a thread
    // that locks it twice spins for ever.
    void Lock()
    {
        while (m_flag.test_and_set(std::memory_order_acquire))
        {
        }
    }
    void Unlock() { m_flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

// Holds the flag for a scope, so that it is given back on every way out, such as the continue and
// break statements inside the note loops.
class CSpinLock
{
public:
    explicit CSpinLock(CSpin& spin) : m_spin(spin) { m_spin.Lock(); }
    ~CSpinLock() { m_spin.Unlock(); }

private:
    CSpin& m_spin;
};

// Float audio of one or two channels.
HRESULT CheckFloatAudio(const CMediaType* pmt)
{
    // The format type, block size and pointer are checked before the block is read as a
    // WAVEFORMATEX; without that order the cast could read past a short block or through a null
    // pointer.
    if (pmt == nullptr)
        return E_POINTER;
    if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) || !IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx) ||
        pmt->cbFormat < sizeof(WAVEFORMATEX) || pmt->pbFormat == nullptr)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* pwfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    // Process, AddSignal and Transform treat the data as interleaved 32-bit floats without looking
    // again, so nothing else may pass here. Only the plain float tag is taken; an extensible
    // format is refused even if it holds floats.
    if (pwfx->wFormatTag != WAVE_FORMAT_IEEE_FLOAT || pwfx->wBitsPerSample != 32 || pwfx->nChannels < 1 || pwfx->nChannels > 2)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// Builds a stereo type: two channels of four bytes make a block of 8, so 44100 frames take 352800
// bytes a second. SetFormat copies the block, so the local structure may go out of scope
// afterwards.
HRESULT MakeFloatType(CMediaType* pmt, LONG lRate)
{
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = static_cast<DWORD>(lRate);
    wfx.wBitsPerSample = 32;
    wfx.nBlockAlign = 8;
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * 8;
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    return pmt->SetFormat(reinterpret_cast<BYTE*>(&wfx), sizeof(wfx)) ? S_OK : E_OUTOFMEMORY;
}

// The state every double saves: magic, state value, level count, levels.
struct SavedState
{
    // SaveImpl writes this header as raw memory and LoadImpl reads it back the same way, so the
    // order and types of the fields are the stream format. One float for each level follows it.
    DWORD dwMagic;
    LONG lValue;
    LONG lLevels;
};

// What every double shares: levels, failures, counters, the state value and its persistence.
std::atomic<DWORD> g_dwNewInstanceFailures{0};

// The state behind every double. Levels, counters, parameters and records are atomics, so a test
// can read them while another thread renders. Each value is consistent by itself, but several read
// one after another are not a snapshot.
class CTestState
{
public:
    // All the level slots get the default, not just the first nLevels. The synths start at 0.0,
    // which adds nothing to the sound, and the gain effects at 0.5, which halves it.
    explicit CTestState(int nLevels, float fDefault) : m_nLevels(std::min(nLevels, kMaxLevels))
    {
        // The failure bits are copied once, at construction. A later SetNewInstanceFailures does
        // not reach this object; SetFailures does.
        m_dwFailures = g_dwNewInstanceFailures.load();
        // A failing GetParamCount can only be reached through IMediaParams, which is answered
        // while media parameters are enabled. This bit therefore enables them from the start.
        if ((m_dwFailures & kFailParamCount) != 0)
            m_bMediaParams.store(TRUE);
        for (int i = 0; i < kMaxLevels; ++i)
            m_afLevels[i].store(fDefault);
        for (auto& v : m_alCounters)
            v.store(0);
        // For the entries that hold a last value, 0 could be a real one (parameter 0, for
        // instance), so -1 marks that nothing has come yet. The plain counts start at 0.
        m_alCounters[kLastParamIndex].store(-1);
        m_alCounters[kLastLiveMessage].store(-1);
        for (LONG lWhat : {kLastController, kLastRpn, kLastNrpn, kLastEnvelopeIndex})
            m_alCounters[lWhat].store(-1);
        for (auto& v : m_alLive)
            v.store(-1);
        for (auto& record : m_alNotes)
            for (auto& v : record)
                v.store(-1);
        for (int i = 0; i < 16; ++i)
        {
            m_alPatch[i].store(-1);
            m_alBank[i].store(-1);
        }
    }

    // An index outside the double's own levels is refused, so a gain effect takes only n = 0. A
    // level that is accepted marks the state dirty even when the value is the same as before.
    HRESULT SetLevelImpl(int n, float f)
    {
        if (n < 0 || n >= m_nLevels)
            return E_INVALIDARG;
        m_afLevels[n].store(f);
        m_bDirty = TRUE;
        return S_OK;
    }
    float GetLevelImpl(int n) const { return (n >= 0 && n < m_nLevels) ? m_afLevels[n].load() : 0.0f; }
    // The values that need special handling are picked out first; what is left is a plain counter,
    // for which lIndex is ignored. An unknown lWhat or an index out of range answers -1, the same
    // as a record not written yet.
    LONG QueryImpl(LONG lWhat, LONG lIndex) const
    {
        if (lWhat == kPatchOfChannel)
            return (lIndex >= 0 && lIndex < 16) ? m_alPatch[lIndex].load() : -1;
        if (lWhat == kBankOfChannel)
            return (lIndex >= 0 && lIndex < 16) ? m_alBank[lIndex].load() : -1;
        if (lWhat == kOutputCount)
            return m_nLevels;
        if (lWhat == kLiveMessageAt)
            return (lIndex >= 0 && lIndex < kLiveRecords) ? m_alLive[lIndex].load() : -1;
        // The kNote...At constants are consecutive, so the distance from kNoteTickAt is the column
        // of the record. A new one must go between kNoteTickAt and kNoteFrameAt to be answered
        // here.
        if (lWhat >= kNoteTickAt && lWhat <= kNoteFrameAt)
            return (lIndex >= 0 && lIndex < kNoteRecords) ? m_alNotes[lIndex][lWhat - kNoteTickAt].load() : -1;
        return (lWhat >= 0 && lWhat < kCounterCount) ? m_alCounters[lWhat].load() : -1;
    }
    // There is no range check: the callers pass the named constants, which must stay below
    // kCounterCount.
    void Count(LONG lWhat) { ++m_alCounters[lWhat]; }
    void Set(LONG lWhat, LONG lValue) { m_alCounters[lWhat].store(lValue); }
    // One live-input record: counted, kept as the last and by its number.
    void AddLive(DWORD dwMessage)
    {
        // The atomic increment gives each message a number of its own. With 256 records, message
        // number 256 (the 257th) is still counted and kept as the last one, but not stored by
        // number.
        const LONG lIndex = m_alCounters[kLiveMessages]++;
        m_alCounters[kLastLiveMessage].store(static_cast<LONG>(dwMessage));
        if (lIndex < kLiveRecords)
            m_alLive[lIndex].store(static_cast<LONG>(dwMessage));
    }

    // One note received: counted, its time, key and velocity kept by its number, which it
    // answers (-1 past the records kept).
    int AddNote(LONG lTime, BYTE bKey, BYTE bVelocity)
    {
        // The number is taken from the counter before it goes up, so the first note is record 0.
        // The synth carries it in its Note until the first sample is rendered and then hands it to
        // NoteSounded.
        const LONG lIndex = m_alCounters[kNotes]++;
        m_alCounters[kLastNoteTick].store(lTime);
        m_alCounters[kLastNoteKey].store(bKey);
        if (lIndex >= kNoteRecords)
            return -1;
        m_alNotes[lIndex][kNoteTickAt - kNoteTickAt].store(lTime);
        m_alNotes[lIndex][kNoteKeyAt - kNoteTickAt].store(bKey);
        m_alNotes[lIndex][kNoteVelocityAt - kNoteTickAt].store(bVelocity);
        return static_cast<int>(lIndex);
    }
    // Where the note of that number began to sound: the buffer's start and the frame in it.
    void NoteSounded(int nRecord, LONGLONG llBufferStart, LONG lFrame)
    {
        // Notes past the records kept carry -1 and are ignored here.
        if (nRecord < 0 || nRecord >= kNoteRecords)
            return;
        m_alNotes[nRecord][kNoteBufferStartAt - kNoteTickAt].store(static_cast<LONG>(llBufferStart));
        m_alNotes[nRecord][kNoteFrameAt - kNoteTickAt].store(lFrame);
    }

    // The call is counted before the failure checks, so a test sees refused saves too. The dirty
    // flag is cleared only when the header and all the levels were written; after an error the
    // object still reports itself as changed.
    HRESULT SaveImpl(IStream* pStream)
    {
        Count(kSaves);
        if ((m_dwFailures & kFailSave) != 0)
            return E_FAIL;
        if (pStream == nullptr)
            return E_POINTER;
        SavedState header{kStateMagic, m_lStateValue, m_nLevels};
        HRESULT hr = pStream->Write(&header, sizeof(header), nullptr);
        for (int i = 0; SUCCEEDED(hr) && i < m_nLevels; ++i)
        {
            float f = m_afLevels[i].load();
            hr = pStream->Write(&f, sizeof(f), nullptr);
        }
        if (SUCCEEDED(hr))
            m_bDirty = FALSE;
        return hr;
    }
    // Reads what SaveImpl wrote, also from a double with another number of levels. The calls are
    // counted before the failure checks, as in SaveImpl.
    HRESULT LoadImpl(IStream* pStream)
    {
        Count(kLoads);
        if ((m_dwFailures & kFailLoad) != 0)
            return E_FAIL;
        if (pStream == nullptr)
            return E_POINTER;
        SavedState header{};
        ULONG cb = 0;
        HRESULT hr = pStream->Read(&header, sizeof(header), &cb);
        // The level count comes from the stream, so it is bounded before it drives the loop. A
        // short read, a wrong magic or a count above 65 is refused before anything of the object
        // has changed.
        if (FAILED(hr) || cb != sizeof(header) || header.dwMagic != kStateMagic || header.lLevels < 0 || header.lLevels > kMaxLevels)
            return E_FAIL;
        for (LONG i = 0; i < header.lLevels; ++i)
        {
            float f = 0.0f;
            hr = pStream->Read(&f, sizeof(f), &cb);
            if (FAILED(hr) || cb != sizeof(f))
                return E_FAIL;
            // Levels beyond the object's own are read and dropped, so the stream ends up behind
            // the whole state. A state of a synth with 4 outputs loaded into one with 2 reads four
            // floats and keeps the first two; the other way round, levels not in the stream keep
            // their values.
            if (i < m_nLevels)
                m_afLevels[i].store(f);
        }
        m_lStateValue = header.lValue;
        m_bDirty = FALSE;
        return S_OK;
    }
    HRESULT SizeMaxImpl(ULARGE_INTEGER* pcb)
    {
        if ((m_dwFailures & kFailSizeMax) != 0)
            return E_FAIL;
        if (pcb == nullptr)
            return E_POINTER;
        // This is the exact size SaveImpl writes, not just an upper bound: the header and one
        // float per level. A change of the saved format must be made in both places.
        pcb->QuadPart = sizeof(SavedState) + sizeof(float) * static_cast<ULONGLONG>(m_nLevels);
        return S_OK;
    }

    // The media parameters of synths and effects (while enabled).
    // Two by default ("Level" and "Mode"); up to kMaxParams, the others "P2".."P9" (0..1).
    static constexpr DWORD kParamCount = 2;
    // The label of a further parameter has room for one digit, so index 9 is the highest that
    // GetParamInfoImpl can name.
    static constexpr DWORD kMaxParams = 10;
    std::atomic<DWORD> m_dwParamCount{kParamCount};
    // Only parameter 1 runs from 0 to 100; the others run from 0 to 1. The neutral values, 0.5 for
    // index 0 and 0 for the rest, are the ones m_afParams starts with.
    HRESULT GetParamInfoImpl(DWORD dwIndex, MP_PARAMINFO* pInfo) const
    {
        if (pInfo == nullptr)
            return E_POINTER;
        if (dwIndex >= m_dwParamCount.load())
            return E_INVALIDARG;
        *pInfo = MP_PARAMINFO{};
        pInfo->mpType = MPT_FLOAT;
        pInfo->mopCaps = MP_CAPS_CURVE_JUMP;
        pInfo->mpdMinValue = 0.0f;
        pInfo->mpdMaxValue = dwIndex == 1 ? 100.0f : 1.0f;
        pInfo->mpdNeutralValue = dwIndex == 0 ? 0.5f : 0.0f;
        const char16_t* pszLabel = dwIndex == 0 ? u"Level" : u"Mode";
        // The text is only used from index 2 on, where the digit is the index itself: 2 gives
        // "P2".
        char16_t szOther[3] = {u'P', static_cast<char16_t>(u'0' + dwIndex), 0};
        if (dwIndex >= 2)
            pszLabel = szOther;
        // The terminator is not copied: the structure was cleared above, so the character after
        // the label is already zero.
        for (int i = 0; pszLabel[i] != 0; ++i)
            pInfo->szLabel[i] = pszLabel[i];
        return S_OK;
    }
    HRESULT GetParamImpl(DWORD dwIndex, MP_DATA* pValue) const
    {
        if (pValue == nullptr)
            return E_POINTER;
        if (dwIndex >= m_dwParamCount.load())
            return E_INVALIDARG;
        *pValue = m_afParams[dwIndex].load();
        return S_OK;
    }
    // The value is stored as given, without clamping it to the range that GetParamInfoImpl
    // reports. The counters hold whole numbers, so the last value is kept in thousandths: 0.25 is
    // recorded as 250.
    HRESULT SetParamImpl(DWORD dwIndex, MP_DATA value)
    {
        if (dwIndex >= m_dwParamCount.load())
            return E_INVALIDARG;
        m_afParams[dwIndex].store(value);
        Count(kParamSets);
        Set(kLastParamIndex, static_cast<LONG>(dwIndex));
        Set(kLastParamValue, static_cast<LONG>(std::lround(value * 1000.0f)));
        return S_OK;
    }
    // Envelopes are recorded, not played: the parameter keeps its value. Only the end value of the
    // last segment is kept, in thousandths. An empty envelope is accepted with a null pointer and
    // is counted, but leaves the last end value alone.
    HRESULT AddEnvelopeImpl(DWORD dwIndex, DWORD dwCount, const MP_ENVELOPE_SEGMENT* pSegments)
    {
        if (dwIndex >= m_dwParamCount.load())
            return E_INVALIDARG;
        if (dwCount > 0 && pSegments == nullptr)
            return E_POINTER;
        Count(kEnvelopes);
        Set(kLastEnvelopeIndex, static_cast<LONG>(dwIndex));
        if (dwCount > 0)
            Set(kLastEnvelopeValue, static_cast<LONG>(std::lround(pSegments[dwCount - 1].valEnd * 1000.0f)));
        return S_OK;
    }
    HRESULT FlushEnvelopeImpl(DWORD dwIndex)
    {
        // Besides a valid index, DWORD(-1) is accepted; in IMediaParams it stands for all
        // parameters.
        if (dwIndex >= m_dwParamCount.load() && dwIndex != DWORD(-1))
            return E_INVALIDARG;
        Count(kEnvelopeFlushes);
        return S_OK;
    }
    // Only the first two have initial values here; the further ones start at 0.
    std::atomic<float> m_afParams[kMaxParams] = {0.5f, 0.0f};
    std::atomic<BOOL> m_bMediaParams{FALSE};

    // There is a slot for each constant up to kOutputCount. A counter numbered above it would be
    // written outside the array by Count and Set.
    static const int kCounterCount = kOutputCount + 1;
    const int m_nLevels;
    std::atomic<float> m_afLevels[kMaxLevels];
    std::atomic<LONG> m_alCounters[kCounterCount];
    std::atomic<LONG> m_alPatch[16];
    std::atomic<LONG> m_alBank[16];
    static const int kLiveRecords = 256;
    std::atomic<LONG> m_alLive[kLiveRecords];
    static const int kNoteRecords = 256;
    // One row for each note and one column for each constant from kNoteTickAt to kNoteFrameAt.
    // AddNote fills the time, key and velocity; the buffer start and frame stay -1 until
    // NoteSounded.
    std::atomic<LONG> m_alNotes[kNoteRecords][kNoteFrameAt - kNoteTickAt + 1];
    DWORD m_dwFailures = 0;
    LONG m_lStateValue = 0;
    BOOL m_bDirty = FALSE;
    std::atomic<LONG> m_lReleaseFrames{0};
};

// The test and persistence methods that the doubles share, passed on to a member that must be
// named m_state. GetClassID and SetTranspose are left to each class because they differ.
// SetParamCount is capped at kMaxParams, which keeps the parameter index inside m_afParams, and
// negative release frames become 0.
#define TEST_PLUGIN_COMMON_METHODS                                                                                      \
    HRESULT SetLevel(int n, float f) override { return m_state.SetLevelImpl(n, f); }                                   \
    float GetLevel(int n) override { return m_state.GetLevelImpl(n); }                                                 \
    void SetFailures(DWORD dw) override { m_state.m_dwFailures = dw; }                                                 \
    LONG Query(LONG lWhat, LONG lIndex) override { return m_state.QueryImpl(lWhat, lIndex); }                          \
    void SetStateValue(LONG l) override                                                                                \
    {                                                                                                                  \
        m_state.m_lStateValue = l;                                                                                     \
        m_state.m_bDirty = TRUE;                                                                                       \
    }                                                                                                                  \
    LONG GetStateValue() override { return m_state.m_lStateValue; }                                                    \
    HRESULT IsDirty() override { return m_state.m_bDirty ? S_OK : S_FALSE; }                                           \
    HRESULT Load(IStream* pStream) override { return m_state.LoadImpl(pStream); }                                      \
    HRESULT Save(IStream* pStream, BOOL) override { return m_state.SaveImpl(pStream); }                                \
    HRESULT GetSizeMax(ULARGE_INTEGER* pcb) override { return m_state.SizeMaxImpl(pcb); }                              \
    void EnableMediaParams(BOOL bOn) override { m_state.m_bMediaParams.store(bOn); }                                   \
    void SetParamCount(DWORD dwCount) override                                                                         \
    {                                                                                                                  \
        m_state.m_dwParamCount.store(std::min<DWORD>(dwCount, CTestState::kMaxParams));                               \
    }                                                                                                                  \
    void SetReleaseFrames(LONG lFrames) override { m_state.m_lReleaseFrames.store(std::max<LONG>(lFrames, 0)); }

// IMediaParams and IMediaParamInfo of a synth or an effect, answered while enabled.
#define TEST_PLUGIN_MEDIA_PARAMS_QI                                                                                     \
    if (m_state.m_bMediaParams.load() && riid == IID_IMediaParams)                                                     \
        return GetInterface(static_cast<IMediaParams*>(this), ppv);                                                    \
    if (m_state.m_bMediaParams.load() && riid == IID_IMediaParamInfo)                                                  \
        return GetInterface(static_cast<IMediaParamInfo*>(this), ppv);
// GetParamCount can be made to fail while the rest keeps working. Parameter text and the time
// format queries are not implemented; SetTimeFormat answers success but keeps nothing, and the
// times given to FlushEnvelope are ignored.
#define TEST_PLUGIN_MEDIA_PARAMS_METHODS                                                                                \
    HRESULT GetParamCount(DWORD* pdw) override                                                                         \
    {                                                                                                                  \
        if (pdw == nullptr)                                                                                            \
            return E_POINTER;                                                                                          \
        if ((m_state.m_dwFailures & kFailParamCount) != 0)                                                             \
            return E_FAIL;                                                                                             \
        *pdw = m_state.m_dwParamCount.load();                                                                          \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    HRESULT GetParamInfo(DWORD dw, MP_PARAMINFO* pInfo) override { return m_state.GetParamInfoImpl(dw, pInfo); }       \
    HRESULT GetParamText(DWORD, WCHAR**) override { return E_NOTIMPL; }                                                \
    HRESULT GetNumTimeFormats(DWORD*) override { return E_NOTIMPL; }                                                   \
    HRESULT GetSupportedTimeFormat(DWORD, GUID*) override { return E_NOTIMPL; }                                        \
    HRESULT GetCurrentTimeFormat(GUID*, MP_TIMEDATA*) override { return E_NOTIMPL; }                                   \
    HRESULT GetParam(DWORD dw, MP_DATA* pValue) override { return m_state.GetParamImpl(dw, pValue); }                  \
    HRESULT SetParam(DWORD dw, MP_DATA value) override { return m_state.SetParamImpl(dw, value); }                     \
    HRESULT AddEnvelope(DWORD dw, DWORD n, MP_ENVELOPE_SEGMENT* p) override                                            \
    {                                                                                                                  \
        return m_state.AddEnvelopeImpl(dw, n, p);                                                                      \
    }                                                                                                                  \
    HRESULT FlushEnvelope(DWORD dw, REFERENCE_TIME, REFERENCE_TIME) override { return m_state.FlushEnvelopeImpl(dw); } \
    HRESULT SetTimeFormat(GUID, MP_TIMEDATA) override { return S_OK; }

// ---------------------------------------------------------------------------------------------
// The soft synth.

// The synth's patch names: every bank is titled "Bank <n>", bank 2 "Pianos"; patch 1 is named
// "Grand", the others have no name.
class CTestNameList final : public INivoNameList
{
public:
    // The count starts at 1, and that reference belongs to the caller of GetPatchNames, who must
    // release it.
    explicit CTestNameList(LONG lBank) : m_lBank(lBank) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_INivoNameList)
        {
            *ppv = static_cast<INivoNameList*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override
    {
        // The decremented count is kept in a local: after the delete the member no longer exists,
        // and reading it again could also see another thread's change.
        const long cRef = --m_cRef;
        if (cRef == 0)
            delete this;
        return static_cast<ULONG>(cRef);
    }
    HRESULT GetTitle(char* buffer, LONG length) override
    {
        std::string title = m_lBank == 2 ? std::string("Pianos") : "Bank " + std::to_string(m_lBank);
        return Copy(title, buffer, length);
    }
    // The 128 entries match the indexes GetName accepts, 0 to 127, and the patches for which
    // HasPatch answers S_OK.
    HRESULT GetSize(LONG* pSize) override
    {
        if (pSize == nullptr)
            return E_POINTER;
        *pSize = 128;
        return S_OK;
    }
    HRESULT GetName(LONG index, char* buffer, LONG length) override
    {
        if (index < 0 || index >= 128)
            return E_INVALIDARG;
        return Copy(index == 1 ? "Grand" : "", buffer, length);
    }

private:
    // Private, so that the list can only be made with new and ends only through Release.
    ~CTestNameList() = default;
    // Text too long for the buffer is cut, and the result always ends in a zero: "Grand" into a
    // buffer of 4 gives "Gra". A length of 1 gives an empty string.
    static HRESULT Copy(const std::string& text, char* buffer, LONG length)
    {
        if (buffer == nullptr || length <= 0)
            return E_POINTER;
        const size_t n = std::min(text.size(), static_cast<size_t>(length - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
        return S_OK;
    }
    LONG m_lBank;
    std::atomic<long> m_cRef{1};
};

class CTestSynth;

// Takes the audio in and hands it to the synth on the thread that delivers it. Its stream methods
// are defined after CTestSynth, which is only declared at this point.
class CTestSynthInput : public CBaseInputPin
{
public:
    CTestSynthInput(CTestSynth* pSynth, CCritSec* pLock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* pmt) override { return CheckFloatAudio(pmt); }
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

private:
    CTestSynth* m_pSynth;
};

// One output of the synth. It negotiates type and buffers; the audio itself is delivered by
// CTestSynth::Process. Quality messages are accepted and ignored.
class CTestSynthOutput : public CBaseOutputPin
{
public:
    CTestSynthOutput(CTestSynth* pSynth, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    HRESULT CheckMediaType(const CMediaType* pmt) override { return CheckFloatAudio(pmt); }
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT Notify(IBaseFilter*, Quality) override { return S_OK; }

private:
    CTestSynth* m_pSynth;
};

// A tone that is scheduled or sounding, in stream sample positions: it sounds from llOn up to, but
// not including, llOff. A live note has the largest LONGLONG as llOff until its note-off comes.
// The synth's spin flag guards the slots, and one with bUsed false is free.
struct Note
{
    LONGLONG llOn;
    LONGLONG llOff;
    float fAmplitude;
    LONG lPeriod;
    int nOutput;
    bool bUsed;
    int nRecord;    // the number of the note's record until its first sample is rendered, else -1
};

// One class makes all the synths and the ReWire double; they differ in class id, number of outputs
// and m_bRewire. The host's event calls and Process meet in m_notes, which is touched only under
// m_spin once the object is built.
class CTestSynth : public CBaseFilter, public INivoSoftSynth2, public IPersistStream, public IBufferFrames, public ITestPlugIn,
                   public ITethraDevice, public IMediaParams, public IMediaParamInfo
{
public:
    CTestSynth(REFCLSID clsid, int nOutputs, BOOL bRewire, HRESULT* phr)
        : CBaseFilter(u"CTestSynth", nullptr, &m_csFilter, clsid), m_state(nOutputs, 0.0f), m_bRewire(bRewire)
    {
        HRESULT hr = S_OK;
        m_pInput = new (std::nothrow) CTestSynthInput(this, &m_csFilter, &hr);
        if (m_pInput == nullptr)
            hr = E_OUTOFMEMORY;
        // All names are made before the first pin, so that the growing vector cannot move a string
        // whose pointer a pin has been given.
        for (int i = 0; SUCCEEDED(hr) && i < nOutputs; ++i)
        {
            m_names.push_back(u"Out " + ToText(i + 1));
        }
        for (int i = 0; SUCCEEDED(hr) && i < nOutputs; ++i)
        {
            auto* pPin = new (std::nothrow) CTestSynthOutput(this, &m_csFilter, &hr, m_names[i].c_str());
            if (pPin == nullptr)
                hr = E_OUTOFMEMORY;
            else
                m_outputs.push_back(pPin);
        }
        // Even a free slot has a period of 2, and TonePeriod returns at least 2, so the modulo in
        // AddSignal cannot divide by zero.
        for (Note& n : m_notes)
            n = Note{0, 0, 0.0f, 2, 0, false, -1};
        // An error already in phr is kept; only a success is replaced by the outcome of making the
        // pins.
        if (phr != nullptr && SUCCEEDED(*phr))
            *phr = hr;
    }
    ~CTestSynth() override
    {
        // The synth owns its pins: they are made in the constructor and live until here. The
        // converter's reference is the one taken in Connect, if no Disconnect has given it back.
        for (CTestSynthOutput* p : m_outputs)
            delete p;
        delete m_pInput;
        if (m_pConverter != nullptr)
            m_pConverter->Release();
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_INivoSoftSynth || riid == IID_INivoSoftSynth2)
            return GetInterface(static_cast<INivoSoftSynth2*>(this), ppv);
        if (riid == IID_IPersistStream)
            return GetInterface(static_cast<IPersistStream*>(this), ppv);
        if (riid == IID_IBufferFrames)
            return GetInterface(static_cast<IBufferFrames*>(this), ppv);
        if (riid == IID_ITestPlugIn)
            return GetInterface(static_cast<ITestPlugIn*>(this), ppv);
        // Only the ReWire double shows the device interface; for the other synths the request goes
        // on to the base class.
        if (m_bRewire && (riid == IID_ITethraDevice || riid == IID_ITethraDevice2))
            return GetInterface(static_cast<ITethraDevice*>(this), ppv);
        TEST_PLUGIN_MEDIA_PARAMS_QI
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }

    // Pin 0 is the input and pin n is output n - 1, so the synth with 65 outputs has 66 pins.
    int GetPinCount() override { return 1 + static_cast<int>(m_outputs.size()); }
    CBasePin* GetPin(int n) override
    {
        if (n == 0)
            return m_pInput;
        return (n >= 1 && n <= static_cast<int>(m_outputs.size())) ? m_outputs[n - 1] : nullptr;
    }
    HRESULT GetClassID(CLSID* pClsid) override { return CBaseFilter::GetClassID(pClsid); }

    // INivoSoftSynth
    HRESULT Connect(IUnknown* pHost) override
    {
        m_state.Count(kConnects);
        // A second Connect without a Disconnect gives back the earlier converter first, so its
        // reference is not lost.
        if (m_pConverter != nullptr)
            m_pConverter->Release();
        m_pConverter = nullptr;
        if (pHost != nullptr)
        {
            // The converter is optional. Without one, TickToSample falls back to a fixed tempo.
            if (FAILED(pHost->QueryInterface(IID_INivoTimeConverter, reinterpret_cast<void**>(&m_pConverter))))
                m_pConverter = nullptr;
            // Connect takes over the caller's reference to the host and gives it back here, once
            // the converter has been asked for. A caller must therefore pass a reference of its
            // own.
            pHost->Release();
        }
        // The injected failure comes last, so a failed Connect is counted and keeps the converter
        // like a successful one.
        return (m_state.m_dwFailures & kFailConnect) != 0 ? E_FAIL : S_OK;
    }
    HRESULT Disconnect() override
    {
        m_state.Count(kDisconnects);
        if (m_pConverter != nullptr)
            m_pConverter->Release();
        m_pConverter = nullptr;
        return S_OK;
    }
    HRESULT Start(LONG tick) override
    {
        m_state.Count(kStarts);
        m_state.Set(kLastStartTick, tick);
        return S_OK;
    }
    HRESULT Loop(LONG, LONG) override
    {
        m_state.Count(kLoops);
        return S_OK;
    }
    HRESULT Stop(LONG tick) override
    {
        m_state.Count(kStops);
        m_state.Set(kLastStopTick, tick);
        CSpinLock lock(m_spin);
        // Notes sounding go on to their end; notes not yet begun are dropped.
        for (Note& n : m_notes)
        {
            // After a buffer that ended at 1024, a note starting at 1024 is dropped, while one
            // that started at 1000 plays on to its own end.
            if (n.bUsed && n.llOn >= m_llNextPosition)
                n.bUsed = false;
        }
        return S_OK;
    }
    HRESULT OnEvents(LONG, LONG, LONG, INivoEventQueue* pQueue) override
    {
        m_state.Count(kEventCalls);
        LONG lCount = 0;
        if (pQueue == nullptr || FAILED(pQueue->GetCount(&lCount)))
            return E_POINTER;
        for (LONG i = 0; i < lCount; ++i)
        {
            NivoEvent e{};
            // An event that cannot be read is skipped, and the rest of the queue is still handled.
            if (FAILED(pQueue->GetAt(i, &e)))
                continue;
            OnEvent(e);
        }
        return S_OK;
    }
    // Live input plays at once: a note-on sounds from the next sample rendered until its
    // note-off.
    HRESULT OnLiveInput(LONG lSource, INivoDataQueue* pQueue) override
    {
        LONG lCount = 0;
        if (pQueue == nullptr || FAILED(pQueue->GetCount(&lCount)))
            return E_POINTER;
        for (LONG i = 0; i < lCount; ++i)
        {
            NivoData record{};
            if (FAILED(pQueue->GetAt(i, &record)))
                continue;
            // Every record is noted before the message is looked at, so a test also sees the
            // controllers and other messages that the synth does not play.
            m_state.AddLive(record.dwMessage);
            m_state.Set(kLastLiveSource, lSource);
            m_state.Set(kLastLiveTime, static_cast<LONG>(record.dwReserved));
            // The status is in the low byte, then the key, then the velocity. 0x00643C90 is a
            // note-on (0x90) on channel 0 with key 60 and velocity 100.
            const BYTE bStatus = static_cast<BYTE>(record.dwMessage & 0xF0);
            const BYTE bKey = static_cast<BYTE>((record.dwMessage >> 8) & 0x7F);
            const BYTE bVelocity = static_cast<BYTE>((record.dwMessage >> 16) & 0x7F);
            if (bStatus != 0x90 && bStatus != 0x80)
                continue;
            if (m_outputs.empty())
                continue;
            const LONG lPeriod = TonePeriod(bKey, GetRate());
            CSpinLock lock(m_spin);
            // A note-on with velocity 0 is a note-off in MIDI, so it falls through to the release
            // loop below.
            if (bStatus == 0x90 && bVelocity != 0)
            {
                for (Note& n : m_notes)
                {
                    if (n.bUsed)
                        continue;
                    // The note starts where the last buffer ended and has no end yet. Velocity 127
                    // gives an amplitude of 0.5. The channel picks the output, wrapping round:
                    // channel 5 on a synth with 4 outputs plays on output 1. The record number is
                    // -1, because live notes keep no sounding time.
                    n = Note{m_llNextPosition, std::numeric_limits<LONGLONG>::max(), bVelocity / 254.0f, lPeriod,
                             static_cast<int>((record.dwMessage & 0x0F) % m_outputs.size()), true, -1};
                    break;
                }
                continue;
            }
            for (Note& n : m_notes)
            {
                // A note-off finds its notes by period and open end; the channel is not compared.
                // Notes from OnEvents have a known end and are left alone. With the next position
                // at 2048 and 100 release frames, the note ends at 2148.
                if (n.bUsed && n.lPeriod == lPeriod && n.llOff == std::numeric_limits<LONGLONG>::max())
                    n.llOff = m_llNextPosition + m_state.m_lReleaseFrames.load();
            }
        }
        return S_OK;
    }
    // Two banks, 0 and 1 (the list comes from the COM task allocator).
    HRESULT GetBanks(LONG** ppBanks, LONG* pCount) override
    {
        if (ppBanks == nullptr || pCount == nullptr)
            return E_POINTER;
        *ppBanks = static_cast<LONG*>(CoTaskMemAlloc(2 * sizeof(LONG)));
        *pCount = 0;
        // The count is already 0 here, so a caller that gets the error finds no entries to read.
        // On success the caller frees the list with CoTaskMemFree.
        if (*ppBanks == nullptr)
            return E_OUTOFMEMORY;
        (*ppBanks)[0] = 0;
        (*ppBanks)[1] = 1;
        *pCount = 2;
        return S_OK;
    }
    HRESULT HasPatch(LONG, LONG patch) override { return patch >= 0 && patch < 128 ? S_OK : S_FALSE; }
    HRESULT IsPatchValid(LONG, LONG patch) override { return patch >= 0 && patch < 128 ? S_OK : S_FALSE; }
    HRESULT GetPatchNames(LONG lBank, INivoNameList** pp) override
    {
        if (pp == nullptr)
            return E_POINTER;
        *pp = new (std::nothrow) CTestNameList(lBank);
        return *pp != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetNoteNames(LONG, LONG, INivoNameList** pp) override { return NoList(pp); }
    HRESULT GetControllerNames(INivoNameList** pp) override { return NoList(pp); }
    HRESULT GetRpnNames(INivoNameList** pp) override { return NoList(pp); }
    HRESULT GetNrpnNames(INivoNameList** pp) override { return NoList(pp); }
    // No instrument per channel: the synth's own names serve every channel.
    HRESULT GetInstrument(LONG, INivoInstrument** pp) override
    {
        // Success with a null pointer is the normal answer here, so a caller must look at the
        // pointer as well as the result.
        if (pp == nullptr)
            return E_POINTER;
        *pp = nullptr;
        return S_OK;
    }

    // IBufferFrames
    HRESULT SetBufferFrames(LONG lFrames) override
    {
        // The size is kept as a counter, where a test can read it and GetBufferFramesHint finds it
        // for the output pins' allocators.
        m_state.Set(kBufferFrames, lFrames);
        return S_OK;
    }

    // ITestPlugIn, IPersistStream
    TEST_PLUGIN_COMMON_METHODS
    void SetTranspose(LONG) override {}
    TEST_PLUGIN_MEDIA_PARAMS_METHODS

    // ITethraDevice (the ReWire double)
    HRESULT GetDeviceCount(int* pCount) override
    {
        if (pCount == nullptr)
            return E_POINTER;
        *pCount = 2;
        return S_OK;
    }
    HRESULT GetDeviceName(int index, char* buffer, int length) override
    {
        if (buffer == nullptr || length <= 0 || index < 0 || index > 1)
            return E_INVALIDARG;
        std::strncpy(buffer, index == 0 ? TEST_REWIRE_DEVICE_A : TEST_REWIRE_DEVICE_B, static_cast<size_t>(length));
        // strncpy leaves no terminator when the name fills the buffer, so the last byte is set in
        // any case.
        buffer[length - 1] = 0;
        return S_OK;
    }
    HRESULT SelectDevice(const char* name) override
    {
        if (name == nullptr || (std::strcmp(name, TEST_REWIRE_DEVICE_A) != 0 && std::strcmp(name, TEST_REWIRE_DEVICE_B) != 0))
            return E_INVALIDARG;
        // Once a device is chosen the object stays with it: choosing the same one again succeeds,
        // another one is refused. OpenDevice fails until a device has been chosen.
        if (!m_device.empty() && m_device != name)
            return E_UNEXPECTED;
        m_device = name;
        return S_OK;
    }
    HRESULT OpenDevice() override
    {
        if (m_device.empty())
            return E_UNEXPECTED;
        m_state.Count(kRewireOpens);
        return S_OK;
    }
    HRESULT GetDeviceOpenCount(const char*, int* pCount) override
    {
        if (pCount == nullptr)
            return E_POINTER;
        *pCount = m_state.QueryImpl(kRewireOpens, 0) - m_state.QueryImpl(kRewireCloses, 0);
        return S_OK;
    }
    HRESULT CloseDevice(unsigned int) override
    {
        m_state.Count(kRewireCloses);
        return S_OK;
    }
    HRESULT LaunchPanelApp() override
    {
        m_state.Count(kRewirePanelLaunches);
        return S_OK;
    }
    HRESULT IsPanelAppLaunched() override { return S_FALSE; }
    HRESULT QuitPanelApp(unsigned int) override { return S_OK; }
    HRESULT SetPanelLaunchPending(BOOL bPending) override
    {
        m_bPanelPending = bPending;
        return S_OK;
    }
    HRESULT IsPanelLaunchPending() override { return m_bPanelPending ? S_OK : S_FALSE; }
    HRESULT SetHostPlayState(int hold) override
    {
        m_state.Set(kRewireHostPlayState, hold);
        return S_OK;
    }
    HRESULT SetIdleDrive(BOOL bDrive) override
    {
        // Only switching the drive on is counted; switching it off succeeds without a trace.
        if (bDrive)
            m_state.Count(kRewireIdleDrives);
        return S_OK;
    }

    // For the pins.
    LONG GetRate()
    {
        // Before the input is connected there is no format to ask, so the rate is 44100, the same
        // as in the type the output pins offer then.
        if (!m_pInput->IsConnected())
            return 44100;
        const auto* pwfx = reinterpret_cast<const WAVEFORMATEX*>(m_pInput->CurrentMediaType().Format());
        return pwfx != nullptr ? static_cast<LONG>(pwfx->nSamplesPerSec) : 44100;
    }
    int GetChannels()
    {
        if (!m_pInput->IsConnected())
            return 2;
        const auto* pwfx = reinterpret_cast<const WAVEFORMATEX*>(m_pInput->CurrentMediaType().Format());
        return pwfx != nullptr ? pwfx->nChannels : 2;
    }
    CTestSynthInput* Input() const { return m_pInput; }
    const std::vector<CTestSynthOutput*>& Outputs() const { return m_outputs; }
    LONG GetBufferFramesHint() { return std::max<LONG>(m_state.QueryImpl(kBufferFrames, 0), 0); }

    // Renders one input buffer to all the connected outputs. The first error is what the caller
    // gets, but it does not stop the other outputs from being served.
    HRESULT Process(IMediaSample* pSample)
    {
        m_state.Count(kReceives);
        BYTE* pData = nullptr;
        if (FAILED(pSample->GetPointer(&pData)) || pData == nullptr)
            return E_POINTER;
        const int nChannels = GetChannels();
        const LONG lRate = GetRate();
        // Four bytes a float for each channel: 8192 bytes of stereo are 1024 frames.
        const LONG lFrames = pSample->GetActualDataLength() / (4 * nChannels);
        REFERENCE_TIME tStart = 0, tStop = 0;
        LONGLONG llPosition = m_llNextPosition;
        // The sample's time, in units of 100 ns, decides the position; without one the buffer
        // follows the last. Rounding matters because such times are often cut short: 1024 frames
        // at 44100 come as 232199, which converts back to 1023.998, and truncation would give
        // 1023.
        if (SUCCEEDED(pSample->GetTime(&tStart, &tStop)))
            llPosition = static_cast<LONGLONG>(std::llround(static_cast<double>(tStart) * lRate / 10000000.0));
        // Moved on before rendering, so live input and Stop arriving from now on take the end of
        // this buffer as the next position.
        m_llNextPosition = llPosition + lFrames;
        HRESULT hrFirst = S_OK;
        // The further outputs get copies of the input first; output 0 takes the input itself.
        for (int k = static_cast<int>(m_outputs.size()) - 1; k >= 0; --k)
        {
            CTestSynthOutput* pOut = m_outputs[k];
            if (!pOut->IsConnected())
                continue;
            IMediaSample* pTarget = pSample;
            // AddSignal changes its buffer in place, and for output 0 that buffer is pSample
            // itself. Output 0 therefore has to come last, or its tones would be copied to the
            // other outputs.
            if (k > 0)
            {
                pTarget = nullptr;
                HRESULT hr = pOut->GetDeliveryBuffer(&pTarget, nullptr, nullptr, 0);
                if (FAILED(hr) || pTarget == nullptr)
                {
                    // An output without a buffer is left out of this round. Its error is kept,
                    // unless an earlier one is already held.
                    if (SUCCEEDED(hrFirst))
                        hrFirst = FAILED(hr) ? hr : E_FAIL;
                    continue;
                }
                BYTE* pCopy = nullptr;
                pTarget->GetPointer(&pCopy);
                const LONG cb = std::min(pSample->GetActualDataLength(), pTarget->GetSize());
                std::memcpy(pCopy, pData, static_cast<size_t>(cb));
                pTarget->SetActualDataLength(cb);
                if (SUCCEEDED(pSample->GetTime(&tStart, &tStop)))
                    pTarget->SetTime(&tStart, &tStop);
                pTarget->SetDiscontinuity(pSample->IsDiscontinuity() == S_OK);
            }
            BYTE* pOutData = nullptr;
            pTarget->GetPointer(&pOutData);
            AddSignal(reinterpret_cast<float*>(pOutData), nChannels, lFrames, llPosition, k, lRate);
            HRESULT hr = pOut->Deliver(pTarget);
            if (FAILED(hr) && SUCCEEDED(hrFirst))
                hrFirst = hr;
            // Only the buffers fetched above are released here; pSample belongs to the caller.
            if (k > 0)
                pTarget->Release();
        }
        // Slots are freed only after all outputs are rendered, since they share one pool. This
        // also clears ended notes of outputs that are not connected.
        FinishNotes(llPosition + lFrames);
        return hrFirst;
    }

private:
    static std::u16string ToText(int n)
    {
        std::u16string s;
        std::string a = std::to_string(n);
        for (char c : a)
            s += static_cast<char16_t>(c);
        return s;
    }
    // Clears the caller's pointer as well as refusing, so that a caller who ignores the result
    // does not use a stale list.
    static HRESULT NoList(INivoNameList** pp)
    {
        if (pp != nullptr)
            *pp = nullptr;
        return E_NOTIMPL;
    }

    LONGLONG TickToSample(LONG lTick)
    {
        if (m_pConverter != nullptr)
        {
            NivoTime t{};
            t.format = NIVO_TIME_TICKS;
            t.ticks = lTick;
            if (SUCCEEDED(m_pConverter->ConvertTime(&t, NIVO_TIME_SAMPLES)))
                return t.samples;
        }
        // Without a usable converter 1920 ticks make a second: tick 960 at 44100 is sample 22050.
        return std::llround(static_cast<double>(lTick) * GetRate() / 1920.0);
    }

    // Patches, controllers and RPN or NRPN changes are only recorded; notes alone affect the
    // audio. Kinds not handled here are ignored.
    void OnEvent(const NivoEvent& e)
    {
        if (e.lKind == NIVO_PATCH)
        {
            m_state.Count(kPatchEvents);
            // The mask keeps the channel inside the 16 entries of the two arrays.
            m_state.m_alPatch[e.bChannel & 15].store(e.patch.bPatch);
            m_state.m_alBank[e.bChannel & 15].store(e.patch.nBank);
            return;
        }
        if (e.lKind == NIVO_CONTROLLER)
        {
            m_state.Count(kControllerEvents);
            // Number and value share one counter: controller 7 with value 100 is recorded as 7 *
            // 256 + 100 = 1892.
            m_state.Set(kLastController, (LONG{e.controller.bNumber} << 8) | e.controller.bValue);
            return;
        }
        if (e.lKind == NIVO_RPN || e.lKind == NIVO_NRPN)
        {
            m_state.Set(e.lKind == NIVO_RPN ? kLastRpn : kLastNrpn, (LONG{e.rpn.wNumber} << 16) | e.rpn.wValue);
            return;
        }
        if (e.lKind != NIVO_NOTE)
            return;
        // Recorded before the velocity check, so a note with velocity 0 is counted too, though it
        // never sounds and its buffer start and frame stay -1.
        const int nRecord = m_state.AddNote(e.lTime, e.note.bKey, e.note.bVelocity);
        DWORD dwDuration = 0;
        // The duration is copied byte by byte, which works whatever alignment the field has inside
        // the event.
        std::memcpy(&dwDuration, reinterpret_cast<const BYTE*>(&e) + offsetof(NivoEvent, note.dwDuration), sizeof(dwDuration));
        if (e.note.bVelocity == 0 || m_outputs.empty())
            return;
        // Both ends are converted from ticks, so the length follows the converter's time map. This
        // is done before the spin flag is taken, because the converter is the host's code and the
        // rendering thread would spin for as long as it ran.
        const LONGLONG llOn = TickToSample(e.lTime);
        const LONGLONG llOff = TickToSample(e.lTime + static_cast<LONG>(dwDuration));
        CSpinLock lock(m_spin);
        for (Note& n : m_notes)
        {
            if (n.bUsed)
                continue;
            n = Note{llOn, llOff, e.note.bVelocity / 254.0f, TonePeriod(e.note.bKey, GetRate()),
                     static_cast<int>(e.bChannel % m_outputs.size()), true, nRecord};
            return;
        }
    }

    void AddSignal(float* pData, int nChannels, LONG lFrames, LONGLONG llPosition, int nOutput, LONG)
    {
        // The level is a constant added to every float of this output, so a test can tell the
        // outputs apart by their offset even with no note playing. At 0 the input passes
        // unchanged.
        const float fLevel = m_state.GetLevelImpl(nOutput);
        if (fLevel != 0.0f)
        {
            for (LONG i = 0; i < lFrames * nChannels; ++i)
                pData[i] += fLevel;
        }
        CSpinLock lock(m_spin);
        for (Note& n : m_notes)
        {
            if (!n.bUsed || n.nOutput != nOutput)
                continue;
            // The note is cut to this buffer: one from 1000 to 3000 in a buffer from 1024 to 2048
            // plays samples 1024 to 2047 here. If the two do not overlap, llFrom is not below llTo
            // and nothing is added.
            const LONGLONG llFrom = std::max(n.llOn, llPosition);
            const LONGLONG llTo = std::min(n.llOff, llPosition + lFrames);
            if (n.nRecord >= 0 && llFrom < llTo)
            {
                // Reported once, with the first buffer that has a sample of the note; clearing the
                // number keeps later buffers from overwriting it. A note whose start lies before
                // the buffer is recorded at frame 0.
                m_state.NoteSounded(n.nRecord, llPosition, static_cast<LONG>(llFrom - llPosition));
                n.nRecord = -1;
            }
            for (LONGLONG s = llFrom; s < llTo; ++s)
            {
                // The phase counts from the note's own start, not from the buffer's, so the wave
                // runs on unbroken over buffer borders and matches ExpectedToneSample for the same
                // count.
                const LONGLONG k = s - n.llOn;
                const float v = (k % n.lPeriod) < n.lPeriod / 2 ? n.fAmplitude : -n.fAmplitude;
                for (int c = 0; c < nChannels; ++c)
                    pData[(s - llPosition) * nChannels + c] += v;
            }
        }
    }

    // Frees notes that ended by llEnd, including ones that came too late to sound at all. A held
    // live note stays, as its open end lies beyond any buffer.
    void FinishNotes(LONGLONG llEnd)
    {
        CSpinLock lock(m_spin);
        for (Note& n : m_notes)
        {
            if (n.bUsed && n.llOff <= llEnd)
                n.bUsed = false;
        }
    }

    // The base class is built before this member, so the constructor passes it only the address.
    CCritSec m_csFilter;
    CTestState m_state;
    BOOL m_bRewire;
    CTestSynthInput* m_pInput = nullptr;
    std::vector<CTestSynthOutput*> m_outputs;
    std::vector<std::u16string> m_names;
    INivoTimeConverter* m_pConverter = nullptr;
    // Guards m_notes between the calls that add or end notes and the thread that renders them.
    CSpin m_spin;
    Note m_notes[kMaxNotes];
    // Where the last buffer ended: the start of live notes, the limit Stop compares with, and the
    // position of a buffer that carries no time.
    LONGLONG m_llNextPosition = 0;
    std::string m_device;
    BOOL m_bPanelPending = FALSE;
};

CTestSynthInput::CTestSynthInput(CTestSynth* pSynth, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(u"CTestSynthInput", pSynth, pLock, phr, u"In"), m_pSynth(pSynth)
{
}

HRESULT CTestSynthInput::Receive(IMediaSample* pSample)
{
    // Anything but S_OK from the base, S_FALSE during a flush included, means the sample is not to
    // be processed, and goes back to the caller unchanged.
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK)
        return hr;
    return m_pSynth->Process(pSample);
}

HRESULT CTestSynthInput::EndOfStream()
{
    // One input feeds several outputs, so each connected one is told that the stream has ended.
    // Their results do not change the answer.
    for (CTestSynthOutput* p : m_pSynth->Outputs())
    {
        if (p->IsConnected())
            p->DeliverEndOfStream();
    }
    return S_OK;
}

HRESULT CTestSynthInput::BeginFlush()
{
    for (CTestSynthOutput* p : m_pSynth->Outputs())
    {
        if (p->IsConnected())
            p->DeliverBeginFlush();
    }
    return CBaseInputPin::BeginFlush();
}

HRESULT CTestSynthInput::EndFlush()
{
    for (CTestSynthOutput* p : m_pSynth->Outputs())
    {
        if (p->IsConnected())
            p->DeliverEndFlush();
    }
    return CBaseInputPin::EndFlush();
}

CTestSynthOutput::CTestSynthOutput(CTestSynth* pSynth, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBaseOutputPin(u"CTestSynthOutput", pSynth, pLock, phr, pName), m_pSynth(pSynth)
{
}

HRESULT CTestSynthOutput::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    // With the input connected, its type is the only one offered: Process hands the input's own
    // buffer to output 0 and copies it unconverted for the rest, so both sides must agree.
    if (m_pSynth->Input()->IsConnected())
    {
        *pmt = m_pSynth->Input()->CurrentMediaType();
        return S_OK;
    }
    return MakeFloatType(pmt, 44100);
}

HRESULT CTestSynthOutput::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    // What the allocator has is kept (it may be the host's shared one); an empty one is sized.
    ALLOCATOR_PROPERTIES request{};
    pAlloc->GetProperties(&request);
    const LONG lFrames = std::max<LONG>(m_pSynth->GetBufferFramesHint(), 1024);
    request.cBuffers = std::max<LONG>(request.cBuffers, 1);
    // An allocator that already has a size keeps it. An empty one gets room for stereo float
    // frames, 8 bytes each, and 32 bytes more: 1024 frames give 8224 bytes.
    request.cbBuffer = std::max<LONG>(request.cbBuffer, request.cbBuffer > 0 ? 0 : lFrames * 8 + 32);
    request.cbAlign = std::max<LONG>(request.cbAlign, pProps != nullptr ? std::max<LONG>(pProps->cbAlign, 16) : 16);
    ALLOCATOR_PROPERTIES actual{};
    return pAlloc->SetProperties(&request, &actual);
}

// ---------------------------------------------------------------------------------------------
// The gain effect (and the one whose pins refuse every type).

class CTestGain : public CTransInPlaceFilter, public IPersistStream, public IBufferFrames, public ITestPlugIn,
                  public IMediaParams, public IMediaParamInfo
{
public:
    CTestGain(REFCLSID clsid, BOOL bRefuse, HRESULT* phr)
        : CTransInPlaceFilter(u"CTestGain", nullptr, clsid, phr), m_state(1, 0.5f), m_bRefuse(bRefuse)
    {
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IPersistStream)
            return GetInterface(static_cast<IPersistStream*>(this), ppv);
        if (riid == IID_IBufferFrames)
            return GetInterface(static_cast<IBufferFrames*>(this), ppv);
        if (riid == IID_ITestPlugIn)
            return GetInterface(static_cast<ITestPlugIn*>(this), ppv);
        TEST_PLUGIN_MEDIA_PARAMS_QI
        return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    // The filter base and IPersistStream both bring in GetClassID; this one override serves both
    // and uses the id given to the constructor.
    HRESULT GetClassID(CLSID* pClsid) override { return CBaseFilter::GetClassID(pClsid); }

    // With m_bRefuse the object can be created, but no type gets through, so a test can reach the
    // failure at connection time.
    HRESULT CheckInputType(const CMediaType* pmt) override { return m_bRefuse ? VFW_E_TYPE_NOT_ACCEPTED : CheckFloatAudio(pmt); }
    HRESULT Transform(IMediaSample* pSample) override
    {
        m_state.Count(kReceives);
        BYTE* pData = nullptr;
        if (FAILED(pSample->GetPointer(&pData)) || pData == nullptr)
            return E_POINTER;
        // Read once, so a level changed during the call takes effect from the next buffer and not
        // in the middle of this one.
        const float fGain = m_state.GetLevelImpl(0);
        auto* pFloats = reinterpret_cast<float*>(pData);
        // Counts floats, not frames: each is scaled alike, so the number of channels does not
        // matter.
        const LONG n = pSample->GetActualDataLength() / 4;
        for (LONG i = 0; i < n; ++i)
            pFloats[i] *= fGain;
        return S_OK;
    }

    HRESULT SetBufferFrames(LONG lFrames) override
    {
        m_state.Set(kBufferFrames, lFrames);
        return S_OK;
    }
    TEST_PLUGIN_COMMON_METHODS
    void SetTranspose(LONG) override {}
    TEST_PLUGIN_MEDIA_PARAMS_METHODS

private:
    CTestState m_state;
    BOOL m_bRefuse;
};

// ---------------------------------------------------------------------------------------------
// The MIDI effect: notes transposed, everything else passed on.

class CTestTransposer : public CUnknown, public INivoEventFilter, public IPersistStream, public ITestPlugIn
{
public:
    // Not a filter with pins but a plain COM object, so it builds on CUnknown and has to answer
    // IPersist and the class id itself.
    explicit CTestTransposer(HRESULT* phr) : CUnknown(u"CTestTransposer", nullptr, phr), m_state(1, 0.0f) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_INivoEventFilter)
            return GetInterface(static_cast<INivoEventFilter*>(this), ppv);
        if (riid == IID_IPersistStream || riid == IID_IPersist)
            return GetInterface(static_cast<IPersistStream*>(this), ppv);
        if (riid == IID_ITestPlugIn)
            return GetInterface(static_cast<ITestPlugIn*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT GetClassID(CLSID* pClsid) override
    {
        if (pClsid == nullptr)
            return E_POINTER;
        *pClsid = CLSID_TestTransposer;
        return S_OK;
    }

    HRESULT Connect(IUnknown* pHost) override
    {
        m_state.Count(kConnects);
        // The transposer needs nothing from the host, but like the synth it takes over the
        // reference passed in and must give it back.
        if (pHost != nullptr)
            pHost->Release();
        return (m_state.m_dwFailures & kFailConnect) != 0 ? E_FAIL : S_OK;
    }
    HRESULT Disconnect() override
    {
        m_state.Count(kDisconnects);
        return S_OK;
    }
    HRESULT OnStart(LONG lTick, INivoEventQueue*) override
    {
        m_state.Count(kStarts);
        m_state.Set(kLastStartTick, lTick);
        return S_OK;
    }
    HRESULT OnLoop(LONG, LONG, INivoEventQueue*) override
    {
        m_state.Count(kLoops);
        return S_OK;
    }
    HRESULT OnStop(LONG lTick, INivoEventQueue*) override
    {
        m_state.Count(kStops);
        m_state.Set(kLastStopTick, lTick);
        return S_OK;
    }
    // Copies the input queue to the output queue in the same order. The local copy of the event is
    // changed, so the input queue keeps the original keys.
    HRESULT OnEvents(LONG, LONG, INivoEventQueue* pInput, INivoEventQueue* pOutput) override
    {
        m_state.Count(kEventCalls);
        LONG lCount = 0;
        if (pInput == nullptr || pOutput == nullptr || FAILED(pInput->GetCount(&lCount)))
            return E_POINTER;
        for (LONG i = 0; i < lCount; ++i)
        {
            NivoEvent e{};
            if (FAILED(pInput->GetAt(i, &e)))
                continue;
            if (e.lKind == NIVO_NOTE)
            {
                m_state.Count(kNotes);
                // The key is held within MIDI's 0 to 127: 120 raised by 12 gives 127, not 132.
                e.note.bKey = static_cast<BYTE>(std::clamp<LONG>(e.note.bKey + m_lTranspose, 0, 127));
            }
            pOutput->Add(&e);
        }
        return S_OK;
    }
    HRESULT OnInput(INivoDataQueue*, INivoDataQueue*) override { return S_OK; }

    TEST_PLUGIN_COMMON_METHODS
    void SetTranspose(LONG l) override { m_lTranspose = l; }

private:
    CTestState m_state;
    // In semitones, an octave up unless a test sets it. It is not part of the state that Save
    // writes.
    LONG m_lTranspose = 12;
};

// ---------------------------------------------------------------------------------------------
// Factories and registration.

template <int N>
CUnknown* NewSynth(LPUNKNOWN, HRESULT* phr)
{
    static const CLSID* const kIds[] = {nullptr, &CLSID_TestSynth1, &CLSID_TestSynth2, &CLSID_TestSynth3, &CLSID_TestSynth4};
    // 65 is picked out before the table is indexed, because kIds ends at 4. Entry 0 is a filler,
    // so N must be 1 to 4 or 65; another count needs a class id here and an entry in kEntries.
    const CLSID& clsid = N == 65 ? CLSID_TestSynth65 : *kIds[N];
    auto* p = new (std::nothrow) CTestSynth(clsid, N, FALSE, phr);
    if (p == nullptr)
        *phr = E_OUTOFMEMORY;
    return p;
}

CUnknown* NewRewire(LPUNKNOWN, HRESULT* phr)
{
    auto* p = new (std::nothrow) CTestSynth(CLSID_Tethra, 2, TRUE, phr);
    if (p == nullptr)
        *phr = E_OUTOFMEMORY;
    return p;
}

CUnknown* NewGain(LPUNKNOWN, HRESULT* phr)
{
    auto* p = new (std::nothrow) CTestGain(CLSID_TestGain, FALSE, phr);
    if (p == nullptr)
        *phr = E_OUTOFMEMORY;
    return p;
}

CUnknown* NewRefusing(LPUNKNOWN, HRESULT* phr)
{
    auto* p = new (std::nothrow) CTestGain(CLSID_TestRefusingEffect, TRUE, phr);
    if (p == nullptr)
        *phr = E_OUTOFMEMORY;
    return p;
}

CUnknown* NewTransposer(LPUNKNOWN, HRESULT* phr)
{
    auto* p = new (std::nothrow) CTestTransposer(phr);
    if (p == nullptr)
        *phr = E_OUTOFMEMORY;
    return p;
}

// The class is registered and has a factory, but no object ever comes out of it. This is how a
// test gets a plug-in that is listed and cannot be created.
CUnknown* NewFailing(LPUNKNOWN, HRESULT* phr)
{
    *phr = E_FAIL;
    return nullptr;
}

// Decides under which registry key a class is listed. None means that it can be created by its id
// but is listed nowhere.
enum class Kind
{
    Synth,
    Effect,
    MidiEffect,
    None,
};

struct Entry
{
    CFactoryTemplate factory;
    Kind kind;
};

// Registering and revoking both walk this table, so one new line here adds a double to both. It is
// static because the factories are made from its entries and are used long after the loop.
const Entry kEntries[] = {
    {{u"Test Synth 1", &CLSID_TestSynth1, &NewSynth<1>, nullptr, nullptr}, Kind::Synth},
    {{u"Test Synth 2", &CLSID_TestSynth2, &NewSynth<2>, nullptr, nullptr}, Kind::Synth},
    {{u"Test Synth 3", &CLSID_TestSynth3, &NewSynth<3>, nullptr, nullptr}, Kind::Synth},
    {{u"Test Synth 4", &CLSID_TestSynth4, &NewSynth<4>, nullptr, nullptr}, Kind::Synth},
    {{u"Test Synth 65", &CLSID_TestSynth65, &NewSynth<65>, nullptr, nullptr}, Kind::Synth},
    {{u"Test ReWire", &CLSID_Tethra, &NewRewire, nullptr, nullptr}, Kind::None},
    {{u"Test Gain", &CLSID_TestGain, &NewGain, nullptr, nullptr}, Kind::Effect},
    {{u"Test Refusing", &CLSID_TestRefusingEffect, &NewRefusing, nullptr, nullptr}, Kind::Effect},
    {{u"Test Transposer", &CLSID_TestTransposer, &NewTransposer, nullptr, nullptr}, Kind::MidiEffect},
    {{u"Test Failing Synth", &CLSID_TestFailingSynth, &NewFailing, nullptr, nullptr}, Kind::Synth},
    {{u"Test Failing Effect", &CLSID_TestFailingEffect, &NewFailing, nullptr, nullptr}, Kind::Effect},
};

// How many registrations are open. It is a plain int, so registering and revoking belong on one
// thread.
int g_nRegistrations = 0;

std::u16string KeyOf(Kind kind, REFCLSID clsid, HKEY* phRoot)
{
    // A GUID in text form has 38 characters with its braces, so 40 leaves room for the terminator.
    WCHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    *phRoot = HKEY_CLASSES_ROOT;
    switch (kind)
    {
    case Kind::Synth:
        return std::u16string(u"NivoSoftSynths\\") + text;
    case Kind::Effect:
        return std::u16string(u"QuillanePlugIns\\") + text;
    case Kind::MidiEffect:
        *phRoot = HKEY_LOCAL_MACHINE;
        return std::u16string(u"Software\\Quillane Music Software\\MIDI Filters\\") + text;
    case Kind::None:
        break;
    }
    return std::u16string();
}
} // namespace

void SetNewInstanceFailures(DWORD dwFailures)
{
    g_dwNewInstanceFailures.store(dwFailures);
}

HRESULT RegisterTestPlugIns()
{
    // Registrations nest: every call raises the count, also one that answers S_FALSE, and needs
    // its own RevokeTestPlugIns. An error further down returns with the count raised, so the
    // revoke still takes out what had been registered.
    if (g_nRegistrations++ > 0)
        return S_FALSE;
    for (const Entry& e : kEntries)
    {
        IClassFactory* pFactory = nullptr;
        // The entry is passed as a table of one, so the factory made is for exactly this class.
        HRESULT hr = AMovieGetClassObject(&e.factory, 1, *e.factory.m_ClsID, IID_IClassFactory, reinterpret_cast<void**>(&pFactory));
        if (FAILED(hr))
            return hr;
        hr = MorvaneRegisterBuiltInClass(*e.factory.m_ClsID, pFactory);
        pFactory->Release();
        if (FAILED(hr))
            return hr;
        HKEY hRoot = nullptr;
        const std::u16string key = KeyOf(e.kind, *e.factory.m_ClsID, &hRoot);
        if (key.empty())
            continue;
        HKEY hKey = nullptr;
        // The key alone lists the class, its name ending in the class id; no values are written. A
        // key that cannot be created does not fail the registration.
        if (RegCreateKeyEx(hRoot, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) == ERROR_SUCCESS)
            RegCloseKey(hKey);
    }
    return S_OK;
}

void RevokeTestPlugIns()
{
    // Only the last revoke takes the classes and keys away; one too many does nothing.
    if (g_nRegistrations == 0 || --g_nRegistrations > 0)
        return;
    for (const Entry& e : kEntries)
    {
        MorvaneRevokeBuiltInClass(*e.factory.m_ClsID);
        HKEY hRoot = nullptr;
        const std::u16string key = KeyOf(e.kind, *e.factory.m_ClsID, &hRoot);
        if (!key.empty())
            RegDeleteKey(hRoot, key.c_str());
    }
}

// The pointer comes with a reference that the caller must release. Null means no object was given
// or it is not one of the doubles.
ITestPlugIn* QueryTest(IUnknown* pObject)
{
    ITestPlugIn* p = nullptr;
    if (pObject == nullptr || FAILED(pObject->QueryInterface(IID_ITestPlugIn, reinterpret_cast<void**>(&p))))
        return nullptr;
    return p;
}

// The length of one wave in whole samples. Key 69 is 440 Hz: 44100 / 440 = 100.2, rounded to 100.
// The minimum of 2 leaves one sample for each half of the wave.
LONG TonePeriod(int nKey, LONG lRate)
{
    const double frequency = 440.0 * std::pow(2.0, (nKey - 69) / 12.0);
    return std::max<LONG>(2, static_cast<LONG>(std::lround(lRate / frequency)));
}

// Sample n of a note, counted from its first, by the same rule as AddSignal; the two must change
// together. Key 69 at velocity 127 and 44100 gives 0.5 for n from 0 to 49 and -0.5 from 50 to 99.
// The input audio and the output's level are not included.
float ExpectedToneSample(int nKey, int nVelocity, LONGLONG n, LONG lRate)
{
    const LONG lPeriod = TonePeriod(nKey, lRate);
    const float a = nVelocity / 254.0f;
    return (n % lPeriod) < lPeriod / 2 ? a : -a;
}
} // namespace testplugins

/*
 * CArpRig ties a CArpeggiator to a CArpHost and owns the queues that OnEvents and OnInput work on.
 * Hold fills the input queue, Render hands it over with the first window and sorts the output into
 * notes written and input passed on, while Play sends a single live message. Save, Load, AsVersion
 * and WithTargets deal with presets instead: they move the image through a memory stream and
 * rewrite its chunk headers, so that a test can offer the arpeggiator an image in an older layout.
 */
#pragma once

// A rig for arpeggiator tests: a host with one tempo, one meter and a time converter, an
// arpeggiator connected to it, parameters set in the panel's units, notes held as pattern notes
// of the first window or played live, and the notes it writes collected window by window.

#include "CArpeggiator.h"
#include "ComApi.h"
#include "ComStream.h"
#include "CMediaParams.h"
#include "CNivoDataQueue.h"
#include "CNivoEventQueue.h"
#include "INivoMeterMap.h"
#include "INivoTempoMap.h"
#include "INivoTimeConverter.h"
#include "MedParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace arptest
{
// The arpeggiator's ".arp" image, and an image written back into it.
inline std::vector<BYTE> Save(CArpeggiator* pArp)
{
    // TRUE makes the stream free its memory on the last Release.
    IStream* pStream = nullptr;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    EXPECT_EQ(S_OK, pArp->ExchangePreset(pStream, TRUE));
    STATSTG stat{};
    pStream->Stat(&stat, STATFLAG_NONAME);
    std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    // Writing left the position at the end, so without going back to the start the Read below
    // would deliver nothing.
    LARGE_INTEGER zero{};
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    pStream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    pStream->Release();
    return bytes;
}

inline HRESULT Load(CArpeggiator* pArp, const std::vector<BYTE>& bytes)
{
    IStream* pStream = nullptr;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    ULONG written = 0;
    pStream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER zero{};
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    // The result goes back unchecked, so that a test can also expect an image to be refused.
    const HRESULT hr = pArp->ExchangePreset(pStream, FALSE);
    pStream->Release();
    return hr;
}

// The length at the head of a chunk counts its own 12-byte header. It is copied out because the
// offset need not be aligned for a ULONGLONG; 8 bytes must be available there.
inline ULONGLONG Length(const std::vector<BYTE>& b, size_t at)
{
    ULONGLONG v = 0;
    std::memcpy(&v, b.data() + at, sizeof(v));
    return v;
}

// The image as a program that knew only the versions up to v wrote it: the outer chunk keeps the
// sub-chunks 0..v (version 0 alone is written as a single chunk).
inline std::vector<BYTE> AsVersion(const std::vector<BYTE>& image, WORD v)
{
    // A header is an 8-byte length followed by a 4-byte tag with the version in its low word. The
    // image must be well formed and contain sub-chunks 0 to v, as lengths and indexes are used as
    // they stand. With sub-chunks of 40 and 20 bytes, subs becomes {12, 40}, {52, 20}; version 1
    // then gives 12 + 40 + 20 = 72 bytes, version 0 gives 12 + 28 = 40.
    const size_t kHeader = 12;
    std::vector<std::pair<size_t, size_t>> subs; // offset, length
    for (size_t at = kHeader; at + kHeader <= image.size();)
    {
        const size_t length = static_cast<size_t>(Length(image, at));
        subs.emplace_back(at, length);
        at += length;
    }
    std::vector<BYTE> out(kHeader);
    // Version 0 loses the header of its sub-chunk, because the outer header takes that place.
    if (v == 0)
        out.insert(out.end(), image.begin() + static_cast<std::ptrdiff_t>(subs[0].first + kHeader),
                   image.begin() + static_cast<std::ptrdiff_t>(subs[0].first + subs[0].second));
    else
        for (WORD i = 0; i <= v; ++i)
            out.insert(out.end(), image.begin() + static_cast<std::ptrdiff_t>(subs[i].first),
                       image.begin() + static_cast<std::ptrdiff_t>(subs[i].first + subs[i].second));
    // The length can only be filled in once the body is complete.
    const ULONGLONG total = out.size();
    std::memcpy(out.data(), &total, sizeof(total));
    DWORD tag = 0;
    std::memcpy(&tag, image.data() + 8, sizeof(tag));
    // Keeps the upper word of the tag and replaces the version: 0x00010003 with v = 1 becomes
    // 0x00010001.
    tag = (tag & 0xFFFF0000u) | v;
    std::memcpy(out.data() + 8, &tag, sizeof(tag));
    return out;
}

// The image with the automation targets given (stored in version 0's part).
inline std::vector<BYTE> WithTargets(const std::vector<BYTE>& image, const std::vector<DWORD>& targets)
{
    // In the single-chunk form the target count sits right behind the header, at offset 12. Only
    // these 4 bytes are replaced, so the image has to be one saved without targets. Two targets
    // put 12 bytes in their place, and the image grows by 8.
    std::vector<BYTE> v0 = AsVersion(image, 0);
    std::vector<DWORD> stored{static_cast<DWORD>(targets.size())};
    stored.insert(stored.end(), targets.begin(), targets.end());
    v0.erase(v0.begin() + 12, v0.begin() + 16);
    v0.insert(v0.begin() + 12, reinterpret_cast<const BYTE*>(stored.data()), reinterpret_cast<const BYTE*>(stored.data() + stored.size()));
    // The length in the header has to follow the new size.
    const ULONGLONG total = v0.size();
    std::memcpy(v0.data(), &total, sizeof(total));
    return v0;
}

// One tempo (beats per minute) and one meter; 960 ticks per quarter; 44,100 frames a second.
class CArpHost final : public INivoTempoMap, public INivoMeterMap, public INivoTimeConverter
{
public:
    // The exponent gives the beat unit as a power of two: 2 is a quarter, 3 an eighth. With
    // meterMap false, QueryInterface denies the meter map, which imitates a host without one.
    CArpHost(double bpm, LONG beats, LONG exponent, bool meterMap = true) : m_bpm(bpm), m_beats(beats), m_exponent(exponent), m_bMeter(meterMap) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        // IUnknown is answered with the tempo map's pointer each time, as COM identity requires.
        // Each cast matters because the three bases lie at different addresses within the object.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_INivoTempoMap))
            *ppv = static_cast<INivoTempoMap*>(this);
        else if (m_bMeter && IsEqualIID(riid, IID_INivoMeterMap))
            *ppv = static_cast<INivoMeterMap*>(this);
        else if (IsEqualIID(riid, IID_INivoTimeConverter))
            *ppv = static_cast<INivoTimeConverter*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    // Does not delete at zero, because the host lives as a member of the rig. The count starts at
    // 1 for that owner, and Refs lets a test look at it.
    ULONG Release() override { return static_cast<ULONG>(--m_cRef); }
    LONG Refs() const { return m_cRef; }

    // At 120 beats per minute 960 ticks last 500 ms. Both directions round to the nearest whole
    // number, so a round trip can shift: tick 1 is 0.52 ms, becomes 1 ms, and comes back as tick
    // 2.
    LONG TicksToMs(LONG tick) override { return static_cast<LONG>(std::llround(tick * 60000.0 / (960.0 * m_bpm))); }
    LONG MsToTicks(LONG ms) override { return static_cast<LONG>(std::llround(ms * 960.0 * m_bpm / 60000.0)); }
    LONG GetTicksPerQuarter() override { return 960; }
    LONG GetTempoIndexAt(LONG) override { return 0; }
    LONG GetTempoCount() override { return 1; }
    HRESULT GetTempoAt(LONG index, LONG* pTick, LONG* pTempo) override
    {
        if (index != 0)
            return E_INVALIDARG;
        *pTick = 0;
        *pTempo = static_cast<LONG>(std::lround(m_bpm * 100));
        return S_OK;
    }

    // In 4/4 a beat has 960 * 4 / 4 = 960 ticks and a measure 3840; in 6/8 they have 480 and 2880.
    LONG BeatTicks() const { return 960 * 4 / (1 << m_exponent); }
    LONG MeasureTicks() const { return BeatTicks() * m_beats; }
    HRESULT TicksToMbt(LONG tick, LONG* pMeasure, LONG* pBeat, LONG* pTick) override
    {
        // Rounds down for negative ticks too, so the rest within the measure is never negative.
        // Measures and beats count from 1, ticks from 0. In 4/4, tick -1 gives m = -1 and within =
        // 3839, which is measure 0, beat 4, tick 959; MbtToTicks turns that back into -1.
        const LONG m = tick >= 0 ? tick / MeasureTicks() : -((-tick + MeasureTicks() - 1) / MeasureTicks());
        const LONG within = tick - m * MeasureTicks();
        *pMeasure = m + 1;
        *pBeat = within / BeatTicks() + 1;
        *pTick = within % BeatTicks();
        return S_OK;
    }
    LONG MbtToTicks(LONG measure, LONG beat, LONG tick) override { return (measure - 1) * MeasureTicks() + (beat - 1) * BeatTicks() + tick; }
    LONG GetMeterIndexAt(LONG) override { return 0; }
    LONG GetMeterCount() override { return 1; }
    HRESULT GetMeterChangeAt(LONG index, LONG* pTick, LONG* pBeats, LONG* pExponent) override
    {
        if (index != 0)
            return E_INVALIDARG;
        *pTick = 0;
        *pBeats = m_beats;
        *pExponent = m_exponent;
        return S_OK;
    }

    HRESULT ConvertTime(NivoTime* t, LONG target) override
    {
        // Converts in place by way of seconds, which must be worked out before the format and the
        // values are overwritten. A format other than seconds or samples counts as ticks. At 120
        // beats per minute 480 ticks are 0.25 s, or 11025 samples.
        const double secondsPerTick = 60.0 / (960.0 * m_bpm);
        const double seconds = t->format == NIVO_TIME_SECONDS ? t->seconds
                               : t->format == NIVO_TIME_SAMPLES ? static_cast<double>(t->samples) / 44100.0
                                                                : t->ticks * secondsPerTick;
        t->format = target;
        t->samples = 0;
        if (target == NIVO_TIME_SECONDS)
            t->seconds = seconds;
        else if (target == NIVO_TIME_SAMPLES)
            t->samples = std::llround(seconds * 44100.0);
        else
            t->ticks = static_cast<LONG>(std::llround(seconds / secondsPerTick));
        return S_OK;
    }

private:
    double m_bpm;
    LONG m_beats;
    LONG m_exponent;
    bool m_bMeter;
    std::atomic<LONG> m_cRef{1};
};

struct Note
{
    LONG time;
    int key;
    int velocity;
    LONG length;
    // The default lets a test list just time, key, velocity and length for notes on channel 0.
    int channel = 0;
    bool operator==(const Note& o) const
    {
        return time == o.time && key == o.key && velocity == o.velocity && length == o.length && channel == o.channel;
    }
};

// GoogleTest prints notes this way when a comparison fails, for example {t0 k60 v127 l480 c0}. It
// finds the operator because it stands in the same namespace as Note.
inline std::ostream& operator<<(std::ostream& os, const Note& n)
{
    return os << "{t" << n.time << " k" << n.key << " v" << n.velocity << " l" << n.length << " c" << n.channel << "}";
}

// The length pattern notes are held for: long enough never to end within a test.
constexpr LONG kHeldLength = 10000000;

class CArpRig
{
public:
    explicit CArpRig(double bpm = 120.0, LONG beats = 4, LONG exponent = 2, bool meterMap = true) : m_host(bpm, beats, exponent, meterMap)
    {
        EXPECT_EQ(S_OK, CArpeggiator::CreateInstance(&arp));
        // The same rate that the host's ConvertTime uses, so that positions in samples and in
        // ticks agree.
        arp->SetSampleRate(44100);
        m_host.AddRef();
        EXPECT_EQ(S_OK, arp->Connect(static_cast<INivoTempoMap*>(&m_host)));
        arp->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&m_pParams));
        CNivoEventQueue::Create(nullptr, 256, &m_pIn);
        CNivoEventQueue::Create(nullptr, 256, &m_pOut);
        m_pLiveIn = CNivoDataQueue::Create();
        m_pLiveOut = CNivoDataQueue::Create();
        // Has to come after m_pParams is fetched, since Set works through it.
        Set(ARP_ENABLED, 1);
    }
    ~CArpRig()
    {
        m_pParams->Release();
        // Runs while m_host still exists, because members are destroyed only after this body.
        arp->Disconnect();
        arp->Release();
        m_pIn->Release();
        m_pOut->Release();
        m_pLiveIn->Release();
        m_pLiveOut->Release();
    }
    CArpRig(const CArpRig&) = delete;
    CArpRig& operator=(const CArpRig&) = delete;

    // A parameter in the panel's units (percent for Chord Mix, Gate and Flam).
    void Set(DWORD index, float value) { EXPECT_EQ(S_OK, m_pParams->SetParam(index, value)) << index; }
    IMediaParams* Params() { return m_pParams; }
    float Get(DWORD index)
    {
        // Stays 0 when GetParam fails without writing a value.
        float value = 0;
        m_pParams->GetParam(index, &value);
        return value;
    }

    // Pattern notes for the next window (held until kHeldLength, unless a length is given).
    void Hold(std::initializer_list<int> keys, LONG at = 0, int velocity = 127, LONG length = kHeldLength, int channel = 0)
    {
        for (int key : keys)
        {
            NivoEvent e{};
            e.lTime = at;
            e.bChannel = static_cast<BYTE>(channel);
            e.lKind = NIVO_NOTE;
            e.note.bKey = static_cast<BYTE>(key);
            e.note.bVelocity = static_cast<BYTE>(velocity);
            e.note.dwDuration = static_cast<DWORD>(length);
            m_pIn->Add(&e);
            // Remembered so that Render can tell this note from the arpeggiator's own when it
            // shows up in the output.
            m_inputs.push_back(Note{at, key, velocity, length, channel});
        }
    }
    // Live input through OnInput: note-on (velocity > 0) or note-off (velocity 0).
    HRESULT Play(int key, int velocity, int channel = 0)
    {
        // Both queues are emptied first, so LiveOut holds only what this call produced.
        m_pLiveIn->Clear();
        m_pLiveOut->Clear();
        // Packs a short MIDI message with the status in the lowest byte, then key and velocity.
        // Key 60 at velocity 100 on channel 0 gives 0x00643C90.
        NivoData d{0, static_cast<DWORD>((velocity > 0 ? 0x90 : 0x80) | channel) | (static_cast<DWORD>(key) << 8) |
                          (static_cast<DWORD>(velocity) << 16)};
        m_pLiveIn->Add(&d);
        return arp->OnInput(m_pLiveIn, m_pLiveOut);
    }
    CNivoDataQueue* LiveOut() { return m_pLiveOut; }

    void Start(LONG tick = 0) { arp->OnStart(tick, nullptr); }

    // Renders [from, to] in windows of the given ticks; the notes the arpeggiator wrote (the
    // passed-on input notes left out, see Passed).
    std::vector<Note> Render(LONG from, LONG to, LONG window = 480)
    {
        std::vector<Note> notes;
        for (LONG first = from; first <= to; first += window)
        {
            // Both ends of a window are inclusive, so the next one starts one tick later.
            // Rendering 0 to 1000 gives 0-479, 480-959 and the short window 960-1000; the window
            // length must be positive.
            const LONG last = std::min(to, first + window - 1);
            m_pOut->Clear();
            // lastResult keeps the result of the latest window only.
            lastResult = arp->OnEvents(first, last, m_pIn, m_pOut);
            // Emptied after each call, so held notes are delivered once, with the first window,
            // even if their time lies later.
            m_pIn->Clear();
            for (LONG i = 0; i < m_pOut->GetCount(); ++i)
            {
                NivoEvent e{};
                m_pOut->GetAt(i, &e);
                if (e.lKind != NIVO_NOTE)
                    continue;
                const Note n{e.lTime, e.note.bKey, e.note.bVelocity, static_cast<LONG>(e.note.dwDuration), e.bChannel};
                // An input note passed on keeps its time, key, length and channel.
                auto input = std::find_if(m_inputs.begin(), m_inputs.end(), [&](const Note& in) {
                    // Velocity is left out of the match, so a passed-on note is recognised even if
                    // its velocity differs, and passed records the output value.
                    return in.time == n.time && in.key == n.key && in.length == n.length && in.channel == n.channel;
                });
                if (input != m_inputs.end())
                {
                    // Each input note accounts for one output note; a further identical one counts
                    // as written by the arpeggiator.
                    m_inputs.erase(input);
                    passed.push_back(n);
                }
                else
                {
                    notes.push_back(n);
                }
            }
        }
        return notes;
    }

    // One window whose output is left in the queue (nothing collected, nothing allocated).
    HRESULT RenderWindow(LONG first, LONG last)
    {
        // Does not touch m_inputs, so notes held for this window stay listed there and a later
        // Render still compares its output with them.
        m_pOut->Clear();
        const HRESULT hr = arp->OnEvents(first, last, m_pIn, m_pOut);
        m_pIn->Clear();
        return hr;
    }

    // The keys of the notes, in order.
    static std::vector<int> Keys(const std::vector<Note>& notes)
    {
        std::vector<int> keys;
        for (const Note& n : notes)
            keys.push_back(n.key);
        return keys;
    }

    // Owned by the rig and released in its destructor; tests may call it directly but must not
    // release it.
    CArpeggiator* arp = nullptr;
    // Collects over successive Render calls and is not emptied between them.
    std::vector<Note> passed;
    HRESULT lastResult = S_OK;

private:
    CArpHost m_host;
    IMediaParams* m_pParams = nullptr;
    CNivoEventQueue* m_pIn = nullptr;
    CNivoEventQueue* m_pOut = nullptr;
    CNivoDataQueue* m_pLiveIn = nullptr;
    CNivoDataQueue* m_pLiveOut = nullptr;
    std::vector<Note> m_inputs; // input notes not seen on the output yet
};
} // namespace arptest

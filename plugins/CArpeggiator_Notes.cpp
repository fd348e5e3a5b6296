// The arpeggiator's render path: the render pass, the held notes, the step grid and the notes it
// writes. Render rules: see engine/README.md.

#include "CArpeggiator.h"

#include "CMediaParams.h"
#include "INivoEventQueue.h"
#include "RenderCheck.h"
#include "SoundActivity.h"

namespace
{
// A pool entry with this tick has no due time. ReleaseDue() therefore compares for equality with
// it and does not treat it as a time.
constexpr LONG kLatched = CArpReleasePool::kLatched;

// Step lengths by Rate, in quarter notes (numerator, denominator); Rate 0 is one measure.
const LONG kRateQuarters[22][2] = {
    {4, 1}, {3, 1}, {2, 1}, {4, 3}, {3, 2}, {1, 1}, {2, 3}, {3, 4}, {1, 2}, {1, 3}, {3, 8},
    {1, 4}, {1, 6}, {3, 16}, {1, 8}, {1, 12}, {3, 32}, {1, 16}, {1, 24}, {3, 64}, {1, 32}, {1, 48},
};

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// A key above the keyboard folds into its top octave, a negative one into the lowest.
int WrapKey(int key)
{
    if (key >= 128)
    {
        // 108 and 120 are multiples of 12, so the note name is kept: key 128 leaves 8 and becomes
        // 116, key 132 leaves 0 and becomes 120.
        const int m = key % 12;
        return m > 7 ? m + 108 : m + 120;
    }
    if (key < 0)
        return (-key) % 12;
    return key;
}

// The same for a key moved by a step's transpose.
int WrapTransposed(int key)
{
    if (key >= 128)
    {
        const int m = (key % 127) % 12;
        return m > 7 ? m + 108 : m + 120;
    }
    if (key < 0)
        return (-key) % 12;
    return key;
}

// Unlocks the note lock at the end of a scope.
class CNotesUnlock
{
public:
    // Takes no lock itself. Build it only after LockNotes() returned TRUE or after a plain Lock().
    explicit CNotesUnlock(CCritSecPtr& cs) : m_cs(cs) {}
    ~CNotesUnlock() { m_cs.Unlock(); }
    // A copy would unlock a second time.
    CNotesUnlock(const CNotesUnlock&) = delete;
    CNotesUnlock& operator=(const CNotesUnlock&) = delete;

private:
    CCritSecPtr& m_cs;
};
} // namespace

// ---------------------------------------------------------------- time

LONGLONG CArpeggiator::TicksToSamples(LONG ticks)
{
    // The converter is asked first. The tempo map steps in when there is none or it fails, and
    // with neither the result is 0.
    if (m_pConverter != nullptr)
    {
        NivoTime t{};
        t.format = NIVO_TIME_TICKS;
        t.ticks = ticks;
        if (SUCCEEDED(m_pConverter->ConvertTime(&t, NIVO_TIME_SAMPLES)))
            return t.samples;
    }
    // The cast comes before the multiplication, so the product is 64 bits wide. At 44100 Hz, 500
    // ms give 22050 samples.
    if (m_pTempoMap != nullptr)
        return static_cast<LONGLONG>(m_pTempoMap->TicksToMs(ticks)) * m_pParams->GetSampleRate() / 1000;
    return 0;
}

LONG CArpeggiator::SamplesToTicks(LONGLONG samples)
{
    if (m_pConverter != nullptr)
    {
        NivoTime t{};
        t.format = NIVO_TIME_SAMPLES;
        t.samples = samples;
        if (SUCCEEDED(m_pConverter->ConvertTime(&t, NIVO_TIME_TICKS)))
            return t.ticks;
    }
    // The rate is checked because it is the divisor here. At 44100 Hz, 22050 samples give 500 ms.
    if (m_pTempoMap != nullptr && m_pParams->GetSampleRate() > 0)
        return m_pTempoMap->MsToTicks(static_cast<LONG>(samples * 1000 / m_pParams->GetSampleRate()));
    return 0;
}

// ---------------------------------------------------------------- locking and the transport

BOOL CArpeggiator::LockNotes()
{
    // The render pass must not wait for another thread, so it only tries the lock, and its callers
    // have to cope with FALSE. Elsewhere the call waits and returns TRUE.
    if (IsInRender())
        return m_csNotes.TryLock();
    m_csNotes.Lock();
    return TRUE;
}

// Call with the note lock held. The exchange takes and clears both requests in one go. Bit 1 is a
// stop and bit 2 a start. The stop runs first, so that with both set the grid of the start is the
// one that remains.
void CArpeggiator::ApplyPendingTransport()
{
    const LONG pending = m_pendingTransport.exchange(0);
    if (pending & 1)
        StopLocked(m_pendingStopTick.load());
    if (pending & 2)
        StartLocked(m_pendingStartTick.load());
}

void CArpeggiator::StartLocked(LONG tick)
{
    m_stepIndex = 0;
    // One tick more than a step before the start, so NextStepTime() finds the old grid run out and
    // places the first step anew. With a start at 960 and a step of 240 this is 719, and 719 + 240
    // falls short of 960.
    m_nextStep = tick - m_stepLength - 1;
}

void CArpeggiator::StopLocked(LONG tick)
{
    // Latched notes go too, and nothing latches again. ClearNotes() then resets whatever live keys
    // still hold.
    ReleaseDue(tick, TRUE, TRUE);
    ClearNotes();
    m_nextStep = tick - (m_stepLength + 1);
}

HRESULT CArpeggiator::OnStart(LONG tick, INivoEventQueue*)
{
    if (!LockNotes())
    {
        // The tick is stored before its bit is set, so a render pass that sees the bit also finds
        // the tick. The OR keeps a stop that is still waiting.
        m_pendingStartTick.store(tick);
        m_pendingTransport.fetch_or(2);
        return S_OK;
    }
    CNotesUnlock unlock(m_csNotes);
    StartLocked(tick);
    return S_OK;
}

HRESULT CArpeggiator::OnStop(LONG tick, INivoEventQueue*)
{
    if (!LockNotes())
    {
        m_pendingStopTick.store(tick);
        // A plain store, not an OR: a start still waiting from before this stop is dropped.
        m_pendingTransport.store(1);
        return S_OK;
    }
    CNotesUnlock unlock(m_csNotes);
    // This stop takes effect now, so requests parked earlier must not run after it.
    m_pendingTransport.store(0);
    StopLocked(tick);
    return S_OK;
}

HRESULT CArpeggiator::Stop()
{
    return OnStop(0, nullptr);
}

HRESULT CArpeggiator::OnLoop(LONG loopStart, LONG loopEnd, INivoEventQueue*)
{
    if (!LockNotes())
        return S_OK; // the grid carries on from where it stands
    CNotesUnlock unlock(m_csNotes);
    // Notes with a release time end at the loop end, or become latched ones if latch is on. Notes
    // already latched play on through the loop.
    ReleaseDue(loopEnd, TRUE, FALSE);
    const LONG L = m_stepLength;
    // If the next step falls on or past the loop end, the grid moves back by the loop's length and
    // keeps its phase. With a loop from 0 to 3840, a step of 240 and the last step at 3700, the
    // next step comes at 100. Otherwise the next step is set on the loop start.
    if (m_nextStep < loopEnd && m_nextStep + L >= loopEnd)
        m_nextStep -= loopEnd - loopStart;
    else
        m_nextStep = loopStart - L;
    return S_OK;
}

// ---------------------------------------------------------------- held notes

void CArpeggiator::AddHeld(int key, int velocity, int channel)
{
    CArpNoteInfo& note = m_keys[key];
    // holdCount counts the presses of one key, m_heldCount the keys that are down. A repeated
    // press moves the key to the end of the press order, so a key stands in the order list at most
    // once.
    if (note.holdCount > 0)
    {
        RemoveFromOrder(key);
        ++note.holdCount;
    }
    else
    {
        note.holdCount = 1;
        ++m_heldCount;
    }
    note.velocity = static_cast<BYTE>(velocity);
    note.channel = static_cast<BYTE>(channel & 0x0F);
    AppendToOrder(key);
}

void CArpeggiator::RemoveFromOrder(int key)
{
    for (int i = 0; i < m_orderCount; ++i)
    {
        if (m_orderKey[i] == key)
        {
            // Closes the gap in both arrays alike. They are parallel, and the press order of the
            // remaining keys must not change.
            for (int j = i; j + 1 < m_orderCount; ++j)
            {
                m_order[j] = m_order[j + 1];
                m_orderKey[j] = m_orderKey[j + 1];
            }
            --m_orderCount;
            return;
        }
    }
}

void CArpeggiator::AppendToOrder(int key)
{
    CArpNoteInfo& note = m_keys[key];
    // Press numbers only grow until ResetWalk() runs with no key held, so m_order stays sorted in
    // ascending order.
    note.order = m_nextPress++;
    m_order[m_orderCount] = note.order;
    m_orderKey[m_orderCount] = static_cast<BYTE>(key);
    ++m_orderCount;
}

void CArpeggiator::SchedulePending(LONG tick, int key, int channel)
{
    CArpReleasePool::Entry evicted{};
    // When Add() hands back an evicted entry, nothing would release that note later. It is
    // released at once, without latching, which also keeps this call from scheduling again.
    if (m_pending.Add(tick, static_cast<BYTE>(key), static_cast<BYTE>(channel), &evicted))
        ReleaseHeld(evicted.key, evicted.channel, FALSE);
}

void CArpeggiator::ReleaseHeld(int key, int channel, BOOL bMayLatch)
{
    // With latch on, the release becomes a latched entry in the pool. The hold count stays as it
    // is, so the key keeps sounding until that entry is taken out.
    if (bMayLatch && m_params.latch)
    {
        SchedulePending(kLatched, key, channel);
        return;
    }
    CArpNoteInfo& note = m_keys[key];
    // A release for a key that is not held, such as one arriving after ClearNotes(), changes
    // nothing.
    if (note.holdCount <= 0)
        return;
    RemoveFromOrder(key);
    --note.holdCount;
    if (note.holdCount == 0)
    {
        note.Release(static_cast<BYTE>(key));
        --m_heldCount;
        // m_lastKey must not go on naming a key that is no longer held.
        if (m_lastKey == key)
            m_lastKey = -1;
        return;
    }
    // Still held by another press: it moves to the end of the press order.
    if (note.velocity == 0)
        note.velocity = 100;
    AppendToOrder(key);
}

// With bAll, entries are released whatever their tick, the latched ones only if bWithLatched is
// set as well. Without bAll, those due up to and including tick are released, and they may latch
// again.
void CArpeggiator::ReleaseDue(LONG tick, BOOL bAll, BOOL bWithLatched)
{
    if (bAll)
    {
        // Take out in tick order; what re-latches goes behind and is not taken again.
        int nLeft = m_pending.GetCount();
        int i = 0;
        while (nLeft-- > 0 && i < m_pending.GetCount())
        {
            const CArpReleasePool::Entry e = m_pending.At(i);
            if (e.tick == kLatched && !bWithLatched)
            {
                ++i;
                continue;
            }
            m_pending.RemoveAt(i);
            ReleaseHeld(e.key, e.channel, !bWithLatched);
        }
    }
    while (m_pending.GetCount() > 0)
    {
        const CArpReleasePool::Entry e = m_pending.At(0);
        // Relies on the pool keeping its entries in tick order with latched ones last: the first
        // entry that is not due ends the search. Notes that latch again in this loop are stopped
        // by the second test.
        if (e.tick > tick || e.tick == kLatched)
            break;
        m_pending.RemoveAt(0);
        ReleaseHeld(e.key, e.channel, TRUE);
    }
    if (!m_params.latch)
    {
        // Latch is off: latched notes go.
        for (int i = 0; i < m_pending.GetCount();)
        {
            const CArpReleasePool::Entry e = m_pending.At(i);
            if (e.tick != kLatched)
            {
                ++i;
                continue;
            }
            // i stays where it is, as the next entry moves into this place.
            m_pending.RemoveAt(i);
            ReleaseHeld(e.key, e.channel, FALSE);
        }
    }
    // With no key left, the next chord begins at the pattern's first step.
    if (!AnyHeld())
        m_stepIndex = 0;
}

void CArpeggiator::ReplaceLatchedChord()
{
    // Call before the new note is added. The old chord gives way only if latch is on, no live key
    // is down and the pool holds nothing but latched notes.
    if (!m_params.latch || m_keysDown != 0 || m_bReplacedChord || m_pending.IsEmpty() || !m_pending.HasOnlyLatched())
        return;
    // Done at most once per window, as OnEvents() clears the flag. Otherwise a second note of the
    // new chord could throw out a first one that has already latched.
    m_bReplacedChord = TRUE;
    while (m_pending.GetCount() > 0)
    {
        const CArpReleasePool::Entry e = m_pending.At(0);
        m_pending.RemoveAt(0);
        ReleaseHeld(e.key, e.channel, FALSE);
    }
    if (!AnyHeld())
        m_stepIndex = 0;
}

int CArpeggiator::ScaleInputVelocity(int velocity) const
{
    // Below the middle the input notes fade out: a mix of 0.25 turns velocity 100 into 50, and 0
    // silences them. GenerateSteps() fades the arpeggio in the same way above the middle, so at
    // 0.5 both are at full level.
    if (m_params.chordMix < 0.5f)
        return static_cast<int>(m_params.chordMix * static_cast<float>(velocity) * 2.0f);
    return velocity;
}

void CArpeggiator::ScanInput(LONG, INivoEventQueue* pIn, INivoEventQueue* pOut)
{
    LONG count = 0;
    if (FAILED(pIn->GetCount(&count)))
        return;
    for (LONG i = 0; i < count; ++i)
    {
        NivoEvent e{};
        if (FAILED(pIn->GetAt(i, &e)))
            continue;
        if (e.lKind == NIVO_NOTE)
        {
            const int key = e.note.bKey & 0x7F;
            if (m_params.enabled && IsInputChannel(e.bChannel))
            {
                if (m_params.latch)
                {
                    // Notes ending by this note's start must latch first, or ReplaceLatchedChord()
                    // would still see them as sounding. A note that ends at 960 thus gives way to
                    // one that starts at 960.
                    ReleaseDue(e.lTime, FALSE, FALSE);
                    ReplaceLatchedChord();
                }
                // The key is held with the velocity as played. The scaling below touches only the
                // copy that is passed on.
                AddHeld(key, e.note.bVelocity, e.bChannel);
                const DWORD duration = e.note.dwDuration;
                SchedulePending(static_cast<LONG>(e.lTime + static_cast<LONG>(duration)), key, e.bChannel);
            }
            e.note.bVelocity = static_cast<BYTE>(ScaleInputVelocity(e.note.bVelocity));
        }
        // Input passes through: events of other kinds unchanged, notes with their scaled velocity.
        pOut->Add(&e);
    }
}

void CArpeggiator::ResetWalk()
{
    // 255 lies above the keys 0 to 127, so it stands for no key.
    m_low = m_high = 255;
    m_lower = m_upper = 255;
    m_nextPress = 1;
    m_lastKey = -1;
    m_lastPress = 1;
    m_bDirection = 1;
    m_bEnd = 0;
    const int shape = m_params.shape;
    // These shapes begin in the top octave, the others in the first.
    m_octave = (shape == 2 || shape == 4 || shape == 6) ? m_params.octaves : 1;
}

void CArpeggiator::DrainLive()
{
    // Runs before the new keys are read, so that their press numbers start from 1 again.
    if (!AnyHeld())
        ResetWalk();
    NivoData record{};
    while (m_ring.Pop(&record))
    {
        // Status, key and velocity sit in the three low bytes: 0x00643C90 is a note-on on channel
        // 0 for key 60 with velocity 100.
        const int status = static_cast<int>(record.dwMessage & 0xFF);
        const int key = static_cast<int>((record.dwMessage >> 8) & 0x7F);
        const int velocity = static_cast<int>((record.dwMessage >> 16) & 0x7F);
        const int channel = status & 0x0F;
        if ((status & 0xF0) == 0x90 && velocity > 0)
        {
            // Must come before m_keysDown is raised, as a latched chord is replaced only while no
            // live key is down.
            ReplaceLatchedChord();
            AddHeld(key, velocity, channel);
            ++m_keysDown;
        }
        else if ((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90)
        {
            // A note-on with velocity 0 also lands here, since MIDI counts it as a note-off.
            ReleaseHeld(key, channel, TRUE);
            // A note-off may come without its note-on, for instance after ClearNotes() dropped it.
            // The count must not fall below 0.
            if (m_keysDown > 0)
                --m_keysDown;
        }
    }
}

void CArpeggiator::ClearNotes()
{
    // Live messages still waiting are thrown away, or they would bring keys back after the stop.
    NivoData record{};
    while (m_ring.Pop(&record))
    {
    }
    m_pending.Clear();
    for (int i = 0; i < 128; ++i)
        m_keys[i].Reset(static_cast<BYTE>(i));
    m_heldCount = 0;
    m_orderCount = 0;
    ResetWalk();
    m_octave = 1;
    m_keysDown = 0;
}

BOOL CArpeggiator::HasHeldNotes()
{
    // Waits for the lock whichever thread calls, unlike LockNotes().
    m_csNotes.Lock();
    CNotesUnlock unlock(m_csNotes);
    return AnyHeld() || !m_pending.IsEmpty();
}

// ---------------------------------------------------------------- the step grid

LONG CArpeggiator::ComputeStepLength(LONG tick)
{
    const LONG tpq = m_pTempoMap != nullptr ? m_pTempoMap->GetTicksPerQuarter() : 960;
    const int rate = Clamp(m_params.rate, 0, 21);
    LONGLONG length = 0;
    if (rate == 0)
    {
        LONG beats = 4;
        LONG exponent = 2;
        if (m_pMeterMap != nullptr)
        {
            LONG at = 0;
            if (FAILED(m_pMeterMap->GetMeterChangeAt(m_pMeterMap->GetMeterIndexAt(tick), &at, &beats, &exponent)) || exponent < 0 ||
                exponent > 6 || beats < 1)
            {
                beats = 4;
                exponent = 2;
            }
        }
        // The exponent is the power of two of the beat's note value. In 6/8 it is 3, so 960 ticks
        // per quarter give 960 * 6 * 4 / 8 = 2880.
        length = static_cast<LONGLONG>(tpq) * beats * 4 / (1LL << exponent);
    }
    else
    {
        // With 960 ticks per quarter, rate 10 gives 960 * 3 / 8 = 360.
        length = static_cast<LONGLONG>(tpq) * kRateQuarters[rate][0] / kRateQuarters[rate][1];
    }
    // At least 1: the step loops advance by this length and PlaceOnGrid() divides by it.
    return length < 1 ? 1 : static_cast<LONG>(length);
}

LONG CArpeggiator::NextStepTime(LONG u)
{
    // m_nextStep holds the tick of the last step, not of the coming one. That step still lasts its
    // old length, so L is read before the new length is computed.
    const LONG L = m_stepLength;
    m_stepLength = ComputeStepLength(u);
    LONG N = m_nextStep;
    // The position has jumped back behind the last step, so a step is due at once. With the last
    // step at 960, L 240 and u 480, N becomes 240 and the result is 480.
    if (N >= u)
        N = u - L;
    if (N + L >= u)
        return N + L;
    // Placed on the bar's grid: the grid continues from there, also when the step lies beyond
    // this window (else the next window would continue from the old step with the new length).
    const LONG T = PlaceOnGrid(u);
    m_nextStep = T - m_stepLength;
    return T;
}

LONG CArpeggiator::PlaceOnGrid(LONG u)
{
    const LONG S = m_stepLength;
    const LONG tpq = m_pTempoMap != nullptr ? m_pTempoMap->GetTicksPerQuarter() : 960;
    if (m_pMeterMap == nullptr)
    {
        // No bars to align to: steps on multiples of the step (of the beat for longer steps).
        const LONG grid = (S > tpq && m_params.rate != 0) ? tpq : S;
        if (S <= tpq)
        {
            // Rounds down for negative ticks too, so within is never negative: u = -1 gives beat
            // -1 and, at 960 ticks per quarter, 959 within it.
            const LONG beat = u >= 0 ? u / tpq : -((-u + tpq - 1) / tpq);
            const LONG within = u - beat * tpq;
            // Rounds up to the next step within the beat. For u = 1000 and a step of 240, 40
            // becomes 240 and the result 1200. A step that would reach the next beat starts on
            // that beat instead.
            const LONG raised = (within + S - 1) / S * S;
            return raised >= tpq ? (beat + 1) * tpq : beat * tpq + raised;
        }
        return u >= 0 ? (u + grid - 1) / grid * grid : u;
    }
    LONG measure = 1, beat = 1, tick = 0;
    if (FAILED(m_pMeterMap->TicksToMbt(u, &measure, &beat, &tick)))
        return u;
    if (S > tpq)
    {
        // Measure-long steps wait for the next bar line unless u is already on one. Other steps
        // longer than a beat go to the next beat.
        if (m_params.rate == 0 && (tick != 0 || beat > 1))
        {
            ++measure;
            beat = 1;
            tick = 0;
        }
        else if (tick != 0)
        {
            ++beat;
            tick = 0;
        }
    }
    else if (tick != 0)
    {
        // With a step of 360, tick 400 becomes 720. Tick 800 would become 1080, past a beat of
        // 960, and goes to the next beat's start.
        tick = (tick + S - 1) / S * S;
        if (tick >= tpq)
        {
            ++beat;
            tick = 0;
        }
    }
    return m_pMeterMap->MbtToTicks(measure, beat, tick);
}

// ---------------------------------------------------------------- writing notes

void CArpeggiator::WriteNote(INivoEventQueue* pOut, LONG start, LONG length, int key, int velocity)
{
    NivoEvent e{};
    e.lTime = start;
    e.lKind = NIVO_NOTE;
    e.note.bKey = static_cast<BYTE>(key);
    e.note.bVelocity = static_cast<BYTE>(velocity);
    // A note lasts at least one tick.
    e.note.dwDuration = static_cast<DWORD>(length < 1 ? 1 : length);
    // Read once, so the whole loop goes by the same value even if another thread switches it.
    const BOOL bAll = m_bAllOut.load(std::memory_order_relaxed);
    for (int channel = 0; channel < kChannels; ++channel)
    {
        if (bAll || m_outFlags[channel].load(std::memory_order_relaxed) != 0)
        {
            e.bChannel = static_cast<BYTE>(channel);
            pOut->Add(&e);
        }
    }
}

void CArpeggiator::WriteKey(INivoEventQueue* pOut, LONG start, LONG stepLength, LONG gateLength, int key, int velocity, BOOL bFlam)
{
    if (bFlam && m_params.flam > 0.0f)
    {
        // The key is struck twice. With a step of 240, a gate of 120 and flam 0.25, a note of 30
        // ticks sounds at the start and one of 90 ticks 60 ticks later.
        LONG grace = static_cast<LONG>(m_params.flam * static_cast<float>(gateLength));
        if (grace < 1)
            grace = 1;
        const LONG offset = static_cast<LONG>(static_cast<float>(stepLength) * m_params.flam);
        WriteNote(pOut, start, grace, key, velocity);
        WriteNote(pOut, start + offset, gateLength == grace ? 1 : gateLength - grace, key, velocity);
        return;
    }
    WriteNote(pOut, start, gateLength, key, velocity);
}

HRESULT CArpeggiator::GenerateSteps(LONG firstTick, LONG lastTick, INivoEventQueue* pOut)
{
    if (!AnyHeld())
        return S_FALSE;
    // The octave range may have been reduced since the last step.
    if (m_octave > m_params.octaves)
        m_octave = m_params.octaves;
    LONG T = NextStepTime(firstTick);
    if (T > lastTick)
        return S_FALSE;
    const float factor = m_params.chordMix > 0.5f ? 2.0f * (1.0f - m_params.chordMix) : 1.0f;
    const int shape = Clamp(m_params.shape, 0, 13);
    while (T <= lastTick)
    {
        // Keys that end at or before this step must be gone before one is picked.
        ReleaseDue(T, FALSE, FALSE);
        const size_t nRecords = m_steps.size();
        const ArpStep* pRecord = nRecords > 0 ? &m_steps[static_cast<size_t>(m_stepIndex) % nRecords] : nullptr;
        int key = 64;
        int velocity = 127;
        // A record with velocity 0 is a rest: the shape is not asked for a key, so the walk does
        // not move on.
        if (shape != 0 && (pRecord == nullptr || pRecord->velocity != 0))
        {
            int held = -1;
            // The releases above may have taken the last key. The step index and m_nextStep then
            // stay at the last step made.
            if (!PickByShape(shape, &held))
                break;
            velocity = m_keys[held].velocity;
            key = WrapKey(held + (m_octave - 1) * 12);
        }
        LONG S = m_stepLength;
        if (pRecord != nullptr)
        {
            velocity = pRecord->velocity;
            key = WrapTransposed(key + pRecord->transpose);
            // Only the note grows longer. The grid still advances by m_stepLength, so such a note
            // can overlap the steps that follow.
            S *= pRecord->length < 1 ? 1 : pRecord->length;
        }
        LONG start = T;
        if (m_params.swing && (m_stepIndex & 1) != 0)
        {
            // Every odd step starts later and is shortened by the same amount, so its end stays
            // put. For S = 240 and a swing of 0.5, d is 80: the step starts 80 ticks late and is
            // 160 long.
            const LONG d = static_cast<LONG>(m_swing.load(std::memory_order_relaxed) * static_cast<float>(2 * S / 3));
            start += d;
            S -= d;
        }
        // The tick without swing is stored, as the next step is counted from the straight grid.
        m_nextStep = T;
        LONG G = static_cast<LONG>(m_params.gate * static_cast<float>(S));
        if (G < 1)
            G = 1;
        int V = static_cast<int>(static_cast<double>(m_params.velocity) * velocity / 127.0);
        if (factor < 1.0f)
            V = static_cast<int>(factor * static_cast<float>(V));
        if (V != 0)
        {
            const BOOL bFlam = pRecord == nullptr || pRecord->flam != 0;
            if (shape != 0)
            {
                WriteKey(pOut, start, S, G, Clamp(key + m_params.pitch, 0, 127), V, bFlam);
            }
            else
            {
                const std::vector<ArpStep>* pChord =
                    m_chords.empty() ? nullptr : &m_chords[static_cast<size_t>(m_stepIndex) % m_chords.size()];
                // Shape 0 plays all held keys at once. Where the step has a chord list, each held
                // key is sounded with each of its transposes.
                for (int held = LowestHeld(); held >= 0; held = HeldAbove(held))
                {
                    if (pChord == nullptr || pChord->empty())
                    {
                        WriteKey(pOut, start, S, G, Clamp(WrapTransposed(held) + m_params.pitch, 0, 127), V, bFlam);
                        continue;
                    }
                    for (const ArpStep& entry : *pChord)
                        WriteKey(pOut, start, S, G, Clamp(WrapTransposed(held + entry.transpose) + m_params.pitch, 0, 127), V, bFlam);
                }
            }
        }
        m_prevShape = shape;
        m_stepIndex = (m_stepIndex + 1) % (m_patternLength < 1 ? 1 : m_patternLength);
        T += m_stepLength;
    }
    return S_OK;
}

// ---------------------------------------------------------------- the render pass

HRESULT CArpeggiator::OnEvents(LONG firstTick, LONG lastTick, INivoEventQueue* pIn, INivoEventQueue* pOut)
{
    if (pIn == nullptr || pOut == nullptr)
        return E_POINTER;
    if (!LockNotes())
    {
        // Whoever holds the notes may be changing them: the stopped pass keeps coming here.
        m_busyWindows.fetch_add(1, std::memory_order_relaxed);
        NoteSoundActivity();
        return S_FALSE;
    }
    CNotesUnlock unlock(m_csNotes);
    // Must come before the notes are touched: a stop parked here would otherwise clear keys that
    // this window has just added.
    ApplyPendingTransport();
    // Held notes (latched ones too) and pending releases step on between their notes, also
    // through stretches of silence: while there are any, the stopped render pass keeps calling.
    struct CBusyNote
    {
        CArpeggiator& arp;
        // busy is declared after unlock and so destroyed before it. The notes are thus read under
        // the lock, whichever return is taken.
        ~CBusyNote()
        {
            if (arp.AnyHeld() || !arp.m_pending.IsEmpty())
                NoteSoundActivity();
        }
    } busy{*this};

    const LONGLONG firstSample = TicksToSamples(firstTick);
    HRESULT hr = m_pParams->UpdateValuesAt(firstSample);
    if (FAILED(hr))
        return hr;
    ReadParams();
    if (!m_params.enabled)
    {
        m_bDisabled = TRUE;
        return S_FALSE;
    }
    if (m_bDisabled)
    {
        // On the first window after being switched on again, notes left from before are dropped.
        m_bDisabled = FALSE;
        StopLocked(0);
        m_keysDown = 0;
    }
    m_bReplacedChord = FALSE;
    // Releases from before this window go first. One due exactly at firstTick waits for
    // ScanInput() or the first step.
    ReleaseDue(firstTick - 1, FALSE, FALSE);
    ScanInput(firstTick, pIn, pOut);
    DrainLive();

    const LONGLONG lastSample = TicksToSamples(lastTick);
    m_changePoints.clear();
    hr = m_pParams->GetChangePoints(firstSample, lastSample, &m_changePoints);
    if (FAILED(hr))
        return hr;
    LONG current = firstTick;
    LONGLONG currentSample = firstSample;
    for (LONGLONG point : m_changePoints)
    {
        m_pParams->UpdateValuesAt(currentSample);
        ReadParams();
        // Points that do not move forward, such as duplicates, make no piece of their own.
        if (point <= currentSample || current > lastTick || !m_params.enabled)
            continue;
        LONG t = point >= lastSample ? lastTick : SamplesToTicks(point);
        if (t > lastTick)
            t = lastTick;
        if (t > current)
        {
            GenerateSteps(current, t, pOut);
            // GenerateSteps() includes its last tick, so the next piece starts one later and no
            // step is made twice.
            current = t + 1;
            currentSample = TicksToSamples(current);
        }
    }
    if (current <= lastTick)
    {
        // Without change points the values read at the window's start still hold.
        if (current != firstTick || !m_changePoints.empty())
        {
            m_pParams->UpdateValuesAt(currentSample);
            ReadParams();
        }
        if (m_params.enabled)
            GenerateSteps(current, lastTick, pOut);
    }
    return S_OK;
}

HRESULT CArpeggiator::GenerateEvents(std::vector<NivoEvent>* pEvents, LONG firstTick, LONG lastTick)
{
    if (pEvents == nullptr)
        return E_POINTER;
    if (!LockNotes())
        return S_FALSE;
    CNotesUnlock unlock(m_csNotes);
    m_pParams->UpdateValuesAt(TicksToSamples(firstTick));
    ReadParams();
    if (!m_params.enabled || m_targets.empty())
        return S_FALSE;
    // The stored grid stays as it is.
    const LONG savedNext = m_nextStep;
    const LONG savedLength = m_stepLength;
    // A local copy: this call looks ahead and must not advance the pattern for the render pass.
    LONG index = m_stepIndex;
    LONG T = NextStepTime(firstTick);
    HRESULT hr = S_OK;
    if (T > lastTick)
        hr = S_FALSE;
    while (hr == S_OK && T <= lastTick)
    {
        LONG start = T;
        // The same delay GenerateSteps() gives odd steps, so these events fall together with the
        // notes.
        if (m_params.swing && (index & 1) != 0)
            start += static_cast<LONG>(m_swing.load() * static_cast<float>(2 * m_stepLength / 3));
        m_pParams->UpdateValuesAt(TicksToSamples(start));
        for (DWORD target : m_targets)
        {
            // The render pass never grows the list: what does not fit its room is not made.
            if (pEvents->size() >= pEvents->capacity())
                break;
            NivoEvent e{};
            e.lTime = start;
            e.lKind = NIVO_AUTOMATION;
            e.automation.lParam = static_cast<LONG>(target);
            e.automation.fValue = 0.0f;
            pEvents->push_back(e);
        }
        index = (index + 1) % (m_patternLength < 1 ? 1 : m_patternLength);
        T += m_stepLength;
    }
    // NextStepTime() may have changed both fields.
    m_nextStep = savedNext;
    m_stepLength = savedLength;
    return hr;
}

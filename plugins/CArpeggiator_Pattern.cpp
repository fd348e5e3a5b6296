// The arpeggiator's step pattern: taking a pattern over, turning a MIDI pattern into a step
// pattern, and the step records and chord lists the note engine plays. [ui]

#include "CArpeggiator.h"

#include "CCritSecLock.h"
#include "CMediaParams.h"
#include "CPattern.h"

#include <algorithm>
#include <new>

namespace
{
const LONG kStep = CArpeggiator::kStepTicks;

// The nearest multiple of a step (halves upward).
LONG RoundToStep(LONG ticks)
{
    // The negative branch is there because division cuts toward zero. If a step were 48 ticks, 24
    // would give 48 and -24 would give 0.
    const LONG steps = ticks >= 0 ? (ticks + kStep / 2) / kStep : -((-ticks + kStep / 2 - 1) / kStep);
    return steps * kStep;
}

// The nearest multiple of a step, halves downward (an event half a step in stays at the start).
LONG RoundEventToStep(LONG ticks)
{
    // If a step were 48 ticks, 24 would give 0 and -24 would give -48.
    const LONG steps = ticks >= 0 ? (ticks + kStep / 2 - 1) / kStep : -((-ticks + kStep / 2) / kStep);
    return steps * kStep;
}
} // namespace

void CArpeggiator::BuildSteps(CPattern* pPattern, std::vector<ArpStep>* pSteps, std::vector<std::vector<ArpStep>>* pChords,
                              LONG* plRefKey)
{
    pSteps->clear();
    pChords->clear();
    *plRefKey = 60;
    if (pPattern == nullptr)
        return;
    CCritSecLock lock(pPattern->GetLock());
    const int nEvents = pPattern->GetEventCount();
    // The first event's key, if it is a note, is the reference from which all transposes are
    // counted. Otherwise 60 stays.
    if (nEvents > 0 && (*pPattern)[0].GetKind() == NIVO_NOTE)
        *plRefKey = (*pPattern)[0].note.bKey;
    // A pattern shorter than a step (a new, empty one) gives no records: every step plays.
    const LONG nSteps = pPattern->GetDuration() / kStep;
    if (nSteps <= 0)
        return;
    // Velocity 0 makes a step a rest until a note fills it.
    pSteps->assign(static_cast<size_t>(nSteps), ArpStep{0, 1, 0, 0});
    pChords->assign(static_cast<size_t>(nSteps), std::vector<ArpStep>());
    // -1 is below every key, so the first note of a step is always taken.
    std::vector<int> highest(static_cast<size_t>(nSteps), -1);
    for (int i = 0; i < nEvents; ++i)
    {
        const CNivoEvent& e = (*pPattern)[static_cast<size_t>(i)];
        if (e.GetKind() != NIVO_NOTE || e.GetTime() < 0)
            continue;
        const LONG j = e.GetTime() / kStep;
        if (j >= nSteps)
            continue;
        const DWORD duration = e.note.dwDuration;
        // With a reference key of 60, key 64 gives a transpose of 4. A note shorter than a step
        // gets length 0, which GenerateSteps() plays as one step.
        const ArpStep entry{static_cast<LONG>(e.note.bKey) - *plRefKey, static_cast<LONG>(duration / kStep), e.note.bVelocity, e.note.bFlam};
        (*pChords)[static_cast<size_t>(j)].push_back(entry);
        ArpStep& record = (*pSteps)[static_cast<size_t>(j)];
        // The chord list keeps every note, while the record has room for one: the highest, and
        // among equal keys the last.
        if (e.note.bKey >= highest[static_cast<size_t>(j)])
        {
            highest[static_cast<size_t>(j)] = e.note.bKey;
            record.transpose = entry.transpose;
            record.length = entry.length;
            record.velocity = entry.velocity;
        }
        // The flam flag of the step's last note.
        record.flam = entry.flam;
    }
    for (size_t j = 0; j < pChords->size(); ++j)
    {
        // Each step's list thus has at least one entry, here one without transpose.
        if ((*pChords)[j].empty())
            (*pChords)[j].push_back(ArpStep{0, 1, 0, 0});
    }
}

void CArpeggiator::ConvertMidiPattern(CPattern* pPattern)
{
    // Duration, swing and marker are read before the setters below overwrite them.
    const LONG duration = RoundToStep(pPattern->GetDuration() * 2);
    const BOOL bSwing = pPattern->GetSwing() != 0;
    // The -1 makes exact halves round downward, as RoundEventToStep() does for the events.
    const LONG marker = RoundToStep(pPattern->GetEditMarker() * 2 - 1);
    std::vector<CNivoEvent> converted;
    {
        CCritSecLock lock(pPattern->GetLock());
        converted.reserve(static_cast<size_t>(pPattern->GetEventCount()));
        for (int i = 0; i < pPattern->GetEventCount(); ++i)
        {
            // Works on copies, because the pattern is cleared before the converted events go in.
            CNivoEvent e = (*pPattern)[static_cast<size_t>(i)];
            e.SetTime(RoundEventToStep(e.GetTime() * 2));
            if (e.GetKind() == NIVO_NOTE)
            {
                const DWORD doubled = e.note.dwDuration * 2;
                // Rounded to whole steps, but never to none, so a very short note still fills one
                // step.
                DWORD steps = (doubled + kStep / 2) / kStep;
                if (steps < 1)
                    steps = 1;
                e.note.dwDuration = steps * kStep;
                e.note.bFlam = 0;
                e.note.bGate = static_cast<BYTE>(kStep);
            }
            converted.push_back(e);
        }
    }
    pPattern->SetType(PATTERN_STEP);
    // At least one step long, or BuildSteps() would make no records.
    pPattern->SetDuration(duration > 0 ? duration : kStep);
    pPattern->SetEditMarker(marker > 0 ? marker : 0);
    pPattern->SetSwing(bSwing ? 2 : 0);
    pPattern->SetStepMult(7);
    pPattern->SetStepMod(0);
    pPattern->SetStepGate(static_cast<BYTE>(kStep));
    pPattern->SetStepFlam(static_cast<BYTE>(kStep / 2));
    pPattern->Clear(FALSE, nullptr);
    for (const CNivoEvent& e : converted)
        pPattern->InsertEvent(e, FALSE, nullptr, FALSE, nullptr);
}

void CArpeggiator::SetParamsFromPattern(CPattern* pPattern)
{
    SetParamExternal(ARP_SWING, pPattern->GetSwing() != 0 ? 1.0f : 0.0f);
    SetParamExternal(ARP_GATE, static_cast<float>(pPattern->GetStepGate()) * 100.0f / static_cast<float>(kStep));
    SetParamExternal(ARP_FLAM, static_cast<float>(pPattern->GetStepFlam()) * 100.0f / static_cast<float>(kStep));
    const LONG m = pPattern->GetStepMult();
    // Each multiplier up moves the rate down by three, and the modifier shifts it by one:
    // multiplier 7 gives rate 14, or 15 with modifier 1 and 13 with modifier 2.
    LONG h = m == 5 ? 0 : (m - 5) * 3;
    // Multipliers below 5 all end at rate 20, with the modifier cleared in the pattern too.
    if (h < 0)
    {
        pPattern->SetStepMod(0);
        h = 0;
    }
    LONG rate = 20 - h;
    if (pPattern->GetStepMod() == 1)
        rate = 21 - h;
    else if (pPattern->GetStepMod() == 2)
        rate = 19 - h;
    SetParamExternal(ARP_RATE, static_cast<float>(std::clamp<LONG>(rate, 0, 21)));
}

HRESULT CArpeggiator::LoadPattern(CPattern* pPattern)
{
    if (pPattern == nullptr)
        return E_FAIL;
    if (pPattern->GetType() != PATTERN_MIDI && pPattern->GetType() != PATTERN_STEP)
        return E_INVALIDARG;
    // Converts in place, so the caller's pattern itself becomes a step pattern.
    if (pPattern->GetType() == PATTERN_MIDI)
        ConvertMidiPattern(pPattern);
    SetParamsFromPattern(pPattern);
    // If this fails, the old pattern stays in place and the arpeggiator is not switched on, though
    // the parameters above are already set.
    HRESULT hr = TakePattern(pPattern);
    if (FAILED(hr))
        return hr;
    SetParamExternal(ARP_ENABLED, 1.0f);
    NotifyParamsChanged();
    return S_OK;
}

HRESULT CArpeggiator::TakePattern(CPattern* pPattern)
{
    // The step records are built before the lock is taken and swapped in under it.
    std::vector<ArpStep> steps;
    std::vector<std::vector<ArpStep>> chords;
    LONG refKey = 60;
    try
    {
        BuildSteps(pPattern, &steps, &chords, &refKey);
    }
    catch (const std::bad_alloc&)
    {
        // Nothing has been changed yet, and pPattern still belongs to the caller.
        return E_OUTOFMEMORY;
    }
    CPattern* pOld = nullptr;
    {
        m_csNotes.Lock();
        // Held notes and the grid are cleared before the steps under them change.
        StopLocked(0);
        pOld = m_pPattern;
        m_pPattern = pPattern;
        m_stepIndex = 0;
        // At least 1, since the step index is taken modulo this length.
        m_patternLength = std::max<LONG>(1, pPattern->GetDuration() / kStep);
        // The old records move into the local vectors and are freed on return, after the lock is
        // released, which keeps the locked stretch short.
        m_steps.swap(steps);
        m_chords.swap(chords);
        m_refKey = refKey;
        m_csNotes.Unlock();
    }
    // The arpeggiator owns its pattern and destroys the old one outside the lock. Loading the same
    // pattern again must not destroy it.
    if (pOld != nullptr && pOld != pPattern)
        CPattern::Destroy(pOld);
    return S_OK;
}

HRESULT CArpeggiator::GetPattern(CPattern** ppPattern)
{
    if (ppPattern == nullptr)
        return E_INVALIDARG;
    // The lock covers only the reading of the pointer. The pattern stays the arpeggiator's, and
    // the next TakePattern() with another one destroys it, so the caller must neither free nor
    // keep it.
    m_csNotes.Lock();
    *ppPattern = m_pPattern;
    m_csNotes.Unlock();
    return *ppPattern != nullptr ? S_OK : E_FAIL;
}

/*
 * Moves the taken events by one common number of ticks. AskParameters turns the dialog's amount
 * and unit into ticks through ConvertToTicks and stores the shift, which Apply then limits per
 * pattern.
 */
#include "CProcessSlide.h"

#include "CCmdSlideProps.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "ProcessCommandDialogs.h"
#include "WinUser.h"

#include <algorithm>
#include <cstdlib>

HRESULT CProcessSlide::ConvertToTicks(int nAmount, int nUnits, LONG* plTicks)
{
    if (!plTicks || !m_pDocument)
        return E_POINTER;
    const long long llMagnitude = std::llabs(static_cast<long long>(nAmount));
    const int nSign = nAmount < 0 ? -1 : 1;
    long long ticks = 0;
    switch (nUnits)
    {
    case 0:
    {
        // The start of measure amount + 1 (the first tick of that measure); a negative amount
        // slides as many measures back.
        int nTicks = 0;
        // Measures count from 1, so a slide of 2 measures is the distance to the start of measure
        // 3.
        const long long llMeasure = std::min<long long>(llMagnitude + 1, 0x7FFFFFFF);
        m_pDocument->MbtToTicks(&nTicks, static_cast<int>(llMeasure), 1, 0);
        ticks = static_cast<long long>(nSign) * nTicks;
        break;
    }
    case 1:
        ticks = nAmount;
        break;
    case 2:
    {
        // Seconds are expressed as samples at a rate of 10000, so 3 becomes 30000; the clamp keeps
        // the product within the int parameter.
        const long long llSamples = std::clamp<long long>(static_cast<long long>(nAmount) * 10000, -0x7FFFFFFFLL, 0x7FFFFFFFLL);
        ticks = m_pDocument->GetLiveTempoMap().SamplesToTicks(static_cast<int>(llSamples), 10000);
        break;
    }
    case 3:
        // The magnitude is converted and the sign put back afterwards.
        ticks = static_cast<long long>(nSign) * m_pDocument->GetLiveTempoMap().FramesToTicks(llMagnitude, 1);
        break;
    default:
        return E_FAIL;
    }
    *plTicks = static_cast<LONG>(std::clamp<long long>(ticks, -0x7FFFFFFFLL, 0x7FFFFFFFLL));
    return S_OK;
}

int CProcessSlide::AskParameters()
{
    int nAmount = CCmdSlideProps::Amount();
    int nUnits = CCmdSlideProps::Units();
    if (GetProcessCommandDialogs().pfnSlide(&nAmount, &nUnits) != IDOK)
        return 1;
    // Stored before the conversion, so the next dialog opens with these values even if the
    // conversion fails.
    CCmdSlideProps::Amount() = nAmount;
    CCmdSlideProps::Units() = nUnits;
    LONG lTicks = 0;
    HRESULT hr = ConvertToTicks(nAmount, nUnits, &lTicks);
    if (FAILED(hr))
        return hr;
    // A shift that converts to no ticks ends like a cancel.
    if (lTicks == 0)
        return 1;
    m_lTicks = lTicks;
    return 0;
}

HRESULT CProcessSlide::Apply(CPattern* pPattern, BOOL bAllEvents)
{
    return ChangeTaken(pPattern, bAllEvents, [&](std::vector<CNivoEvent>& taken, LONG lStart, LONG) {
        // No event moves before tick 0.
        const long long shift = std::max<long long>(m_lTicks, -static_cast<long long>(lStart));
        // The limited shift is the same for the whole set, which keeps the spacing: -480 with
        // lStart at 200 moves everything by -200.
        for (CNivoEvent& e : taken)
            e.SetTime(static_cast<LONG>(std::min<long long>(e.GetTime() + shift, 0x7FFFFFFF)));
        return S_OK;
    });
}

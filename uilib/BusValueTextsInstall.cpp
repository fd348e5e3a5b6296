/*
 * Turns fader positions and pan values into text through short-lived property objects, and hands
 * the engine a table of those two functions.
 */
#include "BusValueTextsInstall.h"

#include "BusValueTexts.h"
#include "CPropDBFine.h"
#include "CPropPan.h"

namespace
{
    void FormatFaderDb(double dPosition, double dMin, double dMax, CString* pText)
    {
        CPropDBFine property(0.0, dMin, dMax);
        property.SetGainFromFader(dPosition);
        property.Format(pText);
    }

    void FormatPan(double dValue, double dLeft, double dRight, CString* pText)
    {
        CPropPan property(dValue, dLeft, dRight);
        property.Format(pText);
    }

    // Static storage, because InstallBusValueTexts passes on only its address.
    const BusValueTexts kTexts = {FormatFaderDb, FormatPan};
}

void InstallBusValueTexts()
{
    SetBusValueTexts(&kTexts);
}

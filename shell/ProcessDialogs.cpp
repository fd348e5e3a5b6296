// The process commands' parameter dialogs: each runs its dialog modally on the values given and
// writes them back on OK.

#include "ProcessDialogs.h"

#include "CEditSlideDlg.h"
#include "CGrooveQuantizeSettings.h"
#include "CLengthDlg.h"
#include "CScaleVelocityDlg.h"
#include "CTransposeDlg.h"
#include "ProcessCommandDialogs.h"

namespace
{
    int AskTranspose(int* pnAmount)
    {
        CTransposeDlg dlg;
        dlg.m_amount.m_nValue = *pnAmount;
        const int nResult = static_cast<int>(dlg.DoModal());
        // The caller's value changes only on IDOK; after any other result it is still what was
        // passed in.
        if (nResult == IDOK)
            *pnAmount = dlg.m_amount.m_nValue;
        return nResult;
    }

    int AskSlide(int* pnAmount, int* pnUnits)
    {
        // This dialog edits property objects through pointers instead of holding its own, so both
        // are declared before it and outlive it. They work on copies, which keeps the caller's
        // numbers untouched if the user cancels.
        CPropInt amount(*pnAmount);
        CPropEnum units(*pnUnits, 0, 3);
        CEditSlideDlg dlg(&amount, &units);
        const int nResult = static_cast<int>(dlg.DoModal());
        if (nResult == IDOK)
        {
            *pnAmount = amount.m_nValue;
            *pnUnits = units.m_nValue;
        }
        return nResult;
    }

    int AskLength(int* pnPercent, BOOL* pbStartTimes, BOOL* pbDurations)
    {
        CLengthDlg dlg;
        dlg.m_percent.m_nValue = *pnPercent;
        // BOOL may hold any nonzero value, so it is brought to exactly 1 or 0 for the dialog: a
        // flag passed as 5 goes in as 1 and, if left ticked, comes back as 1.
        dlg.m_startTimes.m_nValue = *pbStartTimes ? 1 : 0;
        dlg.m_durations.m_nValue = *pbDurations ? 1 : 0;
        const int nResult = static_cast<int>(dlg.DoModal());
        if (nResult == IDOK)
        {
            *pnPercent = dlg.m_percent.m_nValue;
            *pbStartTimes = dlg.m_startTimes.m_nValue != 0;
            *pbDurations = dlg.m_durations.m_nValue != 0;
        }
        return nResult;
    }

    int AskScaleVelocity(int* pnBegin, int* pnEnd, BOOL* pbPercentages)
    {
        CScaleVelocityDlg dlg;
        dlg.m_begin.m_nValue = *pnBegin;
        dlg.m_end.m_nValue = *pnEnd;
        dlg.m_percentages.m_nValue = *pbPercentages ? 1 : 0;
        const int nResult = static_cast<int>(dlg.DoModal());
        // All three values are written back together, so the caller never sees a new begin with an
        // old end.
        if (nResult == IDOK)
        {
            *pnBegin = dlg.m_begin.m_nValue;
            *pnEnd = dlg.m_end.m_nValue;
            *pbPercentages = dlg.m_percentages.m_nValue != 0;
        }
        return nResult;
    }
}

void InstallProcessDialogs(BOOL bInstall)
{
    // Starting from the hooks already set keeps any entry not assigned below; an empty structure
    // would wipe it. With bInstall FALSE the five entries become null, which takes the dialogs
    // away.
    ProcessCommandDialogs dialogs = GetProcessCommandDialogs();
    dialogs.pfnTranspose = bInstall ? &AskTranspose : nullptr;
    dialogs.pfnSlide = bInstall ? &AskSlide : nullptr;
    dialogs.pfnLength = bInstall ? &AskLength : nullptr;
    dialogs.pfnScaleVelocity = bInstall ? &AskScaleVelocity : nullptr;
    dialogs.pfnGrooveQuantize = bInstall ? &AskGrooveQuantize : nullptr;
    SetProcessCommandDialogs(&dialogs);
}

/*
 * Holds the process-wide state of groove quantize and runs its dialog. The settings, the two
 * chosen names and the loaded groove are function-local statics, created on first use and shared
 * by all callers. AskGrooveQuantize frees the old groove, runs the sheet on the shared settings,
 * loads the groove named by the two strings and copies the values into the caller's parameters.
 * The resolution functions convert between ticks and the names in the table.
 */
#include "CGrooveQuantizeSettings.h"

#include "CEditGrooveQuantizeDlg.h"
#include "CGrooveTemplate.h"
#include "CMvGenPropertySheet.h"
#include "CProcessCommand.h"
#include "CProcessGrooveQuantize.h"
#include "GrooveFiles.h"
#include "ResStrings.h"
#include "WinUser.h"

#include <memory>

namespace
{
    std::unique_ptr<CGrooveTemplate, GrooveDeleter>& CurrentGroove()
    {
        static std::unique_ptr<CGrooveTemplate, GrooveDeleter> s_pGroove;
        return s_pGroove;
    }
}

const GrooveResolutionName g_grooveResolutions[kGrooveResolutionCount] = {
    {1, u"Whole Note"},
    {2, u"Half Note"},
    {3, u"Half Note Triplet"},
    {4, u"Quarter Note"},
    {6, u"Quarter Note Triplet"},
    {8, u"Eighth Note"},
    {12, u"Eighth Note Triplet"},
    {16, u"Sixteenth Note"},
    {24, u"Sixteenth Note Triplet"},
    {32, u"Thirty-second Note"},
    {48, u"Thirty-second Note Triplet"},
};

CGrooveQuantizeSettings& GetGrooveQuantizeSettings()
{
    static CGrooveQuantizeSettings s_settings;
    return s_settings;
}

CString& GrooveFileName()
{
    static CString s_name;
    return s_name;
}

CString& GroovePatternName()
{
    static CString s_name;
    return s_name;
}

CGrooveTemplate* GetCurrentGroove()
{
    return CurrentGroove().get();
}

void SetCurrentGroove(CGrooveTemplate* pGroove)
{
    // Takes ownership and frees the previous groove, so pointers got earlier from GetCurrentGroove
    // become invalid.
    CurrentGroove().reset(pGroove);
}

// Names are tried first, then digits: "Eighth Note" gives 3840 / 8 = 480, " 240 " gives 240, and
// "12a" gives 0 because text is left over after the digits.
LONG ParseGrooveResolution(LPCWSTR pszText)
{
    const CString text(pszText ? pszText : u"");
    for (const GrooveResolutionName& r : g_grooveResolutions)
        if (text.CompareNoCase(r.pszName) == 0)
            return 3840 / r.nDivisor;
    // A whole number (spaces around it allowed).
    int i = 0;
    const int n = text.GetLength();
    while (i < n && text[i] == u' ')
        ++i;
    long long value = 0;
    int nDigits = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, ++nDigits)
    {
        value = value * 10 + (text[i] - u'0');
        // Checked after each digit, so value cannot overflow however long the text is; 2147483648
        // already gives 0.
        if (value > 0x7FFFFFFF)
            return 0;
    }
    while (i < n && text[i] == u' ')
        ++i;
    if (nDigits == 0 || i != n || value < 1)
        return 0;
    return static_cast<LONG>(value);
}

// The reverse of the name lookup: 160 ticks match divisor 24 and give index 8. The table's
// divisors all divide 3840 exactly, so no two names share a tick count.
int FindGrooveResolution(LONG lTicks)
{
    for (int i = 0; i < kGrooveResolutionCount; ++i)
        if (3840 / g_grooveResolutions[i].nDivisor == lTicks)
            return i;
    return -1;
}

int AskGrooveQuantize(GrooveQuantizeParams* pParams)
{
    // Done before the sheet opens, so after a cancel there is no current groove either.
    SetCurrentGroove(nullptr);
    CGrooveQuantizeSettings& settings = GetGrooveQuantizeSettings();
    {
        // The page is declared before the sheet so that it outlives it; both are gone before the
        // groove is loaded.
        CEditGrooveQuantizeDlg page(&settings);
        CMvGenPropertySheet sheet(LoadResString(CProcessCommand::kGrooveQuantize));
        sheet.AddPage(&page);
        if (sheet.DoModal() != IDOK)
            return IDCANCEL;
    }
    if (!GrooveFileName().IsEmpty() || !GroovePatternName().IsEmpty())
    {
        WCHAR path[MAX_PATH] = {};
        SetCurrentGroove(GrvLoadGroove(GrvMakePath(path, GrooveFileName()), GroovePatternName(), 960));
    }
    if (pParams)
    {
        // Only lent to the caller: the pointer holds until the next AskGrooveQuantize or
        // SetCurrentGroove.
        pParams->pGroove = GetCurrentGroove();
        pParams->nResolution = settings.Resolution.m_nValue;
        pParams->nSensitivity = settings.Sensitivity.m_nValue;
        pParams->nTimeStrength = settings.TimeStrength.m_nValue;
        pParams->nDurationStrength = settings.DurationStrength.m_nValue;
        pParams->nVelocityStrength = settings.VelocityStrength.m_nValue;
        pParams->nOutsideWindow = settings.OutsideWindow.m_nValue;
        // The setting has the opposite sense: IncludeOtherEvents 1 gives bOnlyNotes FALSE.
        pParams->bOnlyNotes = !settings.IncludeOtherEvents.m_nValue;
    }
    return IDOK;
}

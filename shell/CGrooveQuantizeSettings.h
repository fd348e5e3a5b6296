#pragma once

// CGrooveQuantizeSettings: the settings of groove quantize, one process-wide record of typed
// properties shared by every run of the command and its page, carrying the user's last choices
// from one use to the next (not saved). Beside it: the chosen groove file (relative to the
// groove folder), the chosen groove's name and the groove loaded for the last run.
// Ownership: the record and the loaded groove live from first use to the end of the program.
// Threads: [ui].

#include "CPropBool.h"
#include "CPropInt.h"
#include "CPropText.h"
#include "CString.h"

struct CGrooveTemplate;
struct GrooveQuantizeParams;

class CGrooveQuantizeSettings
{
public:
    // The longest groove file name and groove name the dialogs take.
    static constexpr int kMaxFileChars = 260;
    static constexpr int kMaxNameChars = 128;

    CPropInt Resolution{0};
    CPropInt Sensitivity{100, 1, 100};
    CPropInt TimeStrength{100, 0, 100};
    CPropInt DurationStrength{100, 0, 100};
    CPropInt VelocityStrength{100, 0, 100};
    CPropInt OutsideWindow{0, 0, 3};
    CPropInt FileIndex{0};
    CPropInt PatternIndex{0};
    // Set: every event is quantized; clear: only notes (the page's "Only Note Events" ticked).
    CPropBool IncludeOtherEvents{1};
    CPropBool Unused{0};
    CPropText FileText{u"", kMaxFileChars};
    CPropText PatternText{u"", kMaxNameChars};
};

// [ui] The process-wide settings, the chosen file and groove names.
CGrooveQuantizeSettings& GetGrooveQuantizeSettings();
CString& GrooveFileName();
CString& GroovePatternName();
// [ui] The groove loaded for the last run (owned here; null when none), and its replacement
// (the old one is freed).
CGrooveTemplate* GetCurrentGroove();
void SetCurrentGroove(CGrooveTemplate* pGroove);

// The resolution names of the page's list: ticks = 3840 / divisor.
struct GrooveResolutionName
{
    int nDivisor;
    LPCWSTR pszName;
};
constexpr int kGrooveResolutionCount = 11;
extern const GrooveResolutionName g_grooveResolutions[kGrooveResolutionCount];
// [any] A resolution name (without regard to case) or a whole number of at least 1 as ticks;
// 0 for anything else.
LONG ParseGrooveResolution(LPCWSTR pszText);
// [any] The index of the resolution name of the ticks, or -1.
int FindGrooveResolution(LONG lTicks);

// [ui] may block (the sheet). Groove quantize's dialog for the process command: frees the last
// groove, shows the page in a sheet captioned "Groove Quantize", and on OK loads the chosen
// groove at 960 ticks per quarter and hands it over with the settings (the groove null when
// none was chosen or it could not be loaded). IDOK or IDCANCEL.
int AskGrooveQuantize(GrooveQuantizeParams* pParams);

/*
 * Translates between the dialog's control values and a remote-control binding, in both directions.
 * ShowRCTarget reads a binding's pattern and listener mode into the controls, and WriteRCTarget
 * writes them back, taking type, range and mode from a table indexed by the radio button. The two
 * must stay in step: a mode that the table writes for a note has to be one that the reading side
 * recognises.
 */
#include "RCQuickModControls.h"

#include "CRCTarget.h"

namespace
{
    using Radio = CRCQuickModControls::ERadio;

    // Rows are looked up by position, so their order must follow ERadio; a new button needs its
    // row at the same index.
    struct CRadioRow
    {
        DWORD dwType;
        DWORD dwRange;
        DWORD dwParamMode;
        DWORD dwCommandMode;
    };

    // By radio index: the pattern type, its range, the listener mode of a parameter binding
    // and of a command binding.
    constexpr CRadioRow kRows[Radio::kRadioCount] = {
        {CMidiMsg::kPitchWheel, 16383, 0, 9},
        {CMidiMsg::kController, 127, 0, 8},
        {CMidiMsg::kController, 127, 0, 8},
        {CMidiMsg::kController, 127, 0, 8},
        {CMidiMsg::kAnyNote, 127, 0, 8},
        {CMidiMsg::kChannelAftertouch, 127, 0, 8},
        {CMidiMsg::kNote, 127, 6, 6},
        {CMidiMsg::kNote, 127, 7, 5},
        {CMidiMsg::kController, 127, 0, 8},
        {CMidiMsg::kRpn, 16383, 0, 8},
        {CMidiMsg::kNrpn, 16383, 0, 8},
    };
}

HRESULT ShowRCTarget(CRCTarget* pTarget, CRCQuickModControls* pControls)
{
    if (!pTarget || !pControls)
        return E_POINTER;
    const CMidiMsg& pattern = pTarget->GetPattern();
    // Works on a copy, so the E_UNEXPECTED exit below leaves the caller's controls as they were.
    CRCQuickModControls c = *pControls;
    c.nPort = pattern.m_lPort < 0 ? -1 : static_cast<int>(pattern.m_lPort);
    c.nChannel = pattern.m_nChannel < 0 ? -1 : pattern.m_nChannel;
    switch (pattern.m_dwType)
    {
    case CMidiMsg::kController:
        if (pattern.m_wNumber >= 128)
            return E_UNEXPECTED;
        c.dwController = pattern.m_wNumber;
        // Controllers 1, 2 and 4 have buttons of their own; 7, for example, selects
        // kOtherController with 7 as the combo value.
        c.nRadio = pattern.m_wNumber == 1   ? Radio::kModWheel
                   : pattern.m_wNumber == 2 ? Radio::kBreathController
                   : pattern.m_wNumber == 4 ? Radio::kFootController
                                            : Radio::kOtherController;
        break;
    case CMidiMsg::kNrpn:
        c.nRadio = Radio::kNrpn;
        c.dwNrpn = pattern.m_wNrpnNumber;
        break;
    case CMidiMsg::kRpn:
        c.nRadio = Radio::kRpn;
        c.dwRpn = pattern.m_wRpnNumber;
        break;
    case CMidiMsg::kPitchWheel:
        c.nRadio = Radio::kPitchWheel;
        break;
    case CMidiMsg::kNote:
        // Any other mode keeps the radio button and keys the caller passed in.
        if (pTarget->m_dwMode == 6 || pTarget->m_dwMode == 8)
        {
            c.nRadio = Radio::kNoteOn;
            c.dwNoteOnKey = pattern.m_wNoteKey;
        }
        else if (pTarget->m_dwMode == 5 || pTarget->m_dwMode == 7 || pTarget->m_dwMode == 9)
        {
            c.nRadio = Radio::kNoteOnOff;
            c.dwNoteOnOffKey = pattern.m_wNoteKey;
        }
        break;
    case CMidiMsg::kAnyNote:
        c.nRadio = Radio::kVelocity;
        break;
    case CMidiMsg::kChannelAftertouch:
        c.nRadio = Radio::kAftertouch;
        break;
    default:
        break;
    }
    *pControls = c;
    return S_OK;
}

HRESULT WriteRCTarget(const CRCQuickModControls& c, CRCTarget* pTarget)
{
    if (!pTarget)
        return E_POINTER;
    if (c.nRadio < 0 || c.nRadio >= Radio::kRadioCount)
        return E_INVALIDARG;
    const int nKind = pTarget->GetTargetKind();
    // Checked before the pattern is touched, so a refused target stays unchanged.
    if (nKind != CRCTarget::kParamTarget && nKind != CRCTarget::kCommandTarget)
        return E_FAIL;
    const CRadioRow& row = kRows[c.nRadio];
    CMidiMsg& pattern = pTarget->GetPattern();
    pattern.m_lPort = c.nPort;
    pattern.m_nChannel = static_cast<SHORT>(c.nChannel);
    pattern.m_dwType = row.dwType;
    pattern.m_dwRange = row.dwRange;
    switch (c.nRadio)
    {
    case Radio::kModWheel: pattern.m_wNumber = 1; break;
    case Radio::kBreathController: pattern.m_wNumber = 2; break;
    case Radio::kFootController: pattern.m_wNumber = 4; break;
    // The mask keeps seven bits, so 130 becomes 2 and the number stays below the 128 that
    // ShowRCTarget refuses.
    case Radio::kOtherController: pattern.m_wNumber = static_cast<WORD>(c.dwController & 0x7F); break;
    case Radio::kNoteOn: pattern.m_wNoteKey = static_cast<WORD>(c.dwNoteOnKey & 0x7F); break;
    case Radio::kNoteOnOff: pattern.m_wNoteKey = static_cast<WORD>(c.dwNoteOnOffKey & 0x7F); break;
    // Fourteen bits here: 16383 is kept, 16384 wraps to 0.
    case Radio::kRpn: pattern.m_wRpnNumber = static_cast<WORD>(c.dwRpn & 0x3FFF); break;
    case Radio::kNrpn: pattern.m_wNrpnNumber = static_cast<WORD>(c.dwNrpn & 0x3FFF); break;
    default: break;
    }
    // The same button gives different modes by target kind: Note On / Off writes 7 for a parameter
    // and 5 for a command.
    pTarget->m_dwMode = nKind == CRCTarget::kParamTarget ? row.dwParamMode : row.dwCommandMode;
    return S_OK;
}

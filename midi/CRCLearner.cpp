/*
 * Turns the latest learnable MIDI message into the target's pattern. OnShortMsg describes the
 * message in m_learned, Publish packs that into the single atomic word m_slot, and ApplyLearned
 * takes the word out and writes it to the target given to SetTarget. A controller is published at
 * once, then published again as an RPN or NRPN if it completes one. A newer message replaces one
 * not yet applied.
 */
#include "CRCLearner.h"

#include "CRCTarget.h"

namespace
{
    // Lies outside the packed fields, so a learned word is never 0, the value that marks an empty
    // slot.
    constexpr uint64_t kLearnedBit = uint64_t(1) << 63;
}

// FALSE lets controller 6 alone complete a parameter, so a sender that never follows it with 38
// can be learned too.
CRCLearner::CRCLearner() : CNrpnContext(FALSE)
{
}

HRESULT CRCLearner::SetTarget(CRCTarget* pTarget)
{
    if (!pTarget)
        return E_INVALIDARG;
    m_pTarget = pTarget;
    // Drops what was learned earlier, so it is not applied to the new target.
    m_slot.store(0, std::memory_order_relaxed);
    return S_OK;
}

// Channel, port and mode are stored plus one so that -1 fits an unsigned field as 0: channel 15 is
// stored as 16, and port 126 as 127, the most its 7 bits hold. Shifts and masks must match those
// in Unpack.
uint64_t CRCLearner::Pack(const CLearned& learned)
{
    uint64_t word = learned.dwType & 0xF;
    word |= uint64_t(learned.dwNumber & 0x3FFF) << 4;
    word |= uint64_t((learned.nChannel + 1) & 0x1F) << 18;
    word |= uint64_t((learned.nPort + 1) & 0x7F) << 23;
    word |= uint64_t(learned.bWide ? 1 : 0) << 30;
    word |= uint64_t((learned.nMode + 1) & 0xF) << 31;
    return word | kLearnedBit;
}

CRCLearner::CLearned CRCLearner::Unpack(uint64_t word)
{
    CLearned learned;
    learned.dwType = static_cast<DWORD>(word & 0xF);
    learned.dwNumber = static_cast<DWORD>((word >> 4) & 0x3FFF);
    learned.nChannel = static_cast<int>((word >> 18) & 0x1F) - 1;
    learned.nPort = static_cast<int>((word >> 23) & 0x7F) - 1;
    learned.bWide = (word >> 30) & 1 ? TRUE : FALSE;
    learned.nMode = static_cast<int>((word >> 31) & 0xF) - 1;
    return learned;
}

void CRCLearner::Publish()
{
    // The store comes before OnLearned, so whatever that call sets off finds the word in the slot.
    m_slot.store(Pack(m_learned), std::memory_order_release);
    OnLearned();
}

int CRCLearner::OnShortMsg(DWORD dwMessage, DWORD, int nPort)
{
    const DWORD dwStatus = dwMessage & 0xF0;
    const DWORD dwData1 = (dwMessage >> 8) & 0x7F;
    CLearned learned;
    learned.nPort = nPort >= 0 && nPort < 127 ? nPort : -1;
    learned.nChannel = static_cast<int>(dwMessage & 0x0F);
    switch (dwStatus)
    {
    case 0x80:
        learned.dwType = CMidiMsg::kNote;
        learned.dwNumber = dwData1;
        learned.nMode = CMidiMsgListener::kThresholdSwitch;
        break;
    case 0x90:
        learned.dwType = CMidiMsg::kNote;
        learned.dwNumber = dwData1;
        learned.nMode = CMidiMsgListener::kToggleAboveThreshold;
        break;
    case 0xB0:
        learned.dwType = CMidiMsg::kController;
        learned.dwNumber = dwData1;
        break;
    case 0xD0:
        learned.dwType = CMidiMsg::kChannelAftertouch;
        break;
    case 0xE0:
        learned.dwType = CMidiMsg::kPitchWheel;
        learned.bWide = TRUE;
        break;
    default:
        return 0;   // not learnable: it goes on to the tracks
    }
    m_learned = learned;
    Publish();
    // Must follow the assignment to m_learned: OnParamMsg overwrites the type, number, width and
    // channel but keeps the port set here. HandleController ignores ports from 64 up, so their
    // controllers stay plain controllers.
    if (dwStatus == 0xB0)
        HandleController(dwMessage, nPort);   // may turn it into an RPN or NRPN
    return 1;
}

int CRCLearner::OnParamMsg(int nKind, int nNumber, int nChannel, int, int)
{
    if (nKind != kNrpn && nKind != kRpn)
        return 0;
    m_learned.dwType = nKind == kNrpn ? CMidiMsg::kNrpn : CMidiMsg::kRpn;
    m_learned.dwNumber = static_cast<DWORD>(nNumber);
    m_learned.bWide = TRUE;
    m_learned.nChannel = nChannel;
    Publish();
    return 0;
}

HRESULT CRCLearner::ApplyLearned()
{
    if (!m_pTarget)
        return S_FALSE;
    // The exchange empties the slot, so one message is applied once and a second call answers
    // S_FALSE. Its acquire pairs with the release in Publish.
    const uint64_t word = m_slot.exchange(0, std::memory_order_acquire);
    if (!(word & kLearnedBit))
        return S_FALSE;
    const CLearned learned = Unpack(word);
    CMidiMsg& pattern = m_pTarget->GetPattern();
    pattern.m_dwType = learned.dwType;
    pattern.m_dwRange = learned.bWide ? 16383 : 127;
    pattern.m_nChannel = static_cast<SHORT>(learned.nChannel);
    pattern.m_lPort = learned.nPort;
    switch (learned.dwType)
    {
    case CMidiMsg::kController: pattern.m_wNumber = static_cast<WORD>(learned.dwNumber); break;
    case CMidiMsg::kNrpn: pattern.m_wNrpnNumber = static_cast<WORD>(learned.dwNumber); break;
    case CMidiMsg::kRpn: pattern.m_wRpnNumber = static_cast<WORD>(learned.dwNumber); break;
    case CMidiMsg::kNote: pattern.m_wNoteKey = static_cast<WORD>(learned.dwNumber); break;
    default: break;
    }
    // A mode of -1 means the message suggests none, and the target keeps its own.
    if (learned.nMode >= 0)
        m_pTarget->m_dwMode = static_cast<DWORD>(learned.nMode);
    return S_OK;
}

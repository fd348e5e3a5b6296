#pragma once

#include "CJovPersistObject.h"
#include "CPublished.h"
#include "PersistClassIds.h"

#include <mutex>
#include <vector>

class CMidiMsgListener;
struct IMidiRouterHost;

// CMidiMsg: which incoming MIDI message drives one remote-control binding (a controller, a
// 14-bit controller pair, an RPN or NRPN, the pitch wheel, a note, any note's velocity, channel
// pressure or a System Exclusive message with one or two data bytes), on one channel or all,
// from one input port or all. A match decodes the message into a value of known range and hands
// it to the listeners. While it has a listener the pattern is bound with the remote-control
// router of its owner. Persisted as class 0x6011, version 0 (the filter value and the System
// Exclusive bytes are not kept).
// The output direction (sending a value back) has no caller and is not built.
// Ownership: owned by its target; borrows its listeners and its owner.
// Threads: Match, MatchParam and MatchSysEx [midi] (inside the router's dispatch, which
// serialises them); the rest [ui]. The listeners are read by the dispatch as a published copy:
// AddListener and RemoveListener return once no dispatch uses the old one (from a listener's
// own call, at once), so a removed listener is never told a value afterwards.
class CMidiMsg : public CJovPersistObject
{
public:
    static constexpr WORD kClassId = PersistClassId::MidiMsg;

    enum MidiMsgType : DWORD
    {
        kController = 0,
        kControllerNumber = 1,
        kSelectedController = 2,
        kController14MsbFirst = 3,
        kController14LsbFirst = 4,
        kNrpn = 5,
        kRpn = 6,
        kSysEx1 = 7,
        kSysEx2MsbFirst = 8,
        kSysEx2LsbFirst = 9,
        kSysExText = 10,
        kPitchWheel = 11,
        kNote = 12,
        kAnyNote = 13,
        kChannelAftertouch = 14,
    };

    explicit CMidiMsg(IMidiRouterHost* pOwner);
    CMidiMsg(const CMidiMsg& other);
    CMidiMsg& operator=(const CMidiMsg& other);
    ~CMidiMsg() override;

    // [midi] Tests a short message; nonzero when it matched (the listeners were told).
    int Match(LONG lSerial, DWORD dwMessage, int nPort);
    // [midi] Tests an assembled parameter (kind 1 NRPN, 2 RPN).
    int MatchParam(LONG lSerial, int nKind, int nNumber, int nChannel, int nValue, int nPort);
    // [midi] Tests a System Exclusive message.
    int MatchSysEx(LONG lSerial, DWORD cb, const BYTE* pBytes, int nPort);

    // [any] The short message of part nPart (0 or 1) for the value; a status below 0x80 for a
    // part that does not exist.
    DWORD BuildShortMsg(DWORD dwValue, int nPart) const { return BuildShortMsgOn(dwValue, nPart, m_nChannel); }
    // [any] The same on the channel given (the router indexes an omni pattern on each channel).
    DWORD BuildShortMsgOn(DWORD dwValue, int nPart, int nChannel) const;

    // [ui] may block (waits for a dispatch). E_POINTER for null; AddListener S_FALSE when the
    // listener is there already, RemoveListener when it was not there.
    HRESULT AddListener(CMidiMsgListener* pListener);
    HRESULT RemoveListener(CMidiMsgListener* pListener);
    size_t GetListenerCount();

    // [ui] E_POINTER for null, S_FALSE for no bytes, E_OUTOFMEMORY.
    HRESULT SetPrefix(const BYTE* pBytes, DWORD cb);
    HRESULT SetSuffix(const BYTE* pBytes, DWORD cb);
    const BYTE* GetPrefix(DWORD* pcb) const;
    const BYTE* GetSuffix(DWORD* pcb) const;

    // [any] The pattern's port is -1 or the port.
    BOOL CheckPort(int nPort) const { return m_lPort == -1 || m_lPort == nPort; }

    // [ui] Version 0; E_UNEXPECTED for the System Exclusive types and unknown ones.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    DWORD m_dwType = kController;
    WORD m_wNumber = 0;
    WORD m_wSecondNumber = 0;
    WORD m_wFixedValue = 0;
    WORD m_wSelectorValue = 0;
    WORD m_wSelectorController = 0;
    DWORD m_cbTextLength = 0;       // the text type only (output, not built)
    DWORD m_dwReservedCount = 0;
    WORD m_wFillByte = 32;
    DWORD m_dwConvert = 0;
    WORD m_wNrpnNumber = 0;
    WORD m_wRpnNumber = 0;
    WORD m_wNoteKey = 0;
    SHORT m_nChannel = 0;           // 0..15, -1 all
    LONG m_lPort = -1;              // input port index, -1 all
    DWORD m_dwRange = 0;            // 127 or 16383
    DWORD m_dwValue = 0;            // the last decoded value
    DWORD m_dwPrevious = 0;         // the last controller message seen (two-message types)
    LONG m_cbLastSent = -1;         // output state (not built)
    LONG m_lLastSentValue = -1;
    BOOL m_bSuppressRepeats = TRUE;
    BOOL m_bValueFilter = FALSE;
    DWORD m_dwFilterValue = 0;
    LONG m_lLastSerial = -1;

private:
    HRESULT SetBytes(std::vector<BYTE>& bytes, const BYTE* pBytes, DWORD cb);
    // Last serial := serial and every listener gets the value.
    int Notify(LONG lSerial);

    std::vector<BYTE> m_prefix;
    std::vector<BYTE> m_suffix;
    std::mutex m_listenersLock;                               // serialises listener changes
    CPublished<std::vector<CMidiMsgListener*>> m_listeners;  // ordered by pointer value
    IMidiRouterHost* m_pOwner;
};

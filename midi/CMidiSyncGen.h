#pragma once

#include "CJovPersistObject.h"
#include "CString.h"
#include "CTimerClient.h"
#include "MidiApi.h"
#include "PersistClassIds.h"

class CMidiDoc;

// CMidiSyncGen: MIDI clock output. While running it sends timing clock (0xF8, 24 a quarter
// note) as the play position advances, in one burst per timer period, and Song Position, Start,
// Continue and Stop when the transport starts, moves and stops, to the sync output port (the
// setting MidiSyncOutputPort; 0xFFFF: none). A loop wrap sends the clocks still owed up to the
// loop end after the wrap; a backward move of up to 5 clocks only pauses the clock; a forward
// jump of more than a quarter note within one timer period while playing is sent as Stop, Song
// Position and Continue rather than as a burst of clocks (with Song Position off, the clocks of
// the jump are skipped). Persisted as class 0x601E, version 0.
// Ownership: the transport's one instance; borrows the document.
// Threads: OnTimer [timer]; the rest [ui]. No lock of its own: the paths that change the clock
// count unregister the timer client first and register it again after; the senders may
// interleave with the timer's clocks at message granularity.
class CMidiSyncGen : public CTimerClient, public CJovPersistObject
{
public:
    static constexpr WORD kClassId = PersistClassId::MidiSyncGen;
    static constexpr LONG kNoPort = 0xFFFF;

    // SuspendScope: while one is open output is halted with the port kept open; the outermost
    // scope's end starts output again when it was running (sending the start sequence only
    // when a setting changed meanwhile). [ui]
    class SuspendScope
    {
    public:
        explicit SuspendScope(CMidiSyncGen* pGen);
        ~SuspendScope();
        SuspendScope(const SuspendScope&) = delete;
        SuspendScope& operator=(const SuspendScope&) = delete;

    private:
        CMidiSyncGen* m_pGen;
        int m_bWasRunning;
    };

    // On the engine's timer, or on the one given.
    CMidiSyncGen();
    explicit CMidiSyncGen(CTimer* pTimer);
    ~CMidiSyncGen() override;
    CMidiSyncGen(const CMidiSyncGen&) = delete;
    CMidiSyncGen& operator=(const CMidiSyncGen&) = delete;

    // [ui] Halts, then takes the document and starts when its sync switch is on with a port.
    HRESULT SetDocument(CMidiDoc* pDocument);
    HRESULT SetSendSongPosition(BOOL bOn);
    HRESULT SetStartNeverContinue(BOOL bOn);
    // [ui] Chooses the port: S_FALSE (no port) for 0xFFFF, when there is no output device or the
    // id is past the device list; E_UNEXPECTED when the device cannot be asked; the failure to
    // close the port open now.
    HRESULT SetOutputPort(LONG lDeviceId);
    LONG GetOutputPort();
    // [ui] Starts output: E_ACCESSDENIED without a document, E_FAIL when the port cannot be
    // opened, a sender's failure.
    HRESULT Start();
    HRESULT Halt();
    HRESULT Reset();
    // [ui] The transport moved the position (S_FALSE when not running).
    HRESULT Locate();
    // [ui] The transport moved its renderers to a new position while playing (also how
    // playback starts): Song Position (when on) from the position now, then Start or Continue.
    HRESULT Relocate();
    // [ui] The transport stops: Stop (S_FALSE when not running).
    HRESULT Stop();
    // [timer]
    void OnTimer() override;

    // The senders: S_FALSE without an open port (and for a system message equal to the last
    // one sent), E_FAIL when the system refuses it, else S_OK.
    HRESULT SendClock();
    HRESULT SendSongPosition();
    HRESULT SendStartOrContinue();
    HRESULT SendStop();
    HRESULT OpenPort();
    HRESULT ClosePort();
    LONG TicksToClocks(LONG lTicks) const;

    // [ui] The output devices for the MIDI devices dialog.
    static HRESULT GetMidiOutDeviceCount(UINT* puCount);
    static HRESULT GetMidiOutDeviceName(UINT uDeviceId, CString* pName, BOOL* pbIsPort);

    BOOL IsRunning() const { return m_bRunning; }
    BOOL IsPortOpen() const { return m_hOut != nullptr; }
    LONG GetClocksSent() const { return m_lClocksSent; }
    BOOL GetSendSongPosition() const { return m_bSendSongPosition; }
    BOOL GetStartNeverContinue() const { return m_bStartNeverContinue; }

    // Version 0: send song position, port id, start never continue (4 bytes each).
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    // [ui] Sends one system message unless it equals *pdwLast; stores it there when sent.
    HRESULT SendStatus(DWORD dwMessage, DWORD* pdwLast);
    void ForgetSentStatus();
    // [ui] A flag setting, inside a suspend scope; the next start sends the start sequence.
    HRESULT SetSetting(int* pnSetting, BOOL bOn);
    // [ui] Unregistered from the timer (so the clock count can change), registered again at
    // the timer's period.
    void Unschedule();
    HRESULT Schedule();

    static int s_nSuspendDepth;   // [ui] open SuspendScopes

    int m_nLogChannel = -1;
    CMidiDoc* m_pDocument = nullptr;
    int m_bRunning = 0;
    int m_bSendSongPosition = 1;
    int m_bStartNeverContinue = 0;
    int m_nTicksPerQuarter = 960;
    double m_dClocksPerTick = 0.025;
    LONG m_lClocksSent = 0;
    HMIDIOUT m_hOut = nullptr;
    DWORD m_dwLastStatus = 0;         // the last Start, Continue or Stop sent; 0 = none
    DWORD m_dwLastSongPosition = 0;   // the Song Position word sent since the last clock or Stop
    int m_bSettingsChanged = 0;
};

#pragma once

// Test plug-ins: doubles of the plug-ins the engine hosts, built on the platform's filter kit as
// plug-ins outside the program are. Soft synths of 1 to 4 outputs (and one of 65), an audio
// effect (a gain), a MIDI effect (a transposer), a ReWire device double answering
// ITethraDevice(2), and failing plug-ins (a class whose factory fails, an effect whose pins
// refuse every type, a synth whose state cannot be saved or loaded).
//
// The synth turns each note into a known tone: a square wave of the note's period
// (round(rate / frequency) samples, high for the first half), of amplitude velocity / 254,
// from the note's first sample (its tick converted to samples) for its duration, on output
// (MIDI channel mod outputs); a live note sounds until its note-off and the release set after it.
// Each output adds its own constant level (0 unless set). The
// tick-to-sample conversion is the host's time converter when the host site offers one, else
// 120 beats per minute at the input's rate. The sample position of a buffer is its start
// time. The synth keeps the last patch and bank of each channel it was given.
//
// Every double answers ITestPlugIn (levels, failure modes, counters) and IPersistStream (its
// levels and a state value), soft synths and effects IBufferFrames (and, when asked to, media
// parameters).
// Ownership: COM objects. Threads: the host's; the render path (Receive, OnEvents) never blocks
// or allocates (fixed note table, a spin flag).

#include "DShow.h"

// Soft synths (listed under "NivoSoftSynths" by RegisterTestPlugIns).
// {7E3A0001-5C1B-4B7E-9D41-0A2B3C4D5E01} ... 04: 1 to 4 outputs; 41: 65 outputs.
DEFINE_GUID(CLSID_TestSynth1, 0x7E3A0001, 0x5C1B, 0x4B7E, 0x9D, 0x41, 0x0A, 0x2B, 0x3C, 0x4D, 0x5E, 0x01);
DEFINE_GUID(CLSID_TestSynth2, 0x7E3A0001, 0x5C1B, 0x4B7E, 0x9D, 0x41, 0x0A, 0x2B, 0x3C, 0x4D, 0x5E, 0x02);
DEFINE_GUID(CLSID_TestSynth3, 0x7E3A0001, 0x5C1B, 0x4B7E, 0x9D, 0x41, 0x0A, 0x2B, 0x3C, 0x4D, 0x5E, 0x03);
DEFINE_GUID(CLSID_TestSynth4, 0x7E3A0001, 0x5C1B, 0x4B7E, 0x9D, 0x41, 0x0A, 0x2B, 0x3C, 0x4D, 0x5E, 0x04);
DEFINE_GUID(CLSID_TestSynth65, 0x7E3A0001, 0x5C1B, 0x4B7E, 0x9D, 0x41, 0x0A, 0x2B, 0x3C, 0x4D, 0x5E, 0x41);
// Audio effects (listed under "QuillanePlugIns").
DEFINE_GUID(CLSID_TestGain, 0x7E3A0002, 0x5C1B, 0x4B7E, 0x9D, 0x41, 0x0A, 0x2B, 0x3C, 0x4D, 0x5E, 0x01);
DEFINE_GUID(CLSID_TestRefusingEffect, 0x7E3A0002, 0x5C1B, 0x4B7E, 0x9D, 0x41, 0x0A, 0x2B, 0x3C, 0x4D, 0x5E, 0x02);
// A MIDI effect (listed under "Software\Quillane Music Software\MIDI Filters").
DEFINE_GUID(CLSID_TestTransposer, 0x7E3A0003, 0x5C1B, 0x4B7E, 0x9D, 0x41, 0x0A, 0x2B, 0x3C, 0x4D, 0x5E, 0x01);
// A synth and an effect whose factories fail (E_FAIL), listed as the others.
DEFINE_GUID(CLSID_TestFailingSynth, 0x7E3A0004, 0x5C1B, 0x4B7E, 0x9D, 0x41, 0x0A, 0x2B, 0x3C, 0x4D, 0x5E, 0x01);
DEFINE_GUID(CLSID_TestFailingEffect, 0x7E3A0004, 0x5C1B, 0x4B7E, 0x9D, 0x41, 0x0A, 0x2B, 0x3C, 0x4D, 0x5E, 0x02);

// The devices of the ReWire double (registered under the program's ReWire device class id).
#define TEST_REWIRE_DEVICE_A "Test Device A"
#define TEST_REWIRE_DEVICE_B "Test Device B"

namespace testplugins
{
// What ITestPlugIn::Query answers.
enum TestQuery : LONG
{
    kConnects,          // soft synth / MIDI effect Connect calls
    kDisconnects,
    kStarts,
    kLastStartTick,
    kStops,
    kLastStopTick,
    kLoops,
    kNotes,             // notes received
    kPatchEvents,       // patch events received
    kPatchOfChannel,    // index: channel; -1 before any
    kBankOfChannel,     // index: channel; -1 before any
    kBufferFrames,      // the last IBufferFrames value, 0 before any
    kSaves,
    kLoads,
    kReceives,          // samples processed
    kEventCalls,        // OnEvents calls (synth) or event-filter calls
    kLastNoteTick,      // the time of the last note received
    kLastNoteKey,
    kRewireOpens,       // ITethraDevice::OpenDevice
    kRewireCloses,
    kRewirePanelLaunches,
    kRewireHostPlayState,
    kRewireIdleDrives,  // ITethraDevice::SetIdleDrive(TRUE)
    kParamSets,         // IMediaParams::SetParam calls
    kLastParamIndex,    // -1 before any
    kLastParamValue,    // the last value set, x 1000 and rounded
    kEnvelopeFlushes,   // IMediaParams::FlushEnvelope calls
    kLiveMessages,      // live-input records received (synth)
    kLastLiveMessage,   // the last live-input record's short message, -1 before any
    kLiveMessageAt,     // index: the live-input record of that number (from 0; the first 256), -1 before it
    kLastLiveSource,    // the source id the last live-input record came with (the track ID)
    kLastLiveTime,      // the time the last live-input record carried
    kControllerEvents,  // controller events received (synth, OnEvents)
    kLastController,    // the last controller event: number << 8 | value, -1 before any
    kLastRpn,           // the last RPN event: number << 16 | value, -1 before any
    kLastNrpn,          // the last NRPN event: number << 16 | value, -1 before any
    kEnvelopes,         // IMediaParams::AddEnvelope calls
    kLastEnvelopeIndex, // the parameter of the last AddEnvelope, -1 before any
    kLastEnvelopeValue, // the last segment's end value of the last AddEnvelope, x 1000 and rounded
    // The notes received (synth, OnEvents), by their number (index, from 0; the first 256), -1
    // before it: the time it came with, its key and velocity; then, once its first sample is
    // rendered, the sample position of that buffer's start and the sample's frame in the buffer
    // (a note that came late starts at the first frame of the buffer that plays it).
    kNoteTickAt,
    kNoteKeyAt,
    kNoteVelocityAt,
    kNoteBufferStartAt,
    kNoteFrameAt,
    kOutputCount,
};

// Failure modes (ITestPlugIn::SetFailures).
enum TestFailure : DWORD
{
    kFailSave = 1,      // IPersistStream::Save answers E_FAIL
    kFailLoad = 2,      // IPersistStream::Load answers E_FAIL
    kFailConnect = 4,   // INivoSoftSynth::Connect / INivoEventFilter::Connect answer E_FAIL
    kFailSizeMax = 8,   // GetSizeMax answers E_FAIL
    kFailParamCount = 16,  // IMediaParamInfo::GetParamCount answers E_FAIL (media parameters on)
};
} // namespace testplugins

// {7E3A00FF-5C1B-4B7E-9D41-0A2B3C4D5EFF}
struct ITestPlugIn : public IUnknown
{
    // The constant an output adds (synth), or the gain (effect, output 0); E_INVALIDARG.
    virtual HRESULT SetLevel(int nOutput, float fLevel) = 0;
    virtual float GetLevel(int nOutput) = 0;
    virtual void SetFailures(DWORD dwFailures) = 0;
    // A counter or last value (testplugins::TestQuery); the index for per-channel values.
    virtual LONG Query(LONG lWhat, LONG lIndex) = 0;
    // A value saved and loaded with the state.
    virtual void SetStateValue(LONG lValue) = 0;
    virtual LONG GetStateValue() = 0;
    // The MIDI effect's transposition in semitones.
    virtual void SetTranspose(LONG lSemitones) = 0;
    // Synths and effects answer IMediaParams and IMediaParamInfo while this is on (off at
    // first): parameter 0 "Level" (0..1, neutral 0.5) and parameter 1 "Mode" (0..100, neutral 0).
    virtual void EnableMediaParams(BOOL bOn) = 0;
    // How many media parameters there are (2 at first, at most 10; "P2".."P9" beyond the two).
    virtual void SetParamCount(DWORD dwCount) = 0;
    // A synth's live note sounds on this many frames after its note-off (0 at first), as a
    // release does.
    virtual void SetReleaseFrames(LONG lFrames) = 0;

protected:
    ~ITestPlugIn() = default;
};
MORVANE_DEFINE_IID(ITestPlugIn, 0x7E3A00FF, 0x5C1B, 0x4B7E, 0x9D, 0x41, 0x0A, 0x2B, 0x3C, 0x4D, 0x5E, 0xFF);

namespace testplugins
{
// [ui] Puts every double into the process's class table and lists it in the registry for its
// kind (and the ReWire double under the program's ReWire device class id); Revoke undoes it.
// Counted: nested calls register once.
HRESULT RegisterTestPlugIns();
// The failure modes every synth and effect made from now on starts with (0: none).
void SetNewInstanceFailures(DWORD dwFailures);
void RevokeTestPlugIns();

// The test plug-ins registered for the object's life (a test's, a fixture's): revoked at its end,
// also when the registration failed (it is counted all the same).
class CScopedTestPlugIns
{
public:
    CScopedTestPlugIns() : m_hr(RegisterTestPlugIns()) {}
    ~CScopedTestPlugIns() { RevokeTestPlugIns(); }
    CScopedTestPlugIns(const CScopedTestPlugIns&) = delete;
    CScopedTestPlugIns& operator=(const CScopedTestPlugIns&) = delete;
    HRESULT Result() const { return m_hr; }
    bool Ok() const { return SUCCEEDED(m_hr); }

private:
    HRESULT m_hr;
};

// The ITestPlugIn of a wrapper's plug-in object, or null (AddRef'd).
ITestPlugIn* QueryTest(IUnknown* pObject);

// The tone the synth makes: one sample of a note of the key and velocity, n samples after its
// start, at the rate.
float ExpectedToneSample(int nKey, int nVelocity, LONGLONG n, LONG lRate);
LONG TonePeriod(int nKey, LONG lRate);
} // namespace testplugins

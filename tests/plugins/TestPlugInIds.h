#pragma once

// The test plug-ins' class ids, user type names and control records, shared by the plug-in
// libraries and the tests that register and drive them.

#include "Guid.h"
#include "WinTypes.h"

// The soft synth (libMvTestSynth.so): a sine per note at 440 x 2^((key - 69) / 12) Hz with
// amplitude velocity / 127.
DEFINE_GUID(CLSID_MvTestSynth, 0x7A3C0001, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
DEFINE_GUID(CLSID_MvTestSynthPage, 0x7A3C0002, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
#define MVTEST_SYNTH_NAME u"Morvane Test Sine Synth"

// The audio effect (libMvTestGain.so): a gain with one media parameter, three built-in presets
// and two pages of different sizes.
DEFINE_GUID(CLSID_MvTestGain, 0x7A3C0011, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
DEFINE_GUID(CLSID_MvTestGainPage1, 0x7A3C0012, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
DEFINE_GUID(CLSID_MvTestGainPage2, 0x7A3C0013, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
#define MVTEST_GAIN_NAME u"Quillane Test Stereo Gain"
#define MVTEST_GAIN_DESCRIPTION "A gain with one automatable parameter"
#define MVTEST_GAIN_HELP "C:\\Help\\TestGain.chm"
#define MVTEST_GAIN_TOPIC 42

// The MIDI effects (libMvTestMidiFx.so): a transposer and a step sequencer.
DEFINE_GUID(CLSID_MvTestTranspose, 0x7A3C0021, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
DEFINE_GUID(CLSID_MvTestStepSeq, 0x7A3C0022, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
DEFINE_GUID(CLSID_MvTestTransposePage, 0x7A3C0023, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
#define MVTEST_TRANSPOSE_NAME u"Quillane Transpose"
#define MVTEST_STEPSEQ_NAME u"Quillane Step Sequencer"
#define MVTEST_TRANSPOSE_DESCRIPTION "Moves every note by a stored amount"
#define MVTEST_TRANSPOSE_TOPIC 7

// The bad plug-ins (libMvTestBad.so): a factory that throws, a page that throws in Activate, a
// plug-in whose Save throws. All three are MIDI effects.
DEFINE_GUID(CLSID_MvTestThrowingFactory, 0x7A3C0031, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
DEFINE_GUID(CLSID_MvTestPageThrows, 0x7A3C0032, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
DEFINE_GUID(CLSID_MvTestThrowingPage, 0x7A3C0033, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
DEFINE_GUID(CLSID_MvTestSaveThrows, 0x7A3C0034, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
#define MVTEST_THROWING_FACTORY_NAME u"Acme Throwing Factory"
#define MVTEST_PAGE_THROWS_NAME u"Acme Page Thrower"
#define MVTEST_SAVE_THROWS_NAME u"Acme Save Thrower"

// A library without DllGetClassObject (libMvTestNoEntry.so), registered as a MIDI effect.
DEFINE_GUID(CLSID_MvTestNoEntry, 0x7A3C0041, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
#define MVTEST_NO_ENTRY_NAME u"Broken No Entry"

// What the garbage registration (libMvTestGarbage.so) writes.
DEFINE_GUID(CLSID_MvTestNoServer, 0x7A3C0051, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
DEFINE_GUID(CLSID_MvTestNoName, 0x7A3C0052, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
DEFINE_GUID(CLSID_MvTestLongDescription, 0x7A3C0053, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
DEFINE_GUID(CLSID_MvTestTopicText, 0x7A3C0054, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
DEFINE_GUID(CLSID_MvTestTopicNumber, 0x7A3C0055, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
#define MVTEST_NO_SERVER_NAME u"Garbage Missing Server"
#define MVTEST_LONG_DESCRIPTION_NAME u"Garbage Long Description"
#define MVTEST_TOPIC_TEXT_NAME u"Garbage Topic Text"
#define MVTEST_TOPIC_NUMBER_NAME u"Garbage Topic Number"
#define MVTEST_GARBAGE_SUBKEY u"Not A Class Id"

// A file that is no library, registered by the tests themselves.
DEFINE_GUID(CLSID_MvTestNotALibrary, 0x7A3C0061, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);
#define MVTEST_NOT_A_LIBRARY_NAME u"Broken Not A Library"

// The ReWire device wrapper's double (libMvTestTethra.so), under the wrapper's own class id.
#define MVTEST_TETHRA_NAME u"Quillane ReWire Wrapper"

// What the Tethra double does, set by a test through MvTestTethraControl().
struct MvTestTethraControl
{
    BOOL bFailCount;        // GetDeviceCount fails
    int nFailNameAt;        // GetDeviceName fails from this index on (-1: never)
    int nDevices;           // how many of the device names below it reports
    const char* apszNames[8];
};
typedef MvTestTethraControl* (*PFN_MVTEST_TETHRA_CONTROL)();

// What the MIDI effects report to a test through MvTestMidiFxControl(), and what a test sets.
struct MvTestMidiFxControl
{
    LONG nBeginPulses; // BeginPulses calls the transposer made
    LONG nEndPulses;
    LONG nConnects;
    LONG nObjects;           // effects alive
    // The step sequencer's extension calls: synth filters, track ids and swings received.
    LONG nSynthFilterCalls;
    LONG nTrackIdCalls;
    LONG nLastTrackId;
    LONG nSwingCalls;
    LONG nLastSwing;
    HRESULT hrFailEvents;    // a failure every effect's OnEvents answers (S_OK: none)
};
typedef MvTestMidiFxControl* (*PFN_MVTEST_MIDIFX_CONTROL)();

#include "Unknwn.h"

// The state of the transposer and the gain as a test reads and sets it: a value (the
// transposer's amount in keys, the gain's level in percent) and, for the transposer, the size
// of the image its IPersistStream writes (at least 8 bytes: the value, the size, then filler).
struct IMvTestState : public IUnknown
{
    virtual HRESULT SetValue(LONG value) = 0;
    virtual LONG GetValue() = 0;
    virtual HRESULT SetImageSize(ULONG cb) = 0;

protected:
    ~IMvTestState() = default;
};
MORVANE_DEFINE_IID(IMvTestState, 0x7A3C00F1, 0x51E2, 0x4B8F, 0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x01);

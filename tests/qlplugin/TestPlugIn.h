#pragma once

// The test plug-in library (libQlTestPlugIn.so) built on QlPlugIn, as a plug-in outside the
// system would be: three processing factories (an in-place gain answering IPlugInObjectTimed,
// a buffer-to-buffer stereo-to-mono mix, an asynchronous one-block delay) and two page
// factories (IPlugInPage; IPlugInPage2 with IPlugInPageWindow), its dialog templates in its own
// resources, its COM entry points forwarding to CActiveMovieManager.
// The tests steer it and read what it was asked through QlTestGetControl(), an export of the
// library (one control record per process, while the library is loaded).

#include "QlPlugIn.h"

#include <string>
#include <vector>

// {9A5C1E01-3B7D-4F20-8C11-5D2E6F7A8B01} ... 05
DEFINE_GUID(CLSID_QlTestGain, 0x9A5C1E01, 0x3B7D, 0x4F20, 0x8C, 0x11, 0x5D, 0x2E, 0x6F, 0x7A, 0x8B, 0x01);
DEFINE_GUID(CLSID_QlTestMix, 0x9A5C1E01, 0x3B7D, 0x4F20, 0x8C, 0x11, 0x5D, 0x2E, 0x6F, 0x7A, 0x8B, 0x02);
DEFINE_GUID(CLSID_QlTestDelay, 0x9A5C1E01, 0x3B7D, 0x4F20, 0x8C, 0x11, 0x5D, 0x2E, 0x6F, 0x7A, 0x8B, 0x03);
DEFINE_GUID(CLSID_QlTestGainPage, 0x9A5C1E01, 0x3B7D, 0x4F20, 0x8C, 0x11, 0x5D, 0x2E, 0x6F, 0x7A, 0x8B, 0x04);
DEFINE_GUID(CLSID_QlTestMixPage, 0x9A5C1E01, 0x3B7D, 0x4F20, 0x8C, 0x11, 0x5D, 0x2E, 0x6F, 0x7A, 0x8B, 0x05);

// The dialog templates in the library's resources.
#define IDD_QLTEST_GAIN_PAGE 101
#define IDD_QLTEST_MIX_PAGE 102
#define IDC_QLTEST_GAIN 1001
#define IDC_QLTEST_MODE 1002

// The gain's persisted state.
struct QlTestGainState
{
    float fGain;
    INT32 nMode;
};
static_assert(sizeof(QlTestGainState) == 8);

struct QlTestControl
{
    // What the objects answer.
    BOOL bProcessResult = TRUE;        // Process, ProcessAt (gain and mix)
    BOOL bStartResult = TRUE;
    int nGainTailBlocks = 2;           // DrainTail of the gain: blocks of 0.5 before FALSE
    unsigned int uMixAccepted = 0xF0;  // the mix's output candidates (bit n: candidate n)
    int nMixTailFrames = 3;            // the mix's tail, frames of 0.25, drained once
    LONG lDelayBuffers = 3;            // the delay's GetBufferCount
    BOOL bPageDeactivate = TRUE;
    BOOL bPageApply = TRUE;
    BOOL bPageShow = TRUE;
    BOOL bPageSetObject = TRUE;
    void (*pfnInProcess)(void* pContext) = nullptr;  // called inside each Process / ProcessAt of the gain
    void* pInProcessContext = nullptr;

    // What they were asked, in order.
    std::vector<std::string> calls;                 // "Gain.Start", "Mix.SetOutputFormat", ...
    std::vector<LONGLONG> positions;                // ProcessAt positions
    std::vector<int> processFrames;                 // frames of each Process / ProcessAt
    std::vector<int> candidatesAsked;               // the mix's IsOutputFormatSupported, by candidate
    std::vector<int> mixAvailable;                  // the output frames each mix Process was offered
    std::vector<UINT> pageMessages;                 // messages reaching a page's DialogProc
    QlTestGainState lastLoadedState{};
    IPlugInPageHost* pHost = nullptr;               // the host the second page kind was given
    HWND hPageWindow = nullptr;                     // the window the second page kind made
    int nObjects = 0;                               // plug-in and page objects alive

    void Clear()
    {
        calls.clear();
        positions.clear();
        processFrames.clear();
        candidatesAsked.clear();
        mixAvailable.clear();
        pageMessages.clear();
    }
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }
};

// The export that hands it out.
typedef QlTestControl* (*PFN_QlTestGetControl)();

#pragma once

// ILv2PlugIn: what an LV2 plug-in's filter tells beyond the media parameters: its URI and
// author, how a parameter is shown (a logarithmic scale), its control outputs (meters) and the
// latency it reports, and its worker's count of answered requests.
// Threads: [any]; never blocks, but GetWorkCounts [ui], which takes the filter's lock.

#include "Unknwn.h"

struct ILv2PlugIn : public IUnknown
{
    // The URI (UTF-8) into buffer (cch bytes with the closing NUL); E_INVALIDARG when too small.
    virtual HRESULT GetUri(char* buffer, LONG cch) = 0;
    // The plug-in's name.
    virtual HRESULT GetName(WCHAR* buffer, LONG cch) = 0;
    // The author's name, empty when the plug-in names none.
    virtual HRESULT GetAuthor(WCHAR* buffer, LONG cch) = 0;
    // The plug-in's class label ("Delay", "Instrument", ...).
    virtual HRESULT GetClassLabel(WCHAR* buffer, LONG cch) = 0;
    // S_OK when the parameter's port asks for a logarithmic scale, S_FALSE when not.
    virtual HRESULT IsLogarithmic(DWORD dwParam) = 0;
    // The control outputs: their count, and one's name and last value.
    virtual HRESULT GetControlOutputCount(LONG* pCount) = 0;
    virtual HRESULT GetControlOutput(LONG index, WCHAR* name, LONG cch, float* pValue) = 0;
    // The latency the plug-in reports, in frames (S_FALSE and 0 when it reports none).
    virtual HRESULT GetLatency(LONG* pFrames) = 0;
    // The worker's requests and the responses handed back to the plug-in so far.
    virtual HRESULT GetWorkCounts(LONG* pScheduled, LONG* pAnswered) = 0;

protected:
    ~ILv2PlugIn() = default;
};
MORVANE_DEFINE_IID(ILv2PlugIn, 0x7C1E4A53, 0x2B8D, 0x4F61, 0x9A, 0x37, 0x5E, 0x0C, 0xD1, 0x84, 0x6B, 0x29);

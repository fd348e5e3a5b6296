#pragma once

// IStepSeqPlugIn: the optional step-sequencer extension of a MIDI-effect plug-in. The host
// calls four of its operations: the names of the plug-in's rows (each name fits a 17-byte
// buffer), the track's synth filter, the track's id and the song's swing as a percentage from
// 50 to 100. The other slots keep the interface's layout for plug-ins that implement it; the
// host never calls them.
// Threads: [ui].

#include "Com.h"
#include "INivoNameList.h"

struct IBaseFilter;

struct IStepSeqPlugIn : public IUnknown
{
    // (AddRef'd, caller releases)
    virtual HRESULT GetRowNames(INivoNameList** ppNames) = 0;      // slot 3
    virtual HRESULT SetSynthFilter(IBaseFilter* pFilter) = 0;      // slot 4
    virtual HRESULT Reserved5() = 0;
    virtual HRESULT Reserved6() = 0;
    virtual HRESULT Reserved7() = 0;
    virtual HRESULT SetTrackId(SHORT trackId) = 0;                  // slot 8
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT Reserved11() = 0;
    virtual HRESULT Reserved12() = 0;
    virtual HRESULT Reserved13() = 0;
    virtual HRESULT Reserved14() = 0;
    virtual HRESULT Reserved15() = 0;
    virtual HRESULT Reserved16() = 0;
    virtual HRESULT Reserved17() = 0;
    virtual HRESULT Reserved18() = 0;
    virtual HRESULT Reserved19() = 0;
    virtual HRESULT Reserved20() = 0;
    virtual HRESULT SetSwingPercent(LONG percent) = 0;             // slot 21

protected:
    ~IStepSeqPlugIn() = default;
};
MORVANE_DEFINE_IID(IStepSeqPlugIn, 0xC0BE3AD8, 0xA3AE, 0x4A37, 0x84, 0xC6, 0x22, 0x1C, 0x31, 0x60, 0xB9, 0xCC);

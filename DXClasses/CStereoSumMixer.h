#pragma once

// CStereoSumMixer: the mixer that sums stereo float inputs ("MainSumMixer", "AuxSumMixer%d").
// The plain sum without scaling or limiting; inputs whose silence is pending cost nothing, and
// an all-silent mix delivers a sample whose silence is pending. At most 512 inputs are summed.
// Ownership: COM-counted. Threads: see CBaseAudioMixer. Render-path rules: see engine/README.md.

#include "CBaseAudioMixer.h"

// {EDDE675C-E520-4639-AB9D-B4C0FA71635B}
DEFINE_GUID(CLSID_StereoSumMixer, 0xEDDE675C, 0xE520, 0x4639, 0xAB, 0x9D, 0xB4, 0xC0, 0xFA, 0x71, 0x63, 0x5B);

class CStereoSumMixer : public CBaseAudioMixer
{
public:
    // [ui][engine] may block. A new mixer holding no reference (the caller takes the first).
    // E_INVALIDARG for a null graph, E_POINTER for a null out, E_OUTOFMEMORY, or the
    // construction error (the object deleted, *ppMixer null).
    static HRESULT Create(CDxFilterGraph* pGraph, CAudioRenderer* pRenderer, LPCWSTR pszName, CStereoSumMixer** ppMixer);

    HRESULT Mix(IMediaSample** ppOut) override;
    // Stereo 32-bit float; the output any channel count of float.
    HRESULT CheckInputType(int nIndex, const CMediaType* pmt) override;
    HRESULT CheckOutputType(const CMediaType* pmt) override;

    static const int kMaxMixInputs = 512;

private:
    CStereoSumMixer(LPCTSTR pName, CDxFilterGraph* pGraph, CAudioRenderer* pRenderer, HRESULT* phr);
};

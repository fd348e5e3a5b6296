/*
 * Lets the plug-in turn one input sample into one output sample, counted in frames, and leaves the
 * end of the stream to the common tail.
 */
#include "CPlugInBufToBufFilter.h"

CPlugInBufToBufFilter::CPlugInBufToBufFilter(IBufToBufFactory* pFactory, LPUNKNOWN pUnk, HRESULT* phr)
    : CPlugInTransformFilter(pFactory, pUnk, phr), m_pBufToBuf(static_cast<IPlugInObjectBufToBuf*>(m_pPlugIn))
{
}

HRESULT CPlugInBufToBufFilter::Transform(IMediaSample* pIn, IMediaSample* pOut)
{
    BYTE* pInput = nullptr;
    BYTE* pOutput = nullptr;
    HRESULT hr = pIn->GetPointer(&pInput);
    if (SUCCEEDED(hr))
        hr = pOut->GetPointer(&pOutput);
    if (FAILED(hr))
        return hr;
    // Each side divides by its own frame size: 4096 bytes in at 4 bytes a frame are 1024 frames,
    // and 8192 bytes out at 8 bytes a frame are 1024 too.
    const int nInputFrames = pIn->GetActualDataLength() / m_nInputFrameSize;
    const int nAvailable = pOut->GetSize() / m_nFrameSize;
    int nWritten = nAvailable;
    const LONGLONG llStart = TimingStart();
    const BOOL bDone = m_pBufToBuf->Process(pInput, nInputFrames, pOutput, nAvailable, &nWritten);
    TimingStop(llStart, nInputFrames);
    if (!bDone)
        return AbortOnFailure(E_FAIL);
    if (nWritten < 0 || nWritten > nAvailable)
        return AbortOnFailure(VFW_E_BUFFER_OVERFLOW);
    return pOut->SetActualDataLength(nWritten * m_nFrameSize);
}

HRESULT CPlugInBufToBufFilter::EndOfStream()
{
    return DrainTail();
}

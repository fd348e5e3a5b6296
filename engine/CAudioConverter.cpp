#include "CAudioConverter.h"

#include "MixUtils.h"

HRESULT CAudioConverter::SetSampleRate(LONG lRate)
{
    if (lRate <= 0)
        return E_INVALIDARG;
    m_lSampleRate = lRate;
    return S_OK;
}

HRESULT CAudioConverter::SetBitDepth(int nBits)
{
    if (nBits != 16 && nBits != 24 && nBits != 32)
        return E_INVALIDARG;
    m_wBitDepth = static_cast<WORD>(nBits);
    return S_OK;
}

HRESULT CAudioConverter::SetSampleType(int nType)
{
    m_wSampleType = static_cast<WORD>(nType);
    return S_OK;
}

HRESULT CAudioConverter::SetChannels(LONG lPairs, LONG lOffset)
{
    m_lChannelPairs = lPairs;
    m_lChannelOffset = lOffset;
    return S_OK;
}

HRESULT CAudioConverter::ConvertToDevice(const float* pSource, int nFrames, void* pDestination, int* pnFrames)
{
    if (!pSource || !pDestination)
        return E_INVALIDARG;
    if (pnFrames)
        *pnFrames = 0;
    if (m_wBitDepth != 16)
        return E_NOTIMPL;  // waits for the engine spine
    if (nFrames > 0)
    {
        UINT stride = static_cast<UINT>(m_lChannelPairs) * 4;
        auto* pFirst = static_cast<SHORT*>(pDestination) + m_lChannelOffset * 2;
        FloatToInt16(pFirst, pSource, static_cast<UINT>(nFrames) * 2, 32767.0, 2, stride);
    }
    if (pnFrames)
        *pnFrames = nFrames > 0 ? nFrames : 0;
    return S_OK;
}

HRESULT CAudioConverter::DrainOfflineResampler(void* pDestination, int* pnFrames)
{
    UNREFERENCED_PARAMETER(pDestination);
    if (pnFrames)
        *pnFrames = 0;
    return S_FALSE;  // no offline resampler exists before the engine spine
}

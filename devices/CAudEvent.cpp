#include "CAudEvent.h"

#include "AudioEventHooks.h"
#include "CRiffWaveFile.h"
#include "SampleConvert.h"

#include <algorithm>
#include <new>

namespace
{
    // A wave file of the event's formats read whole: 8-bit unsigned, 16-bit, packed 24-bit and
    // 32-bit integer or float samples.
    HRESULT ReadWave(LPCWSTR pszPath, int* pnChannels, std::vector<float>* pFrames)
    {
        CRiffWaveFile* pFile = new (std::nothrow) CRiffWaveFile();
        if (!pFile)
            return E_OUTOFMEMORY;
        pFile->AddRef();
        HRESULT hr = pFile->Open(pszPath, 1, 0, 0);
        const WAVEFORMATEX* pwfx = SUCCEEDED(hr) ? pFile->GetFormat() : nullptr;
        if (SUCCEEDED(hr) && (!pwfx || pwfx->nChannels < 1 || pwfx->nChannels > 2 || pwfx->nBlockAlign == 0))
            hr = E_FAIL;
        if (SUCCEEDED(hr))
        {
            const LONG lFrames = std::max<LONG>(pFile->GetFrameCount(), 0);
            const int nChannels = pwfx->nChannels;
            const int nBits = pwfx->wBitsPerSample;
            const bool bFloat = pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
            std::vector<BYTE> raw(static_cast<size_t>(lFrames) * pwfx->nBlockAlign);
            const LONG lRead = lFrames > 0 ? pFile->ReadCached(0, 0, raw.data(), lFrames) : 0;
            const int n = static_cast<int>(std::max<LONG>(lRead, 0)) * nChannels;
            pFrames->assign(static_cast<size_t>(n), 0.0f);
            if (nBits == 8)
                Convert8BitToFloat(pFrames->data(), raw.data(), n, 1.0 / 128.0);
            else if (nBits == 16)
                Convert16BitToFloat(pFrames->data(), reinterpret_cast<const SHORT*>(raw.data()), n, 1.0 / 32768.0);
            else if (nBits == 24)
                Convert24BitToFloat(pFrames->data(), raw.data(), n, 1.0 / 8388608.0);
            else if (nBits == 32 && bFloat)
                std::copy_n(reinterpret_cast<const float*>(raw.data()), n, pFrames->data());
            else if (nBits == 32)
                ConvertInt32ToFloat(pFrames->data(), reinterpret_cast<const INT32*>(raw.data()), n, 1.0 / 2147483648.0);
            else
                hr = E_FAIL;
            *pnChannels = nChannels;
        }
        pFile->Close();
        pFile->Release();
        return hr;
    }

    HRESULT HookCreate(LPCWSTR pszPath, CAudEvent** ppEvent)
    {
        return CAudEvent::CreateFromFile(pszPath, ppEvent);
    }

    HRESULT HookClone(CAudEvent* pEvent, CAudEvent** ppCopy)
    {
        return pEvent ? pEvent->Clone(ppCopy) : E_POINTER;
    }

    void HookDelete(CAudEvent* pEvent)
    {
        delete pEvent;
    }

    LONGLONG HookLength(CAudEvent* pEvent)
    {
        return pEvent ? pEvent->GetLength() : 0;
    }

    int HookChannels(CAudEvent* pEvent)
    {
        return pEvent ? pEvent->GetChannelCount() : 1;
    }

    HRESULT HookDeleteRange(CAudEvent* pEvent, LONGLONG llStart, LONGLONG llEnd)
    {
        return pEvent ? pEvent->DeleteRange(llStart, llEnd) : E_POINTER;
    }

    HRESULT HookSetName(CAudEvent* pEvent, LPCWSTR pszName)
    {
        if (!pEvent)
            return E_POINTER;
        pEvent->SetName(pszName);
        return S_OK;
    }

    HRESULT HookMix(CAudEvent* pEvent, LONGLONG llFirst, LONGLONG llEnd, float* pDest, int nDestChannels, float fGain)
    {
        return pEvent ? pEvent->MixInto(llFirst, llEnd, pDest, nDestChannels, fGain) : E_POINTER;
    }
}

HRESULT CAudEvent::CreateFromFile(LPCWSTR pszPath, CAudEvent** ppEvent)
{
    if (!ppEvent)
        return E_POINTER;
    *ppEvent = nullptr;
    if (!pszPath)
        return E_POINTER;
    auto* pEvent = new (std::nothrow) CAudEvent();
    if (!pEvent)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    try
    {
        hr = ReadWave(pszPath, &pEvent->m_nChannels, &pEvent->m_frames);
    }
    catch (const std::bad_alloc&)
    {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr))
    {
        delete pEvent;
        return hr;
    }
    pEvent->m_strPath = pszPath;
    *ppEvent = pEvent;
    return S_OK;
}

HRESULT CAudEvent::Clone(CAudEvent** ppCopy) const
{
    if (!ppCopy)
        return E_POINTER;
    *ppCopy = nullptr;
    try
    {
        *ppCopy = new CAudEvent(*this);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CAudEvent::DeleteRange(LONGLONG llStart, LONGLONG llEnd)
{
    if (llStart < 0 || llEnd < llStart || llEnd > GetLength())
        return E_INVALIDARG;
    m_frames.erase(m_frames.begin() + static_cast<std::ptrdiff_t>(llStart * m_nChannels),
                   m_frames.begin() + static_cast<std::ptrdiff_t>(llEnd * m_nChannels));
    return S_OK;
}

HRESULT CAudEvent::MixInto(LONGLONG llFirst, LONGLONG llEnd, float* pDest, int nDestChannels, float fGain) const
{
    if (!pDest || nDestChannels < 1)
        return E_POINTER;
    if (llFirst < 0 || llEnd < llFirst || llEnd > GetLength())
        return E_INVALIDARG;
    const float* pSource = m_frames.data() + static_cast<size_t>(llFirst) * m_nChannels;
    for (LONGLONG f = 0; f < llEnd - llFirst; ++f)
    {
        for (int c = 0; c < nDestChannels; ++c)
        {
            const int nSourceChannel = m_nChannels == 1 ? 0 : std::min(c, m_nChannels - 1);
            pDest[f * nDestChannels + c] += pSource[f * m_nChannels + nSourceChannel] * fGain;
        }
    }
    return S_OK;
}

void CAudEvent::RegisterAudioEventHooks()
{
    const AudioEventHooks hooks = {HookCreate, HookClone, HookDelete, HookLength, HookChannels, HookDeleteRange, HookSetName, HookMix};
    SetAudioEventHooks(&hooks);
}

// The track's arpeggiator: its host site, the song's swing and its chunk (version 10).
#include "CTrack.h"

#include "CMidiDoc.h"
#include "CPersistArchive.h"
#include "IArpeggiator.h"
#include "IAudioTransport.h"
#include "INivoChain.h"

namespace
{
    // The arpeggiator's own chunk through the archive.
    HRESULT SerializeArpeggiator(CPersistArchive* pArchive, IArpeggiator* pArpeggiator)
    {
        IPersistStreamInit* pPersist = nullptr;
        HRESULT hr = pArpeggiator->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&pPersist));
        if (FAILED(hr))
            return hr;
        hr = pArchive->SerializeObject(pPersist);
        pPersist->Release();
        return hr;
    }
}

IUnknown* CTrack::GetArpeggiatorHostSite()
{
    // The engine's MIDI-effect host site (the stand-in converting times until the start-up
    // installs the real one).
    return GetAudioTransport()->GetNivoHostSite();
}

HRESULT CTrack::SetDocumentAmount(float fAmount)
{
    HRESULT hr = m_pNivoChain ? m_pNivoChain->SetDocumentAmount(fAmount) : S_OK;
    if (!IsLayer())
    {
        if (IArpeggiator* pArpeggiator = m_arpeggiator.GetOwn())
            pArpeggiator->SetDocumentAmount(fAmount);
    }
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CTrack::PersistArpeggiator(CPersistArchive* pArchive)
{
    if (pArchive->IsSaving())
    {
        // A layer writes its root's arpeggiator; without one the kept chunk goes back unchanged.
        IArpeggiator* pArpeggiator = m_arpeggiator.GetArpeggiator();
        if (!pArpeggiator)
            return m_arpeggiatorChunk.HasKeptChunk() ? pArchive->SerializeObject(&m_arpeggiatorChunk) : S_OK;
        return SerializeArpeggiator(pArchive, pArpeggiator);
    }
    // Written by a program without the arpeggiator object: the arpeggiator keeps its settings.
    if (pArchive->GetBytesLeft() == 0)
        return S_OK;
    // A layer's copy is its master's arpeggiator, which the master reads from its own chunk:
    // the layer keeps the copy to write back when its master is gone.
    IArpeggiator* pOwn = IsLayer() ? nullptr : m_arpeggiator.GetOwn();
    if (!pOwn)
        return pArchive->SerializeObject(&m_arpeggiatorChunk);
    m_arpeggiatorChunk.Reset();
    HRESULT hr = SerializeArpeggiator(pArchive, pOwn);
    if (FAILED(hr) || m_bDeviceChainMode)
        return hr;
    // The values read become the parameter set's.
    hr = RegisterArpeggiatorParams();
    if (SUCCEEDED(hr))
        hr = ReadArpeggiatorParams();
    return FAILED(hr) ? hr : S_OK;
}

/*
 * Manages the lifetime of one arpeggiator, from creation through connection to teardown. The
 * pointer is published and withdrawn atomically, so readers see either null or a created object,
 * though a borrowed pointer does not keep that object alive.
 */
#include "CArpeggiatorWrap.h"

#include "CMidiDoc.h"
#include "CTrack.h"
#include "IArpeggiator.h"
#include "MediaParams.h"

HRESULT CArpeggiatorWrap::Create()
{
    Release();
    IArpeggiator* pArpeggiator = nullptr;
    HRESULT hr = CreateArpeggiatorObject(&pArpeggiator);
    // Success without an object counts as failure, so null is never stored as a success.
    if (FAILED(hr) || !pArpeggiator)
        return FAILED(hr) ? hr : E_FAIL;
    m_pArpeggiator.store(pArpeggiator, std::memory_order_release);
    return S_OK;
}

HRESULT CArpeggiatorWrap::Attach(IUnknown* pHostSite)
{
    HRESULT hr = Create();
    if (FAILED(hr))
        return hr;
    IArpeggiator* pArpeggiator = GetOwn();
    // This extra reference is the one Connect takes over; the caller keeps its own.
    if (pHostSite)
        pHostSite->AddRef();
    if (FAILED(pArpeggiator->Connect(pHostSite)))
    {
        // Withdrawn before the release, so GetOwn stops handing out the object first.
        m_pArpeggiator.store(nullptr, std::memory_order_release);
        pArpeggiator->Release();
        return S_OK;
    }
    // It swings with the song from the start.
    CMidiDoc* pDocument = m_pTrack ? m_pTrack->GetDocument() : nullptr;
    if (pDocument)
        pArpeggiator->SetDocumentAmount(pDocument->GetSwing());
    // (Its parameter source joins the track's set with its parameters: RegisterArpeggiatorParams.)
    return S_OK;
}

HRESULT CArpeggiatorWrap::Release()
{
    // The exchange leaves null behind, so a second call, such as the destructor's, does nothing.
    IArpeggiator* pArpeggiator = m_pArpeggiator.exchange(nullptr, std::memory_order_acq_rel);
    if (pArpeggiator)
    {
        // The set's callback goes before the set may.
        IMediaParamsSetUICallback* pSetCallback = nullptr;
        if (SUCCEEDED(pArpeggiator->QueryInterface(IID_IMediaParamsSetUICallback, reinterpret_cast<void**>(&pSetCallback))) &&
            pSetCallback)
        {
            pSetCallback->SetUICallback(nullptr);
            pSetCallback->Release();
        }
        pArpeggiator->Disconnect();
        pArpeggiator->Release();
    }
    return S_OK;
}

IArpeggiator* CArpeggiatorWrap::GetArpeggiator() const
{
    CTrack* pRoot = m_pTrack ? m_pTrack->GetRootTrack() : nullptr;
    // Asks the root's holder for its own arpeggiator, so a layer's own is never consulted.
    return pRoot ? pRoot->GetArpeggiatorWrap()->GetOwn() : nullptr;
}

#include "CMainBus.h"

#include "CDxBufRenderer.h"
#include "CMidiDoc.h"
#include "IBufMatcherControl.h"

CMainBus::~CMainBus()
{
    SetOutputFilters(nullptr, nullptr);
}

CMainBus* CMainBus::Of(CMidiDoc* pDocument)
{
    IBus* pBus = nullptr;
    if (!pDocument || FAILED(pDocument->GetMainBus(&pBus)) || !pBus)
        return nullptr;
    return static_cast<CMainBus*>(static_cast<CProvisionalBus*>(pBus));
}

void CMainBus::SetOutputFilters(IBufMatcherControl* pMatcher, CDxBufRenderer* pRenderer)
{
    if (pMatcher)
        pMatcher->AddRef();
    if (pRenderer)
        pRenderer->AddRef();
    if (m_pMatcher)
        m_pMatcher->Release();
    if (m_pRenderer)
        m_pRenderer->Release();
    m_pMatcher = pMatcher;
    m_pRenderer = pRenderer;
}

/*
 * Keeps the media-parameter interfaces of the first page object that has them, swapping them
 * whenever the page's object set changes and releasing them at the end.
 */
#include "CPanmixPropPage.h"

#include <new>

CUnknown* CPanmixPropPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CPanmixPropPage* pPage = new (std::nothrow) CPanmixPropPage(pUnk, AfxGetStaticModuleState());
    if (pPage == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
    return pPage;
}

CPanmixPropPage::CPanmixPropPage(LPUNKNOWN pUnk, AFX_MODULE_STATE* pModuleState)
    : CPlugInPropPage(200, 1, pModuleState, u"PanmixPropPage", pUnk)
{
}

CPanmixPropPage::~CPanmixPropPage()
{
    ReleaseInterfaces();
}

void CPanmixPropPage::ReleaseInterfaces()
{
    if (m_pParams != nullptr)
        m_pParams->Release();
    if (m_pCallback != nullptr)
        m_pCallback->Release();
    // Nulling makes a repeated call harmless, such as the destructor's after an object change.
    m_pParams = nullptr;
    m_pCallback = nullptr;
}

void CPanmixPropPage::OnObjectsChanged()
{
    // The old references go first, since the queries below overwrite both pointers.
    ReleaseInterfaces();
    ULONG count = 0;
    IUnknown** objects = GetObjectArray(&count);
    for (ULONG i = 0; i < count; ++i)
    {
        if (SUCCEEDED(objects[i]->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&m_pParams))))
        {
            // Optional: its result is not checked, and a failed query leaves the callback null.
            objects[i]->QueryInterface(IID_IMediaParamsUICallback, reinterpret_cast<void**>(&m_pCallback));
            break;
        }
    }
    // The page can get its objects before it has a window, and UpdateData needs one.
    if (m_pParams != nullptr && m_hWnd != nullptr)
        UpdateData(FALSE);
}

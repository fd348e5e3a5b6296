#include "CProcessQuantize.h"

#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPropertySheet.h"
#include "CQuantizeDlg.h"
#include "CQuantizer.h"

HRESULT CProcessQuantize::Apply(CPattern* pPattern, BOOL bAllEvents)
{
    CQuantizer* pQuantizer = m_pDocument ? m_pDocument->GetQuantizer() : nullptr;
    if (!pQuantizer || !pPattern)
        return E_FAIL;
    std::vector<CNivoEvent> taken;
    std::vector<CNivoEvent> kept;
    try
    {
        ExtractEvents(pPattern, bAllEvents, &taken, &kept, nullptr, nullptr);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    for (CNivoEvent& e : taken)
    {
        HRESULT hr = pQuantizer->QuantizeEvent(e);
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = PutBack(pPattern, kept, taken);
    if (SUCCEEDED(hr))
        RefreshViews();
    return hr;
}

int CProcessQuantize::AskParameters()
{
    CQuantizer* pQuantizer = m_pDocument ? m_pDocument->GetQuantizer() : nullptr;
    if (!pQuantizer)
        return E_FAIL;
    CQuantizeDlg page(pQuantizer);
    CPropertySheet sheet(static_cast<LPCTSTR>(m_strName));
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    sheet.AddPage(&page);
    return sheet.DoModal() == IDOK ? 0 : 1;
}

/*
 * Sends each taken event through the document's quantizer. The command keeps no settings itself:
 * the dialog page edits that same quantizer, and Apply reads it afterwards.
 */
#include "CProcessQuantize.h"

#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPropertySheet.h"
#include "CQuantizeDlg.h"
#include "CQuantizer.h"

HRESULT CProcessQuantize::Apply(CPattern* pPattern, BOOL bAllEvents)
{
    CQuantizer* pQuantizer = m_pDocument ? m_pDocument->GetQuantizer() : nullptr;
    if (!pQuantizer)
        return E_FAIL;
    HRESULT hr = ChangeTaken(pPattern, bAllEvents, [&](std::vector<CNivoEvent>& taken, LONG, LONG) -> HRESULT {
        for (CNivoEvent& e : taken)
        {
            HRESULT hrEvent = pQuantizer->QuantizeEvent(e);
            // The first failure ends the loop and becomes the callback's result.
            if (FAILED(hrEvent))
                return hrEvent;
        }
        return S_OK;
    });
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
    // Removes the sheet's Apply button; it must be set before DoModal creates the sheet.
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    sheet.AddPage(&page);
    return sheet.DoModal() == IDOK ? 0 : 1;
}

// CNWOleMultiBtn: a multi button that a drag of its format clicks.

#include "CNWOleMultiBtn.h"

#include "CNWControlSite.h"

CNWOleMultiBtn::CNWOleMultiBtn(CNWControlSite* pSite, UINT nClipboardFormat, BOOL bToggleOnRelease)
    : CNWMultiBtn(pSite, bToggleOnRelease), m_nClipboardFormat(nClipboardFormat)
{
}

BOOL CNWOleMultiBtn::OnDragEnter(POINT, COleDataObject* pDataObject)
{
    if (pDataObject != nullptr && pDataObject->IsDataAvailable(static_cast<CLIPFORMAT>(m_nClipboardFormat)) && m_pSite != nullptr)
        m_pSite->OnControlClicked(this, 0);
    return FALSE;
}

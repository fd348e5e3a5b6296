/*
 * Maps exceptions to HRESULTs, and an HRESULT to a thrown exception or a message text.
 */
#include "COleException.h"

#include "WinFormat.h"

IMPLEMENT_DYNAMIC(COleException, CException)

HRESULT COleException::Process(const CException* pAnyException)
{
    // No exception at all also counts as unexpected, so the result is a failure code here too.
    if (pAnyException == nullptr)
        return E_UNEXPECTED;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(COleException)))
        return static_cast<const COleException*>(pAnyException)->m_sc;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(CMemoryException)))
        return E_OUTOFMEMORY;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(CNotSupportedException)))
        return E_NOTIMPL;
    return E_UNEXPECTED;
}

BOOL COleException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext != nullptr)
        *pnHelpContext = 0;
    // The code is shown as eight hex digits: E_NOTIMPL gives "OLE error 0x80004001."
    return CopyMessage(CString(WinFormat(u"OLE error 0x%08X.", static_cast<unsigned>(m_sc))), lpszError, nMaxError);
}

void AfxThrowOleException(HRESULT sc)
{
    throw new COleException(sc);
}

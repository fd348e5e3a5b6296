#pragma once

// COleException: the exception of a failed OLE call (a variant that cannot be converted, a
// stream that refuses a write). Thrown as a pointer made with new (AfxThrowOleException);
// the catcher calls Delete(), as with every CException.
// Ownership: belongs to its catcher until Delete(). Threads: [any].

#include "CException.h"
#include "WinError.h"

class COleException : public CException
{
    DECLARE_DYNAMIC(COleException)
public:
    explicit COleException(HRESULT sc = S_OK) : m_sc(sc) {}

    // [any] never blocks. The HRESULT an exception stands for: m_sc of a COleException,
    // E_OUTOFMEMORY for a memory exception, E_NOTIMPL for "not supported", E_UNEXPECTED else.
    static HRESULT Process(const CException* pAnyException);

    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;

    HRESULT m_sc;
};

[[noreturn]] void AfxThrowOleException(HRESULT sc);

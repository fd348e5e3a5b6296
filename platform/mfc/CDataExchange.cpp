/*
 * Moves text and numbers between a dialog's edit controls and variables, in the direction set by
 * m_bSaveAndValidate, and checks lengths and ranges. The DDX_Text overloads record their control
 * through PrepareEditCtrl, then read and parse its text or write the value into it. A DDV_ check
 * must come right after the DDX_ call for the same control, because Fail puts the focus on the
 * last recorded one. A failed parse or check shows a message box and throws, so later exchanges do
 * not run.
 */
#include "CDataExchange.h"

#include "AfxMessageBox.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{

// The box comes first so that the focus set by Fail is not lost when it closes. Callers need no
// return after this call.
[[noreturn]] void FailWith(CDataExchange* pDX, const CString& strMessage)
{
    AfxMessageBox(strMessage, MB_ICONEXCLAMATION);
    pDX->Fail();
}

// A whole decimal integer within [nMin, nMax] (spaces around it allowed).
bool ParseInteger(const CString& strText, int64_t nMin, int64_t nMax, int64_t& nValue)
{
    CString str = strText;
    str.Trim();
    int nLen = str.GetLength();
    int i = 0;
    bool bNegative = false;
    if (i < nLen && (str[i] == '-' || str[i] == '+'))
    {
        bNegative = str[i] == '-';
        ++i;
    }
    // Empty text and a lone sign are refused here; the loop below would yield 0 for them.
    if (i >= nLen)
        return false;
    int64_t nResult = 0;
    for (; i < nLen; ++i)
    {
        TCHAR ch = str[i];
        if (ch < '0' || ch > '9')
            return false;
        nResult = nResult * 10 + (ch - '0');
        // Stopping above 8589934591 keeps the next multiplication by 10 inside int64_t, however
        // many digits follow, and still lets through 4294967295, the largest bound a caller
        // passes.
        if (nResult > 0x1FFFFFFFFLL)
            return false;
    }
    if (bNegative)
        nResult = -nResult;
    // The sign is already applied, so for a UINT "-5" fails against nMin 0, while "-0" passes as
    // 0.
    if (nResult < nMin || nResult > nMax)
        return false;
    nValue = nResult;
    return true;
}

bool ParseReal(const CString& strText, double& dValue)
{
    CString str = strText;
    str.Trim();
    if (str.IsEmpty())
        return false;
    std::string narrow;
    for (int i = 0; i < str.GetLength(); ++i)
    {
        TCHAR ch = str[i];
        // Only ASCII goes on, because the cast to char would change other characters.
        if (ch > 0x7F)
            return false;
        narrow.push_back(static_cast<char>(ch));
    }
    // strtod sets errno on a range error but does not clear it, so an old ERANGE would reject a
    // good number.
    errno = 0;
    char* pEnd = nullptr;
    double d = std::strtod(narrow.c_str(), &pEnd);
    // Refuses text that does not start with a number, text with something left over ("1.5x" stops
    // at x), overflow such as 1e999, and inf and nan, which strtod accepts.
    if (pEnd == narrow.c_str() || *pEnd != 0 || errno == ERANGE || !std::isfinite(d))
        return false;
    dValue = d;
    return true;
}

template <typename T>
void TextInteger(CDataExchange* pDX, int nIDC, T& value, int64_t nMin, int64_t nMax, bool bSigned)
{
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
    {
        int64_t nValue = 0;
        // FailWith does not return, so value keeps its old content when the text is refused.
        if (!ParseInteger(AfxGetWindowText(hWndCtrl), nMin, nMax, nValue))
            FailWith(pDX, bSigned ? CString(_T("Please enter an integer.")) : CString(_T("Please enter a positive integer.")));
        value = static_cast<T>(nValue);
    }
    else
    {
        CString str;
        if (bSigned)
            str.Format(_T("%lld"), static_cast<long long>(value));
        else
            str.Format(_T("%llu"), static_cast<unsigned long long>(value));
        ::SetWindowText(hWndCtrl, str);
    }
}

template <typename T>
void TextReal(CDataExchange* pDX, int nIDC, T& value, int nDigits)
{
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
    {
        double d = 0;
        if (!ParseReal(AfxGetWindowText(hWndCtrl), d))
            FailWith(pDX, _T("Please enter a number."));
        value = static_cast<T>(d);
    }
    else
    {
        CString str;
        // nDigits counts significant digits, not decimals: with 6, 1234.5678 is shown as 1234.57.
        str.Format(_T("%.*g"), nDigits, static_cast<double>(value));
        ::SetWindowText(hWndCtrl, str);
    }
}

template <typename T>
void CheckRange(CDataExchange* pDX, T value, T minVal, T maxVal, LPCTSTR lpszFormat)
{
    // Loading is not checked. Both bounds are allowed, and a NaN fails the comparison and is
    // refused.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString strMessage;
    // The bounds go through a variable argument list, so lpszFormat must match T.
    strMessage.Format(lpszFormat, minVal, maxVal);
    FailWith(pDX, strMessage);
}
} // namespace

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND hWndCtrl = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (hWndCtrl == nullptr)
    {
        TRACE(_T("DDX: no control %d\n"), nIDC);
        AfxThrowNotSupportedException();
    }
    // Recorded only once the control is found. The edit flag is cleared here, so PrepareEditCtrl
    // has to set it after this call.
    m_hWndLastControl = hWndCtrl;
    m_bEditLastControl = FALSE;
    return hWndCtrl;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND hWndCtrl = PrepareCtrl(nIDC);
    m_bEditLastControl = TRUE;
    return hWndCtrl;
}

void CDataExchange::Fail()
{
    if (!m_bSaveAndValidate)
    {
        TRACE(_T("DDX: a check failed while loading the controls\n"));
    }
    else if (m_hWndLastControl != nullptr)
    {
        ::SetFocus(m_hWndLastControl);
        // Selects the whole text so that typing replaces it.
        if (m_bEditLastControl)
            ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = AfxGetWindowText(hWndCtrl);
    else
        ::SetWindowText(hWndCtrl, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    TextInteger(pDX, nIDC, value, INT32_MIN, INT32_MAX, true);
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    TextInteger(pDX, nIDC, value, 0, UINT32_MAX, false);
}

void DDX_Text(CDataExchange* pDX, int nIDC, long& value)
{
    TextInteger(pDX, nIDC, value, INT32_MIN, INT32_MAX, true);
}

void DDX_Text(CDataExchange* pDX, int nIDC, short& value)
{
    TextInteger(pDX, nIDC, value, INT16_MIN, INT16_MAX, true);
}

void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value)
{
    TextInteger(pDX, nIDC, value, 0, UINT8_MAX, false);
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    TextReal(pDX, nIDC, value, 15);
}

void DDX_Text(CDataExchange* pDX, int nIDC, float& value)
{
    TextReal(pDX, nIDC, value, 6);
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    // A text of exactly nChars passes. While loading, the limit goes to the last recorded edit
    // control; one recorded through PrepareCtrl is left alone.
    if (pDX->m_bSaveAndValidate)
    {
        if (value.GetLength() > nChars)
        {
            CString strMessage;
            strMessage.Format(_T("Please enter no more than %d characters."), nChars);
            FailWith(pDX, strMessage);
        }
    }
    else if (pDX->m_hWndLastControl != nullptr && pDX->m_bEditLastControl)
    {
        ::SendMessage(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
    }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    CheckRange(pDX, value, minVal, maxVal, _T("Please enter an integer between %d and %d."));
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    CheckRange(pDX, value, minVal, maxVal, _T("Please enter an integer between %u and %u."));
}

void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal)
{
    CheckRange(pDX, value, minVal, maxVal, _T("Please enter an integer between %ld and %ld."));
}

void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal)
{
    CheckRange(pDX, value, minVal, maxVal, _T("Please enter an integer between %u and %u."));
}

void DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal)
{
    // Widened to int so that the bounds match %d.
    CheckRange(pDX, static_cast<int>(value), static_cast<int>(minVal), static_cast<int>(maxVal),
               _T("Please enter an integer between %d and %d."));
}

void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal)
{
    CheckRange(pDX, static_cast<UINT>(value), static_cast<UINT>(minVal), static_cast<UINT>(maxVal),
               _T("Please enter an integer between %u and %u."));
}

void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal)
{
    CheckRange(pDX, value, minVal, maxVal, _T("Please enter a number between %g and %g."));
}

void DDV_MinMaxFloat(CDataExchange* pDX, const float& value, float minVal, float maxVal)
{
    CheckRange(pDX, static_cast<double>(value), static_cast<double>(minVal), static_cast<double>(maxVal),
               _T("Please enter a number between %g and %g."));
}

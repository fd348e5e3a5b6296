/*
 * Holds codes and argument texts in two lists that grow and empty together, so one index names the
 * same entry in both.
 */
#include "CAudioDeviceErrors.h"

void CAudioDeviceErrors::Add(int nCode, LPCWSTR pszArgument)
{
    if (m_codes.size() > 10)
        return;
    if (m_codes.size() == 10)
    {
        // The argument belonged to the code being replaced, so it goes too.
        nCode = kTooManyErrors;
        pszArgument = nullptr;
    }
    m_codes.push_back(nCode);
    m_texts.push_back(pszArgument ? CString(pszArgument) : CString());
}

void CAudioDeviceErrors::AddResult(int nCode, HRESULT hr)
{
    CString strResult;
    // E_FAIL, for example, becomes "80004005".
    strResult.Format(u"%08lx", static_cast<unsigned long>(static_cast<DWORD>(hr)));
    Add(nCode, strResult);
}

HRESULT CAudioDeviceErrors::Take(std::vector<int>* pCodes, std::vector<CString>* pTexts)
{
    if (pCodes)
        *pCodes = m_codes;
    if (pTexts)
        *pTexts = m_texts;
    m_codes.clear();
    m_texts.clear();
    return S_OK;
}

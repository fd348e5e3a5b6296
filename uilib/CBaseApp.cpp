#include "CBaseApp.h"

#include "ResStrings.h"
#include "UiFonts.h"

namespace
{
    const UINT kIdsNormalFace = 16201;
    const UINT kIdsSmallFace = 16202;
}

CBaseApp::CBaseApp(LPCTSTR lpszAppName) : CWinApp(lpszAppName)
{
}

int CBaseApp::NeedsLargerFont()
{
    return 0;
}

DWORD CBaseApp::GetFontCharSet()
{
    return 1;
}

void CBaseApp::CreateFonts(int nPoints, BYTE nCharSet, int nBoldWeight, LPCTSTR pszFaceName, LPCTSTR pszSmallFaceName)
{
    m_nBaseFontSize = nPoints;
    m_strFaceName = pszFaceName ? CString(pszFaceName) : CString(LoadResString(kIdsNormalFace));
    m_strSmallFaceName = pszSmallFaceName ? CString(pszSmallFaceName) : CString(LoadResString(kIdsSmallFace));
    CreateUiFonts(nPoints, nCharSet, nBoldWeight, m_strFaceName, m_strSmallFaceName);
}

void CBaseApp::CreateFontsDefault(int nPoints, BYTE nCharSet, int nBoldWeight)
{
    m_nBaseFontSize = nPoints;
    m_strFaceName = LoadResString(kIdsNormalFace);
    m_strSmallFaceName = LoadResString(kIdsSmallFace);
    CreateUiFontsDefault(nPoints, nCharSet, nBoldWeight);
}

void CBaseApp::CreatePalette()
{
    CreateUiPalette();
}

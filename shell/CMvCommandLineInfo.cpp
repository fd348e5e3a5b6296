/*
 * Every parameter still reaches the framework's parser, the matched switch too, since its parsing
 * ends on the last one.
 */
#include "CMvCommandLineInfo.h"

void CMvCommandLineInfo::ParseParam(LPCTSTR pszParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag && CString(pszParam).CompareNoCase(u"ReWirePanel") == 0)
        m_bReWirePanel = TRUE;
    CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
}

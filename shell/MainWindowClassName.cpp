/*
 * The cached string is its own flag: empty means the name has not been built yet, so forgetting it
 * is just emptying it. Pointers handed out earlier point into that string and must not be kept
 * across a forget.
 */
#include "MainWindowClassName.h"

#include "CMorvaApp.h"
#include "resource.h"

namespace
{
    CString& ClassName()
    {
        static CString s_strName;
        return s_strName;
    }
}

CString ReWiredSuffix()
{
    CMorvaApp* pApp = GetApp();
    if (!pApp || !pApp->IsReWirePanelMode())
        return CString();
    CString strSuffix;
    if (!strSuffix.LoadString(IDS_REWIRED_SUFFIX))
        strSuffix = u"-ReWired";
    return strSuffix;
}

LPCWSTR GetMainWindowClassName()
{
    CString& strName = ClassName();
    if (strName.IsEmpty())
        strName = CString(u"Morvane Version 2 MainFrame") + ReWiredSuffix();
    return strName;
}

void ForgetMainWindowClassName()
{
    ClassName().Empty();
}

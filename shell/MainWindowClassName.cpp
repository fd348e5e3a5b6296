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

LPCWSTR GetMainWindowClassName()
{
    CString& strName = ClassName();
    if (strName.IsEmpty())
    {
        strName = u"Morvane Version 2 MainFrame";
        CMorvaApp* pApp = GetApp();
        if (pApp && pApp->IsReWirePanelMode())
        {
            CString strSuffix;
            if (!strSuffix.LoadString(IDS_REWIRED_SUFFIX))
                strSuffix = u"-ReWired";
            strName += strSuffix;
        }
    }
    return strName;
}

void ForgetMainWindowClassName()
{
    ClassName().Empty();
}

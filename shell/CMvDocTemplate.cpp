/*
 * Sets up the main frame, opens projects and reports what went wrong with them. The first frame
 * runs under a layout lock and a window update lock, and a flag in the application separates it
 * from later ones. Opening runs the framework's open first, then sorts the result into three
 * cases: no project model, a failed load, or success with a possible warning and a list of missing
 * plug-ins. Both failures leave the document open but untitled and unmodified. A scope object
 * keeps the busy count held on each way out, message boxes included.
 */
#include "CMvDocTemplate.h"

#include "AfxMessageBox.h"
#include "CFilterWrap.h"
#include "CFrameWnd.h"
#include "CMainFrame.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CProjMetrics.h"
#include "ComApi.h"
#include "ShellApi.h"
#include "resource.h"

#include <algorithm>
#include <cctype>
#include <string>

IMPLEMENT_DYNAMIC(CMvDocTemplate, CSingleDocTemplate)

namespace
{
    // Holds the application busy for one scope, on every way out.
    class CBusyScope
    {
    public:
        CBusyScope()
        {
            if (CMorvaApp* pApp = GetApp())
                pApp->IncrementBusyCount();
        }
        ~CBusyScope() { AppDecrementBusyCount(); }
        CBusyScope(const CBusyScope&) = delete;
        CBusyScope& operator=(const CBusyScope&) = delete;
    };
}

CMvDocTemplate::CMvDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                               CRuntimeClass* pViewClass)
    : CSingleDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

void CMvDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    if (!pFrame)
        return;
    CBusyScope busy;
    CMorvaApp* pApp = GetApp();
    // Read once at the start, because the flag is set at the end of this method and both layout
    // locks must get the same value. Without an application object the frame counts as a later
    // one, so no placement is restored.
    const BOOL bFirstFrameDone = pApp ? pApp->IsFirstFrameDone() : TRUE;
    CMainFrame* pMainFrame = dynamic_cast<CMainFrame*>(pFrame);
    pFrame->LockWindowUpdate();
    if (pMainFrame)
        pMainFrame->LockLayout(TRUE, bFirstFrameDone);
    if (pApp && pApp->GetSplash().GetSafeHwnd() && pApp->GetSplash().PumpMessages())
    {
        CWnd& splash = pApp->GetSplash();
        splash.Invalidate(TRUE);
        splash.UpdateWindow();
    }
    CSingleDocTemplate::InitialUpdateFrame(pFrame, pDoc, bMakeVisible);
    // Only the first frame takes a stored placement; RestorePlacement returning false means
    // maximise. Later frames keep the position the user gave the window.
    if (pMainFrame && !bFirstFrameDone && !pMainFrame->RestorePlacement())
    {
        pMainFrame->ShowWindow(SW_SHOWMAXIMIZED);
        pMainFrame->UpdateWindow();
    }
    pFrame->UnlockWindowUpdate();
    if (pMainFrame)
    {
        // The inspector is filled after drawing is unlocked but while the layout lock still holds;
        // the lock is released right after it.
        pMainFrame->InitialUpdateInspector(pDoc, bMakeVisible);
        pMainFrame->LockLayout(FALSE, bFirstFrameDone);
    }
    if (pApp)
    {
        if (pApp->GetSplash().GetSafeHwnd())
            pApp->GetSplash().DestroyWindow();
        // Set last, so that everything above still sees this frame as the first.
        pApp->SetFirstFrameDone();
    }
}

CDocument* CMvDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible)
{
    CBusyScope busy;
    CDocument* pDocument = CSingleDocTemplate::OpenDocumentFile(lpszPathName, bMakeVisible);
    CMorvaDoc* pDoc = dynamic_cast<CMorvaDoc*>(pDocument);
    // Tested before the load failure, and it clears that flag too, so one failed open gives one
    // message. A null path means a new project, which falls through to the other branches.
    if (pDoc && !pDoc->GetMidiDoc() && lpszPathName)
    {
        // The file is fine as far as anyone knows: what failed is making a project for it.
        // (A new project without a model says nothing: start-up has said why.)
        pDoc->ClearLoadFailed();
        CString strFormat;
        strFormat.LoadString(IDS_OPEN_WITHOUT_PROJECT_MODEL);
        CString strMessage;
        strMessage.Format(strFormat, static_cast<unsigned>(pDoc->GetModelError()));
        AfxMessageBox(strMessage, MB_OK);
        pDoc->ClearPathName();
        SetDefaultTitle(pDoc);
        pDoc->SetModifiedFlag(FALSE);
    }
    else if (pDoc && pDoc->HasLoadFailed())
    {
        pDoc->ClearLoadFailed();
        const CString& strIncompatible = CProjMetrics::GetInstance()->GetIncompatibilityText();
        if (!strIncompatible.IsEmpty())
            AfxMessageBox(strIncompatible, MB_OK);
        else
            AfxMessageBox(IDS_FILE_OPEN_FAILED, MB_OK);
        pDoc->ClearPathName();
        SetDefaultTitle(pDoc);
        pDoc->SetModifiedFlag(FALSE);
    }
    else if (pDoc)
    {
        // Reached only when a model exists or no path was given, and the load did not fail. The
        // warning comes before the plug-in question, so the two boxes follow each other.
        const CString& strWarning = CProjMetrics::GetInstance()->GetWarningText();
        if (!strWarning.IsEmpty())
            AfxMessageBox(strWarning, MB_OK);
        ReportFailedPlugIns();
    }
    return pDocument;
}

CString CMvDocTemplate::BuildPlugInInfoAddress(const std::vector<CString>& names, const std::vector<CLSID>& classIds)
{
    constexpr size_t kMaxEntries = 25;
    CString strAddress;
    if (!strAddress.LoadString(IDS_PLUGIN_INFO_ADDRESS))
        return CString();
    CString strClsidField;
    CString strNameField;
    strClsidField.LoadString(IDS_PLUGIN_INFO_CLSID_FIELD);
    strNameField.LoadString(IDS_PLUGIN_INFO_NAME_FIELD);
    int nConverted = 0;
    // The shortest of the two lists and the limit bounds the loop, so lists of unequal length are
    // not read past their ends.
    const size_t nCount = std::min({names.size(), classIds.size(), kMaxEntries});
    for (size_t i = 0; i < nCount; ++i)
    {
        WCHAR szClsid[64] = {};
        // Zero means the text did not fit. A class id takes 39 characters with braces and
        // terminator, so 64 are enough.
        if (StringFromGUID2(classIds[i], szClsid, 64) == 0)
            continue;
        CString strClsid(szClsid);
        strClsid.Remove(u'{');
        strClsid.Remove(u'}');
        CString strEntry;
        // The separator depends on the entries written, not on i, so a skipped first entry leaves
        // no leading "&". The field numbers do follow i: if the second of three were skipped, the
        // fields would be numbered 1 and 3.
        if (nConverted > 0)
            strEntry += u"&";
        CString strField;
        strField.Format(strClsidField, static_cast<int>(i + 1));
        strEntry += strField + strClsid + u"&";
        strField.Format(strNameField, static_cast<int>(i + 1));
        // The names are the plug-ins' own: every byte but the unreserved ones is encoded, so a
        // name can neither end its field nor add one.
        const std::string utf8 = ToUtf8(names[i]);
        CString strName;
        // Works on UTF-8 bytes, unsigned so that isalnum gets a valid argument. "Bass & Co"
        // becomes "Bass%20%26%20Co".
        for (unsigned char c : utf8)
        {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            {
                strName += static_cast<WCHAR>(c);
            }
            else
            {
                CString strByte;
                strByte.Format(u"%%%02X", static_cast<unsigned>(c));
                strName += strByte;
            }
        }
        strEntry += strField + strName;
        strAddress += strEntry;
        ++nConverted;
    }
    return nConverted > 0 ? strAddress : CString();
}

void CMvDocTemplate::ReportFailedPlugIns()
{
    std::vector<CString> names;
    std::vector<CLSID> classIds;
    CFilterWrap::GetMissingPlugins(nullptr, &names, &classIds);
    if (names.empty())
        return;
    CString strText;
    strText.LoadString(IDS_PLUGINS_FAILED_TO_LOAD);
    for (const CString& strName : names)
        strText += strName + u"\n";
    CString strQuestion;
    strQuestion.LoadString(IDS_PLUGIN_INFO_QUESTION);
    strText += u"\n" + strQuestion;
    CMorvaApp* pApp = GetApp();
    // A topmost splash could cover the question below, which waits for an answer.
    if (pApp && pApp->GetSplash().GetSafeHwnd())
        pApp->GetSplash().SetTopMost(FALSE);
    if (AfxMessageBox(strText, MB_ICONWARNING | MB_YESNO) != IDYES)
        return;
    const CString strAddress = BuildPlugInInfoAddress(names, classIds);
    if (strAddress.IsEmpty())
        return;
    CWnd* pMain = AfxGetMainWnd();
    ShellExecute(pMain ? pMain->GetSafeHwnd() : nullptr, nullptr, strAddress, nullptr, nullptr, 0);
}

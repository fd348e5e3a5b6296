#pragma once

// CMvDocTemplate: the program's one document template (resource 128, CMorvaDoc, CMainFrame,
// CTrackView). It holds the application busy while a frame is set up or a project is opened,
// hides the main window while its first frame is being built, restores the main window's
// saved placement on the first frame (maximised when none was stored) and closes the splash.
// Ownership: the application's framework owns it. Threads: [ui].

#include "CDocTemplate.h"
#include "Guid.h"

#include <vector>

class CMvDocTemplate : public CSingleDocTemplate
{
    DECLARE_DYNAMIC(CMvDocTemplate)
public:
    CMvDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                   CRuntimeClass* pViewClass);

    void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE) override;
    // [ui] may block (reads the file). The framework's open or new, with the busy count held.
    CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;

    // [ui] may block (asks). When plug-ins failed to be created: lists them and, on Yes, opens
    // the maker's plug-in information page for them (through the desktop's handler, never a
    // shell).
    void ReportFailedPlugIns();
    // [any] The information page's address for the plug-ins: at most the first 25, each as
    // "CLSID_n=<class id without braces>&NAME_n=<name>", the names percent-encoded (UTF-8); empty
    // when there are none.
    static CString BuildPlugInInfoAddress(const std::vector<CString>& names, const std::vector<CLSID>& classIds);
};

#pragma once

// The scene of a benchmark that measures views outside the program: the program's resources
// loaded, a fresh document opened as the program's, a frame window standing for the main
// window, a view host that answers the views' calls up to it (and is the arrangement frame of
// the panes made), and a framework document that holds the model and the views are added to.
// A benchmark makes one scene on first use and keeps it for the run (it is never destroyed: the
// window layer's state is gone when static objects are).
// THost is the view host: CBenchViewHost, or a class derived from it that answers more.
// Threads: the benchmark's main thread.

#include "AfxWin.h"
#include "CArrangeFramePane.h"
#include "CEditContext.h"
#include "CMidiDoc.h"
#include "Headless.h"
#include "IArrangeFrame.h"
#include "IModelDocument.h"
#include "IViewHost.h"
#include "ModuleApi.h"

#include <type_traits>

// The view host of a scene: the frame as the main window, one edit context for every document;
// as the arrangement frame, it answers as a frame without managers unless a derived host does.
class CBenchViewHost : public IViewHost, public IArrangeFrame
{
public:
    CWnd* m_pMain = nullptr;
    CEditContext m_editContext;
    CWnd* GetMainWnd() override { return m_pMain; }
    BOOL HasMainFrame() override { return m_pMain != nullptr; }
    CEditContext* GetEditContext(CDocument*) override { return &m_editContext; }
};

// The framework document of a scene, holding its model: kept by the scene, never deleted with
// its last view.
class CBenchDocument : public CDocument, public IModelDocument
{
public:
    CBenchDocument() { m_bAutoDelete = FALSE; }
    CMidiDoc* GetMidiDoc() const override { return m_pModel; }
    CMidiDoc* m_pModel = nullptr;
};

template <class THost = CBenchViewHost>
struct CBenchViewScene
{
    // Loads the program's resources; the scene's own set-up comes next.
    CBenchViewScene() { AfxSetResourceHandle(LoadLibrary(u"JovResMv2.dll")); }
    CBenchViewScene(const CBenchViewScene&) = delete;
    CBenchViewScene& operator=(const CBenchViewScene&) = delete;

    // A fresh document, opened as the program's (pModel).
    void OpenModel()
    {
        CMidiDoc::CreateMidiDoc(&pModel);
        CMidiDoc::SetOpenDocument(pModel);
        document.m_pModel = pModel;
    }

    // The visible frame standing for the main window at the rectangle (pFrame), installed with
    // the host as the views' host.
    void MakeFrame(const CRect& rc)
    {
        pFrame = new CFrameWnd();
        pFrame->Create(nullptr, u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, rc);
        host.m_pMain = pFrame;
        SetViewHost(&host);
    }

    // A view of the class made as its run-time class makes it, added to the document, given the
    // host as its arrangement frame when it is a pane of one, made a visible child of the frame
    // at the rectangle and given its initial update.
    template <class TView>
    TView* MakeView(const CRect& rc, UINT nId)
    {
        auto* pView = static_cast<TView*>(TView::CreateObject());
        if constexpr (std::is_base_of_v<CArrangeFramePane, TView>)
            pView->SetArrangeFrame(&host);
        document.AddView(pView);
        pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rc, pFrame, nId, nullptr);
        pView->OnInitialUpdate();
        HeadlessPumpMessages();
        return pView;
    }

    THost host;
    CBenchDocument document;
    CMidiDoc* pModel = nullptr;
    CFrameWnd* pFrame = nullptr;
};

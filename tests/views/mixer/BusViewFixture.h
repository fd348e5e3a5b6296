#pragma once

// The bus view on a document (holding its model) with the program's aux buses and main bus, inside a frame that a
// fake application host reports as the main window, with the mouse and keys driven through the
// window layer.

#include "Afx.h"
#include "BusValueTextsInstall.h"
#include "BusValueTexts.h"
#include "CBusStrip.h"
#include "CBusView.h"
#include "CCommandHistory.h"
#include "CDeviceChainView.h"
#include "CEditContext.h"
#include "CMainStrip.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CTempoStrip.h"
#include "CTransport.h"
#include "CVScrollMgr.h"
#include "Headless.h"
#include "IArrangeFrame.h"
#include "IBus.h"
#include "IModelDocument.h"
#include "IViewHost.h"
#include "MenuApi.h"
#include "ModuleApi.h"
#include "TestPlugIns.h"
#include "WinUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mixertest
{
    // A text of the program as a narrow string, for test messages.
    inline std::string TextOf(const CString& text)
    {
        return std::string(text.GetString(), text.GetString() + text.GetLength());
    }

    // The application and the arrangement frame as the strips see them: the frame as the main
    // window, the bus rows' manager (rows of 36 pixels), the edit context, and the main frame's
    // operations recorded. The fixture installs it as the view host and gives it to each view it
    // makes as the view's frame services.
    class CFakeViewHost : public IViewHost, public IArrangeFrame
    {
    public:
        CWnd* m_pMain = nullptr;
        CVScrollMgr m_busRows{36, 10, 10, 70};
        CVScrollMgr m_trackRows{36, 10, 10, 70};
        CEditContext m_editContext;
        BOOL m_bInspectorOpen = FALSE;
        BOOL m_bZoomed = FALSE;
        int m_nLaneCount = 0;
        std::vector<int> m_zoomToggles;
        std::vector<int> m_tempoZooms;
        int m_nSnapToggles = 0;

        CWnd* GetMainWnd() override { return m_pMain; }
        BOOL HasMainFrame() override { return m_pMain != nullptr; }
        BOOL IsTrackInspectorOpen() override { return m_bInspectorOpen; }
        BOOL AreBusLanesZoomed() override { return m_bZoomed; }
        void ToggleBusLaneZoom(int nPosition) override { m_zoomToggles.push_back(nPosition); }
        void SetTempoLaneZoom(int nValue) override { m_tempoZooms.push_back(nValue); }
        int GetBusLaneCount() override { return m_nLaneCount; }
        CVScrollMgr* GetBusRowsMgr() override { return &m_busRows; }
        CVScrollMgr* GetTrackRowsMgr() override { return &m_trackRows; }
        // The arrangement's selected bus lane on the screen, when m_bLaneSpan.
        BOOL m_bLaneSpan = FALSE;
        int m_nLaneTop = 0;
        int m_nLaneBottom = 0;
        BOOL GetSelectedBusLaneSpan(int* pTop, int* pBottom) override
        {
            *pTop = m_nLaneTop;
            *pBottom = m_nLaneBottom;
            return m_bLaneSpan;
        }
        BOOL ToggleSnap() override
        {
            ++m_nSnapToggles;
            return TRUE;
        }
        CEditContext* GetEditContext(CDocument*) override { return &m_editContext; }
    };

    // The document the views are attached to; it holds the model the fixture made.
    class CTestDocument : public CDocument, public IModelDocument
    {
    public:
        CTestDocument() { m_bAutoDelete = FALSE; }
        CMidiDoc* GetMidiDoc() const override { return m_pModel; }
        CMidiDoc* m_pModel = nullptr;
    };

    class BusViewFixture : public ::testing::Test
    {
    protected:
        static constexpr int kViewWidth = 280;
        static constexpr int kViewHeight = 400;

        void SetUp() override
        {
            static HMODULE s_hLibrary = LoadLibrary(u"JovResMv2.dll");
            ASSERT_NE(nullptr, s_hLibrary) << "libJovResMv2.so is built beside the test";
            AfxSetResourceHandle(s_hLibrary);
            ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
            CMidiDoc::ResetIdCounters();
            ASSERT_NE(nullptr, GetTransport());
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pModel));
            CMidiDoc::SetOpenDocument(m_pModel);
            m_document.m_pModel = m_pModel;
            InstallBusValueTexts();
            GetCommandHistory()->Clear();
            GetCommandHistory()->SetDocument(&m_document);

            m_pFrame = new CFrameWnd();
            ASSERT_TRUE(m_pFrame->Create(nullptr, u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 500)));
            m_pFrame->ShowWindow(SW_SHOW);
            m_host.m_pMain = m_pFrame;
            m_host.m_nLaneCount = m_pModel->GetAuxBusCount() + 2;
            SetViewHost(&m_host);
            MakeView(kViewWidth, kViewHeight);
        }

        void TearDown() override
        {
            DropChainView();
            m_host.m_editContext.SetActiveTarget(nullptr);
            if (m_pFrame != nullptr && m_pFrame->m_hWnd != nullptr)
                m_pFrame->DestroyWindow();  // the view and the strips go with it
            HeadlessPumpMessages();
            SetViewHost(nullptr);
            if (CMvCommand* pOpen = CMvCommand::GetOpenCommand())
                pOpen->CancelAndDelete();
            GetCommandHistory()->Clear();
            GetCommandHistory()->SetDocument(nullptr);
            SetBusValueTexts(nullptr);
            CMidiDoc::SetOpenDocument(nullptr);
            m_document.m_pModel = nullptr;
            CMidiDoc::ReleaseMidiDoc(&m_pModel);
            DestroyTransport();
            testplugins::RevokeTestPlugIns();
        }

        // A bus view of the size, initially updated as the splitter does.
        void MakeView(int cx, int cy)
        {
            if (m_pView != nullptr && m_pView->m_hWnd != nullptr)
                m_pView->DestroyWindow();
            m_pView = static_cast<CBusView*>(RUNTIME_CLASS(CBusView)->CreateObject());
            m_pView->SetArrangeFrame(&m_host);
            m_document.AddView(m_pView);
            ASSERT_TRUE(m_pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, cx, cy), m_pFrame, 1, nullptr));
            m_pView->OnInitialUpdate();
            HeadlessPumpMessages();
        }

        // A device chain view of the height right of the bus view, initially updated as the
        // splitter does; TearDown lets go of its panels.
        void MakeChainView(int cy)
        {
            m_pChain = static_cast<CDeviceChainView*>(RUNTIME_CLASS(CDeviceChainView)->CreateObject());
            m_document.AddView(m_pChain);
            ASSERT_TRUE(m_pChain->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(290, 0, 590, cy), m_pFrame, 7, nullptr));
            m_pChain->OnInitialUpdate();
            HeadlessPumpMessages();
        }

        // The device chain view's panels deleted and the view out of the document (its window
        // goes with the frame's).
        void DropChainView()
        {
            if (m_pChain == nullptr)
                return;
            m_pChain->DeletePanels();
            m_document.RemoveView(m_pChain);
            m_pChain = nullptr;
        }

        int StripCount() const { return static_cast<int>(m_pView->GetStrips().size()); }
        CBusStrip* Aux(int nRow) const { return dynamic_cast<CBusStrip*>(m_pView->GetStrips().at(nRow)); }
        CMainStrip* Main() const { return dynamic_cast<CMainStrip*>(m_pView->GetStrips().at(StripCount() - 2)); }
        CTempoStrip* Tempo() const { return dynamic_cast<CTempoStrip*>(m_pView->GetStrips().back()); }
        IBus* AuxBus(int nIndex) const
        {
            IBus* pBus = nullptr;
            EXPECT_EQ(S_OK, m_pModel->GetAuxBusByIndex(nIndex, &pBus));
            return pBus;
        }
        static float Value(IBus* pBus, DWORD dwHandle)
        {
            float f = -1.0f;
            EXPECT_EQ(S_OK, pBus->GetParamValue(dwHandle, &f));
            return f;
        }
        // The mouse message at a client point of a window, delivered.
        static void Mouse(CWnd* pWnd, UINT uMsg, CPoint pt)
        {
            ASSERT_TRUE(HeadlessMouseInputAt(pWnd->m_hWnd, uMsg, pt.x, pt.y, 0));
            HeadlessPumpMessages();
        }
        // A left-button drag from a point by dx pixels, in one move.
        static void Drag(CWnd* pWnd, CPoint from, int dx)
        {
            Mouse(pWnd, WM_LBUTTONDOWN, from);
            Mouse(pWnd, WM_MOUSEMOVE, CPoint(from.x + dx, from.y));
            Mouse(pWnd, WM_LBUTTONUP, CPoint(from.x + dx, from.y));
        }
        static CPoint Centre(CNWControl& control) { return control.GetRect().CenterPoint(); }
        CString LastCommandName() const
        {
            return GetCommandHistory()->CanUndo() ? GetCommandHistory()->GetCommandName(0) : CString();
        }

        CFakeViewHost m_host;
        CTestDocument m_document;
        CMidiDoc* m_pModel = nullptr;
        CFrameWnd* m_pFrame = nullptr;   // deletes itself with its window
        CBusView* m_pView = nullptr;     // deletes itself with its window
        CDeviceChainView* m_pChain = nullptr;  // when made; deletes itself with its window
    };
}

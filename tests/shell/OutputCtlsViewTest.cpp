// The output controls (aux sends) pane of the container inspector in the running program: one
// enable button and send fader per aux bus bound to the selected output's send parameters, a
// send drag through the window as one undoable step, the bus names following a rename, the
// expander and the row it sizes, and a bus as the active container.

#include "CCommandHistory.h"
#include "CContainerInspFrame.h"
#include "CControlParamSet.h"
#include "CNWMultiBtn.h"
#include "COutputCtlsView.h"
#include "CTrack.h"
#include "Headless.h"
#include "IBus.h"
#include "ShellCommands.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

namespace
{
    class ShellOutputCtls : public shelltest::ShellCommands
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
            ASSERT_NO_FATAL_FAILURE(StartApplication());
            ASSERT_TRUE(SUCCEEDED(
                CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_TestSynth1, u"Synth", &m_pTrack)));
            ASSERT_EQ(S_OK, m_pModel->AddTrack(m_pTrack, nullptr));
            Activate(m_pTrack->GetId());
            CContainerInspFrame* pInsp = m_pFrame->GetContainerInspBar().GetInspFrame();
            ASSERT_NE(nullptr, pInsp);
            m_pView = dynamic_cast<COutputCtlsView*>(pInsp->GetRowPane(CContainerInspFrame::kOutputRow));
            ASSERT_NE(nullptr, m_pView);
            ASSERT_EQ(m_pTrack, m_pView->GetTrack());
            DWORD range[2] = {0, 0};
            ASSERT_EQ(S_OK, m_pTrack->ListSourceParams(GUID_TrackOutputsSource, GUID_NULL, nullptr, nullptr, range));
            m_dwFirst = range[0];
            GetCommandHistory()->Clear();
        }

        void TearDown() override
        {
            ShellCommands::TearDown();
            testplugins::RevokeTestPlugIns();
        }

        void Activate(short nId)
        {
            ASSERT_TRUE(SUCCEEDED(m_pModel->SetActiveContainer(nId, TRUE, nullptr)));
            m_pDoc->UpdateAllViews(nullptr, 0x20, nullptr);
            m_pFrame->UpdateInspectorLayout();
        }
        int OutputRowHeight()
        {
            int cy = 0, cyMin = 0;
            m_pFrame->GetContainerInspBar().GetInspFrame()->GetSplitter().GetRowInfo(CContainerInspFrame::kOutputRow,
                                                                                     cy, cyMin);
            return cy;
        }
        void Mouse(UINT uMsg, CPoint pt)
        {
            ASSERT_TRUE(HeadlessMouseInputAt(m_pView->m_hWnd, uMsg, pt.x, pt.y, 0));
            HeadlessPumpMessages();
        }
        float Value(DWORD dwHandle)
        {
            float f = -1.0f;
            EXPECT_EQ(S_OK, m_pTrack->GetParamValue(dwHandle, &f));
            return f;
        }

        CTrack* m_pTrack = nullptr;
        COutputCtlsView* m_pView = nullptr;
        DWORD m_dwFirst = 0;
    };
}

TEST_F(ShellOutputCtls, EachAuxBusHasAnEnableAndASendBoundToTheSelectedOutputsHandles)
{
    const int nBuses = static_cast<int>(m_pModel->GetAuxBusMap().size());
    ASSERT_EQ(4, nBuses);
    ASSERT_EQ(4u, m_pView->GetSends().size());
    ASSERT_EQ(4u, m_pView->GetEnables().size());
    EXPECT_EQ(COutputCtlsView::kExpandedHeight, OutputRowHeight());
    const int rows[] = {20, 39, 58, 77};
    for (int i = 0; i < nBuses; ++i)
    {
        CFlatHorizCtrl* pSend = m_pView->GetSends()[static_cast<size_t>(i)];
        CNWMultiBtn* pEnable = m_pView->GetEnables()[static_cast<size_t>(i)];
        EXPECT_EQ(static_cast<int>(m_dwFirst + 9 + 8 * i), pSend->GetUserId()) << i;
        EXPECT_EQ(static_cast<int>(m_dwFirst + 40 + i), pEnable->GetUserId()) << i;
        EXPECT_EQ(rows[i], pEnable->GetRect().top) << i;
        EXPECT_EQ(rows[i], pSend->GetRect().top) << i;
        EXPECT_EQ(CSize(121, 15), pSend->GetRect().Size()) << i;
        EXPECT_EQ(pEnable->GetRect().right, pSend->GetRect().left) << i;
        IBus* pBus = nullptr;
        ASSERT_EQ(S_OK, m_pModel->GetAuxBusByIndex(i, &pBus));
        EXPECT_EQ(pBus->GetName() + u" Send", pSend->GetName()) << i;
        EXPECT_NEAR(Value(m_dwFirst + 9 + 8 * i), pSend->GetValue(), 1e-6) << i;
    }

    // A new bus name reaches its send on the buses' hint.
    ASSERT_TRUE(SUCCEEDED(m_pModel->SetAuxBusName(2, u"Plate", FALSE)));
    m_pDoc->UpdateAllViews(nullptr, 0x200, nullptr);
    EXPECT_EQ(CString(u"Plate Send"), m_pView->GetSends()[2]->GetName());
}

TEST_F(ShellOutputCtls, ASendDragIsOneUndoableStepAndTheEnableButtonSwitchesItsSend)
{
    CFlatHorizCtrl* pSend = m_pView->GetSends()[1];
    const DWORD dwSend = static_cast<DWORD>(pSend->GetUserId());
    const float fBefore = Value(dwSend);
    const CPoint from = pSend->GetRect().CenterPoint();
    Mouse(WM_LBUTTONDOWN, from);
    Mouse(WM_MOUSEMOVE, CPoint(from.x + 40, from.y));
    Mouse(WM_LBUTTONUP, CPoint(from.x + 40, from.y));
    const float fAfter = Value(dwSend);
    EXPECT_GT(fAfter, fBefore + 0.05f);
    int nCount = 0;
    ASSERT_EQ(S_OK, GetCommandHistory()->GetCount(&nCount));
    EXPECT_EQ(1, nCount);
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_FLOAT_EQ(fBefore, Value(dwSend));

    CNWMultiBtn* pEnable = m_pView->GetEnables()[1];
    const DWORD dwEnable = static_cast<DWORD>(pEnable->GetUserId());
    const float fEnable = Value(dwEnable);
    Mouse(WM_LBUTTONDOWN, pEnable->GetRect().CenterPoint());
    Mouse(WM_LBUTTONUP, pEnable->GetRect().CenterPoint());
    EXPECT_NE(fEnable, Value(dwEnable));
}

TEST_F(ShellOutputCtls, TheExpanderCollapsesTheRowAndABusShowsNoSends)
{
    Mouse(WM_LBUTTONDOWN, m_pView->GetExpander()->GetRect().CenterPoint());
    Mouse(WM_LBUTTONUP, m_pView->GetExpander()->GetRect().CenterPoint());
    EXPECT_EQ(COutputCtlsView::kCollapsedHeight, m_pView->GetHeight());
    EXPECT_EQ(0, GetAppConfig()->GetOutputCtlsViewIsOpen());
    EXPECT_EQ(COutputCtlsView::kCollapsedHeight, OutputRowHeight());
    EXPECT_FALSE(m_pView->GetSends()[0]->IsVisible());

    // While collapsed a send shows no tip; the expander always shows one.
    NMTTDISPINFO info{};
    info.hdr.code = TTN_GETDISPINFO;
    EXPECT_FALSE(m_pView->OnToolTipNeedText(static_cast<UINT>(m_pView->GetSends()[0]->GetId()), &info.hdr));
    EXPECT_TRUE(m_pView->OnToolTipNeedText(static_cast<UINT>(m_pView->GetExpander()->GetId()), &info.hdr));
    EXPECT_EQ(CString(u"Show Output Controls"), CString(info.szText));

    // An aux bus active: only the expander, and no row.
    IBus* pAux = nullptr;
    ASSERT_EQ(S_OK, m_pModel->GetAuxBusByIndex(0, &pAux));
    Activate(pAux->GetId());
    EXPECT_EQ(nullptr, m_pView->GetTrack());
    EXPECT_TRUE(m_pView->GetSends().empty());
    EXPECT_NE(nullptr, m_pView->GetExpander());
    EXPECT_EQ(0, m_pView->GetIdealHeight());
    EXPECT_EQ(0, OutputRowHeight());

    // Back on the track, expanded again by the expander.
    Activate(m_pTrack->GetId());
    Mouse(WM_LBUTTONDOWN, m_pView->GetExpander()->GetRect().CenterPoint());
    Mouse(WM_LBUTTONUP, m_pView->GetExpander()->GetRect().CenterPoint());
    EXPECT_EQ(1, GetAppConfig()->GetOutputCtlsViewIsOpen());
    EXPECT_EQ(COutputCtlsView::kExpandedHeight, OutputRowHeight());
    EXPECT_TRUE(m_pView->GetSends()[0]->IsVisible());
    EXPECT_TRUE(m_pView->OnToolTipNeedText(static_cast<UINT>(m_pView->GetEnables()[0]->GetId()), &info.hdr));
    EXPECT_EQ(0, CString(info.szText).Find(pAux->GetName() + u" Enable: "));
}

// A track whose instrument has two outputs: choosing the second output and the outputs' hint
// (0x4000) rebinds the same send and enable controls to that output's handles, one output block
// further on, with no control made again; the values shown are that output's.
TEST_F(ShellOutputCtls, TheOutputsHintRebindsTheSendsToTheSelectedOutputWithoutARebuild)
{
    CTrack* pTwo = nullptr;
    ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), &CLSID_TestSynth2, u"Two", &pTwo)));
    ASSERT_EQ(S_OK, m_pModel->AddTrack(pTwo, nullptr));
    Activate(pTwo->GetId());
    ASSERT_EQ(pTwo, m_pView->GetTrack());
    ASSERT_GE(pTwo->GetOutputCount(), 2);
    DWORD range[2] = {0, 0};
    ASSERT_EQ(S_OK, pTwo->ListSourceParams(GUID_TrackOutputsSource, GUID_NULL, nullptr, nullptr, range));
    const std::vector<CFlatHorizCtrl*> sends = m_pView->GetSends();
    const std::vector<CNWMultiBtn*> enables = m_pView->GetEnables();
    ASSERT_FALSE(sends.empty());
    EXPECT_EQ(static_cast<int>(range[0] + 9), sends[0]->GetUserId());
    // The second output's first send at a level of its own.
    const DWORD dwSecond = range[0] + TRACK_OUTPUT_HANDLES;
    ASSERT_TRUE(SUCCEEDED(pTwo->SetParamValue(dwSecond + 9, 0.25f)));
    ASSERT_TRUE(SUCCEEDED(pTwo->SetSelectedOutput(1)));
    m_pDoc->UpdateAllViews(nullptr, 0x4000, nullptr);
    ASSERT_EQ(sends, m_pView->GetSends());
    ASSERT_EQ(enables, m_pView->GetEnables());
    for (size_t i = 0; i < sends.size(); ++i)
    {
        EXPECT_EQ(static_cast<int>(dwSecond + 9 + 8 * i), sends[i]->GetUserId()) << i;
        EXPECT_EQ(static_cast<int>(dwSecond + 40 + i), enables[i]->GetUserId()) << i;
    }
    EXPECT_NEAR(0.25, sends[0]->GetValue(), 1e-6);
}

// A press on a send takes the capture and its release lets it go; a release while another
// window holds the capture (a splitter's drag, a menu) leaves that capture alone.
TEST_F(ShellOutputCtls, AReleaseLetsGoOnlyTheCaptureThePaneHolds)
{
    const LPARAM onSend = MAKELPARAM(m_pView->GetSends()[0]->GetRect().CenterPoint().x,
                                     m_pView->GetSends()[0]->GetRect().CenterPoint().y);
    m_pView->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, onSend);
    EXPECT_EQ(m_pView->m_hWnd, ::GetCapture());
    m_pView->SendMessage(WM_LBUTTONUP, 0, onSend);
    EXPECT_EQ(nullptr, ::GetCapture());
    ASSERT_EQ(m_pView->GetSends()[0], m_pView->GetFocusControl());

    m_pFrame->SetCapture();
    m_pView->SendMessage(WM_LBUTTONUP, 0, onSend);
    EXPECT_EQ(m_pFrame->m_hWnd, ::GetCapture());
    ::ReleaseCapture();
}

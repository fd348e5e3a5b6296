// The strip views' base: dragging a track's row onto another (layers stay with their master),
// the highlight, and the control-hosting pane base (double clicks, tooltips of up to 1024
// characters).
#include "BusViewFixture.h"

#include "CBaseStripView.h"
#include "CFlatHorizCtrl.h"
#include "CNWHostStrip.h"
#include "CNWView.h"
#include "COurToolTipCtrl.h"
#include "CTrack.h"

#include <utility>

using namespace mixertest;

namespace
{
    // A row that shows nothing of its own.
    class CPlainStrip : public CNWHostStrip
    {
    public:
        explicit CPlainStrip(CDocument* pDocument) : CNWHostStrip(pDocument) {}
        CControlParamSet* GetParamSet() override { return nullptr; }
        void OnStripContextMenu(UINT, POINT* pScreen) override { m_menus.push_back(*pScreen); }
        BOOL IsActiveContainer() override { return FALSE; }
        std::vector<CPoint> m_menus;
    };

    // A strip view with one plain row per track that records the moves it is asked for.
    class CTrackRowsView : public CBaseStripView
    {
    public:
        void CreateStrips() override
        {
            CMidiDoc* pModel = GetModel();
            for (int i = 0; pModel != nullptr && i < pModel->GetTrackCount(); ++i)
            {
                auto* pStrip = new CPlainStrip(GetDocument());
                pStrip->SetStripIndex(i);
                m_strips.push_back(pStrip);
                pStrip->Create(nullptr, u"_row_", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 0);
            }
        }
        int GetStripCount() override { return static_cast<int>(m_strips.size()); }
        HRESULT MoveStrip(int nFrom, int nTo) override
        {
            m_moves.emplace_back(nFrom, nTo);
            return S_OK;
        }
        void PostNcDestroy() override {}
        std::vector<std::pair<int, int>> m_moves;
    };

    class StripViewTest : public BusViewFixture
    {
    protected:
        void SetUp() override
        {
            BusViewFixture::SetUp();
            // Rows of 10 pixels: 0 master A, 1 master B, 2 A's layer, 3 B's layer.
            CTrack* pA = AddTrack();
            CTrack* pB = AddTrack();
            AddLayer(pA);
            AddLayer(pB);
            m_rows.SetArrangeFrame(&m_host);
            m_document.AddView(&m_rows);
            ASSERT_TRUE(m_rows.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(300, 0, 500, 200), m_pFrame, 2, nullptr));
            m_rows.OnInitialUpdate();
            HeadlessPumpMessages();
            ASSERT_EQ(4, static_cast<int>(m_rows.GetStrips().size()));
        }
        void TearDown() override
        {
            if (m_rows.m_hWnd != nullptr)
                m_rows.DestroyWindow();
            m_document.RemoveView(&m_rows);
            BusViewFixture::TearDown();
        }
        CTrack* AddTrack()
        {
            CTrack* pTrack = nullptr;
            EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pModel, m_pModel->NextTrackId(), nullptr, u"", &pTrack)));
            EXPECT_EQ(S_OK, m_pModel->AddTrack(pTrack, nullptr));
            return pTrack;
        }
        void AddLayer(CTrack* pMaster)
        {
            CTrack* pLayer = nullptr;
            EXPECT_EQ(S_OK, CTrack::CreateLayerTrack(m_pModel, m_pModel->NextTrackId(), pMaster, &pLayer));
            EXPECT_EQ(S_OK, m_pModel->AddTrack(pLayer, nullptr));
            EXPECT_EQ(S_OK, pLayer->RegisterLayerParams());
        }
        CTrackRowsView m_rows;
    };
}

TEST_F(StripViewTest, ADraggedRowMovesWhereItsTrackMayGoAndNowhereElse)
{
    struct Case
    {
        const char* what;
        int nPressY;              // client y of the press (its row: y / 10)
        std::vector<int> ys;      // the moves, in client y
        int nSelectedDuring;      // the highlighted row after the moves, before the release
        std::vector<std::pair<int, int>> moves;
    } cases[] = {
        {"a master onto the other master", 5, {15}, 1, {{0, 1}}},
        {"four pixels into the next row: no change", 8, {12}, 0, {}},
        {"six pixels into the next row", 8, {14}, 1, {{0, 1}}},
        {"a master onto a layer: refused", 5, {25}, 0, {}},
        {"a layer onto another master's layer: refused", 25, {35}, 2, {}},
        {"a layer onto a master: refused", 25, {15}, 2, {}},
        {"a refused row on the way, then a free one", 5, {25, 15}, 1, {{0, 1}}},
    };
    for (const Case& c : cases)
    {
        m_rows.m_moves.clear();
        const int nRow = c.nPressY / 10;
        CPoint screen(20, c.nPressY);
        m_rows.ClientToScreen(&screen);
        ::SetCursorPos(screen.x, screen.y);
        m_rows.BeginStripDrag(nRow);
        EXPECT_EQ(CBaseStripView::kDragStarted, m_rows.GetDragState()) << c.what;
        int y = c.nPressY;
        for (int next : c.ys)
        {
            y = next;
            m_rows.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, y));
        }
        EXPECT_EQ(c.nSelectedDuring, m_rows.GetSelectedRow()) << c.what;
        EXPECT_EQ(c.nSelectedDuring != nRow, m_rows.GetStrips()[c.nSelectedDuring]->GetHighlight() != FALSE) << c.what;
        m_rows.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, y));
        EXPECT_EQ(c.moves, m_rows.m_moves) << c.what;
        EXPECT_EQ(CBaseStripView::kDragIdle, m_rows.GetDragState()) << c.what;
        m_rows.SelectStrip(-1);
    }
}

TEST_F(StripViewTest, ARightReleaseOffTheControlsOpensTheStripsMenuAtItsScreenPoint)
{
    auto* pStrip = static_cast<CPlainStrip*>(m_rows.GetStrips()[1]);
    pStrip->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(7, 3));
    ASSERT_EQ(1u, pStrip->m_menus.size());
    CPoint expected(7, 3);
    pStrip->ClientToScreen(&expected);
    EXPECT_EQ(expected, pStrip->m_menus[0]);
}

namespace
{
    // A pane with two faders side by side that records the double clicks they get.
    class CTwoFaderPane : public CNWView, public INWValueFormatter
    {
    public:
        CTwoFaderPane() : m_left(this, this, 0), m_right(this, this, 0) {}
        ~CTwoFaderPane() override
        {
            RemoveControl(&m_left);
            RemoveControl(&m_right);
        }
        void Place()
        {
            for (auto [pFader, x] : {std::pair{&m_left, 10}, std::pair{&m_right, 120}})
            {
                pFader->SetSize(CSize(100, 14), FALSE);
                pFader->SetPosition(CPoint(x, 10), FALSE);
                AddControl(pFader, TRUE, FALSE);
            }
        }
        void FormatValue(int, float, CString* pText) override { *pText = CString(u'v', 1500); }
        void OnValueChanged(CNWControl* pControl) override { m_changed.push_back(pControl); }
        void PostNcDestroy() override {}
        CFlatHorizCtrl m_left;
        CFlatHorizCtrl m_right;
        std::vector<CNWControl*> m_changed;
    };
}

TEST_F(StripViewTest, APanesDoubleClickGoesToTheControlTheFirstClickFocusedAndItsTipsHoldLongTexts)
{
    CTwoFaderPane pane;
    ASSERT_TRUE(pane.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 300, 260, 340), m_pFrame, 3, nullptr));
    pane.Place();
    pane.m_left.SetValue(0.3, FALSE);
    pane.m_right.SetValue(0.3, FALSE);
    pane.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 15));
    pane.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 15));
    EXPECT_EQ(&pane.m_left, pane.GetFocusControl());
    // The double click lands over the right fader: the left one, focused by the first click,
    // gets it (a fader's double click goes back to its default).
    pane.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(160, 15));
    EXPECT_NEAR(pane.m_left.GetDefaultValue(), pane.m_left.GetValue(), 1e-9);
    EXPECT_NEAR(0.3, pane.m_right.GetValue(), 1e-9);
    EXPECT_EQ(nullptr, ::GetCapture());

    // A view's tip takes the whole display text into the tooltip's own buffer.
    COurToolTipCtrl* pTip = pane.GetToolTipCtrl();
    ASSERT_NE(nullptr, pTip);
    NMTTDISPINFO info{};
    info.hdr.hwndFrom = pTip->m_hWnd;
    info.hdr.idFrom = static_cast<UINT_PTR>(pane.m_left.GetId());
    info.hdr.code = TTN_GETDISPINFO;
    EXPECT_TRUE(pane.OnToolTipNeedText(static_cast<UINT>(pane.m_left.GetId()), &info.hdr, nullptr));
    ASSERT_NE(nullptr, info.lpszText);
    EXPECT_GT(std::char_traits<char16_t>::length(info.lpszText), 1000u);
    pane.DestroyWindow();
}

// A pane's press takes the capture and its release lets it go; a release or a double click
// while another window holds the capture (a splitter's drag, a menu) leaves that capture alone,
// and the control still gets its release.
TEST_F(StripViewTest, APanesReleaseAndDoubleClickLetGoOnlyTheCaptureThePaneHolds)
{
    CTwoFaderPane pane;
    ASSERT_TRUE(pane.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 300, 260, 340), m_pFrame, 3, nullptr));
    pane.Place();
    const LPARAM onLeft = MAKELPARAM(40, 15);
    pane.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, onLeft);
    EXPECT_EQ(pane.m_hWnd, ::GetCapture());
    EXPECT_TRUE(pane.m_left.IsPressed());
    pane.SendMessage(WM_LBUTTONUP, 0, onLeft);
    EXPECT_EQ(nullptr, ::GetCapture());

    pane.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, onLeft);
    m_pFrame->SetCapture();
    pane.SendMessage(WM_LBUTTONUP, 0, onLeft);
    EXPECT_FALSE(pane.m_left.IsPressed());
    EXPECT_EQ(m_pFrame->m_hWnd, ::GetCapture()) << "a release";
    pane.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, onLeft);
    EXPECT_EQ(m_pFrame->m_hWnd, ::GetCapture()) << "a double click";
    ::ReleaseCapture();
    pane.DestroyWindow();
}

TEST_F(StripViewTest, AStripViewWhoseWindowGoesLeavesTheScrollManagerItJoined)
{
    // A plain strip view in the main frame joins the strip views' shared manager, and deletes
    // itself with its window.
    auto* pView = static_cast<CBaseStripView*>(RUNTIME_CLASS(CBaseStripView)->CreateObject());
    m_document.AddView(pView);
    ASSERT_TRUE(pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 200, 100, 260), m_pFrame, 4, nullptr));
    pView->OnInitialUpdate();
    ASSERT_EQ(m_rows.GetScrollMgr(), pView->GetScrollMgr());
    CWnd* pGone = pView;
    pView->DestroyWindow();
    HeadlessPumpMessages();
    // The manager no longer holds it (compared by address only), and scrolling the views still
    // linked touches none that is gone.
    EXPECT_EQ(E_UNEXPECTED, m_rows.GetScrollMgr()->RemoveWindow(pGone));
    m_rows.GetScrollMgr()->UpdateScrollBars(0);
    HeadlessPumpMessages();
}

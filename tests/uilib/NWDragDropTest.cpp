// OLE drag and drop over a host of windowless controls: its drop target hands the drag to the
// registered controls (highlight, copy with Ctrl, move without, the drop), and a multi button
// clicks as soon as a drag of its format enters the host.

#include "CNWDropTarget.h"
#include "CNWOleMultiBtn.h"
#include "NWTestHost.h"

#include <cstring>

namespace
{
UINT PatternFormat()
{
    static UINT cf = RegisterClipboardFormat(u"PatternDataSource");
    return cf;
}
UINT OtherFormat()
{
    static UINT cf = RegisterClipboardFormat(u"MorvaneOtherDrag");
    return cf;
}

// A control that takes drags of the pattern format over its rectangle.
class CDropBox : public CNWControl
{
public:
    using CNWControl::CNWControl;
    void Draw(CDC* pDC) override
    {
        CRect rc = GetRect();
        pDC->FillSolidRect(&rc, m_bHighlight ? kYellow : kGrey);
    }
    BOOL OnDragEnter(POINT, COleDataObject* pData) override { return pData->IsDataAvailable(static_cast<CLIPFORMAT>(PatternFormat())); }
    BOOL OnDragOver(POINT pt, COleDataObject*) override { return GetRect().PtInRect(pt); }
    BOOL OnDrop(POINT pt, COleDataObject*, DROPEFFECT effect) override
    {
        if (!GetRect().PtInRect(pt))
            return FALSE;
        m_lastEffect = effect;
        ++m_nDrops;
        return TRUE;
    }
    void SetDropHighlight(BOOL bHighlight) override
    {
        m_bHighlight = bHighlight;
        ++m_nHighlightChanges;
    }
    BOOL m_bHighlight = FALSE;
    int m_nHighlightChanges = 0;
    int m_nDrops = 0;
    DROPEFFECT m_lastEffect = DROPEFFECT_NONE;
};

// A window that drags a block of one format when the mouse moves with the left button down.
class CDragSourceWnd : public CWnd
{
public:
    UINT m_nFormat = 0;
    DROPEFFECT m_result = DROPEFFECT_NONE;
    bool m_bDragged = false;

    afx_msg void OnMouseMove(UINT nFlags, CPoint)
    {
        if (!(nFlags & MK_LBUTTON) || m_bDragged)
            return;
        m_bDragged = true;
        COleDataSource source;
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 1);
        std::memset(GlobalLock(h), 0, 1);
        GlobalUnlock(h);
        source.CacheGlobalData(static_cast<CLIPFORMAT>(m_nFormat), h);
        m_result = source.DoDragDrop();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDragSourceWnd, CWnd)
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

class NWDragDropFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SetUpWindowlessTests(); }
    void SetUp() override
    {
        ASSERT_TRUE(m_host.CreateHost(300, 100, 300, 200));
        ASSERT_TRUE(m_source.CreateEx(0, AfxRegisterWndClass(0), u"source", WS_POPUP | WS_VISIBLE, 0, 100, 200, 200, nullptr, nullptr));
        ASSERT_TRUE(m_target.Register(&m_host));
    }
    void TearDown() override
    {
        m_target.Revoke();
        m_host.DeleteAllControls();
        m_host.DestroyWindow();
        m_source.DestroyWindow();
        HeadlessPumpMessages();
    }
    // A drag of the format from the source to (x, y) of the host, Ctrl held or not, dropped.
    DROPEFFECT Drag(UINT nFormat, int x, int y, bool bCtrl, std::function<void()> atTarget = nullptr)
    {
        m_source.m_nFormat = nFormat;
        m_source.m_bDragged = false;
        SyntheticInput input;
        input.Mouse(WM_LBUTTONDOWN, m_source, 50, 50).After(10).Mouse(WM_MOUSEMOVE, m_source, 60, 60).After(10);
        if (bCtrl)
            input.Key(VK_CONTROL, true).After(10);
        input.Mouse(WM_MOUSEMOVE, m_host, 5, 5).After(10).Mouse(WM_MOUSEMOVE, m_host, x, y).After(10);
        if (atTarget)
            input.Do(atTarget);
        input.Mouse(WM_LBUTTONUP, m_host, x, y).After(10);
        if (bCtrl)
            input.Key(VK_CONTROL, false).After(10);
        input.After(600).Do([] {});
        input.Run();
        EXPECT_TRUE(m_source.m_bDragged);
        return m_source.m_result;
    }
    CNWTestHost m_host;
    CDragSourceWnd m_source;
    CNWDropTarget m_target;
};
using NWDropTarget = NWDragDropFixture;
}  // namespace

TEST_F(NWDropTarget, CopyWithCtrlMoveWithoutAndTheControlUnderThePointerTakesTheDrop)
{
    auto* box = m_host.Add(new CDropBox(&m_host), 100, 50, 80, 40);
    EXPECT_TRUE(m_target.AddControl(box));
    EXPECT_FALSE(m_target.AddControl(box));
    EXPECT_EQ(DROPEFFECT_MOVE, Drag(PatternFormat(), 120, 60, false, [&] {
        EXPECT_TRUE(box->m_bHighlight);
        EXPECT_EQ(box, m_target.GetDropHoverControl());
    }));
    EXPECT_EQ(1, box->m_nDrops);
    EXPECT_EQ(DROPEFFECT_MOVE, box->m_lastEffect);
    EXPECT_FALSE(box->m_bHighlight);
    EXPECT_EQ(nullptr, m_target.GetDropHoverControl());
    EXPECT_EQ(DROPEFFECT_COPY, Drag(PatternFormat(), 120, 60, true));
    EXPECT_EQ(DROPEFFECT_COPY, box->m_lastEffect);
    EXPECT_EQ(2, box->m_nDrops);
    // Beside the control: no target there, nothing dropped.
    EXPECT_EQ(DROPEFFECT_NONE, Drag(PatternFormat(), 20, 150, false));
    EXPECT_EQ(2, box->m_nDrops);
    // A format no control accepts: nothing, and no highlight ever.
    int nChanges = box->m_nHighlightChanges;
    EXPECT_EQ(DROPEFFECT_NONE, Drag(OtherFormat(), 120, 60, false));
    EXPECT_EQ(nChanges, box->m_nHighlightChanges);
    EXPECT_EQ(2, box->m_nDrops);
    EXPECT_TRUE(m_target.RemoveControl(box));
    EXPECT_FALSE(m_target.RemoveControl(box));
    EXPECT_EQ(DROPEFFECT_NONE, Drag(PatternFormat(), 120, 60, false));
}

TEST_F(NWDropTarget, AMultiButtonClicksWhenADragOfItsFormatEnters)
{
    auto* button = m_host.Add(new CNWOleMultiBtn(&m_host, PatternFormat(), FALSE), 10, 10);
    button->SetBitmap(IDB_T_MULTI, 0, 1, 0);
    m_target.AddControl(button);
    EXPECT_EQ(PatternFormat(), button->GetClipboardFormat());
    // It clicks at once, wherever the drag enters, and never takes the drop.
    EXPECT_EQ(DROPEFFECT_NONE, Drag(PatternFormat(), 200, 150, false, [&] { EXPECT_EQ(1, m_host.Count("click")); }));
    EXPECT_EQ(1, m_host.Count("click"));
    EXPECT_EQ(DROPEFFECT_NONE, Drag(OtherFormat(), 200, 150, false));
    EXPECT_EQ(1, m_host.Count("click"));
}

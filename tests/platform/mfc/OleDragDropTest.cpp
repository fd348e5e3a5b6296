// OLE drag and drop between two windows of the program, driven by synthetic mouse and keys:
// the source starts the drag from a mouse move with the button down; the target under the
// pointer is entered, asked and left, and takes the drop with copy (Ctrl) or move; Esc and a
// release over no target drop nothing. Also the image-list wrapper.

#include "MfcTestSupport.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
UINT Format()
{
    static UINT cf = RegisterClipboardFormat(u"MorvaneDragTest");
    return cf;
}

// Copies the text with its terminating NUL, so "pattern 7" takes 10 bytes and can be read back as
// a C string. The block is returned unlocked and is not freed here.
HGLOBAL Block(const char* text)
{
    size_t n = std::strlen(text) + 1;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(h), text, n);
    GlobalUnlock(h);
    return h;
}

// A window that starts a drag of one block when the mouse moves with the left button down.
class CDragSource : public CWnd
{
public:
    // Starts at a value that is none of the effects the tests expect, so a drag that never
    // finished cannot pass for DROPEFFECT_NONE.
    DROPEFFECT m_result = static_cast<DROPEFFECT>(-2);
    // Also bars a second drag until a test sets it back to 0.
    int m_nDrags = 0;
    CRect m_startRect;  // screen coordinates; empty: none

    afx_msg void OnLButtonDown(UINT, CPoint) { SetCapture(); }
    afx_msg void OnLButtonUp(UINT, CPoint) { ReleaseCapture(); }
    afx_msg void OnMouseMove(UINT nFlags, CPoint)
    {
        if (!(nFlags & MK_LBUTTON) || m_nDrags > 0)
            return;
        // Counted before DoDragDrop, which returns only when the drag is over, so a mouse move
        // handled meanwhile finds the count above 0 and starts no nested drag.
        ++m_nDrags;
        COleDataSource source;
        source.CacheGlobalData(static_cast<CLIPFORMAT>(Format()), Block("pattern 7"));
        m_result = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, m_startRect.IsRectEmpty() ? nullptr : &m_startRect);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDragSource, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

// A target that accepts the test format in its right half only and records what it is told.
class CRecordingTarget : public COleDropTarget
{
public:
    std::vector<std::string> m_calls;
    DWORD m_lastKeys = 0;
    CPoint m_lastPoint;
    std::string m_dropped;

    // Shared by enter and over: notes keys and point, then refuses without the test format or left
    // of x = 100, the middle of the 200 wide target. So x = 40 gives DROPEFFECT_NONE, and x = 150
    // gives copy with Ctrl, otherwise move.
    DROPEFFECT Answer(COleDataObject* pData, DWORD keys, CPoint point)
    {
        m_lastKeys = keys;
        m_lastPoint = point;
        if (!pData->IsDataAvailable(static_cast<CLIPFORMAT>(Format())) || point.x < 100)
            return DROPEFFECT_NONE;
        return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    }
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* pData, DWORD keys, CPoint point) override
    {
        m_calls.push_back("enter");
        return Answer(pData, keys, point);
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* pData, DWORD keys, CPoint point) override
    {
        m_calls.push_back("over");
        return Answer(pData, keys, point);
    }
    void OnDragLeave(CWnd*) override { m_calls.push_back("leave"); }
    BOOL OnDrop(CWnd*, COleDataObject* pData, DROPEFFECT effect, CPoint point) override
    {
        m_calls.push_back(effect == DROPEFFECT_COPY ? "drop copy" : "drop move");
        m_lastPoint = point;
        HGLOBAL h = pData->GetGlobalData(static_cast<CLIPFORMAT>(Format()));
        if (h == nullptr)
            return FALSE;
        // The assignment copies the text into m_dropped, so it must come before the block is
        // unlocked and freed. GetGlobalData leaves the freeing to its caller.
        m_dropped = static_cast<const char*>(GlobalLock(h));
        GlobalUnlock(h);
        GlobalFree(h);
        return TRUE;
    }
};

class OleDragDropFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_source.CreateEx(0, AfxGetWndClassName(), u"source", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
        ASSERT_TRUE(m_target.CreateEx(0, AfxGetWndClassName(), u"target", WS_POPUP | WS_VISIBLE, 300, 0, 200, 200, nullptr, nullptr));
        ASSERT_TRUE(m_dropTarget.Register(&m_target));
        EXPECT_FALSE(m_dropTarget.Register(&m_source));  // registered already
    }
    void TearDown() override
    {
        m_dropTarget.Revoke();
        m_source.DestroyWindow();
        m_target.DestroyWindow();
        HeadlessPumpMessages();
    }
    // Press in the source, start the drag, go to (x, y) of the target's client area.
    void DragTo(SyntheticInput& input, int x, int y)
    {
        // The move at (60, 60) has the button down and starts the drag; the steps after it are
        // handled while DoDragDrop runs.
        input.Mouse(WM_LBUTTONDOWN, m_source, 50, 50).After(10).Mouse(WM_MOUSEMOVE, m_source, 60, 60).After(10);
        // Two moves over the target: the first, at (20, 20) in the refusing half, yields "enter",
        // the second yields "over" at the point asked for. The test then adds the ending and calls
        // Run.
        input.Mouse(WM_MOUSEMOVE, m_target, 20, 20).After(10).Mouse(WM_MOUSEMOVE, m_target, x, y).After(10);
    }

    CDragSource m_source;
    CWnd m_target;
    CRecordingTarget m_dropTarget;
};
using OleDragDrop = OleDragDropFixture;
}  // namespace

TEST_F(OleDragDrop, MoveWithoutCtrlCopyWithCtrlIntoTheTargetsClientPoint)
{
    SyntheticInput input;
    DragTo(input, 150, 40);
    input.Mouse(WM_LBUTTONUP, m_target, 150, 40);
    input.Run();
    EXPECT_EQ(DROPEFFECT_MOVE, m_source.m_result);
    std::vector<std::string> expected{"enter", "over", "drop move"};
    EXPECT_EQ(expected, m_dropTarget.m_calls);
    EXPECT_EQ(CPoint(150, 40), m_dropTarget.m_lastPoint);
    EXPECT_EQ("pattern 7", m_dropTarget.m_dropped);
    // The source took the capture on button down, but the release goes to the target, so this
    // checks that the drag gave the capture up.
    EXPECT_EQ(nullptr, ::GetCapture());

    m_source.m_nDrags = 0;
    m_dropTarget.m_calls.clear();
    DragTo(input, 150, 40);
    // Ctrl goes down only over the accepting half; the extra move to x = 151 brings the target
    // another OnDragOver with MK_CONTROL set, and OnDrop then gets the copy effect.
    input.Key(VK_CONTROL, true).After(10).Mouse(WM_MOUSEMOVE, m_target, 151, 40).After(10).Mouse(WM_LBUTTONUP, m_target, 151, 40);
    input.After(10).Key(VK_CONTROL, false);
    input.Run();
    EXPECT_EQ(DROPEFFECT_COPY, m_source.m_result);
    EXPECT_NE(0u, m_dropTarget.m_lastKeys & MK_CONTROL);
    EXPECT_EQ("drop copy", m_dropTarget.m_calls.back());
}

TEST_F(OleDragDrop, EscapeOrAReleaseWhereNothingAcceptsDropsNothing)
{
    SyntheticInput input;
    DragTo(input, 150, 40);
    // Esc ends the drag with "leave"; the release that follows finds no drag and adds no call.
    input.Press(VK_ESCAPE).After(10).Mouse(WM_LBUTTONUP, m_target, 150, 40);
    input.Run();
    EXPECT_EQ(DROPEFFECT_NONE, m_source.m_result);
    std::vector<std::string> expected{"enter", "over", "leave"};
    EXPECT_EQ(expected, m_dropTarget.m_calls);

    // Released over the target's refusing half: left, not dropped.
    m_source.m_nDrags = 0;
    m_dropTarget.m_calls.clear();
    DragTo(input, 40, 40);
    input.Mouse(WM_LBUTTONUP, m_target, 40, 40);
    input.Run();
    EXPECT_EQ(DROPEFFECT_NONE, m_source.m_result);
    EXPECT_EQ("leave", m_dropTarget.m_calls.back());
    EXPECT_TRUE(m_dropTarget.m_dropped.empty());

    // Released over no target at all.
    m_source.m_nDrags = 0;
    m_dropTarget.m_calls.clear();
    input.Mouse(WM_LBUTTONDOWN, m_source, 50, 50).After(10).Mouse(WM_MOUSEMOVE, m_source, 60, 60).After(10);
    // (150, 150) is still inside the 200 x 200 source, which has no drop target, so the recording
    // target hears nothing.
    input.Mouse(WM_MOUSEMOVE, m_source, 150, 150).After(10).Mouse(WM_LBUTTONUP, m_source, 150, 150);
    input.Run();
    EXPECT_EQ(DROPEFFECT_NONE, m_source.m_result);
    EXPECT_TRUE(m_dropTarget.m_calls.empty());
}

TEST_F(OleDragDrop, AStartRectangleHoldsTheDragUntilThePointerLeavesIt)
{
    SyntheticInput input;
    // The source is a borderless popup at the screen's origin, so its client points equal screen
    // points: (60, 60) lies inside 40 to 80 and the drag does not begin.
    m_source.m_startRect = CRect(40, 40, 80, 80);
    input.Mouse(WM_LBUTTONDOWN, m_source, 50, 50).After(10).Mouse(WM_MOUSEMOVE, m_source, 60, 60).After(10);
    input.Mouse(WM_LBUTTONUP, m_source, 60, 60);
    input.Run();
    EXPECT_EQ(1, m_source.m_nDrags);
    EXPECT_EQ(DROPEFFECT_NONE, m_source.m_result);
    EXPECT_TRUE(m_dropTarget.m_calls.empty());

    m_source.m_nDrags = 0;
    // The same rectangle still applies, but the target starts at x = 300, so its point (20, 20) is
    // x = 320 on the screen and the drag gets going.
    DragTo(input, 150, 40);
    input.Mouse(WM_LBUTTONUP, m_target, 150, 40);
    input.Run();
    EXPECT_EQ(DROPEFFECT_MOVE, m_source.m_result);
}

TEST(OleDataObject, ReadsTheClipboardThatADataSourceFilled)
{
    COleDataSource source;
    source.CacheGlobalData(static_cast<CLIPFORMAT>(Format()), Block("abc"));
    // A second block under the same format replaces the first, so the count stays 1 and "replaced"
    // is what the clipboard later gives.
    source.CacheGlobalData(static_cast<CLIPFORMAT>(Format()), Block("replaced"));
    EXPECT_EQ(1, source.GetFormatCount());
    ASSERT_TRUE(source.SetClipboard());
    COleDataObject data;
    EXPECT_FALSE(data.IsDataAvailable(static_cast<CLIPFORMAT>(Format())));
    ASSERT_TRUE(data.AttachClipboard());
    EXPECT_TRUE(data.IsDataAvailable(static_cast<CLIPFORMAT>(Format())));
    HGLOBAL h = data.GetGlobalData(static_cast<CLIPFORMAT>(Format()));
    ASSERT_NE(nullptr, h);
    EXPECT_STREQ("replaced", static_cast<const char*>(GlobalLock(h)));
    GlobalUnlock(h);
    GlobalFree(h);
    data.Release();
    EXPECT_EQ(nullptr, data.GetGlobalData(static_cast<CLIPFORMAT>(Format())));
}

TEST(CImageListTest, CutsABitmapResourceAndDrawsTransparently)
{
    CImageList list;
    // Bitmap 310 of this program: two 2 x 1 images, magenta keyed (MfcTests.mvrc).
    ASSERT_TRUE(list.Create(310, 2, 1, RGB(255, 0, 255)));
    EXPECT_FALSE(list.Create(310, 2, 1, RGB(255, 0, 255)));
    EXPECT_EQ(2, list.GetImageCount());
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(4, 1, 1, 32, nullptr));
    CBitmap* old = dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, 4, 1, RGB(255, 255, 255));
    // Image 1 covers x = 2 and 3: its first pixel is drawn blue, its second is the magenta key and
    // leaves the white fill showing.
    EXPECT_TRUE(list.Draw(&dc, 1, CPoint(2, 0), ILD_TRANSPARENT));
    EXPECT_EQ(RGB(0, 0, 255), dc.GetPixel(2, 0));
    EXPECT_EQ(RGB(255, 255, 255), dc.GetPixel(3, 0));
    // The old bitmap goes back first, because bmp is destroyed before dc and GDI does not delete a
    // bitmap that is still selected.
    dc.SelectObject(old);
    EXPECT_TRUE(list.DeleteImageList());
    EXPECT_FALSE(list.DeleteImageList());
}

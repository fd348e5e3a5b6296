// CDC and the GDI object classes: drawing into a memory DC through the wrappers, selection
// handing back the previous object, temporary wrappers of the right class, and the XOR drag
// rectangle that erases itself.

#include "MfcTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class CDCTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CClientDC screen(nullptr);
        ASSERT_TRUE(m_dc.CreateCompatibleDC(&screen));
        ASSERT_TRUE(m_bitmap.CreateCompatibleBitmap(&screen, 40, 30));
        // The wrapper of the DC's own bitmap is temporary: keep its handle.
        CBitmap* pOldBitmap = m_dc.SelectObject(&m_bitmap);
        ASSERT_NE(nullptr, pOldBitmap);
        m_hOldBitmap = pOldBitmap->m_hObject;
        m_dc.FillSolidRect(0, 0, 40, 30, RGB(255, 255, 255));
    }
    void TearDown() override
    {
        m_dc.SelectObject(m_hOldBitmap);
        CGdiObject::DeleteTempMap();
        CDC::DeleteTempMap();
    }
    CDC m_dc;
    CBitmap m_bitmap;
    HGDIOBJ m_hOldBitmap = nullptr;
};

TEST_F(CDCTest, DrawingGoesThroughTheSelectedObjects)
{
    EXPECT_EQ(&m_bitmap, m_dc.GetCurrentBitmap());  // an attached object is its own wrapper

    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    CBrush brush(RGB(0, 0, 255));
    CPen* pOldPen = m_dc.SelectObject(&pen);
    CBrush* pOldBrush = m_dc.SelectObject(&brush);
    ASSERT_NE(nullptr, pOldPen);
    EXPECT_TRUE(pOldPen->IsKindOf(RUNTIME_CLASS(CPen)));  // the default pen, wrapped as a pen
    m_dc.Rectangle(CRect(5, 5, 15, 15));
    EXPECT_EQ(RGB(255, 0, 0), m_dc.GetPixel(5, 5));    // outline
    EXPECT_EQ(RGB(0, 0, 255), m_dc.GetPixel(10, 10));  // inside
    EXPECT_EQ(RGB(255, 255, 255), m_dc.GetPixel(15, 15));
    m_dc.SelectObject(pOldPen);
    m_dc.SelectObject(pOldBrush);

    m_dc.FillSolidRect(CRect(20, 0, 25, 5), RGB(1, 2, 3));
    EXPECT_EQ(RGB(1, 2, 3), m_dc.GetPixel(22, 2));
    m_dc.Draw3dRect(CRect(0, 20, 10, 30), RGB(10, 10, 10), RGB(20, 20, 20));
    EXPECT_EQ(RGB(10, 10, 10), m_dc.GetPixel(0, 20));
    EXPECT_EQ(RGB(20, 20, 20), m_dc.GetPixel(9, 29));
}

TEST_F(CDCTest, ADragRectangleDrawnTwiceLeavesNoTrace)
{
    CSize size(2, 2);
    CRect rect(4, 4, 20, 16);
    m_dc.DrawDragRect(&rect, size, nullptr, size);
    // The halftone frame inverts every other pixel of its edge.
    int nInverted = 0;
    for (int x = 4; x < 20; ++x)
        nInverted += m_dc.GetPixel(x, 4) != RGB(255, 255, 255) ? 1 : 0;
    EXPECT_EQ(8, nInverted);
    EXPECT_EQ(RGB(255, 255, 255), m_dc.GetPixel(10, 10));  // the inside is untouched

    // Moving it erases the old frame and draws the new one; erasing the last one cleans up.
    CRect rectMoved(6, 6, 22, 18);
    m_dc.DrawDragRect(&rectMoved, size, &rect, size);
    m_dc.DrawDragRect(nullptr, size, &rectMoved, size);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(RGB(255, 255, 255), m_dc.GetPixel(x, y)) << x << "," << y;
}

TEST_F(CDCTest, WrappersOfForeignHandlesAreTemporaryAndLeaveTheHandles)
{
    HPEN hPen = ::CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    CGdiObject* pWrapper = CGdiObject::FromHandle(hPen);
    EXPECT_TRUE(pWrapper->IsKindOf(RUNTIME_CLASS(CPen)));
    EXPECT_EQ(pWrapper, CPen::FromHandle(hPen));
    CGdiObject::DeleteTempMap();
    EXPECT_EQ(static_cast<DWORD>(OBJ_PEN), ::GetObjectType(hPen));  // not deleted with its wrapper

    // Attaching makes the object the handle's wrapper; destroying it deletes the handle.
    {
        CPen pen;
        ASSERT_TRUE(pen.Attach(hPen));
        EXPECT_EQ(&pen, CPen::FromHandle(hPen));
        LOGPEN logPen = {};
        EXPECT_NE(0, pen.GetLogPen(&logPen));
        EXPECT_EQ(static_cast<UINT>(PS_DASH), logPen.lopnStyle);
    }
    EXPECT_EQ(0u, ::GetObjectType(hPen));
}
} // namespace

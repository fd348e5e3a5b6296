#pragma once

// A memory DC on a cx x cy bitmap filled with white, for drawing tests that probe pixels, and a
// PNG of it in the scratch folder.

#include "AfxWin.h"
#include "Headless.h"
#include "ReferencePicture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

class CTestCanvas
{
public:
    CTestCanvas(int cx, int cy)
    {
        m_dc.CreateCompatibleDC(nullptr);
        m_bitmap.CreateBitmap(cx, cy, 1, 32, nullptr);
        m_pOld = m_dc.SelectObject(&m_bitmap);
        m_dc.FillSolidRect(0, 0, cx, cy, RGB(255, 255, 255));
    }
    ~CTestCanvas() { m_dc.SelectObject(m_pOld); }
    CTestCanvas(const CTestCanvas&) = delete;
    CTestCanvas& operator=(const CTestCanvas&) = delete;

    CDC* DC() { return &m_dc; }
    COLORREF At(int x, int y) { return m_dc.GetPixel(x, y); }
    void SavePng(const char* name)
    {
        std::string path = PicturePath(name);
        EXPECT_EQ(S_OK, HeadlessSaveBitmapPng(m_bitmap, path.c_str()));
    }

private:
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_pOld = nullptr;
};

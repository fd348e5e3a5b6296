#pragma once

// CBitmapTextCtrl: a one-line text display on a bitmap background, in its own font and colour.
// Ownership: a child window owned by its page; owns its font; the background is borrowed.
// Threads: [ui].

#include "CWnd.h"

#include <string>

class CBitmapTextCtrl : public CWnd
{
public:
    CBitmapTextCtrl() = default;
    ~CBitmapTextCtrl() override;

    // [ui] The background, the font face (at most 31 characters), height, the text's offset down
    // from the top, colour and weight (700 bold, else 500), antialiased.
    void Init(HBITMAP hBackground, LPCTSTR face, int height, int textOffset, COLORREF colour, BOOL bold);
    BOOL CreateDisplay(CWnd* pParent, int x, int y, int width, int height, UINT id);
    // [ui] Stores and repaints when the text differs.
    void SetText(const std::u16string& text);
    const std::u16string& GetText() const { return m_text; }

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    HBITMAP m_hBackground = nullptr;
    HFONT m_hFont = nullptr;
    COLORREF m_colour = 0;
    int m_textOffset = 0;
    std::u16string m_text;
};

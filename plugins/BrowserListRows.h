#pragma once

// The browsers' list rows: a row of text with an int as its data, and that data read back.
// Threads: [ui].

#include "AfxWin.h"

// The row's index, or a negative answer of the list.
inline int AddBrowserRow(CListBox* pList, LPCWSTR pszText, int nData)
{
    const int nRow = pList->AddString(pszText);
    if (nRow >= 0)
        pList->SetItemData(nRow, static_cast<DWORD_PTR>(static_cast<INT_PTR>(nData)));
    return nRow;
}

inline int BrowserRowData(const CListBox* pList, int nRow)
{
    return static_cast<int>(pList->GetItemData(nRow));
}

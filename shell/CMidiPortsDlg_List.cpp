// CMidiPortsDlg: the rules of the active-port list.

#include "CMidiPortsDlg.h"

#include <algorithm>

// A position outside the allowed range, such as -1, means the end of the list. The entry equal to
// nVirtualId stays last: with active {3, 7, 9}, nVirtualId 9 and nPos 3, nEnd is 2, so the new id
// goes in before 9.
int CMidiPortsDlg::InsertActive(std::vector<int>& active, int nPos, int nId, int nVirtualId)
{
    int nCount = static_cast<int>(active.size());
    int nEnd = nCount > 0 && nVirtualId >= 0 && active.back() == nVirtualId && nId != nVirtualId ? nCount - 1 : nCount;
    if (nPos < 0 || nPos > nEnd)
        nPos = nEnd;
    active.insert(active.begin() + nPos, nId);
    return nPos;
}

// The range is tested before the list is read, so MoveUp and MoveDown can pass an index of -1 or
// one past the end.
BOOL CMidiPortsDlg::CanRemove(const std::vector<int>& active, int nIndex, int nVirtualId)
{
    return nIndex >= 0 && nIndex < static_cast<int>(active.size()) && active[static_cast<size_t>(nIndex)] != nVirtualId;
}

int CMidiPortsDlg::MoveUp(std::vector<int>& active, int nIndex, int nVirtualId)
{
    if (nIndex <= 0 || !CanRemove(active, nIndex, nVirtualId))
        return -1;
    std::swap(active[static_cast<size_t>(nIndex - 1)], active[static_cast<size_t>(nIndex)]);
    return nIndex - 1;
}

int CMidiPortsDlg::MoveDown(std::vector<int>& active, int nIndex, int nVirtualId)
{
    // The second call fails both for the last entry, whose nIndex + 1 is out of range, and for an
    // entry directly above the virtual one.
    if (!CanRemove(active, nIndex, nVirtualId) || !CanRemove(active, nIndex + 1, nVirtualId))
        return -1;
    std::swap(active[static_cast<size_t>(nIndex)], active[static_cast<size_t>(nIndex + 1)]);
    return nIndex + 1;
}

BOOL CMidiPortsDlg::SameAsOpen(const std::vector<int>& active, const std::vector<int>& open)
{
    return active == open;
}

CString CMidiPortsDlg::FormatActiveEntry(int nPosition, const CString& strName)
{
    CString strFormat, strUnavailable, strText;
    if (!strFormat.LoadString(16598))
        strFormat = u"Port %d (%s)";
    if (!strUnavailable.LoadString(269))
        strUnavailable = u"Unavailable";
    strText.Format(strFormat.GetString(), nPosition, strName.IsEmpty() ? strUnavailable.GetString() : strName.GetString());
    return strText;
}

#pragma once

// CDockState: the layout of a frame's bars, to save and restore: for every bar its id, whether
// it shows, floats or is docked horizontally, its place (the floating frame's top-left on the
// screen, or its place in its dock bar), its floating width and its most recent docked and
// floating places; for every dock bar the ids of its bars, row by row (0 ends a row).
// Stored in a layout of our own (Serialize): a version word, the number of bars, then one
// entry per bar; damaged bytes are refused whole and the state stays as it was. The profile
// keeps the same bytes as one binary value "DockState" of a section (LoadState, SaveState).
// Positions restored onto the screen are kept inside the clip rectangle (the primary screen
// less an icon's size; COurDockState widens it to every monitor).
// Ownership: owns its bar records. Threads: [ui]. No locks.

#include "CControlBar.h"

#include <memory>
#include <vector>

class CArchive;

class CControlBarInfo
{
public:
    UINT m_nBarID = 0;
    BOOL m_bVisible = FALSE;
    BOOL m_bFloating = FALSE;
    BOOL m_bHorz = FALSE;
    BOOL m_bDockBar = FALSE;
    BOOL m_bDocking = FALSE;  // docking is enabled
    CPoint m_pointPos;
    int m_nMRUWidth = 32767;
    UINT m_uMRUDockID = 0;
    CRect m_rectMRUDockPos;
    DWORD m_dwMRUFloatStyle = 0;
    CPoint m_ptMRUFloatPos;
    std::vector<UINT> m_arrBarID;   // a dock bar's bars, 0 ending each row
    CControlBar* m_pBar = nullptr;  // while a frame gathers or applies the state
};

class CDockState : public CObject
{
    DECLARE_DYNAMIC(CDockState)
public:
    enum
    {
        kVersion = 1,
        kMaxBars = 512,
        kMaxIds = 4096
    };

    CDockState();
    ~CDockState() override;
    CDockState(const CDockState&) = delete;
    CDockState& operator=(const CDockState&) = delete;

    // Storing writes the state; loading reads a whole state or throws CArchiveException*
    // (badIndex for damaged bytes, endOfFile when they stop short) and keeps the old one.
    void Serialize(CArchive& ar) override;
    // [ui] may block. The state in, or from, the application's profile section (the binary
    // value "DockState"). FALSE without an application, or for a missing or damaged value
    // (the state then stays as it was).
    BOOL LoadState(LPCTSTR lpszProfileName);
    BOOL SaveState(LPCTSTR lpszProfileName);
    // The state as bytes, and from bytes (FALSE for damaged bytes: nothing changes).
    void SaveToBytes(std::vector<BYTE>& bytes);
    BOOL LoadFromBytes(const BYTE* pBytes, size_t cb);
    void Clear();
    DWORD GetVersion() const { return kVersion; }
    // The point kept inside the clip rectangle.
    void ClipPoint(CPoint& pt) const;

    std::vector<std::unique_ptr<CControlBarInfo>> m_arrBarInfo;
    CRect m_rectDevice;  // the screen the positions refer to
    CRect m_rectClip;    // where restored positions are kept
};

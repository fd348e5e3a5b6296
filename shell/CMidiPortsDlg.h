#pragma once

// CMidiPortsDlg: the MIDI input ports part of the MIDI devices dialog: the available input
// devices, the active ports in the order they are opened, and the buttons, double clicks and
// keys (Insert, Delete, U, D) that add, remove and move them. OK opens the active list in its
// order; a device that fails to open leaves the ports as they were and the dialog open. In
// ReWire panel mode the virtual port stays last in the active list and can be neither removed
// nor moved. The rules of the list are kept as functions of the device ids, for the tests.
// Ownership: made by its caller, usually on the stack. Threads: [ui].

#include "CBitmapToggleCtrl.h"
#include "CMvGenDialog.h"

#include <vector>

class CMidiSource;

class CMidiPortsDlg : public CMvGenDialog
{
    DECLARE_DYNAMIC(CMidiPortsDlg)
public:
    // Control ids.
    enum : UINT
    {
        IDC_ACTIVE = 1008,
        IDC_AVAILABLE = 1089,
        IDC_ADD = 1085,
        IDC_REMOVE = 1086,
        IDC_MOVE_UP = 1090,
        IDC_MOVE_DOWN = 1091
    };
    // The commands of the dialog's keys.
    enum : UINT
    {
        ID_PORT_ADD = 32818,
        ID_PORT_REMOVE = 32821,
        ID_PORT_UP = 32824,
        ID_PORT_DOWN = 32825
    };

    explicit CMidiPortsDlg(UINT nIDTemplate, CWnd* pParent = nullptr);
    ~CMidiPortsDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // The device ids of the active list, in order.
    const std::vector<int>& GetActiveIds() const { return m_active; }

    // The index an entry for nId takes when inserted at nPos (-1 or beyond the end: the end),
    // never after a last entry nVirtualId (-1: no virtual port); the id is inserted there.
    static int InsertActive(std::vector<int>& active, int nPos, int nId, int nVirtualId);
    // The entry may be removed: it exists and is not the virtual port.
    static BOOL CanRemove(const std::vector<int>& active, int nIndex, int nVirtualId);
    // The entry at nIndex moves one place up or down; the new selection, or -1 when nothing
    // moves (the first entry up, the last real entry down past the virtual port).
    static int MoveUp(std::vector<int>& active, int nIndex, int nVirtualId);
    static int MoveDown(std::vector<int>& active, int nIndex, int nVirtualId);
    // The list holds exactly the open ports in the same order: OK need not reopen anything.
    static BOOL SameAsOpen(const std::vector<int>& active, const std::vector<int>& open);
    // "Port %d (%s)" with the 1-based position and the name; "Unavailable" for a device whose
    // name cannot be read (an empty name).
    static CString FormatActiveEntry(int nPosition, const CString& strName);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // [ui] may block (closes and opens ports). TRUE when the active list is open as listed (or
    // there is no MIDI input); FALSE, after the message, when a device failed: the ports open
    // before are open again.
    BOOL ApplyPorts();

    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnMoveUp();
    afx_msg void OnMoveDown();
    afx_msg void OnActiveFocus();
    afx_msg void OnAvailableFocus();
    DECLARE_MESSAGE_MAP()

    // The device's name ("" when it cannot be read); the virtual port's own name.
    CString DeviceName(int nId) const;
    void RefillActive(int nSelect);
    // Closes every port and opens these; FALSE at the first that fails.
    BOOL RestorePorts(const std::vector<int>& ids);

    CBitmapToggleCtrl m_btnDown;
    CBitmapToggleCtrl m_btnUp;
    CBitmapToggleCtrl m_btnRemove;
    CBitmapToggleCtrl m_btnAdd;
    CListBox m_lstActive;
    CListBox m_lstAvailable;
    HACCEL m_hAccel = nullptr;
    CMidiSource* m_pSource = nullptr;
    int m_nVirtualId = -1;
    std::vector<int> m_active;
    std::vector<int> m_open;
};

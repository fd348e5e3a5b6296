#pragma once

// CPropertyBinder: binds the properties of one dialog or property page to its control ids.
// Once the dialog window exists it makes one dialog item per bound control, chosen by the
// control's class and style (edit, check box, group of automatic radio buttons, track bar;
// other controls and ids without a control are not bound), and keeps a clone of every bound
// property taken then. Saving data exchange validates every item before taking any value
// (the first refused field gets the focus and the exchange is abandoned); Cancel puts every
// bound property back from its clone.
// Ownership: owned by its dialog; the bound properties are borrowed, the clones and items
// owned. Threads: [ui].

#include "AfxWin.h"
#include "CDict.h"

class CProperty;
class CDlgItem;

class CPropertyBinder
{
public:
    CPropertyBinder();
    ~CPropertyBinder();
    CPropertyBinder(const CPropertyBinder&) = delete;
    CPropertyBinder& operator=(const CPropertyBinder&) = delete;

    // Adds the pair; 0 when the id is already bound (the first binding stays).
    int Bind(int nID, CProperty* pProperty);
    // [ui] Once the window exists, before its first data exchange.
    void CreateDlgItems(CWnd* pDialog);
    // [ui] The framework's data exchange for the dialog (throws the framework's exception
    // through CDataExchange::Fail when a field is refused).
    void DoDataExchange(CWnd* pDialog, CDataExchange* pDX);
    // Every bound property takes back the value it had when the items were made.
    void RestoreSnapshots();
    // Deletes the clones and the items (when the dialog window is destroyed).
    void DeleteItems();

    // The item of an id, or nullptr.
    CDlgItem* GetItem(int nID) const { return m_items.Lookup(nID); }
    int GetBoundCount() const { return m_bound.GetCount(); }

private:
    CDict<int, CProperty*> m_bound;      // id -> the dialog's property
    CDict<int, CProperty*> m_snapshots;  // id -> owned clone
    CDict<int, CDlgItem*> m_items;       // id -> owned item
};

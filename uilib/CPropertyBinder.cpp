/*
 * Connects properties to dialog controls through one item per supported control. Bind collects the
 * pairs; CreateDlgItems then clones the properties and attaches the items, which DoDataExchange
 * uses to move data both ways. RestoreSnapshots copies the clones back, so it has an effect only
 * between CreateDlgItems and DeleteItems.
 */
#include "CPropertyBinder.h"

#include "CDlgItemCheckBox.h"
#include "CDlgItemEdit.h"
#include "CDlgItemRadioGroup.h"
#include "CDlgItemSlider.h"
#include "CProperty.h"

namespace
{
constexpr int kGrowth = 8;
constexpr int kInitial = 16;

// The item for a control, by its class and style; nullptr for controls that are not bound.
CDlgItem* MakeItem(HWND hCtrl, CProperty* pProperty)
{
    WCHAR className[129] = {};
    if (::GetClassName(hCtrl, className, 128) <= 0)
        return nullptr;
    CString name(className);
    if (name.CompareNoCase(u"EDIT") == 0)
        return new CDlgItemEdit(pProperty);
    if (name.CompareNoCase(u"BUTTON") == 0)
    {
        // The low four bits of a button's style hold its type; the other style flags must be
        // masked off before comparing.
        switch (::GetWindowLongPtr(hCtrl, GWL_STYLE) & 0x0F)
        {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return new CDlgItemCheckBox(pProperty);
        case BS_AUTORADIOBUTTON: return new CDlgItemRadioGroup(pProperty);
        default: return nullptr;
        }
    }
    if (name.CompareNoCase(u"msctls_trackbar32") == 0)
        return new CDlgItemSlider(pProperty);
    return nullptr;
}
}  // namespace

CPropertyBinder::CPropertyBinder() : m_bound(kGrowth, kInitial), m_snapshots(kGrowth, kInitial), m_items(kGrowth, kInitial) {}

CPropertyBinder::~CPropertyBinder()
{
    DeleteItems();
}

int CPropertyBinder::Bind(int nID, CProperty* pProperty)
{
    if (pProperty == nullptr)
        return 0;
    return m_bound.Add(nID, pProperty);
}

void CPropertyBinder::CreateDlgItems(CWnd* pDialog)
{
    // A repeated call starts afresh, so clones and items from an earlier window are not leaked.
    DeleteItems();
    for (int i = 0; i < m_bound.GetCount(); ++i)
    {
        int nID = m_bound.GetKeyAt(i);
        CProperty* pProperty = m_bound.GetValueAt(i);
        // Cloned before the control is looked up, so a property without a usable control can be
        // restored too.
        m_snapshots.Add(nID, pProperty->Clone());
        HWND hCtrl = ::GetDlgItem(pDialog->GetSafeHwnd(), nID);
        if (hCtrl == nullptr)
            continue;
        CDlgItem* pItem = MakeItem(hCtrl, pProperty);
        if (pItem == nullptr)
            continue;
        if (!m_items.Add(nID, pItem))
        {
            delete pItem;
            continue;
        }
        pItem->Attach(nID, pDialog);
    }
}

void CPropertyBinder::DoDataExchange(CWnd* pDialog, CDataExchange* pDX)
{
    if (pDX->m_bSaveAndValidate)
    {
        for (int i = 0; i < m_items.GetCount(); ++i)
            if (!m_items.GetValueAt(i)->Validate(m_items.GetKeyAt(i), pDialog))
            {
                pDX->PrepareCtrl(m_items.GetKeyAt(i));
                // Fail throws, which ends the loop at the first refused field, before any Exchange
                // below has run.
                pDX->Fail();
            }
    }
    for (int i = 0; i < m_items.GetCount(); ++i)
        m_items.GetValueAt(i)->Exchange(pDX->m_bSaveAndValidate, m_items.GetKeyAt(i), pDialog);
}

void CPropertyBinder::RestoreSnapshots()
{
    for (int i = 0; i < m_snapshots.GetCount(); ++i)
        if (CProperty* pBound = m_bound.Lookup(m_snapshots.GetKeyAt(i)))
            pBound->CopyFrom(m_snapshots.GetValueAt(i));
}

void CPropertyBinder::DeleteItems()
{
    for (int i = 0; i < m_snapshots.GetCount(); ++i)
        delete m_snapshots.GetValueAt(i);
    for (int i = 0; i < m_items.GetCount(); ++i)
        delete m_items.GetValueAt(i);
    // Emptying the dictionaries lets the destructor call this again without deleting anything
    // twice.
    m_snapshots.RemoveAll();
    m_items.RemoveAll();
}

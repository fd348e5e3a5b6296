/*
 * Shows bound properties on a property page and writes or reads their values as a sequence of
 * variants. BindProperty feeds two collections: the binder, which serves the controls, and the
 * persisted list, which serves the stream. Saving moves data from controls to properties to
 * archive, and loading goes the other way. The nested stream object holds no data of its own and
 * works on the page's list and reference count.
 */
#include "CGenPropertyPage.h"

#include "CMemFile.h"
#include "CProperty.h"
#include "GenDialogCommon.h"

IMPLEMENT_DYNAMIC(CGenPropertyPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CGenPropertyPage, CPropertyPage)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace
{
constexpr int kArchiveBuffer = 4096;
constexpr UINT kSizeGrowth = 1024;

// A COleStreamFile that hands the caller's stream back (never releases it) however it ends.
class CBorrowedStreamFile : public COleStreamFile
{
public:
    explicit CBorrowedStreamFile(IStream* pStm) { Attach(pStm); }
    ~CBorrowedStreamFile() override { Detach(); }
};
}  // namespace

CGenPropertyPage::CGenPropertyPage()
    : m_xPersistStream(this), m_pBinder(std::make_unique<CPropertyBinder>()), m_persisted(8, 16)
{
}

CGenPropertyPage::CGenPropertyPage(UINT nIDTemplate, UINT nIDCaption)
    : CPropertyPage(nIDTemplate, nIDCaption), m_xPersistStream(this), m_pBinder(std::make_unique<CPropertyBinder>()),
      m_persisted(8, 16)
{
}

CGenPropertyPage::~CGenPropertyPage() = default;

int CGenPropertyPage::BindProperty(int nID, CProperty* pProperty)
{
    if (pProperty == nullptr)
        return 0;
    // Added before the binding is tried, so the property is persisted even when the binder answers
    // 0. The order of these calls is the order in the stream, so moving one changes what older
    // saved data means.
    m_persisted.Add(pProperty);
    if (nID == -1)
        return 1;
    return m_pBinder->Bind(nID, pProperty);
}

void CGenPropertyPage::DoDataExchange(CDataExchange* pDX)
{
    m_pBinder->DoDataExchange(this, pDX);
}

BOOL CGenPropertyPage::OnInitDialog()
{
    // As in CGenDialog, the items come before the base call, which loads them.
    m_pBinder->CreateDlgItems(this);
    CPropertyPage::OnInitDialog();
    m_pPainter = std::make_unique<CDialogPainter>();
    m_pPainter->Install(this);
    return TRUE;
}

void CGenPropertyPage::OnDestroy()
{
    m_pPainter.reset();
    m_pBinder->DeleteItems();
    CPropertyPage::OnDestroy();
}

void CGenPropertyPage::OnOK()
{
    CPropertyPage::OnOK();
}

void CGenPropertyPage::OnCancel()
{
    CPropertyPage::OnCancel();
    m_pBinder->RestoreSnapshots();
}

BOOL CGenPropertyPage::OnApply()
{
    return UpdateData(TRUE);
}

void CGenPropertyPage::OnReset()
{
    // Restores the snapshots directly, without going through OnCancel.
    m_pBinder->RestoreSnapshots();
}

BOOL CGenPropertyPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    GenDialogDoubleClickToOK(this, wParam, lParam);
    return CPropertyPage::OnCommand(wParam, lParam);
}

BOOL CGenPropertyPage::TakeControls()
{
    // Without a window the properties already hold the values.
    return m_hWnd == nullptr || UpdateData(TRUE);
}

HRESULT CGenPropertyPage::SaveTo(CFile* pFile)
{
    // The controls are read before the archive is opened, so a refused field leaves the file
    // untouched.
    if (!TakeControls())
        return E_FAIL;
    try
    {
        CArchive ar(pFile, CArchive::store, kArchiveBuffer);
        for (int i = 0; i < m_persisted.GetCount(); ++i)
        {
            COleVariant value;
            m_persisted.GetAt(i)->GetVariant(&value);
            // No count or property name is written; Load depends on the same properties being
            // bound in the same order.
            ar << value;
        }
        // Closing flushes the buffered bytes inside the try block, so a late write error also ends
        // as E_FAIL.
        ar.Close();
        return S_OK;
    }
    catch (CException* e)
    {
        // Framework exceptions are caught by pointer and must be deleted by the catcher.
        e->Delete();
        return E_FAIL;
    }
}

HRESULT CGenPropertyPage::CXPersistStream::QueryInterface(REFIID riid, void** ppvObject)
{
    if (ppvObject == nullptr)
        return E_POINTER;
    if (riid == IID_IPersistStream || riid == IID_IUnknown)
    {
        *ppvObject = static_cast<IPersistStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG CGenPropertyPage::CXPersistStream::AddRef()
{
    return static_cast<ULONG>(++m_pOuter->m_nRef);
}

ULONG CGenPropertyPage::CXPersistStream::Release()
{
    // The page belongs to its owner: the count never deletes it.
    return static_cast<ULONG>(--m_pOuter->m_nRef);
}

HRESULT CGenPropertyPage::CXPersistStream::GetClassID(CLSID*)
{
    // There is no class id to give, so helpers that ask for one first, such as OleSaveToStream,
    // fail; callers use Save directly.
    return E_FAIL;
}

HRESULT CGenPropertyPage::CXPersistStream::IsDirty()
{
    // For IsDirty, S_OK means "changed", so a caller that asks first will save each time.
    return S_OK;
}

HRESULT CGenPropertyPage::CXPersistStream::Save(IStream* pStm, BOOL)
{
    // This check comes before the null test: a page with nothing to persist succeeds even without
    // a stream.
    if (m_pOuter->m_persisted.GetCount() == 0)
        return S_OK;
    if (pStm == nullptr)
        return E_POINTER;
    CBorrowedStreamFile file(pStm);
    return m_pOuter->SaveTo(&file);
}

HRESULT CGenPropertyPage::CXPersistStream::Load(IStream* pStm)
{
    CGenPropertyPage* pPage = m_pOuter;
    if (pPage->m_persisted.GetCount() == 0)
        return S_OK;
    if (pStm == nullptr)
        return E_POINTER;
    bool allTaken = true;
    try
    {
        CBorrowedStreamFile file(pStm);
        // Declared after the file, so when an exception unwinds the block the archive goes first,
        // while the file still has its stream.
        CArchive ar(&file, CArchive::load, kArchiveBuffer);
        for (int i = 0; i < pPage->m_persisted.GetCount(); ++i)
        {
            COleVariant value;
            ar >> value;
            // With three properties and the second refused, the loop stops at i = 1: the first has
            // its new value and the third is neither read nor changed.
            if (!pPage->m_persisted.GetAt(i)->SetVariant(&value))
            {
                allTaken = false;
                break;
            }
        }
        ar.Close();
    }
    catch (CException* e)
    {
        e->Delete();
        return E_FAIL;
    }
    if (!allTaken)
        return E_FAIL;
    // Without a window there is nothing to refresh; OnInitDialog will load the controls from the
    // properties later.
    if (pPage->m_hWnd != nullptr)
        pPage->UpdateData(FALSE);
    return S_OK;
}

HRESULT CGenPropertyPage::CXPersistStream::GetSizeMax(ULARGE_INTEGER* pcbSize)
{
    if (pcbSize == nullptr)
        return E_POINTER;
    // Set first, so the caller reads 0 on each failure below.
    pcbSize->QuadPart = 0;
    if (m_pOuter->m_persisted.GetCount() == 0)
        return S_OK;
    // The size is measured by a real save into memory, so asking for it also takes the controls'
    // values and can fail on a refused field.
    CMemFile file(kSizeGrowth);
    HRESULT hr = m_pOuter->SaveTo(&file);
    if (SUCCEEDED(hr))
        pcbSize->QuadPart = file.GetLength();
    return hr;
}

#pragma once

// CGenPropertyPage: the base of the program's property pages whose controls show typed
// properties, as CGenDialog does for dialogs, and whose bound values can be kept in a stream:
// the page answers IPersistStream (a nested interface) and writes, in the framework's archive
// form, one variant per persisted property in binding order (the type word, then the value).
// Save and GetSizeMax first take the controls' values (E_FAIL when a field is refused); Load
// gives each variant to its property and stops at the first refused one (E_FAIL; the ones
// before keep what they took); a damaged stream (an unknown type, a text past the end, a short
// read) gives E_FAIL and never allocates more than the stream holds.
// Ownership: the page's owner keeps it (the interface's count never deletes it); the binder and
// painter as in CGenDialog; the persisted properties are borrowed.
// Threads: [ui].

#include "AfxWin.h"
#include "CDialogPainter.h"
#include "CPropertyBinder.h"
#include "QlArray.h"

#include <memory>

class CProperty;

class CGenPropertyPage : public CPropertyPage
{
    DECLARE_DYNAMIC(CGenPropertyPage)
public:
    CGenPropertyPage();
    CGenPropertyPage(UINT nIDTemplate, UINT nIDCaption);
    ~CGenPropertyPage() override;

    // Adds the property to the persisted ones; with the id -1 it binds no control and answers
    // 1, else the binder's answer (0 when the id is bound already).
    int BindProperty(int nID, CProperty* pProperty);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // A saving data exchange: FALSE when a field is refused.
    BOOL OnApply() override;
    // The bound properties take back their values from the opening.
    void OnReset() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The page's stream persistence (borrowed; lives as long as the page).
    IPersistStream* GetPersistStream() { return &m_xPersistStream; }

    CPropertyBinder* GetBinder() const { return m_pBinder.get(); }
    CDialogPainter* GetPainter() const { return m_pPainter.get(); }
    int GetPersistedCount() const { return m_persisted.GetCount(); }

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    class CXPersistStream : public IPersistStream
    {
    public:
        explicit CXPersistStream(CGenPropertyPage* pOuter) : m_pOuter(pOuter) {}
        HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
        ULONG AddRef() override;
        ULONG Release() override;
        HRESULT GetClassID(CLSID* pClassID) override;
        HRESULT IsDirty() override;
        HRESULT Load(IStream* pStm) override;
        HRESULT Save(IStream* pStm, BOOL fClearDirty) override;
        HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override;

    private:
        CGenPropertyPage* m_pOuter;
    };
    friend class CXPersistStream;

    // The controls' values into the properties (when the page's window exists).
    BOOL TakeControls();
    // The controls' values taken, then every persisted property's variant archived into the
    // file: E_FAIL when a field is refused or the archive fails.
    HRESULT SaveTo(CFile* pFile);

    CXPersistStream m_xPersistStream;
    std::unique_ptr<CDialogPainter> m_pPainter;
    std::unique_ptr<CPropertyBinder> m_pBinder;
    LONG m_nRef = 0;
    QlArray<CProperty> m_persisted;
};

#pragma once

// CFilterWrapPresets: a plug-in wrapper as its preset manager sees it (IPresetWrap): the
// wrapper's plug-in object, class id and preset name.
// Ownership: borrows the wrapper (set before use; null answers no plug-in).
// Threads: [ui].

#include "IPresetWrap.h"

class CFilterWrap;

class CFilterWrapPresets final : public IPresetWrap
{
public:
    void SetWrap(CFilterWrap* pWrap) { m_pWrap = pWrap; }
    IUnknown* GetFilter() override;
    CLSID GetClassId() override;
    CString GetPresetName() override;
    HRESULT SetPresetName(const CString& strName) override;

private:
    CFilterWrap* m_pWrap = nullptr;
};

#pragma once

// CPanmixPropPage: the gain/pan filter's property page: a blank page (dialog 200) that keeps the
// first object's media-parameter interfaces while it is shown.
// Ownership: COM-counted through the OLE page's count; the kit identity ("PanmixPropPage")
// drops the reference held since creation at the first successful query, so the object ends up
// owned by its caller alone. Holds one reference on each interface it keeps.
// Threads: [ui]; every entry runs under the module's own MFC state.

#include "CPlugInPropPage.h"
#include "MediaParams.h"

class CPanmixPropPage : public CPlugInPropPage
{
public:
    // The class factory's creation function, under the module's state.
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    CPanmixPropPage(LPUNKNOWN pUnk, AFX_MODULE_STATE* pModuleState);
    ~CPanmixPropPage() override;

    void OnObjectsChanged() override;

    IMediaParams* GetMediaParams() const { return m_pParams; }
    IMediaParamsUICallback* GetUICallback() const { return m_pCallback; }

private:
    void ReleaseInterfaces();

    IMediaParams* m_pParams = nullptr;             // counted
    IMediaParamsUICallback* m_pCallback = nullptr; // counted
};

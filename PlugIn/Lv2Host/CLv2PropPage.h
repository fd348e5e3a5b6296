#pragma once

// CLv2PropPage: the generic page of an LV2 plug-in (LV2 plug-in windows are not embedded): its
// name and author on top, then a row per parameter: the name, a control of the parameter's kind
// (a slider, logarithmic where the port asks; a check box for a toggle; a list for an
// enumeration) and the value in the port's unit. A change is a SetParam told to the host as an
// automation capture; a timer (and RefreshFromParams) makes the controls follow the parameters,
// so automation and remote control move them.
// Ownership: COM-counted through the OLE page's count; holds the first object's interfaces.
// Threads: [ui].

#include "AfxCtrls.h"
#include "CPlugInPropPage.h"
#include "ILv2PlugIn.h"
#include "MediaParams.h"

#include <memory>
#include <string>
#include <vector>

class CLv2PropPage : public CPlugInPropPage
{
public:
    static constexpr int kSliderSteps = 1000;
    static constexpr UINT kFirstControlId = 1000;
    static constexpr int kRowHeight = 26;

    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    CLv2PropPage(LPUNKNOWN pUnk, AFX_MODULE_STATE* pModuleState);
    ~CLv2PropPage() override;

    void OnObjectsChanged() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The controls follow the parameters' values.
    void RefreshFromParams();
    // The value text of a parameter's value (its unit after it).
    std::u16string ValueText(DWORD param, float value) const;
    // Views for tests: the row count, a row's control window and value text window.
    size_t RowCount() const { return m_rows.size(); }
    CWnd* RowControl(size_t i) const { return m_rows[i].pControl.get(); }
    CStatic* RowValue(size_t i) const { return m_rows[i].pValue.get(); }
    CStatic* Header() { return &m_header; }
    // A slider position's value and back.
    float SliderValue(DWORD param, int pos) const;
    int SliderPos(DWORD param, float value) const;

protected:
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    struct Row
    {
        MP_PARAMINFO info{};
        bool logarithmic = false;
        std::unique_ptr<CStatic> pLabel;
        std::unique_ptr<CWnd> pControl;
        std::unique_ptr<CStatic> pValue;
    };
    void ReleaseInterfaces();
    void BuildRows();
    // A user's change of a parameter: set, told to the host, shown.
    void UserSet(DWORD param, float value);

    IMediaParams* m_pParams = nullptr;             // counted
    IMediaParamInfo* m_pInfo = nullptr;            // counted
    IMediaParamsUICallback* m_pCallback = nullptr; // counted
    ILv2PlugIn* m_pPlugIn = nullptr;               // counted
    CStatic m_header;
    std::vector<Row> m_rows;
};

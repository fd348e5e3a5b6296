#pragma once

// CLv2Filter: the COM object of one LV2 plug-in: a filter on the soft-synth frame (one stereo input,
// one stereo output "Output 1", the soft-synth interfaces for an instrument's events) whose
// processing object is CLv2Processor; its media parameters are the plug-in's control inputs, its
// page the module's generic page, its presets the plug-in's LV2 presets (IPlugInPresets).
// Ownership: COM-counted; counts as an object of the module's server while it lives.
// Threads: one lock, the processor's critical section, serialises everything (see CSoftSynthFilter).

#include "CLv2Processor.h"
#include "CSoftSynthFilter.h"
#include "ILv2PlugIn.h"
#include "IPlugInPresets.h"

#include <string>
#include <utility>
#include <vector>

class CLv2Filter : public CLv2Processor, public CSoftSynthFilter, public ILv2PlugIn, public IPlugInPresets
{
public:
    // A filter of the plug-in, its instance made at the program's usual rate (the stream's rate
    // makes it anew when it differs). E_FAIL into *phr when the plug-in cannot be made.
    static CUnknown* CreateInstance(const Lv2PlugInInfo& info, LPUNKNOWN pUnk, HRESULT* phr);
    CLv2Filter(const Lv2PlugInInfo& info, LPUNKNOWN pUnk, HRESULT* phr);
    ~CLv2Filter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // ILv2PlugIn
    HRESULT GetUri(char* buffer, LONG cch) override;
    HRESULT GetName(WCHAR* buffer, LONG cch) override;
    HRESULT GetAuthor(WCHAR* buffer, LONG cch) override;
    HRESULT GetClassLabel(WCHAR* buffer, LONG cch) override;
    HRESULT IsLogarithmic(DWORD dwParam) override;
    HRESULT GetControlOutputCount(LONG* pCount) override;
    HRESULT GetControlOutput(LONG index, WCHAR* name, LONG cch, float* pValue) override;
    HRESULT GetLatency(LONG* pFrames) override;
    HRESULT GetWorkCounts(LONG* pScheduled, LONG* pAnswered) override;

    // IPlugInPresets: the plug-in's LV2 presets by label.
    HRESULT Reserved() override { return E_NOTIMPL; }
    HRESULT GetPresetName(LONG index, WCHAR* buffer, LONG cch) override;
    // [ui] may block. The preset's control values become the parameters' values; its own state
    // goes to the plug-in.
    HRESULT LoadPreset(LONG index) override;

private:
    const std::vector<std::pair<std::u16string, std::string>>& PresetList();

    std::vector<std::pair<std::u16string, std::string>> m_presets;
    bool m_bPresetsRead = false;
};

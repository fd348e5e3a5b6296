/*
 * Puts one LV2 plug-in behind COM: the processing comes from the CLv2Processor base, the filter
 * plumbing from CSoftSynthFilter, and the methods here describe the plug-in and load its presets.
 * Fixed facts are read from the shared Lv2PlugInInfo, live values from the instance or from the
 * control outputs the processor publishes. A preset goes from the lilv world through a callback
 * into the media parameters, and a later block's ApplyControls carries it on to the ports.
 */
#include "CLv2Filter.h"

#include "CLv2World.h"
#include "CMediaParams.h"
#include "Lv2HostClassIds.h"

#include <lilv/lilv.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
constexpr double kFirstRate = 44100.0;

// The name and class id are borrowed pointers into info, so info has to stay in place for as long
// as the options are used.
SoftSynthFilterOptions Lv2Options(const Lv2PlugInInfo& info)
{
    SoftSynthFilterOptions options{};
    options.synth.instrumentName = info.name.c_str();
    options.synth.requireMeterMap = FALSE;
    // A stop ends the notes the plug-in holds.
    options.synth.callStopHook = TRUE;
    options.synth.defaultTempo = 120.0;
    options.clsid = &info.clsid;
    options.pageClsid = &CLSID_Lv2PropPage;
    options.deliverAllOutputs = TRUE;
    // The render pass never waits for the lock: a sample that arrives while another thread holds
    // it goes on unprocessed.
    options.passOnWhenBusy = TRUE;
    // The processing object writes its output whole in every block (silence where it has nothing).
    options.firstOutputWrittenWhole = TRUE;
    // An effect's block reads the frames of its input into the plug-in's inputs before it writes
    // them back from its outputs: it processes the sample it is given and delivers that, with no
    // delivery buffer of its own.
    options.processInPlace = info.kind == Lv2PlugInKind::Effect;
    return options;
}

// Copies at most cch - 1 characters and adds the terminator. With cch 5, "Reverb" becomes "Reve"
// and the result is S_FALSE, which still passes SUCCEEDED; a caller that needs the whole text must
// test for S_OK.
HRESULT CopyOut(const std::u16string& text, WCHAR* buffer, LONG cch)
{
    if (buffer == nullptr)
        return E_POINTER;
    if (cch <= 0)
        return E_INVALIDARG;
    const size_t n = std::min(text.size(), static_cast<size_t>(cch - 1));
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    buffer[n] = 0;
    return n == text.size() ? S_OK : S_FALSE;
}

// A preset's port value, set as its parameter's value.
struct PresetTarget
{
    CLv2Filter* pFilter;
    CMediaParams* pParams;
};

// lilv calls this during LoadPreset with a stored port value. The port is found by symbol, and its
// index k within controlIns doubles as the parameter number. ParamValueOf is needed because an
// enumeration's parameter is an index, not the port's value. Other types, sizes that do not fit
// the type and unknown symbols are ignored.
void SetPresetValue(const char* symbol, void* userData, const void* value, uint32_t size, uint32_t type)
{
    const auto* target = static_cast<const PresetTarget*>(userData);
    CLv2UridMap& urids = CLv2World::Instance().Urids();
    float v = 0.0f;
    if (type == urids.Map("http://lv2plug.in/ns/ext/atom#Float") && size == sizeof(float))
        std::memcpy(&v, value, sizeof(float));
    else if (type == urids.Map("http://lv2plug.in/ns/ext/atom#Double") && size == sizeof(double))
    {
        double d = 0.0;
        std::memcpy(&d, value, sizeof(double));
        v = static_cast<float>(d);
    }
    else if (type == urids.Map("http://lv2plug.in/ns/ext/atom#Int") && size == sizeof(int32_t))
    {
        int32_t i = 0;
        std::memcpy(&i, value, sizeof(int32_t));
        v = static_cast<float>(i);
    }
    else
        return;
    const Lv2PlugInInfo& info = target->pFilter->Info();
    for (size_t k = 0; k < info.controlIns.size(); ++k)
        if (info.ports[static_cast<size_t>(info.controlIns[k])].symbol == symbol && target->pParams != nullptr)
            target->pParams->SetParam(static_cast<DWORD>(k), target->pFilter->ParamValueOf(k, v));
}
} // namespace

CUnknown* CLv2Filter::CreateInstance(const Lv2PlugInInfo& info, LPUNKNOWN pUnk, HRESULT* phr)
{
    CLv2Filter* pFilter = new (std::nothrow) CLv2Filter(info, pUnk, phr);
    if (pFilter == nullptr)
    {
        if (phr != nullptr)
            *phr = E_OUTOFMEMORY;
        return nullptr;
    }
    return static_cast<CBaseFilter*>(pFilter);
}

// CLv2Processor comes first among the bases, so it is built by the time the frame receives a
// pointer to it. The second step below runs only if the first succeeded; with a null phr neither
// runs and no instance is made.
CLv2Filter::CLv2Filter(const Lv2PlugInInfo& info, LPUNKNOWN pUnk, HRESULT* phr)
    : CLv2Processor(info), CSoftSynthFilter(u"LV2 plug-in", pUnk, static_cast<CLv2Processor*>(this), Lv2Options(info), phr)
{
    if (phr != nullptr && SUCCEEDED(*phr))
        *phr = MakeInstance(kFirstRate);
    if (phr != nullptr && SUCCEEDED(*phr))
        *phr = InitFrame(info.params.data(), static_cast<DWORD>(info.params.size() - 1));
}

CLv2Filter::~CLv2Filter() = default;

HRESULT CLv2Filter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_ILv2PlugIn))
        return GetInterface(static_cast<ILv2PlugIn*>(this), ppv);
    if (IsEqualIID(riid, IID_IPlugInPresets))
        return GetInterface(static_cast<IPlugInPresets*>(this), ppv);
    return CSoftSynthFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CLv2Filter::GetUri(char* buffer, LONG cch)
{
    if (buffer == nullptr)
        return E_POINTER;
    // A URI that does not fit is refused, not cut, because a shortened one would no longer
    // identify the plug-in. The terminator counts too: 20 bytes of URI need a cch of 21.
    if (cch <= 0 || static_cast<size_t>(cch) <= Info().uri.size())
        return E_INVALIDARG;
    std::memcpy(buffer, Info().uri.c_str(), Info().uri.size() + 1);
    return S_OK;
}

HRESULT CLv2Filter::GetName(WCHAR* buffer, LONG cch)
{
    return CopyOut(Info().name, buffer, cch);
}

HRESULT CLv2Filter::GetAuthor(WCHAR* buffer, LONG cch)
{
    return CopyOut(Info().author, buffer, cch);
}

HRESULT CLv2Filter::GetClassLabel(WCHAR* buffer, LONG cch)
{
    return CopyOut(Info().className, buffer, cch);
}

// The answer "no" is S_FALSE, a success code, so callers have to compare with S_OK.
HRESULT CLv2Filter::IsLogarithmic(DWORD dwParam)
{
    if (dwParam >= Info().controlIns.size())
        return E_INVALIDARG;
    return Info().ports[static_cast<size_t>(Info().controlIns[dwParam])].logarithmic ? S_OK : S_FALSE;
}

HRESULT CLv2Filter::GetControlOutputCount(LONG* pCount)
{
    if (pCount == nullptr)
        return E_POINTER;
    *pCount = static_cast<LONG>(Info().controlOuts.size());
    return S_OK;
}

HRESULT CLv2Filter::GetControlOutput(LONG index, WCHAR* name, LONG cch, float* pValue)
{
    if (index < 0 || static_cast<size_t>(index) >= Info().controlOuts.size())
        return E_INVALIDARG;
    // The value is stored before the name is copied, so it is set even when the copy fails or cuts
    // the name.
    if (pValue != nullptr)
        *pValue = ReadControlOutput(static_cast<size_t>(index));
    return name != nullptr ? CopyOut(Info().ports[static_cast<size_t>(Info().controlOuts[static_cast<size_t>(index)])].name, name, cch) : S_OK;
}

HRESULT CLv2Filter::GetLatency(LONG* pFrames)
{
    if (pFrames == nullptr)
        return E_POINTER;
    *pFrames = 0;
    if (Info().latencyPort < 0)
        return S_FALSE;
    // latencyPort is a position in the port list, but ReadControlOutput counts within controlOuts,
    // hence the search for k. The fraction of the reported value is cut off.
    for (size_t k = 0; k < Info().controlOuts.size(); ++k)
        if (Info().controlOuts[k] == Info().latencyPort)
            *pFrames = static_cast<LONG>(ReadControlOutput(k));
    return S_OK;
}

HRESULT CLv2Filter::GetWorkCounts(LONG* pScheduled, LONG* pAnswered)
{
    // The lock keeps the instance from being replaced by UpdateSampleRate while its worker is
    // read.
    CAutoLock lock(static_cast<CLv2Processor*>(this));
    CLv2Instance* pInstance = Instance();
    if (pScheduled != nullptr)
        *pScheduled = pInstance != nullptr ? static_cast<LONG>(pInstance->Worker().GetScheduled()) : 0;
    if (pAnswered != nullptr)
        *pAnswered = pInstance != nullptr ? static_cast<LONG>(pInstance->Worker().GetAnswered()) : 0;
    return S_OK;
}

const std::vector<std::pair<std::u16string, std::string>>& CLv2Filter::PresetList()
{
    // The flag, not an empty list, marks the reading as done, so a plug-in without presets is not
    // looked up again.
    if (!m_bPresetsRead)
    {
        m_presets = CLv2World::Instance().Presets(Info());
        m_bPresetsRead = true;
    }
    return m_presets;
}

HRESULT CLv2Filter::GetPresetName(LONG index, WCHAR* buffer, LONG cch)
{
    const auto& presets = PresetList();
    if (index < 0 || static_cast<size_t>(index) >= presets.size())
        return E_INVALIDARG;
    return SUCCEEDED(CopyOut(presets[static_cast<size_t>(index)].first, buffer, cch)) ? S_OK : E_FAIL;
}

HRESULT CLv2Filter::LoadPreset(LONG index)
{
    const auto& presets = PresetList();
    if (index < 0 || static_cast<size_t>(index) >= presets.size())
        return E_INVALIDARG;
    CLv2World& world = CLv2World::Instance();
    LilvState* state = nullptr;
    {
        // lilv's world is shared, so it is used under the world's lock. This block ends before the
        // processor's lock is taken, so the two are not held together here.
        std::lock_guard<std::mutex> lock(world.Lock());
        LilvNode* uri = lilv_new_uri(world.World(), presets[static_cast<size_t>(index)].second.c_str());
        state = lilv_state_new_from_world(world.World(), world.Urids().MapFeatureData(), uri);
        lilv_node_free(uri);
    }
    if (state == nullptr)
        return E_FAIL;
    PresetTarget target{this, GetMediaParams()};
    {
        // Holding the processor's lock over the whole restore keeps a block from running with half
        // of the preset's values.
        CAutoLock lock(static_cast<CLv2Processor*>(this));
        lilv_state_restore(state, nullptr, &SetPresetValue, &target, 0, nullptr);
    }
    lilv_state_free(state);
    return S_OK;
}

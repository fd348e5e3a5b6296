// The test soft synth's library: its class table and registration (the class,
// the filter mapper's entry, "NivoSoftSynths" and its page, served by QlPlugIn), given to the
// entry points of QlPlugInModule.cpp.

#include "CKitServer.h"
#include "CSineSynth.h"
#include "QlPlugInModule.h"
#include "TestPlugInIds.h"

namespace
{
const CFactoryTemplate g_Templates[1] = {
    {MVTEST_SYNTH_NAME, &CLSID_MvTestSynth, &CSineSynth::CreateInstance, nullptr, CSineSynth::SetupData()},
};
const int g_cTemplates = 1;
CKitServer g_server(g_Templates, &g_cTemplates);

class CSynthPage final : public mvtest::CDialogPage
{
};

struct CAttach
{
    CAttach()
    {
        g_server.SetInstance(mvtest::OwnModule());
        static mvtest::CPageFactory<CSynthPage> s_page(CLSID_MvTestSynthPage, u"Sine", 101);
        CActiveMovieManager::AddFactory(&s_page);
    }
} g_attach;

const std::u16string kSynthKey = u"NivoSoftSynths\\";

HRESULT GetSynthClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return rclsid == CLSID_MvTestSynth ? g_server.GetClassObject(rclsid, riid, ppv) : CLASS_E_CLASSNOTAVAILABLE;
}

// The synth's class and filter-mapper entry, and its "NivoSoftSynths" key.
HRESULT RegisterSynth()
{
    HRESULT hr = AMovieDllRegisterServer2(TRUE, g_Templates, g_cTemplates, mvtest::OwnPath().c_str());
    if (SUCCEEDED(hr))
        hr = mvtest::SetText(HKEY_CLASSES_ROOT, kSynthKey + mvtest::ClassKeyName(CLSID_MvTestSynth), nullptr, u"");
    return hr;
}

HRESULT UnregisterSynth()
{
    mvtest::DeleteTree(HKEY_CLASSES_ROOT, kSynthKey + mvtest::ClassKeyName(CLSID_MvTestSynth));
    return AMovieDllRegisterServer2(FALSE, g_Templates, g_cTemplates, mvtest::OwnPath().c_str());
}
} // namespace

constinit const mvtest::CQlPlugInModule mvtest::g_module{{}, &GetSynthClassObject, &RegisterSynth, &UnregisterSynth};

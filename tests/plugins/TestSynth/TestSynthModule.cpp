// The test soft synth's library: its class table, entry points and registration (the class,
// the filter mapper's entry, "NivoSoftSynths" and its page, served by QlPlugIn).

#include "CKitServer.h"
#include "CSineSynth.h"
#include "TestModuleSupport.h"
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
} // namespace

MVTEST_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (rclsid == CLSID_MvTestSynth)
        return g_server.GetClassObject(rclsid, riid, ppv);
    return CActiveMovieManager::GetClassObject(rclsid, riid, ppv);
}

// Kept loaded for the process's life: its page factory stays in QlPlugIn's table.
MVTEST_EXPORT HRESULT DllCanUnloadNow()
{
    return S_FALSE;
}

MVTEST_EXPORT HRESULT DllRegisterServer()
{
    HRESULT hr = AMovieDllRegisterServer2(TRUE, g_Templates, g_cTemplates, mvtest::OwnPath().c_str());
    if (SUCCEEDED(hr))
        hr = CActiveMovieManager::RegisterServer(mvtest::OwnModule());
    if (SUCCEEDED(hr))
        hr = mvtest::SetText(HKEY_CLASSES_ROOT, kSynthKey + mvtest::ClassKeyName(CLSID_MvTestSynth), nullptr, u"");
    return hr;
}

MVTEST_EXPORT HRESULT DllUnregisterServer()
{
    mvtest::DeleteTree(HKEY_CLASSES_ROOT, kSynthKey + mvtest::ClassKeyName(CLSID_MvTestSynth));
    HRESULT hr = AMovieDllRegisterServer2(FALSE, g_Templates, g_cTemplates, mvtest::OwnPath().c_str());
    CActiveMovieManager::UnregisterServer();
    return hr;
}

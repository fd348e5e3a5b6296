// A server library whose DllRegisterServer writes garbage: subkeys that are no class id under
// "MIDI Filters" and "NivoSoftSynths", a class whose server path names nothing, a soft synth
// whose class has an empty user type name, a 10,000-character description, and help topics
// written as text and as a number.

#include "TestModuleSupport.h"
#include "TestPlugInIds.h"

namespace
{
const std::u16string kMidiFilters = u"Software\\Quillane Music Software\\MIDI Filters\\";

HRESULT Info(REFCLSID clsid, LPCWSTR pszValue, const std::u16string& text)
{
    return mvtest::SetText(HKEY_CLASSES_ROOT, u"QuillanePlugIns\\" + mvtest::ClassKeyName(clsid), pszValue, text);
}

// A MIDI effect whose class key is written by hand (this library serves nothing).
HRESULT Effect(REFCLSID clsid, const std::u16string& name)
{
    HRESULT hr = mvtest::SetText(HKEY_CLASSES_ROOT, u"CLSID\\" + mvtest::ClassKeyName(clsid), nullptr, name);
    if (SUCCEEDED(hr))
        hr = mvtest::SetText(HKEY_LOCAL_MACHINE, kMidiFilters + mvtest::ClassKeyName(clsid), nullptr, u"");
    return hr;
}
} // namespace

MVTEST_EXPORT HRESULT DllRegisterServer()
{
    HRESULT hr = mvtest::SetText(HKEY_LOCAL_MACHINE, kMidiFilters + MVTEST_GARBAGE_SUBKEY, nullptr, u"");
    if (SUCCEEDED(hr))
        hr = mvtest::SetText(HKEY_CLASSES_ROOT, u"NivoSoftSynths\\{not-a-class-id}", nullptr, u"");
    // A server path to nothing.
    if (SUCCEEDED(hr))
        hr = Effect(CLSID_MvTestNoServer, MVTEST_NO_SERVER_NAME);
    if (SUCCEEDED(hr))
        hr = mvtest::SetText(HKEY_CLASSES_ROOT, u"CLSID\\" + mvtest::ClassKeyName(CLSID_MvTestNoServer) + u"\\InprocServer32", nullptr,
                             u"/nonexistent/libMvTestNothing.so");
    // A soft synth whose class has an empty name.
    if (SUCCEEDED(hr))
        hr = mvtest::SetText(HKEY_CLASSES_ROOT, u"CLSID\\" + mvtest::ClassKeyName(CLSID_MvTestNoName), nullptr, u"");
    if (SUCCEEDED(hr))
        hr = mvtest::SetText(HKEY_CLASSES_ROOT, u"NivoSoftSynths\\" + mvtest::ClassKeyName(CLSID_MvTestNoName), nullptr, u"");
    // A 10,000-character description.
    if (SUCCEEDED(hr))
        hr = Effect(CLSID_MvTestLongDescription, MVTEST_LONG_DESCRIPTION_NAME);
    if (SUCCEEDED(hr))
        hr = Info(CLSID_MvTestLongDescription, u"Description", std::u16string(10000, u'x'));
    // Help topics as text and as a number.
    if (SUCCEEDED(hr))
        hr = Effect(CLSID_MvTestTopicText, MVTEST_TOPIC_TEXT_NAME);
    if (SUCCEEDED(hr))
        hr = Info(CLSID_MvTestTopicText, u"HelpFileTopic", u"17");
    if (SUCCEEDED(hr))
        hr = Effect(CLSID_MvTestTopicNumber, MVTEST_TOPIC_NUMBER_NAME);
    if (SUCCEEDED(hr))
        hr = mvtest::SetNumber(HKEY_CLASSES_ROOT, u"QuillanePlugIns\\" + mvtest::ClassKeyName(CLSID_MvTestTopicNumber), u"HelpFileTopic", 23);
    return hr;
}

MVTEST_EXPORT HRESULT DllUnregisterServer()
{
    mvtest::DeleteTree(HKEY_LOCAL_MACHINE, kMidiFilters + MVTEST_GARBAGE_SUBKEY);
    mvtest::DeleteTree(HKEY_CLASSES_ROOT, u"NivoSoftSynths\\{not-a-class-id}");
    mvtest::DeleteTree(HKEY_CLASSES_ROOT, u"NivoSoftSynths\\" + mvtest::ClassKeyName(CLSID_MvTestNoName));
    for (const CLSID& clsid : {CLSID_MvTestNoServer, CLSID_MvTestNoName, CLSID_MvTestLongDescription, CLSID_MvTestTopicText, CLSID_MvTestTopicNumber})
        mvtest::UnregisterMidiEffect(clsid);
    return S_OK;
}

MVTEST_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID, void** ppv)
{
    if (ppv != nullptr)
        *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

MVTEST_EXPORT HRESULT DllCanUnloadNow()
{
    return S_OK;
}

// Registration of a plug-in library through regsvr (another process) and through RegisterAX:
// the class keys, the filter mapper's entries, the "QuillanePlugIns" keys, and their removal.

#include "BuildTreePath.h"
#include "CFilterRegistry.h"
#include "QlPlugInTestSupport.h"
#include "ChildProcess.h"

using namespace qltest;

namespace
{
int RunRegsvr(std::vector<std::string> args)
{
    args.insert(args.begin(), MORVANE_REGSVR_PATH);
    return ChildProcess::Run(args);
}

// The filters the mapper gives for audio in and out, as the program's plug-in list asks.
std::vector<CLSID> AudioFilters()
{
    std::vector<CLSID> found;
    IFilterMapper* pMapper = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                     reinterpret_cast<void**>(&pMapper)));
    IEnumRegFilters* pEnum = nullptr;
    EXPECT_EQ(S_OK, pMapper->EnumMatchingFilters(&pEnum, 0, TRUE, MEDIATYPE_Audio, GUID_NULL, FALSE, TRUE, MEDIATYPE_Audio,
                                                 GUID_NULL));
    REGFILTER* apFilters[16] = {};
    ULONG cFetched = 0;
    pEnum->Next(16, apFilters, &cFetched);
    for (ULONG i = 0; i < cFetched; ++i)
    {
        found.push_back(apFilters[i]->Clsid);
        CoTaskMemFree(apFilters[i]->Name);
        CoTaskMemFree(apFilters[i]);
    }
    pEnum->Release();
    pMapper->Release();
    return found;
}

const CLSID* const kProcessing[] = {&CLSID_QlTestGain, &CLSID_QlTestMix, &CLSID_QlTestDelay};
const CLSID* const kPages[] = {&CLSID_QlTestGainPage, &CLSID_QlTestMixPage};

// Everything a registration of the test plug-in writes.
void ExpectRegistered()
{
    WCHAR szPath[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, PlugInPath(), -1, szPath, MAX_PATH);
    const std::u16string expectedPath = WindowsPathFromHost(PlugInPath());
    for (const CLSID* pClsid : {kProcessing[0], kProcessing[1], kProcessing[2], kPages[0], kPages[1]})
    {
        const std::u16string key = u"CLSID\\" + ClassText(*pClsid);
        ASSERT_TRUE(KeyExists(key));
        RegValue server = ReadValue(key + u"\\InprocServer32", nullptr);
        EXPECT_EQ(expectedPath + u'\0', server.Text());
        RegValue model = ReadValue(key + u"\\InprocServer32", u"ThreadingModel");
        EXPECT_EQ(DWORD(REG_SZ), model.dwType);
        EXPECT_EQ(std::u16string(u"Both", 5), model.Text());  // its terminating zero included
    }
    EXPECT_EQ(std::u16string(u"QlTest Gain", 12), ReadValue(u"CLSID\\" + ClassText(CLSID_QlTestGain), nullptr).Text());
    EXPECT_EQ(std::u16string(u"Mix", 4), ReadValue(u"CLSID\\" + ClassText(CLSID_QlTestMixPage), nullptr).Text());

    // The mapper lists the processing classes only, as audio filters.
    std::vector<CLSID> filters = AudioFilters();
    EXPECT_EQ(3u, filters.size());
    for (const CLSID* pClsid : kProcessing)
        EXPECT_NE(filters.end(), std::find(filters.begin(), filters.end(), *pClsid));
    // The filter registered itself last, with its own setup data.
    CFilterRecord record;
    ASSERT_EQ(S_OK, CFilterRegistry::Read(CLSID_QlTestMix, &record));
    EXPECT_EQ(u"QlTest Stereo To Mono", record.name);
    EXPECT_EQ(DWORD(MERIT_DO_NOT_USE), record.dwMerit);
    ASSERT_EQ(2u, record.pins.size());
    EXPECT_EQ(u"Input", record.pins[0].name);
    EXPECT_EQ(u"Output", record.pins[1].name);
    EXPECT_TRUE(record.pins[1].bOutput);

    // The plug-in keys: a description when there is one, the help path, the topic as a number.
    const std::u16string gainKey = u"QuillanePlugIns\\" + ClassText(CLSID_QlTestGain);
    RegValue description = ReadValue(gainKey, u"Description");
    EXPECT_EQ(DWORD(REG_SZ), description.dwType);
    EXPECT_EQ(std::u16string(u"Doubles the level", 18), description.Text());
    EXPECT_EQ(std::u16string(u"C:\\Help\\Gain.hlp", 17), ReadValue(gainKey, u"HelpFilePath").Text());
    RegValue topic = ReadValue(gainKey, u"HelpFileTopic");
    EXPECT_EQ(DWORD(REG_DWORD), topic.dwType);
    EXPECT_EQ(7u, topic.Dword());
    const std::u16string mixKey = u"QuillanePlugIns\\" + ClassText(CLSID_QlTestMix);
    ASSERT_TRUE(KeyExists(mixKey));
    EXPECT_FALSE(ReadValue(mixKey, u"Description").bFound);
    EXPECT_FALSE(ReadValue(mixKey, u"HelpFilePath").bFound);
    EXPECT_EQ(0u, ReadValue(mixKey, u"HelpFileTopic").Dword());
    EXPECT_EQ(0x12345678u, ReadValue(u"QuillanePlugIns\\" + ClassText(CLSID_QlTestDelay), u"HelpFileTopic").Dword());
    for (const CLSID* pClsid : kPages)
        EXPECT_FALSE(KeyExists(u"QuillanePlugIns\\" + ClassText(*pClsid)));
}

void ExpectUnregistered()
{
    for (const CLSID* pClsid : {kProcessing[0], kProcessing[1], kProcessing[2], kPages[0], kPages[1]})
    {
        EXPECT_FALSE(KeyExists(u"CLSID\\" + ClassText(*pClsid)));
        EXPECT_FALSE(KeyExists(u"QuillanePlugIns\\" + ClassText(*pClsid)));
    }
    EXPECT_TRUE(AudioFilters().empty());
}
} // namespace

TEST(QlPlugInRegistration, RegsvrRegistersEveryClassAndUnregistersThemAll)
{
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    ASSERT_EQ(0, RunRegsvr({"/s", PlugInPath()}));
    ExpectRegistered();
    // Registering again changes nothing.
    ASSERT_EQ(0, RunRegsvr({"/s", PlugInPath()}));
    ExpectRegistered();
    ASSERT_EQ(0, RunRegsvr({"/u", "/s", PlugInPath()}));
    ExpectUnregistered();
    // A second removal finds nothing left to remove and still succeeds.
    ASSERT_EQ(0, RunRegsvr({"/u", "/s", PlugInPath()}));
    CoUninitialize();
}

TEST(QlPlugInRegistration, RegisterAXRegistersInThisProcessAndForgetsTheLibrarysFactories)
{
    ASSERT_FALSE(RegisterAX("/nonexistent/libNoSuchPlugIn.so"));
    ASSERT_TRUE(RegisterAX(PlugInPath()));
    ExpectRegistered();
    // The library is gone again, and with it its classes: nothing is served in this process.
    void* pv = nullptr;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, CActiveMovieManager::GetClassObject(CLSID_QlTestGain, IID_IClassFactory, &pv));
    EXPECT_EQ(S_OK, CActiveMovieManager::CanUnloadNow());
    // A library without DllRegisterServer is loaded and answers FALSE.
    EXPECT_FALSE(RegisterAX(MORVANE_JOVRESMV2_PATH));

    // Unregistration through the library's own entry point.
    HMODULE hPlugIn = LoadLibraryA(PlugInPath());
    ASSERT_NE(nullptr, hPlugIn);
    auto pfnUnregister = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(hPlugIn, "DllUnregisterServer")));
    ASSERT_NE(nullptr, pfnUnregister);
    EXPECT_EQ(S_OK, pfnUnregister());
    ExpectUnregistered();
    FreeLibrary(hPlugIn);
}

TEST(QlPlugInRegistration, WithoutAFilterMapperAMessageSaysSoAndNothingIsWritten)
{
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    HMODULE hPlugIn = LoadLibraryA(PlugInPath());
    ASSERT_NE(nullptr, hPlugIn);
    RevokeFilterMapperClasses();
    auto pfnRegister = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(hPlugIn, "DllRegisterServer")));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, pfnRegister());
    const WCHAR* pszText = nullptr;
    const WCHAR* pszCaption = nullptr;
    UINT uType = 0xFF;
    HeadlessLastMessageBox(&pszText, &pszCaption, &uType);
    ASSERT_NE(nullptr, pszText);
    EXPECT_EQ(std::u16string(u"DirectShow not installed"), pszText);
    EXPECT_EQ(std::u16string(u"Plug-In Error"), pszCaption);
    EXPECT_EQ(UINT(MB_OK), uType);
    EXPECT_FALSE(KeyExists(u"CLSID\\" + ClassText(CLSID_QlTestGain)));
    auto pfnUnregister = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(hPlugIn, "DllUnregisterServer")));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, pfnUnregister());
    ASSERT_EQ(S_OK, RegisterFilterMapperClasses());
    FreeLibrary(hPlugIn);
    CoUninitialize();
}

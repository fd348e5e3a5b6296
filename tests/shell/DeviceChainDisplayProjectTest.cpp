// The device-chain display test's project and its headless checks: the writer
// (MORVANE_CHAIN_PROJECT) saves a project whose first aux bus, the active container, holds two
// effects of the registered test-gain module named "First" and "Second"; the check opens the project files the display
// test saved (MORVANE_CHAIN_MOVED: after the drag; MORVANE_CHAIN_UNDONE: after one undo) and
// reads that bus's chain; the bus strip's check compares the width and balance of that bus in
// two projects. Without the paths each is skipped.
#include "CBusStrip.h"
#include "CChainHost.h"
#include "CControlParamSet.h"
#include "CFxChain.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "IBus.h"
#include "ShellTestApp.h"
#include "PlugInTestSupport.h"
#include "TestPlugInIds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    class ShellChainDisplayProject : public shelltest::ShellStartup
    {
    protected:
        void SetUp() override
        {
            ShellStartup::SetUp();
            plugintest::RegisterTestPlugIns();
        }
        static CChainHost* FirstAuxBus(CMidiDoc* pModel)
        {
            IBus* pBus = nullptr;
            return pModel != nullptr && pModel->GetAuxBusByIndex(0, &pBus) == S_OK ? dynamic_cast<CChainHost*>(pBus) : nullptr;
        }
        // The names in the first aux bus's chain of the project at the path.
        std::vector<CString> ChainOf(const char* pszPath)
        {
            std::vector<CString> names;
            CDocument* pDoc = m_pApp->GetDocTemplate()->OpenDocumentFile(CString(WindowsPathFromHost(pszPath).c_str()));
            CMorvaDoc* pMorvaDoc = m_pApp->GetOpenDocument();
            EXPECT_NE(nullptr, pDoc) << pszPath;
            CChainHost* pHost = pMorvaDoc != nullptr ? FirstAuxBus(pMorvaDoc->GetMidiDoc()) : nullptr;
            EXPECT_NE(nullptr, pHost) << pszPath;
            if (pDoc != nullptr && pHost != nullptr)
                for (int i = 0; i < pHost->GetChain()->GetEffectCount(); ++i)
                    names.push_back(pHost->GetChain()->GetEffectName(i));
            return names;
        }
    };
}

TEST_F(ShellChainDisplayProject, Write)
{
    const char* pszPath = getenv("MORVANE_CHAIN_PROJECT");
    if (pszPath == nullptr)
        GTEST_SKIP() << "the display test names the project to write";
    ASSERT_TRUE(Start(u""));
    CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
    ASSERT_NE(nullptr, pDoc);
    CMidiDoc* pModel = pDoc->GetMidiDoc();
    CChainHost* pHost = FirstAuxBus(pModel);
    ASSERT_NE(nullptr, pHost);
    ASSERT_EQ(S_OK, pHost->InsertEffect(0, CLSID_MvTestGain, u"First"));
    ASSERT_EQ(S_OK, pHost->InsertEffect(1, CLSID_MvTestGain, u"Second"));
    IBus* pBus = nullptr;
    ASSERT_EQ(S_OK, pModel->GetAuxBusByIndex(0, &pBus));
    ASSERT_EQ(S_OK, pModel->SetActiveContainer(pBus->GetId(), FALSE, nullptr));
    EXPECT_TRUE(pDoc->OnSaveDocument(CString(WindowsPathFromHost(pszPath).c_str())));
}

TEST_F(ShellChainDisplayProject, Check)
{
    const char* pszMoved = getenv("MORVANE_CHAIN_MOVED");
    const char* pszUndone = getenv("MORVANE_CHAIN_UNDONE");
    if (pszMoved == nullptr || pszUndone == nullptr)
        GTEST_SKIP() << "the display test gives the two projects";
    ASSERT_TRUE(Start(u""));
    EXPECT_EQ((std::vector<CString>{u"Second", u"First"}), ChainOf(pszMoved));
    EXPECT_EQ((std::vector<CString>{u"First", u"Second"}), ChainOf(pszUndone));
}

// The bus strip's display test: the project it saved after a Ctrl-drag on the first aux
// strip's balance (MORVANE_STRIP_SAVED) against the one it opened (MORVANE_STRIP_ORIGINAL):
// that bus's width moved, its balance did not.
TEST_F(ShellChainDisplayProject, CheckWidth)
{
    const char* pszOriginal = getenv("MORVANE_STRIP_ORIGINAL");
    const char* pszSaved = getenv("MORVANE_STRIP_SAVED");
    if (pszOriginal == nullptr || pszSaved == nullptr)
        GTEST_SKIP() << "the display test gives the two projects";
    ASSERT_TRUE(Start(u""));
    // The width and the balance of the first aux bus of the project at the path.
    auto read = [&](const char* pszPath, float* pfWidth, float* pfBalance) {
        ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(CString(WindowsPathFromHost(pszPath).c_str())));
        CMorvaDoc* pDoc = m_pApp->GetOpenDocument();
        ASSERT_NE(nullptr, pDoc);
        IBus* pBus = nullptr;
        ASSERT_EQ(S_OK, pDoc->GetMidiDoc()->GetAuxBusByIndex(0, &pBus));
        DWORD range[2] = {0, 0};
        ASSERT_EQ(S_OK, pBus->GetParamSet()->ListSourceParams(GUID_AuxBusSource, GUID_NULL, nullptr, nullptr, range));
        ASSERT_EQ(S_OK, pBus->GetParamValue(range[0] + CBusStrip::kWidthOffset, pfWidth));
        ASSERT_EQ(S_OK, pBus->GetParamValue(range[0] + CBusStrip::kBalanceOffset, pfBalance));
    };
    float fWidth = -1, fBalance = -1, fSavedWidth = -1, fSavedBalance = -1;
    ASSERT_NO_FATAL_FAILURE(read(pszOriginal, &fWidth, &fBalance));
    ASSERT_NO_FATAL_FAILURE(read(pszSaved, &fSavedWidth, &fSavedBalance));
    EXPECT_LT(fSavedWidth, fWidth - 0.05f);
    EXPECT_FLOAT_EQ(fBalance, fSavedBalance);
}

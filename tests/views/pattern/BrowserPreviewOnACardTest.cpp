// The program on a virtual card: a preview click in the browser's explorer tree, made with the
// mouse on the panel as the program's start-up builds it, is heard: a wave loop in the card's
// samples, a MIDI file's notes at the test instrument of the track; a second click stops it.

#include "CFileExplorerView.h"
#include "CInspectorSplitterWnd.h"
#include "CPatternBrowserTabView.h"
#include "CPatternCache.h"
#include "CResourceBrowserTreeCtrl.h"
#include "CSynthWrap.h"
#include "CTabInspectorBar.h"
#include "CTrack.h"
#include "Headless.h"
#include "ShellOnACard.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
class BrowserPreviewOnACard : public shelltest::ShellOnACard
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShellOnACard::SetUp());
        MakeFolder();
        // A silent track of the test instrument: the preview's notes go to it.
        ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(0, FALSE, &CLSID_TestSynth1, 0, nullptr)));
        ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(0, &m_pTrack));
        m_pDoc->UpdateAllViews(nullptr, 0x8, nullptr);
        ASSERT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
        CInspectorSplitterWnd* pHost = m_pFrame->GetTabInspectorBar()->GetTabHost();
        ASSERT_NE(nullptr, pHost);
        ASSERT_TRUE(SUCCEEDED(pHost->ShowPage(CInspectorSplitterWnd::kBrowserRow)));
        m_pFrame->RecalcLayout();
        HeadlessPumpMessages();
        auto* pPanel = dynamic_cast<CPatternBrowserTabView*>(pHost->GetPaneOfLogicalRow(CInspectorSplitterWnd::kBrowserRow, 0));
        ASSERT_NE(nullptr, pPanel);
        pPanel->SelectTab(CPatternBrowserTabView::kExploreTab);
        m_pExplorer = pPanel->GetExplorer();
        ASSERT_NE(nullptr, m_pExplorer);
        m_pTree = m_pExplorer->GetTree();
        ASSERT_EQ(S_OK, m_pExplorer->BrowseTo(m_strFolder));
        m_hFolder = m_pTree->GetSelectedItem();
        m_pTree->Expand(m_hFolder, TVE_EXPAND);
        HeadlessPumpMessages();
        m_card.PlayIntoMemory(1 << 24);
    }

    // A half-second stereo square wave at half scale, and a MIDI file of keys 42, 48 and 52.
    void MakeFolder()
    {
        static int s_nFolder = 0;
        const std::string folder = TestEnvironment::ScratchDir() + "/preview-" + std::to_string(++s_nFolder);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(TestEnvironment::DataDir() + "/midi/csvmidi-format0.mid", folder + "/beat.mid");
        constexpr uint32_t kRate = 44100, kFrames = kRate / 2;
        std::ofstream out(folder + "/square.wav", std::ios::binary);
        auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        u32(36 + kFrames * 4);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(2);
        u32(kRate);
        u32(kRate * 4);
        u16(4);
        u16(16);
        out.write("data", 4);
        u32(kFrames * 4);
        for (uint32_t i = 0; i < kFrames; ++i)
        {
            const int16_t v = (i / 50) % 2 ? 16000 : -16000;
            u16(static_cast<uint16_t>(v));
            u16(static_cast<uint16_t>(v));
        }
        out.close();
        m_strFolder = CString(WindowsPathFromHost(folder.c_str()).c_str());
    }

    HTREEITEM Row(LPCWSTR pszText)
    {
        for (HTREEITEM h = m_pTree->GetChildItem(m_hFolder); h; h = m_pTree->GetNextSiblingItem(h))
            if (m_pTree->GetItemText(h) == pszText)
                return h;
        return nullptr;
    }
    // A click on the row's play icon.
    void ClickIcon(HTREEITEM hItem)
    {
        m_pTree->EnsureVisible(hItem);
        CRect rc;
        ASSERT_TRUE(m_pTree->GetItemRect(hItem, &rc, FALSE));
        const int y = rc.CenterPoint().y;
        int x = -1;
        for (int i = rc.left; i < rc.right && x < 0; ++i)
        {
            UINT uFlags = 0;
            if (m_pTree->HitTest(CPoint(i, y), &uFlags) == hItem && (uFlags & TVHT_ONITEMICON))
                x = i + 2;
        }
        ASSERT_GE(x, 0);
        // Each click a second later than the one before, so that no two make a double click.
        static DWORD s_dwLater = 0;
        s_dwLater += 1000;
        SyntheticInput input;
        input.After(s_dwLater).Mouse(WM_MOUSEMOVE, m_pTree->m_hWnd, x, y);
        input.After(10).Click(m_pTree->m_hWnd, x, y);
        input.Run();
        HeadlessPumpMessages();
    }
    LONG Query(LONG lWhat) { return ShellOnACard::Query(m_pTrack, lWhat); }

    CTrack* m_pTrack = nullptr;
    CFileExplorerView* m_pExplorer = nullptr;
    CResourceBrowserTreeCtrl* m_pTree = nullptr;
    HTREEITEM m_hFolder = nullptr;
    CString m_strFolder;
};
}  // namespace

// The wave's loop comes out of the card while its preview runs, and stops with the second click.
TEST_F(BrowserPreviewOnACard, AWavePreviewClickIsHeardAtTheCard)
{
    HTREEITEM hWave = Row(u"square.wav");
    ASSERT_NE(nullptr, hWave);
    EXPECT_LT(PeakOfNextBuffers(8), 100) << "silence before the click";
    ClickIcon(hWave);
    ASSERT_TRUE(GetTransport()->GetPlayMode() & 4);
    EXPECT_GT(PeakOfNextBuffers(16), 4000) << "the loop at the card";
    ClickIcon(hWave);
    EXPECT_FALSE(CPatternCache::Get()->IsSelectedByName(m_strFolder + u"\\square.wav"));
    EXPECT_EQ(0, GetTransport()->GetPlayMode());
    EXPECT_FALSE(GetTransport()->IsPlaying());
    PeakOfNextBuffers(4);
    EXPECT_LT(PeakOfNextBuffers(8), 100) << "silence after the second click";
}

// A MIDI file's preview plays its notes to the track's instrument.
TEST_F(BrowserPreviewOnACard, AMidiPreviewClickReachesTheTracksInstrument)
{
    HTREEITEM hMidi = Row(u"beat.mid");
    ASSERT_NE(nullptr, hMidi);
    EXPECT_EQ(0, Query(testplugins::kNotes));
    ClickIcon(hMidi);
    ASSERT_TRUE(GetTransport()->GetPlayMode() & 4);
    for (int i = 0; i < 400 && Query(testplugins::kNotes) == 0; ++i)
        ASSERT_EQ(1, m_card.RunBuffers(1));
    EXPECT_GT(Query(testplugins::kNotes), 0);
    const LONG lKey = Query(testplugins::kLastNoteKey);
    EXPECT_TRUE(lKey == 42 || lKey == 48 || lKey == 52) << "a note of the file, not " << lKey;
}

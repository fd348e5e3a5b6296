#pragma once

// The program on a virtual card with the LV2 module registered before its start, as scripts/run
// registers it, so that the plug-in managers list the system's LV2 plug-ins (the test's own
// bundle folder: the LV2 core and extension bundles and "mda-lv2"); started once for a suite, each
// test on a new blank project (SharedShellOnACard). Helpers find a plug-in's record, add a track
// of an LV2 instrument through the plug-in browser, write notes into a pattern of that track and
// read what the card played.

#include "CCategoryBrowserItem.h"
#include "CMainFrame.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CPluginBrowserView.h"
#include "CPopupPatchBrowser.h"
#include "CBrowserFrame.h"
#include "CSynthPlugInManager.h"
#include "CAudioPlugInManager.h"
#include "CSynthWrap.h"
#include "CTrack.h"
#include "CTransport.h"
#include "Headless.h"
#include "Lv2TestBundles.h"
#include "Lv2TestUris.h"
#include "ModuleApi.h"
#include "PlugInManagers.h"
#include "SharedShellOnACard.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lv2test
{
class Lv2OnACard : public shelltest::SharedShellOnACard
{
protected:
    // One start of the program for the suite, the module registered before it; taken away after.
    static void SetUpTestSuite()
    {
        StartForSuite([] {
            UseTestLv2Bundles();
            ASSERT_NE(nullptr, Module());
            ASSERT_EQ(S_OK, CallEntry("DllRegisterServer"));
        });
    }

    static void TearDownTestSuite()
    {
        EndForSuite();
        if (Module() != nullptr)
            CallEntry("DllUnregisterServer");
    }

    // Loaded once for the process, as the program keeps its plug-in modules.
    static HMODULE Module()
    {
        static HMODULE s_hModule = LoadLibrary(u"Lv2Host");
        return s_hModule;
    }

    static HRESULT CallEntry(const char* pszName)
    {
        auto pfn = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(Module(), pszName)));
        return pfn != nullptr ? pfn() : E_NOINTERFACE;
    }

    // The index of the record of a class id in a manager, -1 when it is not listed.
    static int IndexOf(CPlugInManager* pManager, REFCLSID clsid)
    {
        int nIndex = -1;
        return pManager != nullptr && pManager->FindByClsid(clsid, &nIndex) != nullptr ? nIndex : -1;
    }

    // A new instrument track of the synth, chosen in the popup's plug-in browser in its insert
    // mode, as a person picks it; the new track, or null.
    CTrack* InsertInstrumentFromBrowser(REFCLSID clsid)
    {
        const int nIndex = IndexOf(GetSynthPlugInManager(), clsid);
        EXPECT_GE(nIndex, 0);
        CPopupPatchBrowser* pBrowser = m_pFrame->GetPatchBrowser();
        if (nIndex < 0 || pBrowser == nullptr || pBrowser->GetFrame() == nullptr)
            return nullptr;
        const int nBefore = m_pModel->GetTrackCount();
        pBrowser->SetMode(CPopupPatchBrowser::kModeInsert);
        CPluginBrowserView* pPlugIns = pBrowser->GetFrame()->GetPluginBrowser();
        EXPECT_TRUE(pPlugIns != nullptr && pPlugIns->GetNewTrack());
        if (pPlugIns == nullptr)
            return nullptr;
        CCategoryBrowserItem item;
        item.id = nIndex;
        pPlugIns->OnItemChosen(&item);
        HeadlessPumpMessages();
        EXPECT_EQ(nBefore + 1, m_pModel->GetTrackCount());
        for (int i = 0; i < m_pModel->GetTrackCount(); ++i)
        {
            CTrack* pTrack = nullptr;
            CLSID synth = GUID_NULL;
            if (m_pModel->GetTrackByIndex(i, &pTrack) == S_OK && pTrack->GetSynthIds(0, &synth, nullptr) == S_OK &&
                IsEqualGUID(synth, clsid))
                return pTrack;
        }
        return nullptr;
    }

    // A pattern of the track, from tick 0, with the notes (key, start, length in ticks).
    CPattern* AddNotes(CTrack* pTrack, std::initializer_list<std::array<LONG, 3>> notes, LONG lDuration = 3840 * 4)
    {
        CPattern* pPattern = nullptr;
        EXPECT_EQ(S_OK, m_pModel->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
        if (pPattern == nullptr)
            return nullptr;
        EXPECT_EQ(S_OK, pPattern->SetDuration(lDuration));
        for (const auto& n : notes)
        {
            CNivoEvent note(NIVO_NOTE);
            note.SetTime(n[1]);
            note.note.bKey = static_cast<BYTE>(n[0]);
            note.note.bVelocity = 100;
            note.note.dwDuration = static_cast<DWORD>(n[2]);
            EXPECT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
        }
        CPatternInstance instance(pPattern);
        EXPECT_EQ(S_OK, pTrack->AddPatternInstance(instance, FALSE, nullptr));
        EXPECT_TRUE(SUCCEEDED(m_pModel->RebuildTopology()));
        return pPattern;
    }

    // The left channel of what the card plays in the next buffers, as floats.
    std::vector<float> PlayBuffers(LONG lBuffers)
    {
        m_card.TakePlayed();
        EXPECT_EQ(lBuffers, m_card.RunBuffers(lBuffers));
        const std::vector<BYTE> played = m_card.TakePlayed();
        return LeftOf(played.data(), played.size());
    }

    // The left channel of 16-bit stereo frames, as floats.
    static std::vector<float> LeftOf(const BYTE* pFrames, size_t cbFrames)
    {
        std::vector<float> left;
        for (size_t i = 0; i + 3 < cbFrames; i += 4)
        {
            int16_t sample = 0;
            std::memcpy(&sample, pFrames + i, 2);
            left.push_back(sample / 32768.0f);
        }
        return left;
    }

    static float Peak(const std::vector<float>& samples)
    {
        float peak = 0.0f;
        for (float s : samples)
            peak = std::max(peak, std::fabs(s));
        return peak;
    }

    // The frequency (whole hertz, 20 to 5000) of the strongest partial of 44,100 Hz samples: the
    // loudest of a scan in 5 Hz steps over their first tenth of a second, then the loudest whole
    // hertz near it over their first second (a scan of every hertz over the second costs the
    // sanitized tests seconds).
    static int StrongestPartial(const std::vector<float>& samples)
    {
        const float* data = samples.data();
        auto power = [data](int f, size_t n) {
            const double w = 2.0 * M_PI * f / 44100.0;
            const double coeff = 2.0 * std::cos(w);
            double s1 = 0.0, s2 = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                const double s0 = data[i] + coeff * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            return s1 * s1 + s2 * s2 - coeff * s1 * s2;
        };
        auto loudest = [&power](int from, int to, int step, size_t n) {
            int best = from;
            double bestPower = -1.0;
            for (int f = from; f <= to; f += step)
            {
                const double p = power(f, n);
                if (p > bestPower)
                {
                    bestPower = p;
                    best = f;
                }
            }
            return best;
        };
        const size_t n = std::min<size_t>(samples.size(), 44100);
        const int coarse = loudest(20, 5000, 5, std::min<size_t>(n, 4410));
        return loudest(std::max(20, coarse - 10), std::min(5000, coarse + 10), 1, n);
    }

};
}  // namespace lv2test

// The DirectSound buffers of the virtual sound card installed for DirectSound: what a play and a
// capture buffer are refused for (a size the buffer check refuses, a format their own endpoint
// does not take, an endpoint that is gone), the same for both kinds.

#include "CVirtualSoundCard.h"
#include "DSound.h"
#include "KsTestPin.h"
#include "VirtualCardRegistry.h"

#include <gtest/gtest.h>

namespace
{
    // The one format each endpoint of the test card takes, 16 bits: the output 44.1 kHz, the
    // input 48 kHz, so that a buffer checked against the other kind's endpoint shows.
    constexpr DWORD kCaps44k16 = 0x100;
    constexpr DWORD kCaps48k16 = 0x1000;

    VirtualCardEndpoint DsEndpoint(const char16_t* pszName, DWORD caps)
    {
        VirtualCardEndpoint e;
        e.name = pszName;
        e.driverText = u"virtual.sys";
        e.caps = caps;
        return e;
    }

    struct BufferCase
    {
        const char* pszWhat;
        DWORD dwRate;
        DWORD cbBuffer;
        bool bEndpointGone;
        HRESULT hrPlay;
        HRESULT hrCapture;
    };

    class DirectSoundVirtualTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_card.SetClock(CVirtualSoundCard::kOnDemand);
            InstallVirtualCard(kVirtualCardDirectSound, &m_card);
        }
        void TearDown() override
        {
            InstallVirtualCard(kVirtualCardDirectSound, nullptr);
        }

        // The card with one output and one input, as each case starts.
        void ResetEndpoints()
        {
            m_card.ClearEndpoints();
            m_card.AddOutput(DsEndpoint(u"Speakers", kCaps44k16));
            m_card.AddInput(DsEndpoint(u"Line In", kCaps48k16));
        }

        CVirtualSoundCard m_card;
    };

    const BufferCase kCases[] = {
        {"44.1 kHz: the output takes it, the input does not", 44100, 4096, false, DS_OK, DSERR_BADFORMAT},
        {"48 kHz: the input takes it, the output does not", 48000, 4096, false, DSERR_BADFORMAT, DS_OK},
        {"a size that is not whole frames", 44100, 4098, false, DSERR_INVALIDPARAM, DSERR_INVALIDPARAM},
        {"the endpoints gone since the devices were made", 44100, 4096, true, DSERR_NODRIVER, DSERR_NODRIVER},
        {"a bad size is told before a missing endpoint", 48000, 2, true, DSERR_INVALIDPARAM, DSERR_INVALIDPARAM},
    };
}

TEST_F(DirectSoundVirtualTest, PlayAndCaptureBuffersAreRefusedForTheSameReasons)
{
    for (const BufferCase& c : kCases)
    {
        SCOPED_TRACE(c.pszWhat);
        ResetEndpoints();
        IDirectSound* pPlay = nullptr;
        IDirectSoundCapture* pCapture = nullptr;
        ASSERT_EQ(DS_OK, DirectSoundCreate(nullptr, &pPlay, nullptr));
        ASSERT_EQ(DS_OK, DirectSoundCaptureCreate(nullptr, &pCapture, nullptr));
        if (c.bEndpointGone)
            m_card.ClearEndpoints();
        WAVEFORMATEX wave = KsTestWaveFormat(c.dwRate, 2, 16, 2);

        DSBUFFERDESC play = {};
        play.dwSize = sizeof(play);
        play.dwBufferBytes = c.cbBuffer;
        play.lpwfxFormat = &wave;
        IDirectSoundBuffer* pPlayBuffer = nullptr;
        EXPECT_EQ(c.hrPlay, pPlay->CreateSoundBuffer(&play, &pPlayBuffer, nullptr));
        EXPECT_EQ(c.hrPlay == DS_OK, pPlayBuffer != nullptr);

        DSCBUFFERDESC capture = {};
        capture.dwSize = sizeof(capture);
        capture.dwBufferBytes = c.cbBuffer;
        capture.lpwfxFormat = &wave;
        IDirectSoundCaptureBuffer* pCaptureBuffer = nullptr;
        EXPECT_EQ(c.hrCapture, pCapture->CreateCaptureBuffer(&capture, &pCaptureBuffer, nullptr));
        EXPECT_EQ(c.hrCapture == DS_OK, pCaptureBuffer != nullptr);

        if (pPlayBuffer)
            pPlayBuffer->Release();
        if (pCaptureBuffer)
            pCaptureBuffer->Release();
        pCapture->Release();
        pPlay->Release();
    }
}

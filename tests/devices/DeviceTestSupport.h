#pragma once

// What the device tests share: a transport that numbers the buffers it renders and keeps the
// first captured sample of each, one whose Render hangs until released, a Stop run under the
// manual clock until it gives up, and a device list that keeps every device offered.

#include "CStoppedTransport.h"
#include "IAudioDevice.h"
#include "ManualClock.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

namespace devicetest
{
    // Writes every sample of a buffer as the number of its call (1, 2, ...) and keeps the
    // first captured sample of each call.
    class CNumberingTransport : public CStoppedTransport
    {
    public:
        HRESULT Render(BYTE* pOutput, BYTE* pCapture, LONG lBytes, LONG lFrames, LONG*) override
        {
            const SHORT nCall = static_cast<SHORT>(++m_lCalls);
            m_lBytes = lBytes;
            m_lFrames = lFrames;
            auto* pSamples = reinterpret_cast<SHORT*>(pOutput);
            for (LONG i = 0; i < lBytes / 2; ++i)
                pSamples[i] = nCall;
            SHORT nCaptured = -1;
            if (pCapture)
                std::memcpy(&nCaptured, pCapture, sizeof(nCaptured));
            m_captured.push_back(nCaptured);
            return S_OK;
        }

        HRESULT RequestReset() override
        {
            ++m_lResets;
            return S_OK;
        }

        std::atomic<LONG> m_lCalls{0};
        std::atomic<LONG> m_lResets{0};
        LONG m_lBytes = 0;
        LONG m_lFrames = 0;
        std::vector<SHORT> m_captured;  // -1: no capture
    };

    // A transport whose first Render does not return until the test lets it (a plug-in that
    // hangs); it waits on the system's clock, not the platform's.
    class CHangingTransport : public CStoppedTransport
    {
    public:
        HRESULT Render(BYTE*, BYTE*, LONG, LONG, LONG*) override
        {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_bEntered = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_bReleased; });
            }
            m_bLeft.store(true, std::memory_order_release);  // the last this call touches
            return S_OK;
        }
        bool HasLeft() const { return m_bLeft.load(std::memory_order_acquire); }
        bool WaitEntered()
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            return m_changed.wait_for(lock, std::chrono::milliseconds(Waits::kDefaultMs), [this] { return m_bEntered; });
        }
        void Release()
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bReleased = true;
            m_changed.notify_all();
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_bEntered = false;
        bool m_bReleased = false;
        std::atomic<bool> m_bLeft{false};
    };

    // Runs a device's Stop on a thread of its own while the manual clock moves on in half
    // seconds, and answers its result once it returns; the clock has moved past the device's
    // 10-second bound by then (a test failure otherwise).
    inline HRESULT StopUnderTheClock(const std::function<HRESULT()>& stop, ManualClock& clock)
    {
        const ULONGLONG ullStart = clock.ElapsedMs();
        std::future<HRESULT> result = std::async(std::launch::async, stop);
        if (!Waits::Until([&] {
                if (result.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                    return true;
                clock.AdvanceBy(std::chrono::milliseconds(500));
                return false;
            }))
            return E_UNEXPECTED;
        EXPECT_GE(clock.ElapsedMs() - ullStart, 10000u);
        return result.get();
    }

    class CDeviceList : public IEnumAudioDeviceCallback
    {
    public:
        void AddDevice(const GUID* pId, LPCWSTR pszName, unsigned caps, LPCWSTR pszDriverText, const DeviceProfile* pProfile) override
        {
            ids.push_back(pId ? *pId : GUID_NULL);
            names.push_back(pszName);
            capsWords.push_back(caps);
            drivers.push_back(pszDriverText);
            profiles += pProfile != nullptr;
        }

        std::vector<GUID> ids;
        std::vector<CString> names;
        std::vector<unsigned> capsWords;
        std::vector<CString> drivers;
        int profiles = 0;
    };
}

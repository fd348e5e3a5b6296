#pragma once

// CVUMeterClient: what a meter view holds for one metered stream (IVUMeter). It reads the frame
// of the present time from its server and turns it into dB readings with its own ballistics and
// peak hold, and keeps the maximum peak and mean RMS since its last reset.
// Ownership: COM-counted, not aggregated; holds a reference on its server for its lifetime.
// Threads: IVUMeter [ui] never blocks (busy locks answer S_FALSE); PushFrame [audio] under the
// server's client lock, trying this lock for the maxima; SetFormat and the resets under the
// server's locks.
// Locks: m_lock (readers only try it); always after the server's frame lock.

#include "CCritSecPtr.h"
#include "CMediaType.h"
#include "CUnknown.h"
#include "CVUMeterFrame.h"
#include "IVUMeter.h"

#include <atomic>
#include <vector>

class CVUMeterServer;

class CVUMeterClient : public CUnknown, public IVUMeter
{
public:
    explicit CVUMeterClient(CVUMeterServer* server);
    ~CVUMeterClient() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IVUMeter
    HRESULT SetMode(int flags) override;
    HRESULT GetMode(int* pFlags) override;
    HRESULT SetChangeThreshold(float dB) override;
    HRESULT GetChangeThreshold(float* pdB) override;
    HRESULT SetHoldTime(int ms) override;
    HRESULT SetFallTime(int msPerDb) override;
    HRESULT SetPeakBallistics(unsigned riseMs, unsigned fallMs) override;
    HRESULT SetRmsBallistics(unsigned riseMs, unsigned fallMs) override;
    HRESULT GetFormat(WAVEFORMATEX* pFormat) override;
    HRESULT GetLevels(int count, CVUMeterLevel* pOut) override;
    HRESULT GetMaxLevels(int count, CVUMeterLevel* pOut) override;
    HRESULT ResetLevels() override;
    HRESULT ResetMaxLevels() override;

    // For the server.
    HRESULT SetFormat(const CMediaType* pType);
    HRESULT PushFrame(const CVUMeterLevel* levels);
    void AccumulateConsumed(const CVUMeterFrame& frame);
    LONGLONG GetPushedFrames() const { return m_pushedFrames.load(); }

    // [ui] never blocks. The reading steps of GetLevels at tick now (milliseconds), for channel i.
    void ApplyBallistics(DWORD now, CVUMeterLevel& r, int i);
    void ApplyPeakHold(DWORD now, CVUMeterLevel& r, int i);
    // [ui] never blocks. GetLevels at tick now.
    HRESULT GetLevelsAt(DWORD now, int count, CVUMeterLevel* pOut);

private:
    friend class CVUMeterClientTestAccess;

    // Under m_lock: the resets' writes, and the resets asked for while another thread held it.
    void ClearLevels();
    void ClearMaxLevels();
    void ApplyPendingResets();

    struct Smooth
    {
        float rmsLinear;
        float peakLinear;
        DWORD lastTick;
        BOOL settling;
    };
    struct Hold
    {
        float heldDb;
        DWORD holdTick;
    };

    HRESULT AllocateLevels();
    void FreeLevels();

    CCritSecPtr m_lock;
    CMediaType m_format;                    // guarded by m_lock
    CVUMeterServer* m_pServer;              // counted
    std::atomic<int> m_mode{0};
    float m_changeThreshold = 0.0f;
    std::atomic<LONGLONG> m_pushedFrames{0};
    std::atomic<BOOL> m_resetPending{FALSE};    // a reset met the lock held: the next holder does it
    std::atomic<BOOL> m_maxResetPending{FALSE};
    int m_fallTime = 40;
    int m_holdTime = 750;
    int m_dropTime = 5760;
    float m_rmsRise = 0.0f, m_rmsFall = 0.0f, m_peakRise = 0.0f, m_peakFall = 0.0f;
    int m_channels = 0;
    std::vector<CVUMeterLevel> m_prevRaw;
    std::vector<CVUMeterLevel> m_prevOut;
    std::vector<CVUMeterLevel> m_maxRaw;
    std::vector<CVUMeterLevel> m_maxOut;
    std::vector<CVUMeterLevel> m_consumedPeak;
    LONGLONG m_lastLookup = -1;
    std::vector<Smooth> m_smooth;
    std::vector<Hold> m_hold;
};

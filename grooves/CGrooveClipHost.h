#pragma once

// CGrooveClipHost: the engine's IGrooveClipHost for the clips the tracks render: the
// conversions between sample positions and song positions (through the time converter of the
// transport's host site when one is given, else through the tempo map of the transport's
// document), the engine's sample rate, and the scratch buffer (two floats per frame of the
// engine's buffer).
// Ownership: one per engine (the transport makes it, frees its buffer and destroys it); the
// time converter is held (counted).
// Threads: SetScratchFrames, FreeStorage and SetTimeConverter [engine] [ui] while nothing
// renders; the conversions and the buffer [audio] never block, never allocate. Inside a render
// window the conversions are kept for the window (the render thread alone touches them).

#include "ComPtr.h"
#include "INivoTimeConverter.h"
#include "IGrooveClipHost.h"

#include <memory>

// The host site's time format of song positions in ticks x 65536 (a 64-bit value).
constexpr LONG kNivoTimeTicksFixed = 4;

class CGrooveClipHost : public IGrooveClipHost
{
public:
    CGrooveClipHost() = default;
    virtual ~CGrooveClipHost() = default;
    CGrooveClipHost(const CGrooveClipHost&) = delete;
    CGrooveClipHost& operator=(const CGrooveClipHost&) = delete;

    // Without a converter: through the document's tempo map (0 without a document). With one:
    // 0 when the conversion fails.
    LONGLONG SamplesToTicks(LONGLONG frames) override;
    // Without a converter: through the document's tempo map (0 without a document). With one:
    // the argument unchanged when the conversion fails.
    LONGLONG TicksToSamples(LONGLONG ticks) override;
    // The transport's sample rate.
    LONG GetSampleRate() override;
    float* GetScratchBuffer() override { return m_pScratch.get(); }
    LONG GetScratchBytes() override { return m_cbScratch; }

    // Frees the buffer, then allocates n floats (and 32 bytes of room); E_INVALIDARG for n
    // below 1 or above 67200 (the buffer stays freed), E_OUTOFMEMORY.
    HRESULT SetScratchFrames(LONG n);
    void FreeStorage();
    // The transport's host-site time converter (null: none).
    void SetTimeConverter(INivoTimeConverter* pConverter) { m_pConverter = pConverter; }

private:
    template <class F>
    bool ConvertThroughDocument(F fnConvert);
    LONGLONG ConvertSamplesToTicks(LONGLONG frames);
    LONGLONG ConvertTicksToSamples(LONGLONG ticks);

    // The conversions made in one render window, kept for it: the tracks' clips ask for a few
    // song positions alike (the window's edges, the bars their clips start at).
    struct KeptConversions
    {
        static constexpr int kCount = 8;
        ULONGLONG llWindow = 0;
        int nUsed = 0;
        int nNext = 0;
        LONGLONG llFrom[kCount] = {};
        LONGLONG llTo[kCount] = {};
        // TRUE with *pllTo when the value was converted in the window; a new window forgets all.
        BOOL Find(ULONGLONG llInWindow, LONGLONG llValue, LONGLONG* pllTo);
        void Keep(LONGLONG llValue, LONGLONG llConverted);
    };
    // Through the kept conversions of the calling thread's render window (none outside one).
    template <class F>
    LONGLONG ConvertKept(KeptConversions& kept, LONGLONG llValue, F fnConvert);

    std::unique_ptr<float[]> m_pScratch;
    LONG m_cbScratch = 0;
    CComPtr<INivoTimeConverter> m_pConverter;
    KeptConversions m_keptTicks;     // samples to ticks
    KeptConversions m_keptSamples;   // ticks to samples
};

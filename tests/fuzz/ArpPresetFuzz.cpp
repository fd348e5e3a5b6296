/*
 * Loads the input as a preset into a new CArpeggiator through a memory stream, then saves it to a
 * second stream, even after a refused load. The load's result stays in g_hrLast for the seeds
 * test; an input dropped before the load leaves the earlier value there.
 */
#include "ArpPresetFuzz.h"

#include "CArpeggiator.h"
#include "ComStream.h"

namespace
{
    HRESULT g_hrLast = S_OK;
}

long ArpPresetFuzzLastResult()
{
    return g_hrLast;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    if (cb > (1u << 20))
        return 0;
    CArpeggiator* pArp = nullptr;
    if (FAILED(CArpeggiator::CreateInstance(&pArp)))
        return 0;
    IStream* pStream = nullptr;
    if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &pStream)))
    {
        ULONG cbWritten = 0;
        pStream->Write(pData, static_cast<ULONG>(cb), &cbWritten);
        // Writing leaves the stream at its end, so the load would find no bytes without this
        // rewind.
        LARGE_INTEGER zero{};
        pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
        g_hrLast = pArp->ExchangePreset(pStream, FALSE);
        pStream->Release();
        // Whatever was read is written back out as the next save would.
        IStream* pOut = nullptr;
        if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &pOut)))
        {
            pArp->ExchangePreset(pOut, TRUE);
            pOut->Release();
        }
    }
    pArp->Release();
    return 0;
}

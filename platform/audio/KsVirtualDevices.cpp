/*
 * Presents the installed virtual card as PCM records and opens pins on its endpoints. Each
 * record's name carries the endpoint indices, which pin creation parses back to find the output or
 * input on the card. The records only describe ranges of formats, so the exact capability bit is
 * tested again when a pin is made.
 */
#include "KsVirtualDevices.h"

#include "CKsVirtualPin.h"
#include "CVirtualSoundCard.h"
#include "TextApi.h"
#include "VirtualCardRegistry.h"

#include <cstdio>

namespace
{
    // Rate and container positions form the capability bit: rate index * 4 + container index.
    // 48000 Hz with S24_3 is 3 * 4 + 1, bit 13; reordering either table changes what the bits
    // mean.
    constexpr DWORD kRates[6] = {11025, 22050, 44100, 48000, 88200, 96000};
    constexpr unsigned kContainers[4] = {ALSA_FORMAT_S16, ALSA_FORMAT_S24_3, ALSA_FORMAT_S24_4, ALSA_FORMAT_S32};

    // Collapses the capability bits into one rate range and one set of formats, which can promise
    // more than the card takes: S16 at 44100 and S32 at 96000 alone read as both formats from
    // 44100 to 96000. KsVirtualCreatePin refuses the combinations in between.
    CAlsaPcmCaps CapsOf(const VirtualCardEndpoint& endpoint)
    {
        CAlsaPcmCaps caps;
        caps.present = true;
        caps.channelsMin = 1;
        caps.channelsMax = endpoint.hasProfile && endpoint.profile.MaxChannels >= 2 ? endpoint.profile.MaxChannels : 2;
        caps.periodMinFrames = 1;
        for (int nRate = 0; nRate < 6; ++nRate)
        {
            for (int nContainer = 0; nContainer < 4; ++nContainer)
            {
                if (!(endpoint.caps & (1u << (nRate * 4 + nContainer))))
                    continue;
                caps.formats |= kContainers[nContainer];
                // A rateMin of 0 means no rate has been seen yet, so the first one is taken as it
                // is.
                caps.rateMin = caps.rateMin ? std::min<unsigned>(caps.rateMin, kRates[nRate]) : kRates[nRate];
                caps.rateMax = std::max<unsigned>(caps.rateMax, kRates[nRate]);
            }
        }
        return caps;
    }

    // The endpoint indices a record's name holds ("virtual:<output>:<input>").
    bool EndpointsOf(const CAlsaPcm& filter, int* pnOutput, int* pnInput)
    {
        return std::sscanf(filter.name.c_str(), "virtual:%d:%d", pnOutput, pnInput) == 2;
    }
}

bool KsVirtualCardDevices(std::vector<CAlsaPcm>* pList)
{
    CVirtualSoundCard* pCard = GetVirtualCard(kVirtualCardWdm);
    if (!pCard)
        return false;
    pList->clear();
    auto add = [&](const VirtualCardEndpoint& endpoint, int nOutput, int nInput) {
        CAlsaPcm pcm;
        pcm.name = "virtual:" + std::to_string(nOutput) + ":" + std::to_string(nInput);
        pcm.description = ToUtf8(endpoint.name);
        pcm.friendlyName = endpoint.name;
        pcm.hardwareId = ToUtf8(endpoint.driverText.empty() ? endpoint.name : endpoint.driverText);
        pcm.typeName = "VIRTUAL";
        pcm.isHw = true;
        return pcm;
    };
    VirtualCardEndpoint endpoint;
    for (int i = 0; pCard->GetOutput(i, &endpoint); ++i)
    {
        // A negative index marks a missing direction and is written into the name, as in
        // "virtual:0:-1"; sscanf reads it back and pin creation refuses that side.
        const int nInput = pCard->FindInput(endpoint.name.c_str());
        CAlsaPcm pcm = add(endpoint, i, nInput);
        pcm.render = CapsOf(endpoint);
        VirtualCardEndpoint input;
        if (nInput >= 0 && pCard->GetInput(nInput, &input))
            pcm.capture = CapsOf(input);
        pList->push_back(pcm);
    }
    for (int i = 0; pCard->GetInput(i, &endpoint); ++i)
    {
        // An input sharing its name with an output was already listed as that filter's capture
        // side.
        if (pCard->FindOutput(endpoint.name.c_str()) >= 0)
            continue;
        CAlsaPcm pcm = add(endpoint, -1, i);
        pcm.capture = CapsOf(endpoint);
        pList->push_back(pcm);
    }
    return true;
}

bool KsVirtualCardEnumerationFails()
{
    CVirtualSoundCard* pCard = GetVirtualCard(kVirtualCardWdm);
    return pCard && pCard->TakeFault(2);
}

DWORD KsVirtualCreatePin(const CAlsaPcm& filter, bool bCapture, const KSDATAFORMAT_WAVEFORMATEX& format, HANDLE* phPin)
{
    CVirtualSoundCard* pCard = GetVirtualCard(kVirtualCardWdm);
    int nOutput = -1;
    int nInput = -1;
    if (!pCard || !EndpointsOf(filter, &nOutput, &nInput))
        return ERROR_FILE_NOT_FOUND;
    const int nEndpoint = bCapture ? nInput : nOutput;
    VirtualCardEndpoint endpoint;
    if (nEndpoint < 0 || !(bCapture ? pCard->GetInput(nEndpoint, &endpoint) : pCard->GetOutput(nEndpoint, &endpoint)))
        return ERROR_FILE_NOT_FOUND;
    // Exactly one rate and container must match.
    if (!(endpoint.caps & CVirtualSoundCard::CapsBitOf(format.WaveFormatEx)))
        return ERROR_BAD_FORMAT;
    auto* pPin = new CKsVirtualPin(bCapture, format, nEndpoint);
    const DWORD error = pPin->Open();
    if (error != ERROR_SUCCESS)
    {
        pPin->Release();
        return error;
    }
    *phPin = pPin->ToHandle();
    return ERROR_SUCCESS;
}

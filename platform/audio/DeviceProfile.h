#pragma once

#include "WinTypes.h"

// DeviceProfile: what one sound-card endpoint accepts, per format index (rate index x 4 +
// container index; rates 11025, 22050, 44100, 48000, 88200, 96000; containers 16-bit, packed
// 24-bit, 24 bits in a 32-bit word, 32-bit): the smallest and the largest buffer length and the
// length's step, in stereo units (frames x MaxChannels / 2; 0 where the endpoint gave none;
// a step of -1: the length must be a power of two), the channels the endpoint streams and the
// 0-based stereo pair the program plays into or records from. The 296-byte device profile
// record: the audio devices fill it for the engine and the audio options, and the WDM profile
// file keeps one per device.
struct DeviceProfile
{
    INT32 Min[24];
    INT32 Max[24];
    INT32 Grain[24];
    INT32 MaxChannels;
    INT32 InterleaveChoice;
};
static_assert(sizeof(DeviceProfile) == 296, "the device profile record is 296 bytes");

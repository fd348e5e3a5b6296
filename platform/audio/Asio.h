#pragma once

// ASIO, as the ASIO device speaks it: our own declarations of the driver interface (IASIO, a
// COM object the host creates by class id), the host layer's calls on the loaded driver
// (ASIOInit ... ASIOOutputReady) and the callbacks a host hands to ASIOCreateBuffers.
// The driver list lives under HKEY_LOCAL_MACHINE "software\asio" (AsioDrivers.h); the one
// driver here is JACK's (libAsioJack.so, "JACK").
// Threads: the host calls run on the host's threads; the callbacks come on the driver's
// thread (bufferSwitch, bufferSwitchTimeInfo) or any of its threads (asioMessage).

#include "AudioStreamStats.h"
#include "Com.h"

typedef LONG ASIOError;
typedef LONG ASIOBool;
typedef double ASIOSampleRate;
typedef LONG ASIOSampleType;

#define ASIOFalse 0
#define ASIOTrue 1

enum
{
    ASE_OK = 0,
    ASE_SUCCESS = 0x3F4847A0,  // the answer of a future() selector that is supported
    ASE_NotPresent = -1000,
    ASE_HWMalfunction = -999,
    ASE_InvalidParameter = -998,
    ASE_InvalidMode = -997,
    ASE_SPNotAdvancing = -996,
    ASE_NoClock = -995,
    ASE_NoMemory = -994,
};

// Sample types: how one channel's samples sit in its buffer.
enum
{
    ASIOSTInt16MSB = 0,
    ASIOSTInt24MSB = 1,
    ASIOSTInt32MSB = 2,
    ASIOSTFloat32MSB = 3,
    ASIOSTFloat64MSB = 4,
    ASIOSTInt32MSB16 = 8,
    ASIOSTInt32MSB18 = 9,
    ASIOSTInt32MSB20 = 10,
    ASIOSTInt32MSB24 = 11,
    ASIOSTInt16LSB = 16,
    ASIOSTInt24LSB = 17,
    ASIOSTInt32LSB = 18,
    ASIOSTFloat32LSB = 19,
    ASIOSTFloat64LSB = 20,
    ASIOSTInt32LSB16 = 24,
    ASIOSTInt32LSB18 = 25,
    ASIOSTInt32LSB20 = 26,
    ASIOSTInt32LSB24 = 27,
};

// The selectors of asioMessage (host side) and of future() (driver side).
enum
{
    kAsioSelectorSupported = 1,
    kAsioEngineVersion = 2,
    kAsioResetRequest = 3,
    kAsioBufferSizeChange = 4,
    kAsioResyncRequest = 5,
    kAsioLatenciesChanged = 6,
    kAsioSupportsTimeInfo = 7,
    kAsioSupportsTimeCode = 8,
};
// future(): this layer's own selector; opt is an AUDIO_STREAM_STATS* to fill.
#define kAsioGetStreamStats 0x4D760001

struct ASIOSamples
{
    ULONG hi;
    ULONG lo;
};
struct ASIOTimeStamp
{
    ULONG hi;
    ULONG lo;
};

struct ASIODriverInfo
{
    LONG asioVersion;    // in: the host's version (2)
    LONG driverVersion;  // out
    char name[32];
    char errorMessage[124];
    void* sysRef;        // in: the host's main window
};

struct ASIOClockSource
{
    LONG index;
    LONG associatedChannel;
    LONG associatedGroup;
    ASIOBool isCurrentSource;
    char name[32];
};

struct ASIOChannelInfo
{
    LONG channel;            // in
    ASIOBool isInput;        // in
    ASIOBool isActive;       // out
    LONG channelGroup;       // out
    ASIOSampleType type;     // out
    char name[32];           // out
};

struct ASIOBufferInfo
{
    ASIOBool isInput;  // in
    LONG channelNum;   // in
    void* buffers[2];  // out: the two halves
};

#define kSystemTimeValid 1
#define kSamplePositionValid 2
#define kSampleRateValid 4

struct ASIOTimeInfo
{
    double speed;
    ASIOTimeStamp systemTime;  // nanoseconds
    ASIOSamples samplePosition;
    ASIOSampleRate sampleRate;
    ULONG flags;
    char reserved[12];
};
struct ASIOTimeCode
{
    double speed;
    ASIOSamples timeCodeSamples;
    ULONG flags;
    char future[64];
};
struct ASIOTime
{
    LONG reserved[4];
    ASIOTimeInfo timeInfo;
    ASIOTimeCode timeCode;
};

struct ASIOCallbacks
{
    void (*bufferSwitch)(LONG doubleBufferIndex, ASIOBool directProcess);
    void (*sampleRateDidChange)(ASIOSampleRate sRate);
    LONG (*asioMessage)(LONG selector, LONG value, void* message, double* opt);
    ASIOTime* (*bufferSwitchTimeInfo)(ASIOTime* params, LONG doubleBufferIndex, ASIOBool directProcess);
};

// The driver. Created by class id; init before anything else.
struct IASIO : public IUnknown
{
    virtual ASIOBool init(void* sysHandle) = 0;
    virtual void getDriverName(char* name) = 0;      // 32 characters
    virtual LONG getDriverVersion() = 0;
    virtual void getErrorMessage(char* string) = 0;  // 124 characters
    virtual ASIOError start() = 0;
    virtual ASIOError stop() = 0;
    virtual ASIOError getChannels(LONG* numInputChannels, LONG* numOutputChannels) = 0;
    virtual ASIOError getLatencies(LONG* inputLatency, LONG* outputLatency) = 0;
    virtual ASIOError getBufferSize(LONG* minSize, LONG* maxSize, LONG* preferredSize, LONG* granularity) = 0;
    virtual ASIOError canSampleRate(ASIOSampleRate sampleRate) = 0;
    virtual ASIOError getSampleRate(ASIOSampleRate* sampleRate) = 0;
    virtual ASIOError setSampleRate(ASIOSampleRate sampleRate) = 0;
    virtual ASIOError getClockSources(ASIOClockSource* clocks, LONG* numSources) = 0;
    virtual ASIOError setClockSource(LONG reference) = 0;
    virtual ASIOError getSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp) = 0;
    virtual ASIOError getChannelInfo(ASIOChannelInfo* info) = 0;
    virtual ASIOError createBuffers(ASIOBufferInfo* bufferInfos, LONG numChannels, LONG bufferSize,
                                    ASIOCallbacks* callbacks) = 0;
    virtual ASIOError disposeBuffers() = 0;
    virtual ASIOError controlPanel() = 0;
    virtual ASIOError future(LONG selector, void* opt) = 0;
    virtual ASIOError outputReady() = 0;

protected:
    ~IASIO() = default;
};
MORVANE_DEFINE_IID(IASIO, 0x2E5D7A1C, 0x4B3F, 0x4C8E, 0x9D, 0x62, 0x7A, 0x1E, 0x3B, 0x5C, 0x90, 0xF4);

// The host layer's calls on the loaded driver (AsioDrivers.h loads it). Without a loaded
// driver each answers ASE_NotPresent. [any] may block; ASIOOutputReady never blocks.
ASIOError ASIOInit(ASIODriverInfo* info);
ASIOError ASIOExit();
ASIOError ASIOStart();
ASIOError ASIOStop();
ASIOError ASIOGetChannels(LONG* numInputChannels, LONG* numOutputChannels);
ASIOError ASIOGetLatencies(LONG* inputLatency, LONG* outputLatency);
ASIOError ASIOGetBufferSize(LONG* minSize, LONG* maxSize, LONG* preferredSize, LONG* granularity);
ASIOError ASIOCanSampleRate(ASIOSampleRate sampleRate);
ASIOError ASIOGetSampleRate(ASIOSampleRate* currentRate);
ASIOError ASIOSetSampleRate(ASIOSampleRate sampleRate);
ASIOError ASIOGetClockSources(ASIOClockSource* clocks, LONG* numSources);
ASIOError ASIOSetClockSource(LONG reference);
ASIOError ASIOGetSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp);
ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info);
ASIOError ASIOCreateBuffers(ASIOBufferInfo* bufferInfos, LONG numChannels, LONG bufferSize, ASIOCallbacks* callbacks);
ASIOError ASIODisposeBuffers();
ASIOError ASIOControlPanel();
ASIOError ASIOFuture(LONG selector, void* params);
ASIOError ASIOOutputReady();

// A 64-bit count in the two halves ASIOSamples and ASIOTimeStamp keep.
inline ULONGLONG AsioToUInt64(ULONG hi, ULONG lo)
{
    return (static_cast<ULONGLONG>(hi) << 32) | lo;
}

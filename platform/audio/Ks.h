#pragma once

// Kernel streaming, as the device layer speaks it: identifiers and property requests, pins and
// their connection, data formats and ranges, stream headers, allocator framing, the I/O
// controls and KsCreatePin ("ksuser.dll", libksuser.so here). Our own declarations, in the
// sizes the device layer relies on (KSP_PIN 32 bytes, KSDATARANGE_AUDIO 88,
// KSDATAFORMAT_WAVEFORMATEX 82).
// The filters and pins behind the handles are ALSA PCMs (KsAlsaDevices.h).

#include "Win32.h"
#include "MmReg.h"

#include <cstddef>

typedef void* PVOID;
typedef HANDLE* PHANDLE;
typedef DWORD ACCESS_MASK;

// I/O controls.
#define FILE_DEVICE_KS 0x0000002F
#define IOCTL_KS_PROPERTY CTL_CODE(FILE_DEVICE_KS, 0x000, METHOD_NEITHER, FILE_ANY_ACCESS)
#define IOCTL_KS_WRITE_STREAM CTL_CODE(FILE_DEVICE_KS, 0x004, METHOD_NEITHER, FILE_WRITE_ACCESS)
#define IOCTL_KS_READ_STREAM CTL_CODE(FILE_DEVICE_KS, 0x005, METHOD_NEITHER, FILE_READ_ACCESS)
#define IOCTL_KS_RESET_STATE CTL_CODE(FILE_DEVICE_KS, 0x006, METHOD_NEITHER, FILE_ANY_ACCESS)

struct KSIDENTIFIER
{
    GUID Set;
    ULONG Id;
    ULONG Flags;
};
typedef KSIDENTIFIER KSPROPERTY;
typedef KSIDENTIFIER* PKSPROPERTY;
typedef KSIDENTIFIER KSPIN_INTERFACE;
typedef KSIDENTIFIER KSPIN_MEDIUM;
static_assert(sizeof(KSIDENTIFIER) == 24);

#define KSPROPERTY_TYPE_GET 0x00000001
#define KSPROPERTY_TYPE_SET 0x00000002

// A property of one pin factory of a filter.
struct KSP_PIN
{
    KSPROPERTY Property;
    ULONG PinId;
    ULONG Reserved;
};
typedef KSP_PIN* PKSP_PIN;
static_assert(sizeof(KSP_PIN) == 32);

// The header of a variable-length answer: Size bytes in all (header included), Count items.
struct KSMULTIPLE_ITEM
{
    ULONG Size;
    ULONG Count;
};
typedef KSMULTIPLE_ITEM* PKSMULTIPLE_ITEM;

struct KSPRIORITY
{
    ULONG PriorityClass;
    ULONG PrioritySubClass;
};
#define KSPRIORITY_LOW 0x00000001
#define KSPRIORITY_NORMAL 0x40000000
#define KSPRIORITY_HIGH 0x80000000

struct KSPIN_CONNECT
{
    KSPIN_INTERFACE Interface;
    KSPIN_MEDIUM Medium;
    ULONG PinId;
    HANDLE PinToHandle;
    KSPRIORITY Priority;
};
typedef KSPIN_CONNECT* PKSPIN_CONNECT;

union KSDATAFORMAT
{
    struct
    {
        ULONG FormatSize;
        ULONG Flags;
        ULONG SampleSize;
        ULONG Reserved;
        GUID MajorFormat;
        GUID SubFormat;
        GUID Specifier;
    };
    LONGLONG Alignment;
};
typedef KSDATAFORMAT KSDATARANGE;
typedef KSDATAFORMAT* PKSDATAFORMAT;
typedef KSDATAFORMAT* PKSDATARANGE;
static_assert(sizeof(KSDATAFORMAT) == 64);

#pragma pack(push, 1)
struct KSDATAFORMAT_WAVEFORMATEX
{
    KSDATAFORMAT DataFormat;
    WAVEFORMATEX WaveFormatEx;
};
#pragma pack(pop)
typedef KSDATAFORMAT_WAVEFORMATEX* PKSDATAFORMAT_WAVEFORMATEX;
static_assert(sizeof(KSDATAFORMAT_WAVEFORMATEX) == 82);

struct KSDATARANGE_AUDIO
{
    KSDATARANGE DataRange;
    ULONG MaximumChannels;
    ULONG MinimumBitsPerSample;
    ULONG MaximumBitsPerSample;
    ULONG MinimumSampleFrequency;
    ULONG MaximumSampleFrequency;
};
typedef KSDATARANGE_AUDIO* PKSDATARANGE_AUDIO;
static_assert(sizeof(KSDATARANGE_AUDIO) == 88);

// Pin factories.
enum KSPIN_DATAFLOW
{
    KSPIN_DATAFLOW_IN = 1,   // data flows into the pin: a render pin
    KSPIN_DATAFLOW_OUT = 2,  // out of it: a capture pin
};
enum KSPIN_COMMUNICATION
{
    KSPIN_COMMUNICATION_NONE = 0,
    KSPIN_COMMUNICATION_SINK = 1,
    KSPIN_COMMUNICATION_SOURCE = 2,
    KSPIN_COMMUNICATION_BOTH = 3,
    KSPIN_COMMUNICATION_BRIDGE = 4,
};
enum
{
    KSPROPERTY_PIN_CINSTANCES = 0,
    KSPROPERTY_PIN_CTYPES = 1,
    KSPROPERTY_PIN_DATAFLOW = 2,
    KSPROPERTY_PIN_DATARANGES = 3,
    KSPROPERTY_PIN_DATAINTERSECTION = 4,
    KSPROPERTY_PIN_INTERFACES = 5,
    KSPROPERTY_PIN_MEDIUMS = 6,
    KSPROPERTY_PIN_COMMUNICATION = 7,
    KSPROPERTY_PIN_NAME = 12,
};
#define KSINTERFACE_STANDARD_STREAMING 0
#define KSINTERFACE_STANDARD_LOOPED_STREAMING 1
#define KSMEDIUM_TYPE_ANYINSTANCE 0

// A pin's connection.
enum KSSTATE
{
    KSSTATE_STOP = 0,
    KSSTATE_ACQUIRE = 1,
    KSSTATE_PAUSE = 2,
    KSSTATE_RUN = 3,
};
enum
{
    KSPROPERTY_CONNECTION_STATE = 0,
    KSPROPERTY_CONNECTION_PRIORITY = 1,
    KSPROPERTY_CONNECTION_DATAFORMAT = 2,
    KSPROPERTY_CONNECTION_ALLOCATORFRAMING = 3,
    KSPROPERTY_CONNECTION_PROPOSEDATAFORMAT = 4,
    KSPROPERTY_CONNECTION_ACQUIREORDERING = 5,
    KSPROPERTY_CONNECTION_ALLOCATORFRAMING_EX = 6,
};
enum KSRESET
{
    KSRESET_BEGIN = 0,
    KSRESET_END = 1,
};

struct KSALLOCATOR_FRAMING
{
    union
    {
        ULONG OptionsFlags;
        ULONG RequirementsFlags;
    };
    ULONG PoolType;
    ULONG Frames;
    ULONG FrameSize;  // bytes of one frame of the allocator: the smallest buffer the pin moves
    ULONG FileAlignment;
    ULONG Reserved;
};
typedef KSALLOCATOR_FRAMING* PKSALLOCATOR_FRAMING;

struct KS_FRAMING_RANGE
{
    ULONG MinFrameSize;
    ULONG MaxFrameSize;
    ULONG Stepping;
};
struct KS_FRAMING_RANGE_WEIGHTED
{
    KS_FRAMING_RANGE Range;
    ULONG InPlaceWeight;
    ULONG NotInPlaceWeight;
};
struct KS_COMPRESSION
{
    ULONG RatioNumerator;
    ULONG RatioDenominator;
    ULONG RatioConstantMargin;
};
struct KS_FRAMING_ITEM
{
    GUID MemoryType;
    GUID BusType;
    ULONG MemoryFlags;
    ULONG BusFlags;
    ULONG Flags;
    ULONG Frames;
    ULONG FileAlignment;
    ULONG MemoryTypeWeight;
    KS_FRAMING_RANGE PhysicalRange;
    KS_FRAMING_RANGE_WEIGHTED FramingRange;
};
struct KSALLOCATOR_FRAMING_EX
{
    ULONG CountItems;
    ULONG PinFlags;
    KS_COMPRESSION OutputCompression;
    ULONG PinWeight;
    KS_FRAMING_ITEM FramingItem[1];
};
typedef KSALLOCATOR_FRAMING_EX* PKSALLOCATOR_FRAMING_EX;

// Stream requests: a header per buffer, handed to IOCTL_KS_WRITE_STREAM or
// IOCTL_KS_READ_STREAM as the output buffer, overlapped. Size must be sizeof(KSSTREAM_HEADER).
struct KSTIME
{
    LONGLONG Time;
    ULONG Numerator;
    ULONG Denominator;
};
struct KSSTREAM_HEADER
{
    ULONG Size;
    ULONG TypeSpecificFlags;
    KSTIME PresentationTime;
    LONGLONG Duration;
    ULONG FrameExtent;  // bytes the buffer holds
    ULONG DataUsed;     // bytes of data in it (a write: to play; a read: filled)
    PVOID Data;
    ULONG OptionsFlags;
};
typedef KSSTREAM_HEADER* PKSSTREAM_HEADER;
#define KSSTREAM_HEADER_OPTIONSF_SPLICEPOINT 0x00000001
#define KSSTREAM_HEADER_OPTIONSF_PREROLL 0x00000002
#define KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY 0x00000004
#define KSSTREAM_HEADER_OPTIONSF_TIMEVALID 0x00000010
#define KSSTREAM_HEADER_OPTIONSF_ENDOFSTREAM 0x00000200
#define KSSTREAM_HEADER_OPTIONSF_LOOPEDDATA 0x80000000

// Property sets, interface and medium sets, categories.
DEFINE_GUID(KSPROPSETID_Pin, 0x8C134960, 0x51AD, 0x11CF, 0x87, 0x8A, 0x94, 0xF8, 0x01, 0xC1, 0x00, 0x00);
DEFINE_GUID(KSPROPSETID_Connection, 0x1D58C920, 0xAC9B, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);
DEFINE_GUID(KSINTERFACESETID_Standard, 0x1A8766A0, 0x62CE, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);
DEFINE_GUID(KSMEDIUMSETID_Standard, 0x4747B320, 0x62CE, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);
DEFINE_GUID(KSCATEGORY_AUDIO, 0x6994AD04, 0x93EF, 0x11D0, 0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
DEFINE_GUID(KSCATEGORY_RENDER, 0x65E8773E, 0x8F56, 0x11D0, 0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
DEFINE_GUID(KSCATEGORY_CAPTURE, 0x65E8773D, 0x8F56, 0x11D0, 0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
// Data formats. A WAVEFORMATEX-derived sub-format is {xxxxxxxx-0000-0010-8000-00AA00389B71}.
DEFINE_GUID(KSDATAFORMAT_TYPE_AUDIO, 0x73647561, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
DEFINE_GUID(KSDATAFORMAT_SUBTYPE_PCM, 0x00000001, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
DEFINE_GUID(KSDATAFORMAT_SUBTYPE_WILDCARD, 0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00);
DEFINE_GUID(KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 0x05589F81, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);

// The health of a pin's stream (this layer's own property set): KSPROPERTY with flags GET on
// the pin, answering AUDIO_STREAM_STATS (AudioStreamStats.h).
DEFINE_GUID(KSPROPSETID_MorvaneStreamStats, 0x8E3C4A52, 0x6F1D, 0x4B7E, 0x9A, 0x21, 0x5C, 0x0D, 0x7E, 0x9B, 0x3F, 0x61);
#define KSPROPERTY_MORVANE_STREAM_STATS 0

// "ksuser.dll": creates a pin on a filter handle. Connect is a KSPIN_CONNECT followed by the
// KSDATAFORMAT (with its format record). 0 on success, else a Win32 error.
typedef DWORD(WINAPI* PFN_KSCREATEPIN)(HANDLE FilterHandle, PKSPIN_CONNECT Connect, ACCESS_MASK DesiredAccess,
                                       PHANDLE ConnectionHandle);

#pragma once

// The DirectX media-parameter interfaces and records: a processing object's automatable
// parameters (IMediaParamInfo, IMediaParams), their envelopes in reference time, and the
// capture callbacks between a parameter object and a user interface.
// Standard vtable order; records keep their Windows layout (MP_PARAMINFO 148 bytes,
// MP_ENVELOPE_SEGMENT 32 bytes).

#include "Unknwn.h"

#include <cstddef>

// 100-ns units (the same type as the DirectShow layer's).
typedef LONGLONG REFERENCE_TIME;

typedef float MP_DATA;
typedef DWORD MP_CAPS;
typedef DWORD MP_FLAGS;
typedef DWORD MP_TIMEDATA;

enum MP_TYPE : INT32
{
    MPT_INT = 0,
    MPT_FLOAT = 1,
    MPT_BOOL = 2,
    MPT_ENUM = 3,
    MPT_MAX = 4
};

enum MP_CURVE_TYPE : INT32
{
    MP_CURVE_JUMP = 0x0001,
    MP_CURVE_LINEAR = 0x0002,
    MP_CURVE_SQUARE = 0x0004,
    MP_CURVE_INVSQUARE = 0x0008,
    MP_CURVE_SINE = 0x0010
};

// Capabilities of a parameter: the curve kinds its envelopes accept.
#define MP_CAPS_CURVE_JUMP MP_CURVE_JUMP
#define MP_CAPS_CURVE_LINEAR MP_CURVE_LINEAR
#define MP_CAPS_CURVE_SQUARE MP_CURVE_SQUARE
#define MP_CAPS_CURVE_INVSQUARE MP_CURVE_INVSQUARE
#define MP_CAPS_CURVE_SINE MP_CURVE_SINE

// Envelope segment flags (kept with the segment; the parameter objects here do not interpret them).
#define MPF_ENVLOPE_STANDARD 0x0000
#define MPF_ENVLOPE_BEGIN_CURRENTVAL 0x0001
#define MPF_ENVLOPE_BEGIN_NEUTRALVAL 0x0002

// Punch-in times of a time format.
#define MPF_PUNCHIN_REFTIME 0
#define MPF_PUNCHIN_NOW 1
#define MPF_PUNCHIN_STOPPED 2

struct MP_PARAMINFO
{
    MP_TYPE mpType;
    MP_CAPS mopCaps;
    MP_DATA mpdMinValue;
    MP_DATA mpdMaxValue;
    MP_DATA mpdNeutralValue;
    WCHAR szUnitText[32];
    WCHAR szLabel[32];
};
static_assert(sizeof(MP_PARAMINFO) == 148);
static_assert(offsetof(MP_PARAMINFO, szUnitText) == 20 && offsetof(MP_PARAMINFO, szLabel) == 84);

struct MP_ENVELOPE_SEGMENT
{
    REFERENCE_TIME rtStart;
    REFERENCE_TIME rtEnd;
    MP_DATA valStart;
    MP_DATA valEnd;
    MP_CURVE_TYPE iCurve;
    MP_FLAGS flags;
};
static_assert(sizeof(MP_ENVELOPE_SEGMENT) == 32);
static_assert(offsetof(MP_ENVELOPE_SEGMENT, valStart) == 16 && offsetof(MP_ENVELOPE_SEGMENT, iCurve) == 24);

// Time formats.
DEFINE_GUID(GUID_TIME_REFERENCE, 0x93ad712b, 0xdaa0, 0x4ffe, 0xbc, 0x81, 0xb0, 0xce, 0x50, 0x0f, 0xcd, 0xd9);
DEFINE_GUID(GUID_TIME_MUSIC, 0x0574c49d, 0x5b04, 0x4b15, 0xa5, 0x42, 0xae, 0x28, 0x20, 0x30, 0x11, 0x7b);
DEFINE_GUID(GUID_TIME_SAMPLES, 0xa8593d05, 0x0c43, 0x4984, 0x9a, 0x63, 0x97, 0xaf, 0x9e, 0x02, 0xc4, 0xc0);

struct IMediaParamInfo : public IUnknown
{
    virtual HRESULT GetParamCount(DWORD* pdwParams) = 0;
    virtual HRESULT GetParamInfo(DWORD dwParamIndex, MP_PARAMINFO* pInfo) = 0;
    // The text is CoTaskMemAlloc'd; the caller frees it with CoTaskMemFree.
    virtual HRESULT GetParamText(DWORD dwParamIndex, WCHAR** ppwchText) = 0;
    virtual HRESULT GetNumTimeFormats(DWORD* pdwNumTimeFormats) = 0;
    virtual HRESULT GetSupportedTimeFormat(DWORD dwFormatIndex, GUID* pguidTimeFormat) = 0;
    virtual HRESULT GetCurrentTimeFormat(GUID* pguidTimeFormat, MP_TIMEDATA* pTimeData) = 0;

protected:
    ~IMediaParamInfo() = default;
};
MORVANE_DEFINE_IID(IMediaParamInfo, 0x6d6cbb60, 0xa223, 0x44aa, 0x84, 0x2f, 0xa2, 0xf0, 0x67, 0x50, 0xbe, 0x6d);

struct IMediaParams : public IUnknown
{
    virtual HRESULT GetParam(DWORD dwParamIndex, MP_DATA* pValue) = 0;
    virtual HRESULT SetParam(DWORD dwParamIndex, MP_DATA value) = 0;
    virtual HRESULT AddEnvelope(DWORD dwParamIndex, DWORD cSegments, MP_ENVELOPE_SEGMENT* pEnvelopeSegments) = 0;
    virtual HRESULT FlushEnvelope(DWORD dwParamIndex, REFERENCE_TIME refTimeStart, REFERENCE_TIME refTimeEnd) = 0;
    virtual HRESULT SetTimeFormat(GUID guidTimeFormat, MP_TIMEDATA mpTimeData) = 0;

protected:
    ~IMediaParams() = default;
};
MORVANE_DEFINE_IID(IMediaParams, 0x6d6cbb61, 0xa223, 0x44aa, 0x84, 0x2f, 0xa2, 0xf0, 0x67, 0x50, 0xbe, 0x6e);

// A user interface that captures parameters tells the parameter object, which passes the calls on
// to the callback it was given.
struct IMediaParamsUICallback : public IUnknown
{
    virtual HRESULT ParamsBeginCapture(DWORD* aIndex, DWORD cPoints) = 0;
    virtual HRESULT ParamsChanged(DWORD* aIndex, DWORD cPoints, MP_DATA* paData) = 0;
    virtual HRESULT ParamsEndCapture(DWORD* aIndex, DWORD cPoints) = 0;

protected:
    ~IMediaParamsUICallback() = default;
};
MORVANE_DEFINE_IID(IMediaParamsUICallback, 0xb8e0480a, 0xe08d, 0x4a5d, 0x92, 0x28, 0x24, 0x80, 0x17, 0x03, 0x23, 0x68);

struct IMediaParamsSetUICallback : public IUnknown
{
    virtual HRESULT SetUICallback(IMediaParamsUICallback* pICallback) = 0;

protected:
    ~IMediaParamsSetUICallback() = default;
};
MORVANE_DEFINE_IID(IMediaParamsSetUICallback, 0xf5011136, 0xc416, 0x48b9, 0x8c, 0x35, 0xe7, 0xc5, 0xf9, 0xaa, 0x6f, 0xdf);

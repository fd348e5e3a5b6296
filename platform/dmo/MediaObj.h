/*
 * Declares the contract between a media object and whatever drives it. Stream formats are agreed
 * first, as DMO_MEDIA_TYPE records; data then goes in as an IMediaBuffer through ProcessInput and
 * comes out through an array of DMO_OUTPUT_DATA_BUFFER passed to ProcessOutput. The order of the
 * virtual methods is the binary interface, so inserting or moving one breaks callers built against
 * the standard layout.
 */
#pragma once

// The DirectX Media Object interface and its buffers, as a DMO wrapper filter would drive them.
// No DirectX Media Object exists on this machine; the declarations let the plug-in wrappers hold
// and release the interface. Standard vtable order.

#include "MedParam.h"

// A plain record without constructor or destructor: copying it copies the pUnk and pbFormat
// pointers only, so two copies share one format block and one reference. formattype tells how to
// read the cbFormat bytes at pbFormat.
struct DMO_MEDIA_TYPE
{
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};

struct IMediaBuffer : public IUnknown
{
    virtual HRESULT SetLength(DWORD cbLength) = 0;
    virtual HRESULT GetMaxLength(DWORD* pcbMaxLength) = 0;
    virtual HRESULT GetBufferAndLength(BYTE** ppBuffer, DWORD* pcbLength) = 0;

protected:
    // Protected and non-virtual: a holder can't delete through the interface and has to use
    // Release, and no destructor slot enters the vtable.
    ~IMediaBuffer() = default;
};
MORVANE_DEFINE_IID(IMediaBuffer, 0x59eff8b9, 0x938c, 0x4a26, 0x82, 0xf2, 0x95, 0xcb, 0x84, 0xcd, 0xc8, 0x37);

// One entry per output stream. The caller supplies pBuffer; ProcessOutput reports the status and
// times.
struct DMO_OUTPUT_DATA_BUFFER
{
    IMediaBuffer* pBuffer;
    DWORD dwStatus;
    REFERENCE_TIME rtTimestamp;
    // In 100-ns units: 480 frames at 48000 Hz last 10 ms, which is 100000.
    REFERENCE_TIME rtTimelength;
};

struct IMediaObject : public IUnknown
{
    virtual HRESULT GetStreamCount(DWORD* pcInputStreams, DWORD* pcOutputStreams) = 0;
    virtual HRESULT GetInputStreamInfo(DWORD dwInputStreamIndex, DWORD* pdwFlags) = 0;
    virtual HRESULT GetOutputStreamInfo(DWORD dwOutputStreamIndex, DWORD* pdwFlags) = 0;
    // dwTypeIndex walks the types the stream offers, while GetInputCurrentType answers with the
    // one that was set.
    virtual HRESULT GetInputType(DWORD dwInputStreamIndex, DWORD dwTypeIndex, DMO_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT GetOutputType(DWORD dwOutputStreamIndex, DWORD dwTypeIndex, DMO_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT SetInputType(DWORD dwInputStreamIndex, const DMO_MEDIA_TYPE* pmt, DWORD dwFlags) = 0;
    virtual HRESULT SetOutputType(DWORD dwOutputStreamIndex, const DMO_MEDIA_TYPE* pmt, DWORD dwFlags) = 0;
    virtual HRESULT GetInputCurrentType(DWORD dwInputStreamIndex, DMO_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT GetOutputCurrentType(DWORD dwOutputStreamIndex, DMO_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT GetInputSizeInfo(DWORD dwInputStreamIndex, DWORD* pcbSize, DWORD* pcbMaxLookahead,
                                     DWORD* pcbAlignment) = 0;
    virtual HRESULT GetOutputSizeInfo(DWORD dwOutputStreamIndex, DWORD* pcbSize, DWORD* pcbAlignment) = 0;
    virtual HRESULT GetInputMaxLatency(DWORD dwInputStreamIndex, REFERENCE_TIME* prtMaxLatency) = 0;
    virtual HRESULT SetInputMaxLatency(DWORD dwInputStreamIndex, REFERENCE_TIME rtMaxLatency) = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT Discontinuity(DWORD dwInputStreamIndex) = 0;
    virtual HRESULT AllocateStreamingResources() = 0;
    virtual HRESULT FreeStreamingResources() = 0;
    virtual HRESULT GetInputStatus(DWORD dwInputStreamIndex, DWORD* dwFlags) = 0;
    virtual HRESULT ProcessInput(DWORD dwInputStreamIndex, IMediaBuffer* pBuffer, DWORD dwFlags,
                                 REFERENCE_TIME rtTimestamp, REFERENCE_TIME rtTimelength) = 0;
    virtual HRESULT ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount, DMO_OUTPUT_DATA_BUFFER* pOutputBuffers,
                                  DWORD* pdwStatus) = 0;
    virtual HRESULT Lock(LONG bLock) = 0;

protected:
    ~IMediaObject() = default;
};
MORVANE_DEFINE_IID(IMediaObject, 0xd8ad0f58, 0x5494, 0x4102, 0x97, 0xc5, 0xec, 0x79, 0x8e, 0x59, 0xbc, 0xf4);

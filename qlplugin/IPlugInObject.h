#pragma once

// The plug-in object: what a processing factory's CreatePlugIn makes and QlPlugIn's wrapper
// filter drives. Every kind answers IPlugInObject; the slots from 14 on differ by kind, so the
// wrapper of each kind sees the object through its kind's view (IPlugInObjectInPlace,
// IPlugInObjectBufToBuf, IPlugInObjectAsync), all under the one interface id.
// BOOL results mean success when nonzero. Frames are sample frames (one sample of every
// channel); a format is a WAVEFORMATEX block (at least its first 16 bytes).
// Threads: the graph's control thread calls the format, start and stop operations; the
// streaming thread the per-sample ones (Process, ProcessAt, Receive, DrainTail, EndOfStream),
// never both at once. State, pages and formats may come from the UI thread while stopped.

#include "DShow.h"

struct IPlugInObject : public IUnknown
{
    // The class ids of the plug-in's property pages, as ISpecifyPropertyPages answers them.
    virtual HRESULT GetPages(CAUUID* pPages) = 0;
    // Never called by the wrappers.
    virtual BOOL Reserved1() = 0;
    virtual BOOL Reserved2() = 0;
    // The persisted state: its size in bytes, fixed for the object's life; saved into and
    // loaded from a buffer of that size.
    virtual int GetStateSize() = 0;
    virtual BOOL SaveState(BYTE* pBuffer, int cbSize) = 0;
    virtual BOOL LoadState(BYTE* pBuffer, int cbSize) = 0;
    virtual BOOL IsInputFormatSupported(const WAVEFORMATEX* pFormat) = 0;
    // The input format chosen.
    virtual BOOL SetInputFormat(const WAVEFORMATEX* pFormat) = 0;
    // Streaming begins.
    virtual BOOL Start() = 0;
    // After the input ended: fills the buffer (room for nFrames) with what is left and sets
    // *pnProduced (preset to nFrames); TRUE while it produced some. In-place and
    // buffer-to-buffer kinds.
    virtual BOOL DrainTail(BYTE* pBuffer, int nFrames, int* pnProduced) = 0;
    // Streaming ends.
    virtual BOOL Stop() = 0;

protected:
    ~IPlugInObject() = default;
};
// {F7FDEB83-B94C-11CF-BBF8-00AA00A8658E}
MORVANE_DEFINE_IID(IPlugInObject, 0xf7fdeb83, 0xb94c, 0x11cf, 0xbb, 0xf8, 0x00, 0xaa, 0x00, 0xa8, 0x65, 0x8e);

// The in-place kind: processes each buffer where it lies.
struct IPlugInObjectInPlace : public IPlugInObject
{
    virtual BOOL Process(BYTE* pBuffer, int nFrames) = 0;

protected:
    ~IPlugInObjectInPlace() = default;
};

// An in-place object that wants the stream position of each buffer: ProcessAt replaces
// Process for buffers that carry a time (the position is in frames from the stream's start).
struct IPlugInObjectTimed : public IPlugInObjectInPlace
{
    virtual BOOL ProcessAt(LONGLONG llPosition, BYTE* pBuffer, int nFrames) = 0;

protected:
    ~IPlugInObjectTimed() = default;
};
// {F22EA93E-1F81-4D97-8AB3-1DFD6FA7F9A6}
MORVANE_DEFINE_IID(IPlugInObjectTimed, 0xf22ea93e, 0x1f81, 0x4d97, 0x8a, 0xb3, 0x1d, 0xfd, 0x6f, 0xa7, 0xf9, 0xa6);

// What the two format-changing kinds share: the output format and the output length.
struct IPlugInObjectTransform : public IPlugInObject
{
    virtual BOOL IsOutputFormatSupported(const WAVEFORMATEX* pFormat) = 0;
    virtual BOOL IsTransformSupported(const WAVEFORMATEX* pInput, const WAVEFORMATEX* pOutput) = 0;
    virtual BOOL SetOutputFormat(const WAVEFORMATEX* pFormat) = 0;
    // The output frames nInputFrames of input make at most.
    virtual BOOL GetOutputFrames(int nInputFrames, int* pnOutputFrames) = 0;

protected:
    ~IPlugInObjectTransform() = default;
};

// The buffer-to-buffer kind: reads an input buffer, writes a separate output buffer.
// *pnWritten is preset to nAvailable; the object writes at most nAvailable frames.
struct IPlugInObjectBufToBuf : public IPlugInObjectTransform
{
    virtual BOOL Process(const BYTE* pInput, int nInputFrames, BYTE* pOutput, int nAvailable, int* pnWritten) = 0;

protected:
    ~IPlugInObjectBufToBuf() = default;
};

// The output pin an asynchronous object delivers through: empty output samples from the pin's
// allocator, delivery downstream, and the end of the stream. (AddRef'd samples; the object
// releases each after delivering it.) Valid from SetOutputPin to Stop.
struct IPlugInOutputPin
{
    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                      DWORD dwFlags) = 0;
    virtual HRESULT Deliver(IMediaSample* pSample) = 0;
    virtual HRESULT DeliverEndOfStream() = 0;

protected:
    ~IPlugInOutputPin() = default;
};

// The asynchronous kind: takes the input samples itself and delivers its output when it likes.
struct IPlugInObjectAsync : public IPlugInObjectTransform
{
    // Called before each Start; the result is ignored.
    virtual BOOL SetOutputPin(IPlugInOutputPin* pPin) = 0;
    virtual BOOL Receive(IMediaSample* pSample) = 0;
    // The input ended: the object delivers what it holds, then the end of the stream.
    virtual BOOL EndOfStream() = 0;
    // The number of output buffers it needs (in: 2).
    virtual HRESULT GetBufferCount(LONG* plCount) = 0;

protected:
    ~IPlugInObjectAsync() = default;
};

// Answered by every wrapper filter: the share of real time its plug-in spends processing.
struct IPlugInTiming : public IUnknown
{
    // TRUE starts measuring (the result is FALSE without a high-resolution counter), FALSE
    // stops; answers the state now.
    virtual BOOL EnableTiming(BOOL bEnable) = 0;
    virtual HRESULT ResetTiming() = 0;
    // Seconds spent per second of audio processed since the last reset; 0 before any.
    virtual float GetLoad() = 0;

protected:
    ~IPlugInTiming() = default;
};
// {71118260-89D4-11D1-B2DE-444553540000}
MORVANE_DEFINE_IID(IPlugInTiming, 0x71118260, 0x89d4, 0x11d1, 0xb2, 0xde, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);

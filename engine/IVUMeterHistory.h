#pragma once

// IVUMeterHistory: control of a meter server's level-history recorder (records of one peak per
// channel written to a temporary file and read back by number).
// Threads: [any] may block.

#include "Unknwn.h"

struct IVUMeterHistory : public IUnknown
{
    virtual HRESULT StartRecording(int pages, int decimation, const WCHAR* directory) = 0;
    virtual HRESULT StopRecording() = 0;
    virtual HRESULT RewindRecording() = 0;
    virtual HRESULT IsRecording() = 0;
    virtual HRESULT GetChannelCount(int* pCount) = 0;
    virtual HRESULT GetRecordDuration(LONGLONG* pDuration) = 0;
    virtual HRESULT GetRecordCount(LONGLONG* pCount) = 0;
    virtual HRESULT GetPagesPerBuffer(int* pPages) = 0;
    virtual HRESULT BeginCapture(LONGLONG start, LONGLONG* pWritten) = 0;
    virtual HRESULT EndCapture(LONGLONG* pWritten) = 0;
    virtual HRESULT ReadRecords(LONGLONG first, int count, float* pDestination, int* pRead) = 0;

protected:
    ~IVUMeterHistory() = default;
};
MORVANE_DEFINE_IID(IVUMeterHistory, 0x9A10447B, 0x37C8, 0x40F3, 0xB2, 0xCE, 0xF1, 0x03, 0xC5, 0x07, 0x45, 0xEF);

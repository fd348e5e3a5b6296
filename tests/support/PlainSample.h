#pragma once

// CPlainSample: a kit sample over a caller's buffer, without the deferred-fill interface and
// without an allocator to return to. It lives on the test's stack: AddRef and Release count
// nothing.

#include "CMediaSample.h"

class CPlainSample : public CMediaSample
{
public:
    CPlainSample(BYTE* buffer, LONG size) : CMediaSample(u"plain", nullptr, &m_hr, buffer, size) {}
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

private:
    HRESULT m_hr = S_OK;
};

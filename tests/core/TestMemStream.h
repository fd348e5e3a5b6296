/*
 * Keeps a stream's bytes in a vector with one position that Read, Write and Seek share, so a test
 * can write, rewind and read back, or start from prepared bytes and alter them through Data().
 * References are counted but do not control the object's life; whoever creates the stream owns it.
 */
#pragma once

#include "Com.h"

#include <cstring>
#include <vector>

// A growable in-memory IStream for tests. It can hide its size (no Stat), as a pipe would,
// so the framework's own bounds are what keep a damaged stream in check.
class CTestMemStream : public IStream
{
public:
    CTestMemStream() = default;
    explicit CTestMemStream(std::vector<BYTE> data) : m_data(std::move(data)) {}
    virtual ~CTestMemStream() = default;

    std::vector<BYTE>& Data() { return m_data; }
    ULONGLONG Position() const { return m_pos; }
    void Rewind() { m_pos = 0; }
    void SetStatSupported(bool b) { m_bStat = b; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IStream || riid == IID_ISequentialStream)
        {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_cRef; }
    // Reaching 0 deletes nothing, so the stream can live on the stack and be examined after its
    // users have released it.
    ULONG Release() override { return --m_cRef; }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        // A position past the end, which Seek permits, leaves 0 bytes instead of wrapping around.
        // With 10 bytes and position 8, a request for 4 copies 2 and returns S_FALSE.
        ULONGLONG avail = m_pos < m_data.size() ? m_data.size() - m_pos : 0;
        ULONG n = static_cast<ULONG>(cb < avail ? cb : avail);
        if (n)
            std::memcpy(pv, m_data.data() + m_pos, n);
        m_pos += n;
        if (pcbRead)
            *pcbRead = n;
        return n == cb ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        // Grows the vector to fit; a gap left by Seek becomes zeros, so 4 bytes written at
        // position 6 of an empty stream make it 10 bytes long.
        if (m_pos + cb > m_data.size())
            m_data.resize(static_cast<size_t>(m_pos + cb));
        if (cb)
            std::memcpy(m_data.data() + m_pos, pv, cb);
        m_pos += cb;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pNew) override
    {
        LONGLONG base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(m_pos) : static_cast<LONGLONG>(m_data.size());
        LONGLONG target = base + move.QuadPart;
        // Fails before m_pos is touched, so a refused seek leaves the position as it was.
        if (target < 0)
            return STG_E_INVALIDFUNCTION;
        m_pos = static_cast<ULONGLONG>(target);
        if (pNew)
            pNew->QuadPart = m_pos;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        // The position stays put even when the data shrinks below it; the next Read then gets
        // nothing.
        m_data.resize(static_cast<size_t>(size.QuadPart));
        return S_OK;
    }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* pStat, DWORD) override
    {
        if (!m_bStat)
            return E_NOTIMPL;
        std::memset(pStat, 0, sizeof(*pStat));
        pStat->type = STGTY_STREAM;
        pStat->cbSize.QuadPart = m_data.size();
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    std::vector<BYTE> m_data;
    ULONGLONG m_pos = 0;
    ULONG m_cRef = 1;
    bool m_bStat = true;
};

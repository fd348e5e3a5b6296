/*
 * Saves and loads a filter's state as a fixed-width text version followed by the derived class's
 * own data. Save and Load call WriteInt and ReadInt for the version and then the matching stream
 * hook, so both sides must keep the same order.
 */
#include "CPersistStream.h"

#include <cstdio>

CPersistStream::CPersistStream(IUnknown* /*punk*/, HRESULT* /*phr*/)
{
}

HRESULT CPersistStream::IsDirty()
{
    return m_fDirty ? S_OK : S_FALSE;
}

HRESULT CPersistStream::Load(IStream* pStm)
{
    if (pStm == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    int version = ReadInt(pStm, hr);
    if (FAILED(hr))
        return hr;
    // Stored before the hook runs, so ReadFromStream can call GetFileVersion to choose a layout.
    mPS_dwFileVersion = static_cast<DWORD>(version);
    return ReadFromStream(pStm);
}

HRESULT CPersistStream::Save(IStream* pStm, BOOL fClearDirty)
{
    if (pStm == nullptr)
        return E_POINTER;
    HRESULT hr = WriteInt(pStm, static_cast<int>(GetSoftwareVersion()));
    if (FAILED(hr))
        return hr;
    hr = WriteToStream(pStm);
    if (FAILED(hr))
        return hr;
    // Reached only after both writes succeed; a failed save leaves the dirty flag alone.
    m_fDirty = !fClearDirty;
    return S_OK;
}

HRESULT CPersistStream::GetSizeMax(ULARGE_INTEGER* pcbSize)
{
    if (pcbSize == nullptr)
        return E_POINTER;
    pcbSize->QuadPart = static_cast<ULONGLONG>(SizeMax()) + 12 * sizeof(WCHAR);
    return S_OK;
}

HRESULT WriteInt(IStream* pIStream, int n)
{
    if (pIStream == nullptr)
        return E_POINTER;
    char text[32];
    // The sign counts towards the 11 places: 42 gives "00000000042 " and -42 gives "-0000000042 ".
    // The lowest int also needs exactly 11, so the text is always 12 characters.
    std::snprintf(text, sizeof(text), "%011d ", n);
    WCHAR wide[12];
    for (int i = 0; i < 12; i++)
        wide[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
    ULONG written = 0;
    HRESULT hr = pIStream->Write(wide, sizeof(wide), &written);
    if (FAILED(hr))
        return hr;
    // A short write can come with a success code, so the count is checked as well.
    return written == sizeof(wide) ? S_OK : STG_E_MEDIUMFULL;
}

int ReadInt(IStream* pIStream, HRESULT& hr)
{
    hr = S_OK;
    if (pIStream == nullptr)
    {
        hr = E_POINTER;
        return 0;
    }
    WCHAR wide[12];
    ULONG read = 0;
    hr = pIStream->Read(wide, sizeof(wide), &read);
    if (FAILED(hr))
        return 0;
    // A short read or a missing trailing space means the stream is not positioned on a WriteInt
    // number.
    if (read != sizeof(wide) || wide[11] != u' ')
    {
        hr = VFW_E_INVALID_FILE_FORMAT;
        return 0;
    }
    int i = 0;
    bool negative = false;
    if (wide[0] == u'-')
    {
        negative = true;
        i = 1;
    }
    // Eleven digits can reach 99999999999, so the value is built in 64 bits and range-checked
    // before the cast.
    long long value = 0;
    for (; i < 11; i++)
    {
        if (wide[i] < u'0' || wide[i] > u'9')
        {
            hr = VFW_E_INVALID_FILE_FORMAT;
            return 0;
        }
        value = value * 10 + (wide[i] - u'0');
    }
    if (negative)
        value = -value;
    if (value > 0x7FFFFFFF || value < -0x7FFFFFFFLL - 1)
    {
        hr = VFW_E_INVALID_FILE_FORMAT;
        return 0;
    }
    return static_cast<int>(value);
}

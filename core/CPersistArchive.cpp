/*
 * Moves values between memory and a COM stream, in the direction m_bSaving gives. Fixed-size
 * values, counts, blocks and texts all end in SerializeBytes, while nested objects receive the
 * stream itself through PersistNested. While loading, m_ullPosition mirrors the stream's position
 * and m_ullLimit is the absolute end of the readable data. SetReadBounds sets both, or
 * EnsurePosition finds them on first need; after that every read, step back and nested load has to
 * keep the position in line with the stream.
 */
#include "CPersistArchive.h"

#include "CNullWriteStream.h"
#include "IJovPersist.h"
#include "PersistReadBound.h"

#include <cstring>
#include <string>
#include <vector>

CPersistArchive::CPersistArchive(IStream* pStream, BOOL bSaving, BOOL bClearDirty)
    : m_pStream(pStream), m_bSaving(bSaving), m_bClearDirty(bClearDirty)
{
    if (m_pStream)
        m_pStream->AddRef();
}

CPersistArchive::CPersistArchive() = default;

CPersistArchive::~CPersistArchive()
{
    if (m_pStream)
        m_pStream->Release();
}

void CPersistArchive::InitSizing(CNullWriteStream* pStream, BOOL bSaving, BOOL bClearDirty)
{
    // The new reference is taken before the old one is dropped, so binding the same stream again
    // cannot release its last reference.
    if (pStream)
        pStream->AddRef();
    if (m_pStream)
        m_pStream->Release();
    m_pStream = pStream;
    m_pSizeCounter = pStream;
    m_bSaving = bSaving;
    m_bClearDirty = bClearDirty;
    // The old position and limit belonged to the previous stream; clearing the flag makes
    // EnsurePosition measure again.
    m_bPositionKnown = FALSE;
}

void CPersistArchive::SetReadBounds(ULONGLONG ullPosition, ULONGLONG ullLimit)
{
    m_ullPosition = ullPosition;
    m_ullLimit = ullLimit;
    m_bPositionKnown = TRUE;
}

HRESULT CPersistArchive::EnsurePosition()
{
    if (m_bPositionKnown)
        return S_OK;
    HRESULT hr = PersistReadBound::Tell(m_pStream, &m_ullPosition);
    if (FAILED(hr))
        return hr;
    m_ullLimit = PersistReadBound::ForStream(m_pStream);
    m_bPositionKnown = TRUE;
    return S_OK;
}

ULONGLONG CPersistArchive::GetBytesLeft()
{
    if (m_bSaving || !m_pStream || FAILED(EnsurePosition()))
        return PersistReadBound::kNone;
    if (m_ullLimit == PersistReadBound::kNone)
        return PersistReadBound::kNone;
    // A position already past the limit counts as 0 bytes left; the plain unsigned subtraction
    // would wrap to a huge number.
    return m_ullPosition <= m_ullLimit ? m_ullLimit - m_ullPosition : 0;
}

HRESULT CPersistArchive::SerializeBytes(ULONG cb, void* pBuffer)
{
    if (!m_pStream)
        return E_FAIL;
    if (!pBuffer)
        return E_POINTER;
    if (m_bSaving)
    {
        ULONG cbWritten = 0;
        HRESULT hr = m_pStream->Write(pBuffer, cb, &cbWritten);
        // A stream may report success for a short write, so the count decides.
        if (SUCCEEDED(hr) && cbWritten != cb)
            return STG_E_WRITEFAULT;
        return hr;
    }
    HRESULT hr = EnsurePosition();
    if (FAILED(hr))
        return hr;
    if (cb == 0)
        return S_OK;
    // The position is tested before the subtraction, which therefore cannot wrap. At position 90
    // with limit 100, a read of 10 bytes passes and one of 11 is refused before the stream is
    // touched.
    if (m_ullLimit != PersistReadBound::kNone && (m_ullPosition > m_ullLimit || cb > m_ullLimit - m_ullPosition))
        return STG_E_READFAULT;
    ULONG cbRead = 0;
    hr = m_pStream->Read(pBuffer, cb, &cbRead);
    // Added before the result is looked at, so the position also follows a read that failed or
    // came back short.
    m_ullPosition += cbRead;
    if (FAILED(hr))
        return hr;
    if (cbRead != cb)
        return STG_E_READFAULT;
    return hr;
}

HRESULT CPersistArchive::SerializeBlock(std::vector<BYTE>& bytes, DWORD cbMax)
{
    DWORD cb = static_cast<DWORD>(bytes.size());
    HRESULT hr = Serialize(cb);
    if (FAILED(hr))
        return hr;
    if (!m_bSaving)
    {
        // Both tests come before the resize, so a damaged count is refused without allocating. On
        // an unbounded stream GetBytesLeft gives its largest value and cbMax alone decides.
        if (cb > cbMax || cb > GetBytesLeft())
            return STG_E_READFAULT;
        try
        {
            bytes.resize(cb);
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
    }
    // The data pointer of an empty vector may be null, which SerializeBytes would answer with
    // E_POINTER.
    if (cb)
        return SerializeBytes(cb, bytes.data());
    return S_OK;
}

HRESULT CPersistArchive::SerializeBool(BOOL* pValue)
{
    if (!m_pStream)
        return E_FAIL;
    if (!pValue)
        return E_POINTER;
    BYTE b = 0;
    if (m_bSaving)
    {
        b = *pValue ? 1 : 0;
        return SerializeBytes(1, &b);
    }
    HRESULT hr = SerializeBytes(1, &b);
    // On failure the caller's value stays as it was.
    if (SUCCEEDED(hr))
        *pValue = b;
    return hr;
}

HRESULT CPersistArchive::SerializeString(CString* pText)
{
    if (!m_pStream)
        return E_FAIL;
    if (m_bSaving)
    {
        if (!pText)
        {
            // A null text is a bare count of 0, while an empty text is a count of 1 and its NUL;
            // both load as empty.
            LONG cNone = 0;
            return Serialize(cNone);
        }
        int cch = pText->GetLength();
        int cbBuffer = 2 * (cch + 1);
        std::vector<char> buffer(static_cast<size_t>(cbBuffer), '\0');
        if (cch > 0)
            WideCharToMultiByte(CP_ACP, 0, pText->GetString(), cch, buffer.data(), cbBuffer, nullptr, nullptr);
        buffer[static_cast<size_t>(cbBuffer - 1)] = '\0';
        // The buffer starts zeroed and the conversion gets an explicit length, so it adds no NUL
        // of its own; strlen finds the end. "abc" is written as count 4 and four bytes, and a NUL
        // inside the text ends it there.
        LONG cb = static_cast<LONG>(std::strlen(buffer.data()) + 1);
        HRESULT hr = Serialize(cb);
        if (FAILED(hr))
            return hr;
        return SerializeBytes(static_cast<ULONG>(cb), buffer.data());
    }

    if (!pText)
        return E_POINTER;
    LONG cb = 0;
    HRESULT hr = Serialize(cb);
    if (FAILED(hr))
        return hr;
    if (cb <= 0)
    {
        pText->Empty();
        return S_OK;
    }
    // A count larger than what is left of the data is damage: refuse it before allocating.
    ULONGLONG cbLeft = GetBytesLeft();
    if (cbLeft != PersistReadBound::kNone && static_cast<ULONGLONG>(cb) > cbLeft)
        return STG_E_DOCFILECORRUPT;

    char stackBuffer[1024];
    std::string heapBuffer;
    char* pBytes = stackBuffer;
    if (cb > static_cast<LONG>(sizeof(stackBuffer)))
    {
        // Grow with what actually arrives, so an unbounded stream cannot make us allocate
        // more than it holds.
        const ULONG kPiece = 64 * 1024;
        ULONG cbDone = 0;
        while (cbDone < static_cast<ULONG>(cb))
        {
            // A text of 150000 bytes arrives in pieces of 65536, 65536 and 18928.
            ULONG cbPiece = static_cast<ULONG>(cb) - cbDone;
            if (cbPiece > kPiece)
                cbPiece = kPiece;
            try
            {
                heapBuffer.resize(cbDone + cbPiece);
            }
            catch (...)
            {
                return E_OUTOFMEMORY;
            }
            // The address is taken anew for each piece, because resize may have moved the buffer.
            hr = SerializeBytes(cbPiece, heapBuffer.data() + cbDone);
            if (FAILED(hr))
                return hr;
            cbDone += cbPiece;
        }
        pBytes = heapBuffer.data();
    }
    else
    {
        hr = SerializeBytes(static_cast<ULONG>(cb), stackBuffer);
        if (FAILED(hr))
            return hr;
    }
    // The search stops at cb, so a stored text without its NUL is taken whole instead of being
    // read past its end.
    int cbText = static_cast<int>(strnlen(pBytes, static_cast<size_t>(cb)));
    if (cbText == 0)
    {
        pText->Empty();
        return S_OK;
    }
    std::u16string wide(static_cast<size_t>(cbText), u'\0');
    int cch = MultiByteToWideChar(CP_ACP, 0, pBytes, cbText, wide.data(), cbText);
    if (cch < 0)
        cch = 0;
    *pText = CString(wide.data(), cch);
    return S_OK;
}

HRESULT CPersistArchive::StepBack(ULONG cb)
{
    if (m_bSaving || !m_pStream)
        return E_FAIL;
    HRESULT hr = EnsurePosition();
    if (FAILED(hr))
        return hr;
    // Also keeps the subtraction from m_ullPosition below from wrapping.
    if (cb > m_ullPosition)
        return E_INVALIDARG;
    LARGE_INTEGER move;
    // Widened to signed 64 bits before the minus sign; negating the unsigned 32-bit value would
    // give a large forward move.
    move.QuadPart = -static_cast<LONGLONG>(cb);
    ULARGE_INTEGER pos;
    hr = m_pStream->Seek(move, STREAM_SEEK_CUR, &pos);
    if (FAILED(hr))
        return hr;
    m_ullPosition -= cb;
    return S_OK;
}

HRESULT CPersistArchive::AfterNestedLoad()
{
    // Where the nested object left the stream is where this archive goes on reading.
    ULONGLONG ullPos = 0;
    HRESULT hr = PersistReadBound::Tell(m_pStream, &ullPos);
    if (FAILED(hr))
        return hr;
    // A nested object that ended beyond the enclosing data has consumed bytes belonging to
    // something else.
    if (m_bPositionKnown && m_ullLimit != PersistReadBound::kNone && ullPos > m_ullLimit)
        return STG_E_DOCFILECORRUPT;
    m_ullPosition = ullPos;
    return S_OK;
}

// Saving is tested first, so an archive with a size counter that is saving still runs the object's
// Save. Only a loading archive with a counter asks for GetSizeMax, and only one without a counter
// really loads.
template <typename TPersist>
HRESULT CPersistArchive::PersistNested(TPersist* pObject)
{
    if (m_bSaving)
        return pObject->Save(m_pStream, m_bClearDirty);
    if (m_pSizeCounter)
    {
        ULARGE_INTEGER size;
        size.QuadPart = 0;
        HRESULT hr = pObject->GetSizeMax(&size);
        if (FAILED(hr))
            return hr;
        LARGE_INTEGER move;
        move.QuadPart = static_cast<LONGLONG>(size.QuadPart);
        ULARGE_INTEGER pos;
        // Nothing is read here; the counter moves on by the object's stated maximum size.
        return m_pSizeCounter->Seek(move, STREAM_SEEK_CUR, &pos);
    }
    HRESULT hr = EnsurePosition();
    if (SUCCEEDED(hr))
    {
        // Load reads the stream directly and so bypasses the checks in SerializeBytes; the limit
        // is passed on for just the length of that call.
        PersistReadBound::CScope bound(m_pStream, m_ullLimit);
        hr = pObject->Load(m_pStream);
    }
    // Done after a failed load too, so the position matches the stream again; the load's own error
    // takes precedence over this one.
    HRESULT hrPos = AfterNestedLoad();
    if (SUCCEEDED(hr) && FAILED(hrPos))
        hr = hrPos;
    return hr;
}

HRESULT CPersistArchive::SerializeObject(IPersistStreamInit* pObject)
{
    if (!m_pStream)
        return E_FAIL;
    if (!pObject)
        return E_POINTER;
    // An object without this interface gives null and is persisted without the Begin and End
    // calls.
    IJovPersist* pJov = dynamic_cast<IJovPersist*>(pObject);
    HRESULT hr = S_OK;
    if (pJov)
    {
        hr = pJov->BeginPersist(this);
        if (FAILED(hr))
            return hr;
    }
    hr = PersistNested(pObject);
    // EndPersist runs only after success, so it never sees a half-loaded object, and it can still
    // turn the result into a failure.
    if (SUCCEEDED(hr) && pJov)
    {
        HRESULT hrEnd = pJov->EndPersist(this);
        if (FAILED(hrEnd))
            hr = hrEnd;
    }
    return hr;
}

HRESULT CPersistArchive::SerializeStreamObject(IPersistStream* pObject)
{
    if (!m_pStream)
        return E_FAIL;
    if (!pObject)
        return E_POINTER;
    return PersistNested(pObject);
}

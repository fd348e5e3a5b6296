/*
 * Packs a plug-in's saved state into one flat byte image and unpacks it again. Write builds the
 * body first and then puts a twelve-byte header before it. Read checks that header, fetches the
 * body from the stream and hands it to Parse, which expects a body without header. Parse walks the
 * fields in the exact order Write put them, so the two must change together. A failed Read or
 * Parse leaves the object's present contents as they were.
 */
#include "CLv2StateImage.h"

#include "StrmIf.h"

#include <cstring>

namespace
{
const char kMagic[4] = {'M', 'L', 'V', '2'};
constexpr uint32_t kVersion = 1;

void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size)
{
    PutWord(out, static_cast<uint32_t>(size));
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

// Walks a body from front to back. m_at never passes the end of m_data, so size() - m_at cannot
// wrap below zero. Only a reference is kept, so the buffer must outlive the reader.
class CReader
{
public:
    explicit CReader(const std::vector<uint8_t>& data) : m_data(data) {}
    bool Word(uint32_t* v)
    {
        if (m_data.size() - m_at < 4)
            return false;
        *v = 0;
        for (int i = 0; i < 4; ++i)
            *v |= static_cast<uint32_t>(m_data[m_at + static_cast<size_t>(i)]) << (8 * i);
        m_at += 4;
        return true;
    }
    bool Bytes(std::vector<uint8_t>* v)
    {
        uint32_t n = 0;
        // The length is compared with what is left, not added to m_at, so a huge one is refused
        // before anything is allocated.
        if (!Word(&n) || m_data.size() - m_at < n)
            return false;
        v->assign(m_data.begin() + static_cast<std::ptrdiff_t>(m_at), m_data.begin() + static_cast<std::ptrdiff_t>(m_at + n));
        m_at += n;
        return true;
    }
    bool Text(std::string* s)
    {
        std::vector<uint8_t> v;
        if (!Bytes(&v))
            return false;
        s->assign(v.begin(), v.end());
        return true;
    }
    bool AtEnd() const { return m_at == m_data.size(); }

private:
    const std::vector<uint8_t>& m_data;
    size_t m_at = 0;
};
} // namespace

std::vector<uint8_t> CLv2StateImage::Write() const
{
    // With the URI "urn:a" and no controls or state the body is 4 + 5 + 4 + 4 = 17 bytes, and the
    // whole image 29.
    std::vector<uint8_t> body;
    PutBytes(body, uri.data(), uri.size());
    PutWord(body, static_cast<uint32_t>(controls.size()));
    for (const auto& c : controls)
    {
        PutBytes(body, c.first.data(), c.first.size());
        uint32_t bits = 0;
        // The float travels as its bit pattern, so it comes back exactly, without rounding through
        // text.
        std::memcpy(&bits, &c.second, 4);
        PutWord(body, bits);
    }
    PutWord(body, static_cast<uint32_t>(state.size()));
    for (const Lv2StateItem& item : state)
    {
        PutBytes(body, item.key.data(), item.key.size());
        PutBytes(body, item.type.data(), item.type.size());
        PutWord(body, item.flags);
        PutBytes(body, item.value.data(), item.value.size());
    }
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutWord(out, kVersion);
    PutWord(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

HRESULT CLv2StateImage::Parse(const std::vector<uint8_t>& body)
{
    // Filled on the side and moved into *this only after the last check, so a failure halfway
    // keeps nothing.
    CLv2StateImage image;
    CReader r(body);
    uint32_t n = 0;
    if (!r.Text(&image.uri) || !r.Word(&n))
        return VFW_E_INVALID_FILE_FORMAT;
    // No room is reserved from n: a false count ends at the first read past the end.
    for (uint32_t i = 0; i < n; ++i)
    {
        std::string symbol;
        uint32_t bits = 0;
        if (!r.Text(&symbol) || !r.Word(&bits))
            return VFW_E_INVALID_FILE_FORMAT;
        float value = 0.0f;
        std::memcpy(&value, &bits, 4);
        image.controls.emplace_back(std::move(symbol), value);
    }
    if (!r.Word(&n))
        return VFW_E_INVALID_FILE_FORMAT;
    for (uint32_t i = 0; i < n; ++i)
    {
        Lv2StateItem item;
        if (!r.Text(&item.key) || !r.Text(&item.type) || !r.Word(&item.flags) || !r.Bytes(&item.value))
            return VFW_E_INVALID_FILE_FORMAT;
        image.state.push_back(std::move(item));
    }
    if (!r.AtEnd())
        return VFW_E_INVALID_FILE_FORMAT;
    *this = std::move(image);
    return S_OK;
}

HRESULT CLv2StateImage::Read(IStream* pStream)
{
    uint8_t header[12] = {};
    ULONG read = 0;
    HRESULT hr = pStream->Read(header, sizeof(header), &read);
    if (FAILED(hr))
        return hr;
    uint32_t version = 0, size = 0;
    std::memcpy(&version, header + 4, 4);
    std::memcpy(&size, header + 8, 4);
    // size is held to kMaxBytes here, before the body is allocated from it.
    if (read != sizeof(header) || std::memcmp(header, kMagic, 4) != 0 || version != kVersion || size > kMaxBytes)
        return VFW_E_INVALID_FILE_FORMAT;
    std::vector<uint8_t> body(size);
    read = 0;
    hr = size > 0 ? pStream->Read(body.data(), size, &read) : S_OK;
    if (FAILED(hr))
        return hr;
    if (read != size)
        return VFW_E_INVALID_FILE_FORMAT;
    return Parse(body);
}

/*
 * Keeps messages in a circular buffer addressed by two running byte totals, which are reduced
 * modulo the capacity only when bytes are copied. The writer alone advances m_write in Write and
 * the reader advances m_read in Read, each after its copy is done.
 */
#include "CLv2ByteRing.h"

#include <algorithm>
#include <cstring>

CLv2ByteRing::CLv2ByteRing(uint32_t capacity) : m_buffer(new uint8_t[capacity]), m_capacity(capacity)
{
}

void CLv2ByteRing::CopyIn(uint64_t at, const void* data, uint32_t size)
{
    const uint32_t start = static_cast<uint32_t>(at % m_capacity);
    // Splits a copy that crosses the end: with capacity 16, position 14 and size 4, two bytes go
    // to 14 and two to 0.
    const uint32_t first = std::min(size, m_capacity - start);
    std::memcpy(&m_buffer[start], data, first);
    std::memcpy(&m_buffer[0], static_cast<const uint8_t*>(data) + first, size - first);
}

void CLv2ByteRing::CopyOut(uint64_t at, void* data, uint32_t size) const
{
    const uint32_t start = static_cast<uint32_t>(at % m_capacity);
    const uint32_t first = std::min(size, m_capacity - start);
    std::memcpy(data, &m_buffer[start], first);
    std::memcpy(static_cast<uint8_t*>(data) + first, &m_buffer[0], size - first);
}

bool CLv2ByteRing::Write(const void* data, uint32_t size)
{
    const uint64_t write = m_write.load(std::memory_order_relaxed);
    const uint64_t read = m_read.load(std::memory_order_acquire);
    // The 4 is the size prefix, and the sum is 64-bit so a huge size cannot wrap. With capacity 16
    // and 8 bytes in use, size 4 fits and 5 is refused.
    if (static_cast<uint64_t>(size) + 4 > m_capacity - (write - read))
        return false;
    CopyIn(write, &size, 4);
    CopyIn(write + 4, data, size);
    // Published last with release order, so a reader that sees the new total also sees the whole
    // message.
    m_write.store(write + 4 + size, std::memory_order_release);
    return true;
}

int64_t CLv2ByteRing::PeekSize() const
{
    const uint64_t read = m_read.load(std::memory_order_relaxed);
    if (m_write.load(std::memory_order_acquire) == read)
        return -1;
    uint32_t size = 0;
    CopyOut(read, &size, 4);
    return size;
}

bool CLv2ByteRing::Read(void* data, uint32_t room)
{
    const int64_t size = PeekSize();
    if (size < 0 || size > room)
        return false;
    const uint64_t read = m_read.load(std::memory_order_relaxed);
    CopyOut(read + 4, data, static_cast<uint32_t>(size));
    // Frees the space only after the copy; earlier, the writer could overwrite bytes still being
    // read.
    m_read.store(read + 4 + static_cast<uint64_t>(size), std::memory_order_release);
    return true;
}

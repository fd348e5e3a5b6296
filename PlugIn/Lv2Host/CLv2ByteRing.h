#pragma once

// CLv2ByteRing: a fixed ring of messages (a 32-bit size, then the bytes) between one writer and
// one reader thread, without locks or allocation after it is made. A message that does not fit
// is refused whole.
// Ownership: its owner's. Threads: one writer [any], one reader [any]; never blocks.

#include <atomic>
#include <cstdint>
#include <memory>

class CLv2ByteRing
{
public:
    explicit CLv2ByteRing(uint32_t capacity);
    CLv2ByteRing(const CLv2ByteRing&) = delete;
    CLv2ByteRing& operator=(const CLv2ByteRing&) = delete;

    // The writer's. FALSE when the message does not fit now.
    bool Write(const void* data, uint32_t size);
    // The reader's. The next message's size, or -1 when the ring is empty.
    int64_t PeekSize() const;
    // The reader's. Copies the next message (room at least PeekSize bytes) and takes it out.
    bool Read(void* data, uint32_t room);
    void Clear() { m_read.store(m_write.load()); }

private:
    void CopyIn(uint64_t at, const void* data, uint32_t size);
    void CopyOut(uint64_t at, void* data, uint32_t size) const;

    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_capacity;
    std::atomic<uint64_t> m_write{0}; // bytes written ever
    std::atomic<uint64_t> m_read{0};  // bytes read ever
};

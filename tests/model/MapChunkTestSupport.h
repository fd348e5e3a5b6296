#pragma once

#include "IJovPersist.h"

#include "../core/TestMemStream.h"

#include <cstring>
#include <vector>

// A map's chunk written by hand: the 12-byte header (size, tag), then what the test puts.
class CHandChunk
{
public:
    void Put(const void* p, size_t cb)
    {
        const BYTE* b = static_cast<const BYTE*>(p);
        m_data.insert(m_data.end(), b, b + cb);
    }

    // The chunk with its header filled in for the class, version 0.
    std::vector<BYTE> Finish(WORD wClassId)
    {
        ULONGLONG cb = m_data.size();
        DWORD dwTag = MakePersistTag(wClassId, 0);
        std::memcpy(m_data.data(), &cb, 8);
        std::memcpy(m_data.data() + 8, &dwTag, 4);
        return m_data;
    }

private:
    std::vector<BYTE> m_data = std::vector<BYTE>(12);
};

// Loads the map from the chunk's bytes.
template <class TMap>
HRESULT LoadMapChunk(TMap& map, std::vector<BYTE> data)
{
    CTestMemStream stream(std::move(data));
    return map.Load(&stream);
}

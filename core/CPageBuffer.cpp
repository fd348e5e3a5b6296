/*
 * Keeps one block of committed memory in whole pages; the constructors fix the page size first,
 * because SetSize, which does all allocating and freeing, divides by it.
 */
#include "CPageBuffer.h"

DWORD CPageBuffer::GetPageSize()
{
    SYSTEM_INFO info = {};
    GetSystemInfo(&info);
    return info.dwPageSize ? info.dwPageSize : 4096;
}

CPageBuffer::CPageBuffer() : m_dwPageSize(GetPageSize())
{
}

CPageBuffer::CPageBuffer(DWORD dwPages) : m_dwPageSize(GetPageSize())
{
    SetSize(static_cast<SIZE_T>(dwPages) * m_dwPageSize);
}

CPageBuffer::~CPageBuffer()
{
    Free();
}

BOOL CPageBuffer::SetSize(SIZE_T cbBytes)
{
    // With 4096-byte pages, 1 becomes 4096, 4096 stays as it is and 4097 becomes 8192.
    SIZE_T cbRounded = (cbBytes + m_dwPageSize - 1) / m_dwPageSize * m_dwPageSize;
    if (cbRounded == m_cbSize)
        return TRUE;
    if (m_pBlock)
        VirtualFree(m_pBlock, 0, MEM_RELEASE);
    m_pBlock = nullptr;
    m_cbSize = 0;
    if (cbRounded == 0)
        return TRUE;
    m_pBlock = VirtualAlloc(nullptr, cbRounded, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!m_pBlock)
        return FALSE;
    m_cbSize = cbRounded;
    return TRUE;
}

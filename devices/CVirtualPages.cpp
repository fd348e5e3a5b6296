/*
 * Keeps an I/O buffer in whole pages, so a request that rounds to the same size reuses the block.
 */
#include "CVirtualPages.h"

BOOL CVirtualPages::SetBufSize(SIZE_T cb)
{
    // 1 rounds to 4096, 4097 to 8192.
    SIZE_T cbRounded = (cb + kWavePageSize - 1) / kWavePageSize * kWavePageSize;
    m_cbRequested = cb;
    if (cbRounded == m_block.GetSize() && (cbRounded == 0 || m_block.GetAddress()))
        return TRUE;
    m_block.Free();
    if (cbRounded == 0)
        return TRUE;
    if (!m_block.Alloc(cbRounded, MEM_COMMIT, PAGE_READWRITE))
    {
        m_cbRequested = 0;
        return FALSE;
    }
    return TRUE;
}

void CVirtualPages::Free()
{
    m_block.Free();
    m_cbRequested = 0;
}

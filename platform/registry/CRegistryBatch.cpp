/*
 * Pairs one BeginBatch with exactly one EndBatch, since End clears m_bOpen before it calls the
 * store.
 */
#include "CRegistryBatch.h"

#include "CRegistryStore.h"

CRegistryBatch::CRegistryBatch()
{
    CRegistryStore::Instance().BeginBatch();
}

CRegistryBatch::~CRegistryBatch()
{
    End();
}

LSTATUS CRegistryBatch::End()
{
    if (!m_bOpen)
        return ERROR_SUCCESS;
    m_bOpen = false;
    return CRegistryStore::Instance().EndBatch();
}

/*
 * Keeps the single program-wide patch page class, null until one is installed.
 */
#include "IPatchView.h"

namespace
{
CRuntimeClass* g_pPatchViewClass = nullptr;
}  // namespace

void SetPatchViewClass(CRuntimeClass* pClass)
{
    g_pPatchViewClass = pClass;
}

CRuntimeClass* GetPatchViewClass()
{
    return g_pPatchViewClass;
}

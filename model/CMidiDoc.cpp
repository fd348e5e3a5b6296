#include "CMidiDoc.h"

namespace
{
    CMidiDoc* g_pOpenDocument = nullptr;
}

CMidiDoc* CMidiDoc::GetOpenDocument()
{
    return g_pOpenDocument;
}

void CMidiDoc::SetOpenDocument(CMidiDoc* pDocument)
{
    g_pOpenDocument = pDocument;
}

HRESULT CMidiDoc::InvalidateInstancesOfPattern(short nPatternId)
{
    UNREFERENCED_PARAMETER(nPatternId);
    return S_OK;
}

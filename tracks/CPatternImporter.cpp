#include "CPatternImporter.h"

namespace
{
    CPatternImporter::PFN_READSMF g_pfnReadSmf = nullptr;
}

HRESULT CPatternImporter::ImportFile(LPCWSTR pszPath, LONG lOption1, LONG lOption2, std::vector<CPattern*>* pPatterns)
{
    UNREFERENCED_PARAMETER(lOption1);
    UNREFERENCED_PARAMETER(lOption2);
    if (!pszPath || !pPatterns)
        return E_POINTER;
    return E_NOTIMPL;
}

HRESULT CPatternImporter::ReadSmf(CMidiDoc* pDocument, LPCWSTR pszPath, const SmfOptions& options)
{
    if (!pszPath)
        return E_POINTER;
    return g_pfnReadSmf ? g_pfnReadSmf(pDocument, pszPath, options) : E_NOTIMPL;
}

void CPatternImporter::SetSmfReader(PFN_READSMF pfnReader)
{
    g_pfnReadSmf = pfnReader;
}

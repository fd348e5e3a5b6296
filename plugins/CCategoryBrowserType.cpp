/*
 * Holds the settings that identify a browser's data and decide which files it takes. Extensions
 * are lowered once on construction, so later matching is a plain exact comparison.
 */
#include "CCategoryBrowserType.h"

CCategoryBrowserType::CCategoryBrowserType(const CString& rootFolder, const std::vector<CString>& extensions,
                                           int noInstrument, int entryLimit)
    : m_rootFolder(rootFolder), m_extensions(extensions), m_noInstrument(noInstrument), m_entryLimit(entryLimit)
{
    for (CString& extension : m_extensions)
        extension.MakeLower();
}

CCategoryBrowserType::CCategoryBrowserType(const CCategoryBrowserType& other) = default;

CCategoryBrowserType::~CCategoryBrowserType() = default;

bool CCategoryBrowserType::IsSameAs(const CCategoryBrowserType& other) const
{
    // The extension order counts: {".a", ".b"} and {".b", ".a"} are different types and get
    // separate data.
    return m_rootFolder == other.m_rootFolder && m_extensions == other.m_extensions &&
           m_entryLimit == other.m_entryLimit;
}

bool CCategoryBrowserType::AcceptsExtension(const CString& loweredExtension) const
{
    // An empty list accepts no file.
    for (const CString& extension : m_extensions)
        if (extension == loweredExtension)
            return true;
    return false;
}

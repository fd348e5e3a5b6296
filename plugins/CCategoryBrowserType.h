#pragma once

// CCategoryBrowserType: what a category browser shows: the folder whose tree it reads, the file
// extensions it accepts (with their dot, kept lowered), whether it offers "No Instrument", and
// the most entries the folder tree may read (kTreeNodeNoLimit: no limit). Browsers of equal
// types share one data object.
// Ownership: plain value; the data manager keeps its own copies. Threads: [ui].

#include "CString.h"

#include <vector>

class CCategoryBrowserType
{
public:
    CCategoryBrowserType(const CString& rootFolder, const std::vector<CString>& extensions, int noInstrument,
                         int entryLimit);
    CCategoryBrowserType(const CCategoryBrowserType& other);
    CCategoryBrowserType& operator=(const CCategoryBrowserType&) = delete;
    virtual ~CCategoryBrowserType();

    // Equal root folders (case-sensitive), equal extension lists in order and equal limits; the
    // no-instrument flag is not compared.
    bool IsSameAs(const CCategoryBrowserType& other) const;

    const CString& GetRootFolder() const { return m_rootFolder; }
    const std::vector<CString>& GetExtensions() const { return m_extensions; }
    int GetNoInstrument() const { return m_noInstrument; }
    int GetEntryLimit() const { return m_entryLimit; }
    // Whether a lowered extension (with its dot) is one of the type's.
    bool AcceptsExtension(const CString& loweredExtension) const;

private:
    CString m_rootFolder;
    std::vector<CString> m_extensions;
    int m_noInstrument;
    int m_entryLimit;
};

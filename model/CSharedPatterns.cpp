/*
 * Lists the pattern files of two folders and turns a list index back into a name or a path. Init
 * fills the lists through Fill, and the getters then read only those lists, so files added later
 * show up after the next Init. MakeUniquePatternName works apart from the lists, on the patterns
 * of a document.
 */
#include "CSharedPatterns.h"

#include "CAppConfig.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "FileApi.h"
#include "ResStrings.h"

#include <algorithm>
#include <new>

namespace
{
    // Directory, hidden, system, temporary or compressed entries are not pattern files.
    constexpr DWORD kSkippedAttributes = 0x916;

    // Ordinal, case-sensitive.
    bool OrdinalLess(const CString& a, const CString& b)
    {
        // Compares UTF-16 code units, so capitals come before small letters: "BZ" sorts before
        // "Ba".
        return std::u16string_view(a.GetString()) < std::u16string_view(b.GetString());
    }
}

CSharedPatterns& CSharedPatterns::Get()
{
    static CSharedPatterns s_patterns;
    return s_patterns;
}

HRESULT CSharedPatterns::Init()
{
    CAppConfig* pConfig = GetAppConfig();
    if (!pConfig)
        return E_UNEXPECTED;
    return Init(pConfig->GetMidiPatternsFolder(), pConfig->GetAudioPatternsFolder());
}

HRESULT CSharedPatterns::Init(LPCWSTR pszMidiFolder, LPCWSTR pszAudioFolder)
{
    m_midi.clear();
    m_audio.clear();
    m_strMidiFolder = pszMidiFolder ? pszMidiFolder : u"";
    m_strAudioFolder = pszAudioFolder ? pszAudioFolder : u"";
    // Windows folder names ignore case, so two spellings of one folder count as the same; the
    // audio list then stays empty and the files appear once.
    m_bSameFolder = m_strMidiFolder.CompareNoCase(m_strAudioFolder) == 0;
    if (!m_bSameFolder)
    {
        // A failure here returns with the MIDI list still empty, as both lists were cleared first.
        HRESULT hr = Fill(m_strAudioFolder, &m_audio);
        if (FAILED(hr))
            return hr;
    }
    return Fill(m_strMidiFolder, &m_midi);
}

HRESULT CSharedPatterns::Fill(LPCWSTR pszFolder, std::vector<CString>* pNames)
{
    CString search;
    search.Format(u"%s\\*%s", pszFolder ? pszFolder : u"", LoadResString(16594));
    std::vector<CString> names;
    try
    {
        WIN32_FIND_DATA data{};
        HANDLE hFind = FindFirstFile(search, &data);
        // A missing folder and a folder without a match both end here and give an empty list, not
        // an error.
        if (hFind == INVALID_HANDLE_VALUE)
            return S_OK;
        do
        {
            // In a do-while loop, continue jumps to the condition, so FindNextFile still moves on
            // to the next entry.
            if (data.dwFileAttributes & kSkippedAttributes)
                continue;
            CString file(data.cFileName);
            // With four characters or fewer nothing would be left once the extension is cut off,
            // and name[0] below needs a character.
            if (file.GetLength() <= 4)
                continue;
            // Cuts the dot and three letters: "bass.ptn" becomes "bass" and is then listed as
            // "Bass". GetPath puts the extension back.
            CString name = file.Left(file.GetLength() - 4);
            if (name[0] == u'.')
                name = name.Mid(1);
            else
                name = name.Left(1).MakeUpper() + name.Mid(1);
            names.push_back(name);
        } while (FindNextFile(hFind, &data));
        FindClose(hFind);
        // Sorted in the local vector, so the caller's list receives only a finished, ordered set.
        std::sort(names.begin(), names.end(), OrdinalLess);
        pNames->insert(pNames->end(), names.begin(), names.end());
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

int CSharedPatterns::GetCount(int nKind) const
{
    return static_cast<int>(List(nKind).size());
}

HRESULT CSharedPatterns::GetName(int nKind, int nIndex, CString* pName) const
{
    const std::vector<CString>& list = List(nKind);
    if (!pName || nIndex < 0 || nIndex >= static_cast<int>(list.size()))
        return E_INVALIDARG;
    *pName = list[static_cast<size_t>(nIndex)];
    return S_OK;
}

HRESULT CSharedPatterns::GetPath(int nKind, int nIndex, CString* pPath) const
{
    const std::vector<CString>& list = List(nKind);
    if (!pPath || nIndex < 0 || nIndex >= static_cast<int>(list.size()))
        return E_INVALIDARG;
    pPath->Format(u"%s\\%s%s", static_cast<LPCWSTR>(nKind == 1 ? m_strMidiFolder : m_strAudioFolder),
                  static_cast<LPCWSTR>(list[static_cast<size_t>(nIndex)]), u".ptn");
    return S_OK;
}

// Compares the name, ignoring case, with each pattern's name after taking off a "_number" ending.
// With "Bass", "Bass_4" and "bass_2" in the document, "Bass" gets the candidates 1, 5 and 3 and
// becomes "Bass_5".
void MakeUniquePatternName(CMidiDoc* pDocument, CString* pName)
{
    if (!pDocument || !pName)
        return;
    // Stays 0 while no pattern clashes, and the name is then left as it is.
    long long llEnd = 0;
    for (short nId : pDocument->GetPatternIds())
    {
        CPattern* pPattern = nullptr;
        if (FAILED(pDocument->GetPattern(nId, &pPattern)) || !pPattern)
            continue;
        const CString name = pPattern->GetName();
        CString base = name;
        long long llNumber = -1;
        const int nUnderscore = name.ReverseFind(u'_');
        if (nUnderscore >= 0)
        {
            const CString digits = name.Mid(nUnderscore + 1);
            // Nine digits at most keep the number plus one within an int for the "%d" below.
            bool bNumber = !digits.IsEmpty() && digits.GetLength() <= 9;
            long long llValue = 0;
            for (int i = 0; bNumber && i < digits.GetLength(); ++i)
            {
                bNumber = digits[i] >= u'0' && digits[i] <= u'9';
                llValue = llValue * 10 + (digits[i] - u'0');
            }
            // A zero is not taken as a number: "Bass_0" is compared as a whole name and does not
            // clash with "Bass".
            if (bNumber && llValue != 0)
            {
                base = name.Left(nUnderscore);
                llNumber = llValue;
            }
        }
        if (base.CompareNoCase(*pName) != 0)
            continue;
        llEnd = std::max(llEnd, llNumber >= 0 ? llNumber + 1 : 1);
    }
    if (llEnd > 0)
    {
        CString unique;
        unique.Format(u"%s_%d", static_cast<LPCWSTR>(*pName), static_cast<int>(llEnd));
        *pName = unique;
    }
}

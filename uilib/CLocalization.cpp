/*
 * Turns the stored language name into an index and derives the character set and double-byte flag
 * from that index alone. The virtual hooks return fixed defaults and do not look at the language
 * read.
 */
#include "CLocalization.h"

#include "CMorvaRegKey.h"
#include "TextApi.h"

namespace
{
    // The order follows the kLang values, since the position found is the language index.
    const LPCWSTR kLanguageNames[CLocalization::kLangCount] = {
        u"English", u"Japanese", u"German", u"French", u"Spanish", u"Portuguese", u"Italian",
    };
    const int kShiftJisCharSet = 128;
}

int CLocalization::LanguageIndexOf(LPCWSTR pszName)
{
    if (!pszName)
        return -1;
    for (int i = 0; i < kLangCount; ++i)
    {
        if (lstrcmpi(pszName, kLanguageNames[i]) == 0)
            return i;
    }
    return -1;
}

void CLocalization::ReadLanguage()
{
    CString strName;
    {
        CMorvaRegKey key(u"", FALSE, CRegKeyBase::kRootLocalMachine, TRUE);
        key.ReadString(u"Language", u"English", strName);
    }
    const int nIndex = LanguageIndexOf(strName);
    // "japanese" gives 1, 128 and TRUE; "German" gives 2, 0 and FALSE.
    m_nLanguage = nIndex < 0 ? kLangEnglish : nIndex;
    m_nCharSet = m_nLanguage == kLangJapanese ? kShiftJisCharSet : 0;
    m_bDoubleByte = m_nLanguage == kLangJapanese ? TRUE : FALSE;
}

int CLocalization::NeedsLargerFont()
{
    return 0;
}

DWORD CLocalization::GetFontCharSet()
{
    return 1;
}

int CLocalization::ScanMissingAudioFromFirstDrive()
{
    return 0;
}

#pragma once

// CLocalization: the user-interface language of the program, read once from the machine's
// application key (HKEY_LOCAL_MACHINE, value "Language"), with the character set and the
// double-byte flag that follow from it, and the language hooks the application may override.
// Ownership: a base part of the application object. Threads: [ui].

#include "Win32.h"

class CLocalization
{
public:
    // The languages, by index; a name is compared without regard to case.
    enum
    {
        kLangEnglish = 0,
        kLangJapanese,
        kLangGerman,
        kLangFrench,
        kLangSpanish,
        kLangPortuguese,
        kLangItalian,
        kLangCount
    };

    CLocalization() = default;
    virtual ~CLocalization() = default;

    // [ui] may block (registry). Reads "Language" (default "English") from the application key
    // under HKEY_LOCAL_MACHINE and sets the index, character set and double-byte flag; a
    // missing key or a name outside the table gives English.
    void ReadLanguage();
    // [any] The index of a language name (0..6), -1 when the name is not in the table.
    static int LanguageIndexOf(LPCWSTR pszName);

    int GetLanguage() const { return m_nLanguage; }
    int GetCharSet() const { return m_nCharSet; }
    BOOL IsDoubleByte() const { return m_bDoubleByte; }

    // [ui] Language hooks. Non-zero when the UI fonts need one point more (default 0).
    virtual int NeedsLargerFont();
    // [ui] The character set of the UI fonts in the low byte (default 1, DEFAULT_CHARSET).
    virtual DWORD GetFontCharSet();
    // [ui] Non-zero when the search for missing audio files starts at the first drive letter
    // rather than at the third (default 0).
    virtual int ScanMissingAudioFromFirstDrive();

protected:
    int m_nLanguage = kLangEnglish;
    int m_nCharSet = 0;
    BOOL m_bDoubleByte = FALSE;
};

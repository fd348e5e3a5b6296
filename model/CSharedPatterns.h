#pragma once

#include "CString.h"
#include "Win32.h"

#include <vector>

class CMidiDoc;

// CSharedPatterns: the pattern files the user keeps outside any project, in the two pattern
// folders of the settings (MIDI and audio), listed by name for the pattern menus. A name is the
// file name without its extension, its first character in upper case. When both settings name
// one folder its files are listed once, as MIDI patterns.
// List kinds: 1 the MIDI list, any other value the audio list.
// Ownership: one program-wide object (Get). Threads: [ui].
class CSharedPatterns
{
public:
    virtual ~CSharedPatterns() = default;

    // [ui] The program's lists.
    static CSharedPatterns& Get();

    // [ui] may block (reads the folders). Empties and refills both lists from the folders of the
    // settings (MidiPatternsFolder, AudioPatternsFolder), or from the given ones; a folder that
    // does not exist or holds no pattern file gives an empty list.
    HRESULT Init();
    HRESULT Init(LPCWSTR pszMidiFolder, LPCWSTR pszAudioFolder);
    int GetCount(int nKind) const;
    // E_INVALIDARG outside the list.
    HRESULT GetName(int nKind, int nIndex, CString* pName) const;
    // "%s\\%s%s": the kind's folder, the name and ".ptn". E_INVALIDARG outside the list.
    HRESULT GetPath(int nKind, int nIndex, CString* pPath) const;

private:
    HRESULT Fill(LPCWSTR pszFolder, std::vector<CString>* pNames);
    const std::vector<CString>& List(int nKind) const { return nKind == 1 ? m_midi : m_audio; }

    CString m_strMidiFolder;
    CString m_strAudioFolder;
    std::vector<CString> m_midi;
    std::vector<CString> m_audio;
    BOOL m_bSameFolder = TRUE;
};

// [ui] Makes a name for a pattern made from a file unique in the document: when patterns named
// the name, or the name with "_" and a number, exist, the name gets "_%d" with the number after
// the largest of them (1 after the plain name).
void MakeUniquePatternName(CMidiDoc* pDocument, CString* pName);

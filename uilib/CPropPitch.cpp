/*
 * Converts a note word to and from a note name through g_pitchStr, which is given the key
 * signature both ways. Parse packs note and spelling into one word, Format takes them apart again,
 * and stepping works on the note number alone.
 */
#include "CPropPitch.h"

#include "CPitchStr.h"

#include <cwctype>

void CPropPitch::GetVariant(COleVariant* pVar) const
{
    *pVar = static_cast<LONG>(m_nNote);
}

BOOL CPropPitch::SetVariant(COleVariant* pVar)
{
    return SetI4Within(pVar, 0, 127, &m_nNote);
}

BOOL CPropPitch::IsValidChar(WCHAR ch) const
{
    WCHAR c = static_cast<WCHAR>(std::towlower(ch));
    switch (c)
    {
    case u'-': case u'+': case u'"': case u' ': case u'#': case u'x': case u'?':
        return TRUE;
    default:
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'g');
    }
}

void CPropPitch::Format(CString* pText) const
{
    WCHAR name[16];
    g_pitchStr.FormatNoteName(GetNote(), m_nKey, name, GetSpelling());
    *pText = name;
}

void CPropPitch::FormatRaw(CString* pText) const
{
    pText->Format(u"%d", m_nNote);
}

BOOL CPropPitch::Parse(LPCWSTR pszText)
{
    int nSpelling = 0;
    int nNote = g_pitchStr.ParseNoteName(pszText, TRUE, m_nKey, &nSpelling);
    if (nNote < 0)
        return FALSE;
    // Note 61 with spelling 2 is stored as 61 + 512 = 573.
    m_nNote = nNote | (nSpelling << 8);
    return TRUE;
}

void CPropPitch::KeyStep(WCHAR key)
{
    int note = GetNote();
    switch (key)
    {
    // A step with no room is ignored, not shortened: an octave up from 116 leaves the word as it
    // is, spelling included, where stopping at 127 would change the pitch class.
    case u'+': if (note <= 126) m_nNote = note + 1; break;
    case u'-': if (note != 0) m_nNote = note - 1; break;
    case u'[': if (note >= 12) m_nNote = note - 12; break;
    case u']': if (note <= 115) m_nNote = note + 12; break;
    default: break;
    }
}

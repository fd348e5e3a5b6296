#pragma once

// CPropPitch: a MIDI note shown and typed as a note name (through g_pitchStr). The note word
// holds the note number 0 to 127 (or 128 + pitch class for a pitch class without octave) in
// bits 0 to 7 and the spelling choice 0 to 3 in bits 8 to 15. The limits are kept and copied;
// the operations use the MIDI range 0 to 127. A step writes the new note as the whole word,
// so the spelling returns to "by key". Travels as VT_I4 (the whole word).
// Ownership and threads: as CProperty.

#include "CProperty.h"
#include "CPropNeedsMIDI.h"

class CPropPitch : public CPropNeedsMIDI, public CProperty
{
public:
    CPropPitch(int nNote, int nKey = 0, int nMin = 0, int nMax = 127, void* pMidiContext = nullptr)
        : CPropNeedsMIDI(pMidiContext), m_nNote(nNote), m_nMin(nMin), m_nMax(nMax), m_nKey(nKey)
    {
    }

    int GetNote() const { return m_nNote & 0xFF; }
    int GetSpelling() const { return (m_nNote >> 8) & 0xFF; }

    // Same note word, key and context, limits 0 and 127.
    CProperty* Clone() const override { return new CPropPitch(m_nNote, m_nKey, 0, 127, m_pMidiContext); }
    BOOL CopyFrom(const CProperty* pOther) override { return CopySameClass(*this, pOther); }
    BOOL NeedsMidi() const override { return m_pMidiContext != nullptr; }
    void GetVariant(COleVariant* pVar) const override;
    // Taken when 0 <= v <= 127; the whole word is replaced (spelling back to "by key").
    BOOL SetVariant(COleVariant* pVar) override;
    BOOL IsValidChar(WCHAR ch) const override;
    void Format(CString* pText) const override;
    // A note name or a pitch class ("D?"); the typed accidental becomes the spelling choice.
    BOOL Parse(LPCWSTR pszText) override;
    void KeyStep(WCHAR key) override;
    void FormatRaw(CString* pText) const override;

    int m_nNote;  // the note word
    int m_nMin;
    int m_nMax;
    int m_nKey;   // key signature, -7 to 7
};

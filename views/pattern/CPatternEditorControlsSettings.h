#pragma once

// CPatternEditorControlsSettings: the control strips' block inside the pattern editor's
// settings: the step-record size, the dotted and triplet flags and the second strip's lock.
// Loading hands them to the second strip (without applying the lock to the recorder) only when
// the whole block was read; a block of another identifier leaves the stream where it began
// (E_FAIL).
// Ownership: lives for one settings exchange; the strips are borrowed. Threads: [ui].

#include "CPersistSettings.h"

class CPSEQControlsView;
class CPSEQControlsView2;

class CPatternEditorControlsSettings : public CPersistSettings
{
public:
    CPatternEditorControlsSettings(CPSEQControlsView* pStrip, CPSEQControlsView2* pStrip2)
        : m_pStrip(pStrip), m_pStrip2(pStrip2)
    {
    }

    HRESULT Load(int nVersion, CPersistArchive* pArchive, int nFlags) override;
    HRESULT Save(CPersistArchive* pArchive, int nFlags) override;

private:
    CPSEQControlsView* m_pStrip;    // borrowed
    CPSEQControlsView2* m_pStrip2;  // borrowed
};
